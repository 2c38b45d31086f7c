#include "data/FileControl.h"

#include "data/DataTrace.h"

#include <QFileInfo>
#include <QThread>

namespace {
const char typeExtensions[][5] = { ".csv", ".tsv", ".txt", ".buf" };
const char typeDelimiters[] = { ',', '\t', ' ', '\0' };
} // namespace

FileControl::FileControl(const QString& path, uint fileType)
    : filePath(path)
    , file(path)
{
    setType(fileType);
    // The record times are plain 64-bit integers; the version is pinned only
    // so that QDateTime reads mean the same whatever Qt this is built with.
    dataStream.setVersion(QDataStream::Qt_5_4);
    dataStream.setFloatingPointPrecision(QDataStream::SinglePrecision);
}

FileControl::FileControl(const QString& path)
    : FileControl(path, typeForPath(path))
{
}

FileControl::~FileControl()
{
    close();
}

uint FileControl::typeForPath(const QString& path)
{
    for (uint t = Csv; t <= Buf; ++t) {
        if (path.contains(QLatin1String(typeExtensions[t]), Qt::CaseSensitive))
            return t;
    }
    return Other;
}

char FileControl::delimiterForType(uint fileType)
{
    return fileType <= Buf ? typeDelimiters[fileType] : ' ';
}

void FileControl::setType(uint newType)
{
    type = newType;
    delimiter = delimiterForType(newType);
}

bool FileControl::exists() const
{
    return QFileInfo(filePath).isFile();
}

qint64 FileControl::size() const
{
    return file.isOpen() ? file.size() : QFileInfo(filePath).size();
}

void FileControl::closeFile()
{
    if (textStream.device())
        textStream.flush();
    // Detached streams write nothing, so binary writes to a closed file stay silent.
    textStream.setDevice(nullptr);
    dataStream.setDevice(nullptr);
    file.close();
}

bool FileControl::open(QIODevice::OpenMode mode)
{
    if (filePath == QLatin1String(""))
        return false;
    DATA_TRACE(lcFile) << "STATUS/FILECONTROL: open() - " << filePath << ", thread: " << QThread::currentThread();

    closeFile();
    if (!file.open(mode)) {
        // A failed open must not leave the object claiming an open file.
        opened = false;
        return false;
    }
    DATA_TRACE(lcFile) << "STATUS/FILECONTROL: Response " << file.errorString();

    opened = true;
    if (type == Buf) {
        dataStream.setDevice(&file);
        dataStream.setFloatingPointPrecision(QDataStream::SinglePrecision);
    } else {
        textStream.setDevice(&file);
        textStream.resetStatus();
    }
    rewind();
    return true;
}

void FileControl::close()
{
    DATA_TRACE(lcFile) << "STATUS/FILECONTROL: close() - " << filePath << ", thread: " << QThread::currentThread();
    if (!opened) {
        DATA_TRACE(lcFile) << "STATUS/FILECONTROL: File is NOT open!";
        closeFile();
        return;
    }
    // Closed also when the file was deleted meanwhile, so later writes cannot
    // go into a deleted file. Whether it still exists only decides the trace,
    // so it is asked only when tracing.
    const bool traced = lcFile().isDebugEnabled();
    const bool stillThere = traced && QFile::exists(filePath);
    DATA_TRACE(lcFile) << "STATUS/FILECONTROL: Exist response " << file.errorString();
    closeFile();
    opened = false;
    if (stillThere)
        DATA_TRACE(lcFile) << "STATUS/FILECONTROL: Close response " << file.errorString();
}

void FileControl::setFile(const QString& path, uint fileType)
{
    if (opened)
        close();
    closeFile();
    filePath = path;
    setType(fileType);
    file.setFileName(path);
}

bool FileControl::reopen(const QString& path, uint fileType, QIODevice::OpenMode mode)
{
    closeFile();
    filePath = path;
    file.setFileName(path);
    setType(fileType);
    const bool ok = open(mode);
    if (!ok)
        opened = false;
    return ok;
}

bool FileControl::remove()
{
    close();
    return file.remove();
}

void FileControl::rewind()
{
    if (!file.isOpen())
        return;
    if (textStream.device()) {
        // Through the stream, so pending text lands where it was written.
        textStream.seek(0);
    } else {
        if (file.pos() != 0)
            file.seek(0);
        dataStream.resetStatus();
    }
}

void FileControl::seek(qint64 position)
{
    rewind();
    if (!file.isOpen() || type == Other || position <= 0)
        return;
    const qint64 target = qMin(position, file.size());
    if (type == Buf)
        file.seek(target);
    else
        textStream.seek(target);
}

