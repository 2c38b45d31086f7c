#include "data/MeterDataBuffer.h"

#include "data/BufferFileOpening.h"
#include "data/BufferRecordReader.h"
#include "data/DataTrace.h"
#include "data/FileControl.h"
#include "data/SafeFileName.h"
#include "protocol/DataSetEntry.h"
#include "protocol/LegacyProtocol.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QThread>

namespace {
// Before init the folder is "." (the current directory), which is never
// listed or cleaned.
bool folderUsable(const QDir& folder)
{
    return QDir::isAbsolutePath(folder.path()) && folder.exists();
}

// The folder's files, each with its path checked to lie inside the folder;
// a name that does not is traced and left out.
QList<QPair<QString, QString>> filesOf(const QDir& folder)
{
    QList<QPair<QString, QString>> files;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        QString path;
        if (SafeFileName::pathInFolder(folder.path(), name, &path))
            files.append(qMakePair(name, path));
    }
    return files;
}

// Removes a kept file without opening it first: opening it for writing
// would empty it, and a failed removal would then leave an empty file.
bool removeKeptFile(const QString& path)
{
    QFile file(path);
    if (file.remove())
        return true;
    DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: Unable to delete buffer file " << path;
    DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: Response " << file.errorString();
    return false;
}
} // namespace

bool MeterDataBuffer::compareFileNameWithBufferedFiles(const QString& fileName, qint64 expectedSize)
{
    DATA_TRACE(lcBufferFile) << "STATUS/METERDATABUFFER: compareFileNameWithBufferedFiles()";
    // The set's own file: a memory set is kept as "<name>.buf".
    QString path;
    int type = FileControl::Buf;
    if (!getBufferFilePath(fileName, path, type) || !QFileInfo(path).isFile())
        return false;

    const qint64 size = QFileInfo(path).size();
    if (size == 0) {
        removeKeptFile(path);
        DATA_TRACE(lcBufferFile) << "STATUS/METERDATABUFFER: file size is 0. No data... " << fileName;
        return false;
    }
    // A copy takes its set's name only when whole: one of any other size is
    // of a set that changed on the meter since (an SD log that grew, a memory
    // set's number reused after an erase).
    if (size == expectedSize) {
        DATA_TRACE(lcBufferFile) << "STATUS/METERDATABUFFER: file matches. Buffer is valid." << fileName;
        return true;
    }
    removeKeptFile(path);
    DATA_TRACE(lcBufferFile) << "STATUS/METERDATABUFFER: file size is not within target. Some data missing or "
                                "invalid... "
                             << fileName;
    return false;
}

bool MeterDataBuffer::compareWithBufferFile(const QString& fileName, uint count, uint startIndex)
{
    writeRecordingAndStop();
    // buff_file and the view are the GUI's too (zoom, refresh).
    QMutexLocker lock(new_data_mutex);
    QString path;
    int type = FileControl::Buf;
    if (!getBufferFilePath(fileName, path, type))
        return false;
    if (buff_file)
        buff_file->setFile(path, uint(type));
    else
        buff_file = new FileControl(path, uint(type));
    BufferFileOpening opening(*this, lcBufferFile);
    if (!opening.open("ERROR/BUFFER: Unable to open buffer file while comparing (may not exist), filename = ", path))
        return false;
    const auto mismatch = [this] {
        buff_file->close();
        return false;
    };
    // The same rule as the loaders': the time column and every channel.
    if (intPos.size() <= numChan || decPos.size() <= numChan) {
        DATA_TRACE(lcBufferFile) << "ERROR/LOAD DATASET: No decPos or intPos";
        return mismatch();
    }
    viewIndex = -1;

    if (count > 0) {
        if (!opening.checkLayout("ERROR/BUFFER/COMPARE: "))
            return false;
        const qint64 viewLength = view_time_vector->size();
        const qint64 last = qint64(startIndex) + qint64(count) - 1;
        if (qint64(startIndex) >= viewLength)
            return mismatch();
        BufferRecordReader records(*buff_file, numChan, qint64(count) - 1);
        float values[maxChannels];
        qint64 msecs = 0;
        for (qint64 i = startIndex;; ++i) {
            if (!records.record(i - startIndex, msecs, values))
                return mismatch();
            for (int c = 0; c < numChan; ++c) {
                const QVector<float>& view = *data_vecs->at(c);
                // Exact equality: a NaN matches nothing.
                if (i >= view.size() || !(values[c] == view.at(int(i))))
                    return mismatch();
            }
            if (i == last)
                break;
            if (i + 1 >= viewLength)
                return mismatch();
        }
    }

    buff_file->close();
    DATA_TRACE(lcBufferFile) << "STATUS/BUFFER/COMPARE: Finished found a match";
    return true;
}

