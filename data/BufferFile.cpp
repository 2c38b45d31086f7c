/*
 * Keeps the sample store's binary file: a header of records per block, block count, channel count
 * and range index, then records of an 8-byte millisecond time and one 4-byte float per channel,
 * all big-endian as the put helpers write them. Live buffering appends the write buffer to
 * buff_file in blocks, and readHDD reads records back. A download is written to its own download
 * path and replaces the set's kept copy in keepDownload only once its size matches. buff_file is
 * shared under new_data_mutex, whose locks nest: setBuffFilename holds it while createBuffFile and
 * writeBinaryHeader take it again.
 */
#include "data/MeterDataBuffer.h"

#include "data/BufferFileOpening.h"
#include "data/DataTrace.h"
#include "data/FileControl.h"
#include "data/SafeFileName.h"
#include "data/StoreFlags.h"
#include "platform/FileSync.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtEndian>

#include <cstring>

using namespace BufferFileFormat;

namespace {
const char* const bufferFileSuffix = ".buf";

char* putInt32(char* out, qint32 v)
{
    qToBigEndian(v, out);
    return out + sizeof v;
}

char* putInt64(char* out, qint64 v)
{
    qToBigEndian(v, out);
    return out + sizeof v;
}

// The float's bits are copied into an integer with memcpy, so the same byte swap as for the
// integers applies.
char* putFloat(char* out, float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToBigEndian(bits, out);
    return out + sizeof bits;
}
} // namespace

bool MeterDataBuffer::getBufferFilePath(const QString& name, QString& path, int& type) const
{
    // Text files of the SD card keep their own name; memory sets become ".buf" files.
    const QString lower = name.toLower();
    int fileType = FileControl::Buf;
    // This is a substring test, not a suffix test, and csv is checked before tsv before txt:
    // "log.csv.txt" is taken as Csv, and "set7" as Buf, giving "set7.buf".
    if (lower.contains(QLatin1String(".csv")))
        fileType = FileControl::Csv;
    else if (lower.contains(QLatin1String(".tsv")))
        fileType = FileControl::Tsv;
    else if (lower.contains(QLatin1String(".txt")))
        fileType = FileControl::Txt;
    const QString suffix = fileType == FileControl::Buf ? QLatin1String(bufferFileSuffix) : QString();
    // A name the folder check refuses returns false and leaves type untouched.
    if (!SafeFileName::pathInFolder(bufferDir.path(), name, &path, suffix))
        return false;
    type = fileType;
    return true;
}

bool MeterDataBuffer::getDownloadFilePath(const QString& name, QString& path, int& type) const
{
    QString kept;
    if (!getBufferFilePath(name, kept, type))
        return false;
    // The download path is the kept path plus downloadSuffix, so both name the same set with the
    // same type.
    path = kept + QLatin1String(downloadSuffix);
    return true;
}

bool MeterDataBuffer::createBuffFile(const QString& path, uint type, int index)
{
    QMutexLocker lock(new_data_mutex);
    DATA_TRACE(lcBufferFile) << "STATUS/BUFFER: createBuffFile() - " << path;
    // An existing buff_file is reopened as it stands and the path argument is not used; only a
    // missing one is made at path.
    if (!buff_file)
        buff_file = new FileControl(path, type);
    // Truncate empties any file already there, so no earlier records precede the new set's.
    if (!buff_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: Unable to create buffer file";
        return false;
    }
    // adcIndex is stored before the header, which carries it; the result is true even when the
    // header write fails.
    adcIndex = index;
    // On disk at once, although the file stays open: a new set's file is whole from the start.
    if (buff_file->getType() == FileControl::Buf && writeBinaryHeader(viewCapacity, blockCount, numChan, adcIndex))
        buff_file->flush();
    DATA_TRACE(lcBufferFile) << "STATUS/METERDATABUFFER: end of createBuffFile()";
    return true;
}