void FileControl::skip(qint64 bytes)
{
    if (type != Buf || !file.isOpen() || bytes <= 0)
        return;
    file.seek(qMin(file.pos() + bytes, file.size()));
    dataStream.resetStatus();
}

void FileControl::restorePosition()
{
    if (byteCount <= 0 || !file.isOpen())
        return;
    if (type == Buf) {
        skip(byteCount);
    } else if (type != Other) {
        // Text still in the stream's buffer belongs before the position.
        textStream.flush();
        textStream.seek(qMin(byteCount, file.size()));
    }
}

qint64 FileControl::seekToEnd()
{
    if (!file.isOpen())
        return -1;
    if (textStream.device())
        textStream.flush();
    const qint64 end = file.size();
    if (textStream.device()) {
        textStream.seek(end);
    } else {
        file.seek(end);
        dataStream.resetStatus();
    }
    return end;
}

qint64 FileControl::pos() const
{
    if (textStream.device())
        return textStream.pos();
    return file.pos();
}

void FileControl::write(const QString& text, bool count)
{
    if (!opened || type == Buf)
        return;
    textStream << text;
    if (count)
        byteCount += text.size();
}

void FileControl::write(char c, bool count)
{
    if (!opened || type == Buf)
        return;
    textStream << c;
    if (count)
        byteCount += 1;
}

void FileControl::write(const QByteArray& data, bool count)
{
    if (!opened || type == Buf)
        return;
    textStream << QString::fromUtf8(data);
    if (count)
        byteCount += data.size();
}

void FileControl::write(qint32 v, bool count)
{
    dataStream << v;
    if (count)
        byteCount += qint64(sizeof v);
}

void FileControl::write(qint64 v, bool count)
{
    dataStream << v;
    if (count)
        byteCount += qint64(sizeof v);
}

void FileControl::write(const QList<float>& values, bool count)
{
    for (float v : values)
        dataStream << v;
    if (count)
        byteCount += qint64(sizeof(float)) * values.size();
}

bool FileControl::writeBlock(const char* bytes, qint64 length, bool count)
{
    if (count)
        byteCount += length;
    if (!dataStream.device())
        return false;
    return dataStream.device()->write(bytes, length) == length;
}

bool FileControl::writeRaw(const QByteArray& data, bool count)
{
    if (!opened || type == Buf)
        return false;
    textStream.flush();
    if (count)
        byteCount += data.size();
    return file.write(data) == data.size();
}

qint64 FileControl::readRaw(char* into, qint64 maxBytes)
{
    if (!binaryReadable())
        return -1;
    const qint64 got = file.read(into, maxBytes);
    dataStream.resetStatus();
    return got;
}

bool FileControl::flush()
{
    // Text the stream failed to hand to the file since it was opened counts
    // as a failed flush too: the file's own flush never saw it.
    bool written = true;
    if (textStream.device()) {
        textStream.flush();
        written = textStream.status() != QTextStream::WriteFailed;
    }
    return file.isOpen() && file.flush() && written;
}

bool FileControl::truncate(qint64 newSize)
{
    if (type != Buf)
        return false;
    // By path when closed: the handle of a failed write may still hold bytes
    // it could not write, and would try them again.
    return file.isOpen() ? file.resize(newSize) : QFile::resize(filePath, newSize);
}

bool FileControl::read(qint32& v)
{
    return readValue(v);
}

bool FileControl::read(char& v)
{
    qint8 value = 0;
    if (!readValue(value))
        return false;
    v = char(value);
    return true;
}

bool FileControl::read(qint64& v)
{
    return readValue(v);
}

bool FileControl::read(QDateTime& v)
{
    QDateTime value;
    if (!readValue(value) || !value.isValid())
        return false;
    v = value;
    return true;
}

bool FileControl::read(float& v)
{
    return readValue(v);
}

bool FileControl::readLine(QString& line)
{
    if (!opened || type > Txt)
        return false;
    line = textStream.readLine();
    return true;
}

bool FileControl::readFloats(int count, QList<float>& values)
{
    if (!binaryReadable())
        return false;
    for (int i = 0; i < count; ++i) {
        float value = 0.0f;
        dataStream >> value;
        values.append(value);
        if (dataStream.atEnd())
            return i == count - 1;
    }
    return true;
}

qint64 FileControl::readBlockAt(qint64 position, char* bytes, qint64 length)
{
    if (!binaryReadable() || position < 0 || length < 0)
        return -1;
    if (!file.seek(position))
        return 0;
    const qint64 read = file.read(bytes, length);
    dataStream.resetStatus();
    return qMax<qint64>(0, read);
}

bool FileControl::atEnd() const
{
    if (type == Other)
        return false;
    if (type == Buf)
        return dataStream.atEnd();
    return textStream.atEnd();
}