bool MeterDataBuffer::appendToCombineFile(FileControl* dest, const QString& fileName, uint step)
{
    // The type it was kept under (the name in lower case): "LOG1.CSV" is a text file.
    QString path;
    int type = FileControl::Buf;
    if (!dest || !getBufferFilePath(fileName, path, type))
        return false;
    FileControl source(path, uint(type));
    // A destination the caller opened (a save of its own) stays open and
    // goes on where it is; one opened here goes on after what it holds.
    const bool openedHere = !dest->isOpen();
    if (openedHere && !dest->open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    if (!source.open(QIODevice::ReadOnly))
        return false;
    if (openedHere)
        dest->restorePosition();

    const uint progressStep = qMax(step, 1u);
    quint64 sinceProgress = 0;
    QString line;
    // A source that cannot be read line by line (a ".buf" set) gives nothing.
    while (!source.atEnd() && source.readLine(line)) {
        dest->write(line + QLatin1Char('\n'), true);
        sinceProgress += quint64(line.size());
        while (sinceProgress >= progressStep) {
            emit restartTimeout();
            emit recordsDownloaded(progressStep);
            sinceProgress -= progressStep;
        }
    }
    dest->write(QStringLiteral("\n\n"), true);
    source.close();
    const bool written = dest->writeError().isEmpty();
    if (openedHere)
        dest->close();
    emit data_save_finished();
    return written;
}

bool MeterDataBuffer::deleteBufferedDataSet(const QString& fileName)
{
    DATA_TRACE(lcBufferFile) << "Deleting Buffer, thread: " << QThread::currentThread();
    QString path;
    int type = FileControl::Buf;
    if (!getBufferFilePath(fileName, path, type))
        return false;
    if (!QFileInfo(path).isFile()) {
        DATA_TRACE(lcBufferFile) << "ERROR/BUFF DELETE: File does NOT exist!";
        return false;
    }
    // Not opened first: opening for writing empties the file before the removal can fail.
    QFile file(path);
    if (!file.remove()) {
        DATA_TRACE(lcBufferFile) << "ERROR/BUFF DELETE: Failed to delete file " << path;
        DATA_TRACE(lcBufferFile) << "ERROR/BUFF DELETE: Error: " << file.errorString();
        return false;
    }
    return true;
}

void MeterDataBuffer::removeUnlistedBufferFiles(const QList<QByteArray>& dirEntries)
{
    if (!folderUsable(bufferDir))
        return;
    // Only names found in the folder are removed, never one built from an entry.
    for (const auto& file : filesOf(bufferDir)) {
        const bool text = file.first.contains(QLatin1String(".csv"), Qt::CaseInsensitive)
            || file.first.contains(QLatin1String(".tsv"), Qt::CaseInsensitive);
        if (text && !isInDirectoryList(file.first, dirEntries))
            QFile::remove(file.second);
    }
}

bool MeterDataBuffer::isInDirectoryList(const QString& fileName, const QList<QByteArray>& dirEntries)
{
    for (const QByteArray& bytes : dirEntries) {
        // Read as the list and the download read it (Latin-1, up to a 0x00):
        // a name of their own is the name of the kept copy.
        DataSetEntry entry;
        LegacyProtocol::parseTextDirEntry(entry, bytes);
        if (entry.name.compare(fileName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void MeterDataBuffer::clearBinaryBufferFiles()
{
    if (!folderUsable(bufferDir))
        return;
    DATA_TRACE(lcBufferFile) << "clearBinaryBufferFiles()";
    for (const auto& file : filesOf(bufferDir)) {
        if (file.first.contains(QLatin1String(".buf"), Qt::CaseInsensitive) && QFile::remove(file.second))
            DATA_TRACE(lcBufferFile) << "DELETED FILE: " << file.second;
    }
}

int MeterDataBuffer::deleteAllBufferFiles()
{
    if (!folderUsable(bufferDir)) {
        DATA_TRACE(lcBufferFile) << "STATUS/BUFFER: No buffer folder yet, nothing deleted";
        return -1;
    }
    int failures = 0;
    for (const auto& file : filesOf(bufferDir)) {
        if (removeBufferFile(file.second)) {
            DATA_TRACE(lcBufferFile) << "STATUS/BUFFER: File removed =\"" << file.first << "\"";
        } else {
            DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: Unable to Delete Buffer File \"" << file.first << "\"";
            ++failures;
        }
    }
    return failures;
}

int MeterDataBuffer::deleteMemorySetCopies(const QString& meterName)
{
    if (!folderUsable(bufferDir))
        return 0;
    // "<name>_<n>" and whatever follows; only the set's own file (the path
    // helper's name for it) goes, and what a download of it left.
    const QRegularExpression copy(QLatin1Char('^') + QRegularExpression::escape(meterName) + QStringLiteral("_\\d+"));
    int removed = 0;
    for (const auto& file : filesOf(bufferDir)) {
        const QRegularExpressionMatch match = copy.match(file.first);
        if (!match.hasMatch())
            continue;
        QString path;
        QString download;
        int type = FileControl::Buf;
        if (getBufferFilePath(match.captured(), path, type) && type == FileControl::Buf && path == file.second
            && removeKeptFile(path))
            ++removed;
        else if (getDownloadFilePath(match.captured(), download, type) && type == FileControl::Buf
                 && download == file.second)
            removeKeptFile(download);
    }
    return removed;
}

bool MeterDataBuffer::deleteUnusedBuffers(const QString& namePart, const QList<int>& keepNumbers)
{
    DATA_TRACE(lcBufferFile) << "STATUS/BUFFER: Deleting Unused Buffers";
    if (!folderUsable(bufferDir))
        return false;
    for (const auto& file : filesOf(bufferDir)) {
        const QString& name = file.first;
        if (!name.contains(namePart, Qt::CaseSensitive))
            continue;
        // The set number: after the last '_', up to the last '.'.
        const int from = name.lastIndexOf(QLatin1Char('_')) + 1;
        int to = name.lastIndexOf(QLatin1Char('.'));
        if (to < from)
            to = name.size();
        bool isNumber = false;
        const int number = name.mid(from, to - from).toInt(&isNumber, 10);
        if (!isNumber || keepNumbers.contains(number))
            continue;
        // Not opened first: opening for writing empties the file before the removal can fail.
        if (QFile::remove(file.second)) {
            DATA_TRACE(lcBufferFile) << "STATUS/BUFFER: File removed =" << name;
            return true;
        }
        DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: Unable to Delete Redundant Buffer File";
        return false;
    }
    DATA_TRACE(lcBufferFile) << "STATUS/BUFFER: end of Deleting Unused Buffers";
    return true;
}