void MeterDataBuffer::setBuffFilename(const QString& name, int compBuffLen)
{
    DATA_TRACE(lcBufferFile) << "STATUS/SETBUFF: Setting buff filename = " << name;
    QMutexLocker lock(new_data_mutex);
    QString path;
    int type = FileControl::Buf;
    // An existing file is kept: what this download flushes is appended to it.
    if (pointBuffFile(name, false, path, type) && !buff_file->exists())
        createBuffFile(path, uint(type), adcIndex);
    DATA_TRACE(lcBufferFile) << "STATUS/BUFFER: setBuffFilename() to createBuffFile() ";
    // compBuffLen is only traced.
    DATA_TRACE(lcBufferFile) << "STATUS/SETBUFF: Setting buff filename complete compBuff len = " << compBuffLen;
}

bool MeterDataBuffer::pointBuffFile(const QString& name, bool download, QString& path, int& type)
{
    // A refused name leaves the file unnamed: the download then writes nowhere.
    const bool named = download ? getDownloadFilePath(name, path, type) : getBufferFilePath(name, path, type);
    // buff_file is retargeted even when the name was refused, and bufferingHDD is switched on
    // either way; only the return value tells the two cases apart.
    if (buff_file)
        buff_file->setFile(path, uint(type));
    else
        buff_file = new FileControl(path, uint(type));
    StoreFlags::bufferingHDD = true;
    return named;
}

bool MeterDataBuffer::setDownloadFilename(const QString& name)
{
    DATA_TRACE(lcBufferFile) << "STATUS/SETBUFF: Setting download filename = " << name;
    QMutexLocker lock(new_data_mutex);
    QString path;
    int type = FileControl::Buf;
    // Always a fresh file: records left by an interrupted download would
    // otherwise come before this download's.
    return pointBuffFile(name, true, path, type) && createBuffFile(path, uint(type), adcIndex);
}

bool MeterDataBuffer::keepDownload(const QString& name, qint64 expectedBytes)
{
    QString path;
    QString download;
    int type = FileControl::Buf;
    if (!getBufferFilePath(name, path, type) || !getDownloadFilePath(name, download, type))
        return false;
    QMutexLocker lock(new_data_mutex);
    // A download still open in buff_file is closed first, so the size measured below includes what
    // was flushed.
    const bool current = buff_file && buff_file->getFilePath() == download;
    if (current)
        buff_file->close();
    const QFileInfo written(download);
    // Nothing was downloaded: the set was taken from its copy as it stands.
    if (!current && !written.exists() && QFileInfo(path).isFile())
        return true;
    const qint64 size = written.isFile() ? written.size() : -1;
    // With a recordBytes of 20, 100 records ask for headerBytes + 2000 bytes; a missing file gives
    // -1, and any mismatch deletes the download and keeps the old copy.
    if (size != expectedBytes) {
        DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: Download of " << name << " not whole, bytes = " << size
                                 << " of " << expectedBytes;
        QFile::remove(download);
        return false;
    }
    // Whole on the disk before it is taken for the set's copy.
    if (!FileSync::toDisk(download))
        DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: Unable to sync " << download;
    // The kept copy is removed first because QFile::rename does not overwrite an existing file.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: Unable to replace the kept copy " << path;
        return false;
    }
    if (!QFile::rename(download, path)) {
        DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: Unable to rename " << download << " to " << path;
        return false;
    }
    // buff_file is pointed at the renamed file so it does not keep naming a path that no longer
    // exists.
    if (current)
        buff_file->setFile(path, uint(type));
    DATA_TRACE(lcBufferFile) << "STATUS/BUFFER: Download whole, kept as " << path;
    return true;
}

void MeterDataBuffer::discardDownload(const QString& name)
{
    QString download;
    int type = FileControl::Buf;
    if (!getDownloadFilePath(name, download, type))
        return;
    QMutexLocker lock(new_data_mutex);
    // The download is closed first when it is the open file, then removed if present; a refused
    // name does nothing.
    if (buff_file && buff_file->getFilePath() == download)
        buff_file->close();
    if (QFileInfo::exists(download))
        QFile::remove(download);
}

