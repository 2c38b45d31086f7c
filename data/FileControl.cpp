#include "data/FileControl.h"

#include "data/DataTrace.h"

#include <QFileInfo>
#include <QTextCodec>
#include <QThread>

#include <cerrno>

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
    return device().isOpen() ? device().size() : QFileInfo(filePath).size();
}

bool FileControl::endsWithLineEnd() const
{
    // A handle of its own: the streams of this one keep their place.
    QFile tail(filePath);
    char last = 0;
    if (!tail.open(QIODevice::ReadOnly) || tail.size() < 1 || !tail.seek(tail.size() - 1) || !tail.getChar(&last))
        return false;
    return last == '\n' || last == '\r';
}

void FileControl::attachStreams(QFileDevice* to)
{
    // Detached streams write nothing, so binary writes to a closed file stay silent.
    textStream.setDevice(to && type != Buf ? to : nullptr);
    dataStream.setDevice(to && type == Buf ? to : nullptr);
    if (type == Buf)
        dataStream.setFloatingPointPrecision(QDataStream::SinglePrecision);
    else
        textStream.resetStatus();
}

void FileControl::closeFile()
{
    if (textStream.device())
        textStream.flush();
    attachStreams(nullptr);
    // An uncommitted save is dropped: the file at the path stays as it was.
    if (saveFile) {
        saveFile->cancelWriting();
        saveFile.reset();
    }
    saving = false;
    file.close();
}

bool FileControl::open(QIODevice::OpenMode mode)
{
    if (filePath == QLatin1String(""))
        return false;
    DATA_TRACE(lcFile) << "STATUS/FILECONTROL: open() - " << filePath << ", thread: " << QThread::currentThread();

    closeFile();
    failure.clear();
    if (!file.open(mode)) {
        // A failed open must not leave the object claiming an open file.
        opened = false;
        return false;
    }
    DATA_TRACE(lcFile) << "STATUS/FILECONTROL: Response " << file.errorString();

    opened = true;
    attachStreams(&file);
    rewind();
    return true;
}

bool FileControl::openForSave()
{
    if (filePath.isEmpty())
        return false;
    DATA_TRACE(lcFile) << "STATUS/FILECONTROL: openForSave() - " << filePath;
    closeFile();
    opened = false;
    saving = false;
    failure.clear();
    const QFileInfo target(filePath);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        // A device or a pipe is not replaced by a file of the same name (a
        // save would put one in its place): it is written to as it is.
        if (!file.open(QIODevice::WriteOnly)) {
            failure = file.errorString();
            return false;
        }
    } else {
        saveFile = std::make_unique<QSaveFile>(filePath);
        if (!saveFile->open(QIODevice::WriteOnly)) {
            failure = saveFile->errorString();
            DATA_TRACE(lcFile) << "ERROR/FILECONTROL: Unable to open save file " << filePath << ": " << failure;
            saveFile.reset();
            return false;
        }
    }
    opened = true;
    saving = true;
    attachStreams(&device());
    return true;
}

bool FileControl::commit()
{
    if (!saving || !opened)
        return false;
    if (textStream.device())
        textStream.flush();
    // Flushed here: a commit does not see a flush of its own fail.
    errno = 0;
    if (failure.isEmpty() && !device().flush())
        noteFailure();
    bool committed = failure.isEmpty();
    if (committed && saveFile) {
        committed = saveFile->commit();
        if (!committed)
            failure = saveFile->errorString();
    }
    if (!committed)
        DATA_TRACE(lcFile) << "ERROR/FILECONTROL: Save not written, " << filePath << ": " << failure;
    attachStreams(nullptr);
    // Not committed: dropped with its own file, which goes with it.
    saveFile.reset();
    file.close();
    saving = false;
    opened = false;
    return committed;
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
    QFileDevice& dev = device();
    if (!dev.isOpen())
        return;
    if (textStream.device()) {
        // Through the stream, so pending text lands where it was written.
        textStream.seek(0);
    } else {
        if (dev.pos() != 0)
            dev.seek(0);
        dataStream.resetStatus();
    }
}

void FileControl::seek(qint64 position)
{
    rewind();
    QFileDevice& dev = device();
    if (!dev.isOpen() || type == Other || position <= 0)
        return;
    const qint64 target = qMin(position, dev.size());
    if (type == Buf)
        dev.seek(target);
    else
        textStream.seek(target);
}