bool MeterDataBuffer::writeBinaryHeader(qint32 recordsPerBlock, qint64 blocks, qint32 channels, qint32 index)
{
    QMutexLocker lock(new_data_mutex);
    if (!buff_file)
        return false;
    // The header is zero-filled to headerBytes, and the four fields are written in order from its
    // start.
    QByteArray header(int(headerBytes), '\0');
    char* out = header.data();
    out = putInt32(out, recordsPerBlock);
    out = putInt64(out, blocks);
    out = putInt32(out, channels);
    putInt32(out, index);
    // The rewind leaves the position at the start; appending callers seek to the end afterwards.
    buff_file->rewind();
    return buff_file->writeBlock(header.constData(), header.size(), true);
}

bool MeterDataBuffer::readBinaryHeader(BufferFileHeader* header)
{
    QMutexLocker lock(new_data_mutex);
    // Returns false without reading when no file is open or the file is shorter than a header.
    if (!buff_file || !header || !buff_file->isOpen() || buff_file->size() < headerBytes)
        return false;
    // A field that fails to read stays as a fresh header has it; the layout check judges.
    BufferFileHeader read;
    BufferFileOpening::readHeader(*buff_file, &read);
    *header = read;
    return true;
}

void MeterDataBuffer::encodeRecord(qint64 msecs, const float* values)
{
    // Records are encoded on arrival only while the channel count matches; once it differs, -1
    // keeps every later call out until the buffer is emptied.
    if (writeRecordChannels != numChan) {
        writeRecordChannels = -1;   // until the buffer is emptied; writeBufferRecords makes them afresh
        return;
    }
    const int at = writeRecords.size();
    writeRecords.resize(at + int(recordBytes(numChan)));
    char* out = putInt64(writeRecords.data() + at, msecs);
    for (int c = 0; c < numChan; ++c)
        out = putFloat(out, values[c]);
}

const char* MeterDataBuffer::writeBufferRecords(qint64 count)
{
    const qint64 bytes = count * recordBytes(numChan);
    // Fast path: the incrementally encoded bytes already cover the count asked for.
    if (writeRecordChannels == numChan && writeRecords.size() >= bytes)
        return writeRecords.constData();
    // The channel count changed while the buffer filled: records of one
    // layout from the values. A channel added meanwhile holds values for the
    // newest entries only; the entries before them get 0.
    reencodedRecords.resize(int(bytes));
    char* out = reencodedRecords.data();
    const int entries = write_time_vector->size();
    for (int i = 0; i < int(count); ++i) {
        out = putInt64(out, write_time_vector->at(i).toMSecsSinceEpoch());
        for (int c = 0; c < numChan; ++c) {
            const QVector<float>& values = *write_data_vecs[c];
            // Values are aligned at the newest entry: with 5 entries and a channel holding 3
            // values, entries 0 and 1 get 0, and entry 2 reads that channel's value 0.
            const int at = i - (entries - values.size());
            out = putFloat(out, at >= 0 ? values.at(at) : 0.0f);
        }
    }
    return reencodedRecords.constData();
}

void MeterDataBuffer::traceWrittenRecords(qint64 count) const
{
    // Returns before the loop unless the records category is enabled.
    if (!lcBufferFileRecords().isDebugEnabled())
        return;
    for (int i = 0; i < int(count); ++i) {
        QList<float> values;
        for (int c = 0; c < numChan; ++c)
            values.append(write_data_vecs[c]->value(i));
        DATA_TRACE(lcBufferFileRecords) << "STATUS/METERDATABUFFER: write dataPoints: " << values;
    }
}

bool MeterDataBuffer::openForAppend(int index, const char* openFailure)
{
    // A file is created at bufferFilePath only when there is no buff_file yet; an existing one is
    // just reopened.
    if (!buff_file && !createBuffFile(bufferFilePath, FileControl::Buf, index)) {
        DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: Unable To Create New File";
        return false;
    }
    // Read-write, not append: with O_APPEND the header rewrite would land at the end.
    if (!buff_file->open(QIODevice::ReadWrite)) {
        DATA_TRACE(lcBufferFile) << openFailure;
        return false;
    }
    return true;
}

qint64 MeterDataBuffer::closeAfterAppend(qint64 start, qint64 wanted, bool written)
{
    // A failed flush counts as a failed write.
    written = buff_file->flush() && written;
    buff_file->close();
    if (written)
        return wanted;
    // The file itself says what arrived; a torn record at its end would shift
    // every record after it, so it is cut off.
    const qint64 record = recordBytes(numChan);
    const qint64 grown = qMax<qint64>(0, buff_file->size() - start);
    // Example: with start 1000, recordBytes 20 and the file now 1050 bytes long, grown is 50 and
    // whole is 2; the file is cut to 1040 and 2 records are reported.
    const qint64 whole = qMin(wanted, grown / record);
    if (grown != whole * record)
        buff_file->truncate(start + whole * record);
    return whole;
}

bool MeterDataBuffer::writeHDD(int index, qint64* recordsWritten)
{
    if (recordsWritten)
        *recordsWritten = 0;
    QMutexLocker lock(new_data_mutex);
    DATA_TRACE(lcBufferFile) << "Writing HDD main buff file";
    if (!openForAppend(index, "ERROR/BUFFER: Unable to open buffer file while buffering"))
        return false;

    // At most maxLen records go into one block, however many the write buffer holds.
    const qint64 records = qMin<qint64>(maxLen, write_time_vector->size());
    // The header is rewritten before this block is counted, so it carries the block count from
    // before this block; the seek that follows returns to the end.
    writeBinaryHeader(viewCapacity, blockCount, numChan, index);
    const qint64 start = buff_file->seekToEnd();
    const bool sent = buff_file->writeBlock(writeBufferRecords(records), records * recordBytes(numChan), true);
    traceWrittenRecords(records);
    const qint64 written = closeAfterAppend(start, records, sent);
    if (recordsWritten)
        *recordsWritten = written;
    // blockCount rises only for a block written whole; recordsWritten still reports the records
    // that did arrive.
    if (written < records) {
        DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: Block not fully written, records lost = " << records - written;
        return false;
    }
    ++blockCount;
    DATA_TRACE(lcBufferFile) << "STATUS/METERDATABUFFER: end of writeHDD()";
    return true;
}

bool MeterDataBuffer::bufferToHDD()
{
    return appendWriteBuffer(false);
}

bool MeterDataBuffer::appendWriteBuffer(bool countAsStored)
{
    const int length = write_time_vector->size();
    DATA_TRACE(lcBufferFile) << "STATUS/BUFFER: Buffering data to hdd len = " << length;
    if (length == 0) {
        DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: Time vector length is zero";
        return false;
    }
    QMutexLocker lock(new_data_mutex);
    // If the write buffer is already in the file, nothing is written and the call returns true.
    if (writeBufferInFile) {
        DATA_TRACE(lcBufferFile) << "STATUS/BUFFER: Write buffer already in buffer file";
        return true;
    }
    if (!openForAppend(adcIndex, "ERROR/BUFFER: Unable To Open File"))
        return false;

    // Without countAsStored, the header and the counters stay as they were: the records are in the
    // file but not counted as stored.
    if (countAsStored)
        writeBinaryHeader(viewCapacity, blockCount, numChan, adcIndex);
    const qint64 start = buff_file->seekToEnd();
    const bool sent = buff_file->writeBlock(writeBufferRecords(length), length * recordBytes(numChan), true);
    if (closeAfterAppend(start, length, sent) < length) {
        // All or nothing: the records stay in memory for the next attempt.
        buff_file->truncate(start);
        DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: Unable to write buffer file, records kept = " << length;
        return false;
    }
    if (countAsStored) {
        // As a full block's flush counts them: the zoom reads records
        // 0 .. hddIndex of the file, and getNumRecords adds the write buffer.
        hddIndex += length;
        ++blockCount;
    }
    // The write buffer is emptied only after a whole write.
    emptyWriteBuffer();
    DATA_TRACE(lcBufferFile) << "STATUS/BUFFER: Buffering Data Complete len = " << length;
    return true;
}