void FileControl::skip(qint64 bytes)
{
    QFileDevice& dev = device();
    if (type != Buf || !dev.isOpen() || bytes <= 0)
        return;
    dev.seek(qMin(dev.pos() + bytes, dev.size()));
    dataStream.resetStatus();
}

void FileControl::restorePosition()
{
    if (byteCount <= 0 || !device().isOpen())
        return;
    if (type == Buf) {
        skip(byteCount);
    } else if (type != Other) {
        // Text still in the stream's buffer belongs before the position.
        textStream.flush();
        textStream.seek(qMin(byteCount, device().size()));
    }
}

qint64 FileControl::seekToEnd()
{
    QFileDevice& dev = device();
    if (!dev.isOpen())
        return -1;
    if (textStream.device())
        textStream.flush();
    const qint64 end = dev.size();
    if (textStream.device()) {
        textStream.seek(end);
    } else {
        dev.seek(end);
        dataStream.resetStatus();
    }
    return end;
}

qint64 FileControl::pos() const
{
    if (textStream.device())
        return textStream.pos();
    return device().pos();
}

void FileControl::noteFailure()
{
    // Right after the failed call: errno still holds the system's reason,
    // which the file does not keep for a write that stopped part-way.
    const int code = errno;
    if (!failure.isEmpty())
        return;
    failure = code != 0 ? qt_error_string(code) : device().errorString();
}

bool FileControl::writeEncoded(const QString& text)
{
    if (!opened || type == Buf)
        return false;
    // Nothing after a failed write: what follows would leave a hole in the file.
    if (!failure.isEmpty())
        return false;
    // In the stream's encoding, as the stream would have written it, but
    // checked: the stream takes a write that stopped part-way for a whole one.
    if (textStream.device())
        textStream.flush();
    const QByteArray bytes = textStream.codec()->fromUnicode(text);
    errno = 0;
    if (device().write(bytes) == bytes.size())
        return true;
    noteFailure();
    return false;
}

bool FileControl::write(const QString& text, bool count)
{
    if (!opened || type == Buf)
        return false;
    if (count)
        byteCount += text.size();
    return writeEncoded(text);
}

bool FileControl::write(char c, bool count)
{
    if (!opened || type == Buf)
        return false;
    if (count)
        byteCount += 1;
    return writeEncoded(QString(QChar::fromLatin1(c)));
}

bool FileControl::write(const QByteArray& data, bool count)
{
    if (!opened || type == Buf)
        return false;
    if (count)
        byteCount += data.size();
    return writeEncoded(QString::fromUtf8(data));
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
    errno = 0;
    if (device().write(data) == data.size())
        return true;
    noteFailure();
    return false;
}

qint64 FileControl::readRaw(char* into, qint64 maxBytes)
{
    if (!binaryReadable())
        return -1;
    const qint64 got = device().read(into, maxBytes);
    dataStream.resetStatus();
    return got;
}

bool FileControl::flush()
{
    // Text the stream failed to hand to the file since it was opened counts
    // as a failed flush too: the file's own flush never saw it.
    bool written = failure.isEmpty();
    if (textStream.device()) {
        textStream.flush();
        if (textStream.status() == QTextStream::WriteFailed) {
            noteFailure();
            written = false;
        }
    }
    QFileDevice& dev = device();
    if (!dev.isOpen())
        return false;
    errno = 0;
    if (!dev.flush()) {
        noteFailure();
        return false;
    }
    return written;
}

bool FileControl::truncate(qint64 newSize)
{
    if (type != Buf)
        return false;
    // By path when closed: the handle of a failed write may still hold bytes
    // it could not write, and would try them again.
    return file.isOpen() ? file.resize(newSize) : QFile::resize(filePath, newSize);
}

bool FileControl::cutTornLine(qint64 from)
{
    if (type == Buf || saving)
        return false;
    QFile tail(filePath);
    if (!tail.open(QIODevice::ReadOnly) || !tail.seek(qMax<qint64>(0, from)))
        return false;
    const QByteArray written = tail.readAll();
    tail.close();
    const qint64 keep = qMax<qint64>(0, from) + written.lastIndexOf('\n') + 1;
    if (keep == qMax<qint64>(0, from) + written.size())
        return true;
    return file.isOpen() ? file.resize(keep) : QFile::resize(filePath, keep);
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
    QFileDevice& dev = device();
    if (!dev.seek(position))
        return 0;
    const qint64 read = dev.read(bytes, length);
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