bool MeterDataBuffer::flushForSave()
{
    // A download's records go to its set's file, as its end sends them.
    if (StoreFlags::bufferingHDD) {
        // The result of that flush is not passed on: this branch returns true.
        stopBufferingHDD(true);
        return true;
    }
    bool flushed = true;
    // Otherwise the write buffer is appended as stored, and buffering then stops without a second
    // flush.
    if (!write_time_vector->isEmpty() && !writeBufferInFile)
        flushed = appendWriteBuffer(true);
    stopBufferingHDD(false);
    return flushed;
}

void MeterDataBuffer::startBufferingHDD()
{
    writeRecordingAndStop();
    StoreFlags::bufferingHDD = true;
}

void MeterDataBuffer::stopBufferingHDD(bool flush)
{
    // The flag is cleared before the flush, and the file is closed under the lock afterwards,
    // whether the flush worked or not.
    StoreFlags::bufferingHDD = false;
    DATA_TRACE(lcBufferFile) << "STATUS/METERDATABUFFER: Stopping Buffering";
    if (flush && !bufferToHDD())
        DATA_TRACE(lcBufferFile) << "ERROR/BUFFER: stopBufferingHDD() Failed";
    DATA_TRACE(lcBufferFile) << "STATUS/METERDATABUFFER: Buffering Stopped";
    {
        QMutexLocker lock(new_data_mutex);
        if (buff_file)
            buff_file->close();
    }
    DATA_TRACE(lcBufferFile) << "STATUS/METERDATABUFFER: stopBufferingHDD()";
}

bool MeterDataBuffer::readHDD(uint startIndex, QVector<float> dst[maxChannels], QVector<QDateTime>* times)
{
    DATA_TRACE(lcBufferFile) << "Reading HDD";
    // With a negative hddIndex, nothing is read and the call succeeds.
    if (hddIndex < 0)
        return true;
    QMutexLocker lock(new_data_mutex);
    if (!BufferFileOpening(*this, lcBufferFile)
             .openWithLayout("ERROR/BUFFER: Unable to open buffer file while buffering", "ERROR/READ_HDD: "))
        return false;

    const qint64 record = recordBytes(numChan);
    const qint64 fileSize = buff_file->size();
    // Reading starts startIndex whole records past the header; records are appended to dst and
    // times, which are not cleared first.
    qint64 position = headerBytes + qint64(startIndex) * record;
    buff_file->seek(position);
    // Only whole records are read; a trailing partial record is left in place and traced.
    while (fileSize - position >= record) {
        qint64 msecs = 0;
        buff_file->read(msecs);
        // An invalid time ends the read with false, and what was already appended stays.
        if (!QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).isValid()) {
            DATA_TRACE(lcBufferFile) << "ERROR/READ_HDD: Invalid time";
            buff_file->close();
            return false;
        }
        for (int c = 0; c < numChan; ++c) {
            float value = 0.0f;
            buff_file->read(value);
            dst[c].append(value);
        }
        // Times are appended as local date-times built from the same milliseconds.
        if (times)
            times->append(QDateTime::fromMSecsSinceEpoch(msecs));
        position += record;
    }
    if (position < fileSize)
        DATA_TRACE(lcBufferFile) << "STATUS/READ_HDD: Incomplete last record ignored, bytes = " << fileSize - position;
    DATA_TRACE(lcBufferFile) << "Done zooming";
    buff_file->close();
    return true;
}

bool MeterDataBuffer::deleteBuffFile()
{
    QMutexLocker lock(new_data_mutex);
    // Returns false when there is no buff_file or its file does not exist.
    if (buff_file && buff_file->exists())
        return buff_file->remove();
    DATA_TRACE(lcBufferFile) << "ERROR/DELETEBUFFFILE: Buffer file doesn't exist";
    return false;
}
