/*
 * Turns a store's samples into delimited text files and reports on its buffer files.
 * saveBufferData and saveKeptSetData check their arguments, write out and stop any recording, take
 * new_data_mutex, clear bufferingHDD and hand a binary ".buf" file to convertRecords, which
 * decodes fixed-size records in batches and writes the text in chunks. saveAllData gathers
 * everything the store holds through readAllData into one save file kept across calls, either
 * appending to it or replacing it whole. The layout and copy helpers read through FileControl or
 * QFile objects of their own, so the store's own buffer file is left as it stands.
 */
#include "data/MeterDataBuffer.h"

#include "data/BufferFileOpening.h"
#include "data/DataTrace.h"
#include "data/FileControl.h"
#include "data/StoreFlags.h"
#include "data/TextDataFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <vector>

using namespace BufferFileFormat;

namespace {
// The save file of saveAllData, shared by every store (worker thread only).
FileControl* saveFile = nullptr;

// Records read from a buffer file at a time, and text written at a time.
constexpr qint64 recordsPerRead = 8192;
// Text goes to the file once it holds at least this many characters; convertRecords checks only
// after a whole batch of records, so its text can grow well past this first.
constexpr int textChunk = 1 << 16;
// Progress is traced when the count of records done is a multiple of this: at count 0 it traces
// "1", at 1000000 it traces "1000001", since count is raised only after the check.
constexpr qint64 traceEvery = 1000000;
} // namespace

// The channel checks come first and are traced; a null destination fails last, without a trace.
bool MeterDataBuffer::saveArgumentsValid(const FileControl* dest, int channels) const
{
    if (channels < 1) {
        DATA_TRACE(lcTextFiles) << "ERROR/SAVE: NumChan < 1";
        return false;
    }
    // The records are read with this count and written with the store's
    // column format: both must cover it.
    if (channels > maxChannels || !formatCovers(channels)) {
        DATA_TRACE(lcTextFiles) << "ERROR/SAVE: No column format for channels = " << channels;
        return false;
    }
    return dest != nullptr;
}

// The recording is written and stopped before the mutex is taken, so the samples still waiting for
// the record file go there and not into this save.
bool MeterDataBuffer::saveBufferData(FileControl* dest, int channels, bool absolute)
{
    DATA_TRACE(lcTextFiles) << "STATUS/BUFFER: saveBufferData()";
    if (!saveArgumentsValid(dest, channels))
        return false;
    writeRecordingAndStop();
    QMutexLocker lock(new_data_mutex);
    StoreFlags::bufferingHDD = false;
    return convertRecords(buff_file, dest, channels, absolute, false);
}

// The set's path and type come from getBufferFilePath, and a path that is not an existing regular
// file is refused before anything is opened or stopped.
bool MeterDataBuffer::saveKeptSetData(FileControl* dest, const QString& setName, int channels, bool absolute)
{
    DATA_TRACE(lcTextFiles) << "STATUS/BUFFER: saveKeptSetData() - " << setName;
    if (!saveArgumentsValid(dest, channels))
        return false;
    QString path;
    int type = FileControl::Buf;
    if (!getBufferFilePath(setName, path, type) || !QFileInfo(path).isFile()) {
        DATA_TRACE(lcTextFiles) << "ERROR/SAVE: No kept copy of the data set " << setName;
        return false;
    }
    writeRecordingAndStop();
    // Read through a file of its own: the store's buffer file stays the one
    // its view and zoom belong to. Its times run from its own first record,
    // as when the set is shown, not from whatever the store holds.
    FileControl kept(path, uint(type));
    QMutexLocker lock(new_data_mutex);
    StoreFlags::bufferingHDD = false;
    return convertRecords(&kept, dest, channels, absolute, true);
}

// With ownOrigin, relative times count from the source's first record; without it, from the
// store's t0.
bool MeterDataBuffer::convertRecords(FileControl* source, FileControl* dest, int channels, bool absolute,
                                     bool ownOrigin)
{
    // Only a ".buf" file holds records; a text set's file would never end.
    if (!source || source->getType() != FileControl::Buf) {
        DATA_TRACE(lcTextFiles) << "ERROR/SAVE: Buffer file is not a binary buffer file";
        return false;
    }
    if (!source->open(QIODevice::ReadOnly)) {
        DATA_TRACE(lcTextFiles) << "ERROR/Save: Unable to open buffer file";
        return false;
    }
    const qint64 record = recordBytes(channels);
    // Only whole records count: a file of headerBytes + 100 bytes with 12-byte records gives 8
    // records, and the last 4 bytes are never read. A file shorter than its header gives 0.
    const qint64 records = qMax<qint64>(0, source->size() - headerBytes) / record;
    // The destination is opened (and emptied) only when there is something to write.
    if (records > 0 && !dest->isOpen() && !dest->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        DATA_TRACE(lcTextFiles) << "ERROR/METERDATABUFFER/COMBINE: Unable to open file";
        source->close();
        return false;
    }
    source->seek(headerBytes);
    DATA_TRACE(lcTextFiles) << "STATUS/BUFFER/SAVE: Saving data from HDD to text";

    const QChar delimiter = TextDataFormat::writeDelimiter(dest->getType());
    qint64 origin = t0.toMSecsSinceEpoch();
    std::vector<char> bytes(size_t(recordsPerRead * record));
    QString text;
    text.reserve(textChunk + 256);
    float values[maxChannels];
    qint64 count = 0;
    while (count < records) {
        const qint64 wanted = qMin(recordsPerRead, records - count);
        // A read that ends partway through a record yields only the whole records before it; a
        // failed read gives 0 or less and ends the loop.
        const qint64 got = source->readRaw(bytes.data(), wanted * record) / record;
        if (got <= 0)
            break;
        for (qint64 r = 0; r < got; ++r, ++count) {
            qint64 msecs = 0;
            decodeRecord(bytes.data() + r * record, channels, msecs, values);
            // The first record read sets the origin, so with ownOrigin its relative time is 0.
            if (ownOrigin && count == 0)
                origin = msecs;
            // Asked in UTC: a local-time conversion per record would cost more than the line.
            if (!QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).isValid())
                DATA_TRACE(lcTextFiles) << "ERROR/BUFFER/SAVE: Time is invalid";
            else
                appendTableLine(text, msecs, values, channels, delimiter, absolute, origin);
            if (count % traceEvery == 0)
                DATA_TRACE(lcTextFiles) << "Data points written = " << count + 1;
        }
        if (text.size() >= textChunk) {
            dest->write(text, true);
            text.resize(0);
        }
        // A short batch means the file ended early; count then stays below records and the save is
        // reported as failed.
        if (got < wanted)
            break;
    }
    if (!text.isEmpty())
        dest->write(text, true);

    DATA_TRACE(lcTextFiles) << "STATUS/SAVE: HddBuff Saved";
    DATA_TRACE(lcTextFiles) << "Data points written = " << count;
    source->close();
    // A file that ended early leaves the saved file short: that is no save.
    if (count < records) {
        DATA_TRACE(lcTextFiles) << "ERROR/BUFFER/SAVE: Buffer file read failed after records = " << count;
        return false;
    }
    DATA_TRACE(lcTextFiles) << "STATUS/BUFFER: end of saveData()";
    return true;
}

// True when a buffer file exists, or when samples are waiting in memory and no record file is open
// to take them.
bool MeterDataBuffer::hasDataToSave()
{
    QMutexLocker lock(new_data_mutex);
    const bool recordFileOpen = recordFile && recordFile->isOpen();
    return buff_file || (!write_time_vector->isEmpty() && !recordFileOpen);
}

// Path and type are copied under the mutex so callers can then open the file themselves without
// holding it.
bool MeterDataBuffer::bufferFileOf(QString* path, uint* type)
{
    QMutexLocker lock(new_data_mutex);
    if (!buff_file)
        return false;
    *path = buff_file->getFilePath();
    *type = buff_file->getType();
    return true;
}

bool MeterDataBuffer::bufferFileLayout(BufferFileHeader* header, qint64* records)
{
    QString path;
    uint type = FileControl::Other;
    if (!bufferFileOf(&path, &type))
        return false;
    // Read through a file of its own: the store's may be open for writing.
    FileControl file(path, type);
    return readLayout(file, header, records);
}

bool MeterDataBuffer::keptSetLayout(const QString& setName, BufferFileHeader* header, qint64* records) const
{
    QString path;
    int type = FileControl::Buf;
    if (!getBufferFilePath(setName, path, type) || !QFileInfo(path).isFile())
        return false;
    FileControl kept(path, uint(type));
    return readLayout(kept, header, records);
}

// The four header fields are read in this order from the start of the file; a file too short to
// hold them fails before any read.
bool MeterDataBuffer::readLayout(FileControl& file, BufferFileHeader* header, qint64* records)
{
    if (file.getType() != FileControl::Buf || !file.open(QIODevice::ReadOnly))
        return false;
    BufferFileHeader read;
    const qint64 size = file.size();
    const bool complete = size >= headerBytes && file.read(read.recordsPerBlock) && file.read(read.blockCount)
        && file.read(read.numChan) && file.read(read.adcIndex);
    file.close();
    // A header of another layout would have its records read as garbage.
    if (!complete || read.numChan < 1 || read.numChan > maxChannels)
        return false;
    if (header)
        *header = read;
    if (records)
        *records = (size - headerBytes) / recordBytes(read.numChan);
    return true;
}

// Nothing is opened when the store holds no records. The save file is reused when appending or
// when a header has already been written to it; otherwise a new one is opened with openForSave,
// given column headers and committed at the end, so it replaces the file of that name only whole.
bool MeterDataBuffer::saveAllData(const QString& fileName, uint, bool append, const QList<QString>& labels)
{
    if (getNumRecords() <= 0)
        return false;
    if (fileName.isEmpty()) {
        DATA_TRACE(lcTextFiles) << "filename empty";
        return false;
    }
    if (append || (StoreFlags::headerWritten && saveFile)) {
        // Going on with the file of an earlier call: after what it holds.
        if (!saveFile || saveFile->getFilePath() != fileName) {
            delete saveFile;
            saveFile = new FileControl(fileName);
        }
        if (!saveFile->isOpen() && !saveFile->open(QIODevice::WriteOnly | QIODevice::Append)) {
            DATA_TRACE(lcTextFiles) << "ERROR/SAVE: Unable to Open Save File";
            return false;
        }
    } else {
        delete saveFile;
        saveFile = new FileControl(fileName);
        // A new file replaces the one of that name only whole.
        if (!saveFile->openForSave()) {
            DATA_TRACE(lcTextFiles) << "ERROR/SAVE: Unable to Open Save File";
            return false;
        }
        writeColumnHeaders(saveFile, labels);
    }

    QVector<float> values[maxChannels];
    QVector<QDateTime> times;
    // Buffer file records come first, then the samples still in memory, in the order readAllData
    // returns them.
    const int records = readAllData(values, &times);
    DATA_TRACE(lcTextFiles) << "All data read";

    const QChar delimiter = TextDataFormat::writeDelimiter(saveFile->getType());
    const qint64 origin = t0.toMSecsSinceEpoch();
    const int channels = qMin(numChan, int(maxChannels));
    QString text;
    float row[maxChannels];
    for (int i = 0; i < records && i < times.size(); ++i) {
        DATA_TRACE(lcTextLines) << "Saving axis =" << i;
        for (int c = 0; c < channels; ++c)
            row[c] = values[c].value(i);
        // A record with an invalid time is skipped, but the row index still advances, so values
        // and times stay paired.
        if (times.at(i).isValid())
            appendTableLine(text, times.at(i).toMSecsSinceEpoch(), row, channels, delimiter, absoluteTime, origin);
        if (text.size() >= textChunk) {
            saveFile->write(text, true);
            text.resize(0);
        }
    }
    saveFile->write(text, true);
    // Committed only for a file opened by openForSave; an appended file is flushed.
    const bool written = saveFile->isSaving() ? saveFile->commit() : saveFile->flush();
    saveFile->close();
    // Cleared after every call, so the next call without append starts a new file.
    StoreFlags::headerWritten = false;
    if (!written) {
        DATA_TRACE(lcTextFiles) << "ERROR/SAVE: Unable to write save file: " << saveFile->writeError();
        return false;
    }
    DATA_TRACE(lcTextFiles) << "STATUS/SAVE: Data Successfully saved";
    return true;
}

bool MeterDataBuffer::writeRawData(const QByteArray& data)
{
    QMutexLocker lock(new_data_mutex);
    // Only a text buffer file (type up to Txt) takes raw SD file bytes.
    if (!buff_file || !buff_file->isOpen() || buff_file->getType() > FileControl::Txt) {
        DATA_TRACE(lcTextFiles) << "ERROR/BUFFER: No open text buffer file for SD file bytes = " << data.size();
        return false;
    }
    if (!buff_file->writeRaw(data, true)) {
        DATA_TRACE(lcTextFiles) << "ERROR/BUFFER: Unable to write SD file bytes = " << data.size();
        return false;
    }
    return true;
}

// The buffer file is read from record 0 through readHDD, then the in-memory entries are added:
// with writeIndex 4 and ten times held, the first 5 entries are taken. The count returned is that
// of channel 0.
int MeterDataBuffer::readAllData(QVector<float> dst[maxChannels], QVector<QDateTime>* times)
{
    QMutexLocker lock(new_data_mutex);
    for (int c = 0; c < maxChannels; ++c)
        dst[c].clear();
    if (times)
        times->clear();
    readHDD(0, dst, times);
    const int entries = int(qMin<qint64>(writeIndex + 1, write_time_vector->size()));
    for (int c = 0; c < numChan; ++c) {
        const QVector<float>& channel = *write_data_vecs[c];
        for (int i = 0; i < entries && i < channel.size(); ++i)
            dst[c].append(channel.at(i));
    }
    if (times) {
        for (int i = 0; i < entries; ++i)
            times->append(write_time_vector->at(i));
    }
    DATA_TRACE(lcBufferFile) << "STATUS/BUFFER: All data read successfully";
    return dst[0].size();
}

bool MeterDataBuffer::getVector(uint start, uint end, QVector<float>* dst[maxChannels])
{
    // The subtraction is unsigned, so an end below start wraps to a huge span and is refused:
    // start 10, end 5 gives 4294967291.
    if (end - start > uint(qMax(0, maxLen))) {
        DATA_TRACE(lcBufferFile) << "ERROR/VIEW: Indexes too large endIndex=" << end << " start index=" << start
                                 << " maxLen=" << maxLen;
        return false;
    }
    const qint64 stored = getNumRecords();
    // End is cut to the stored record count only when that count fits in 32 bits.
    if (stored >= 0 && stored <= qint64(std::numeric_limits<quint32>::max()))
        end = qMin(end, uint(stored));
    StoreFlags::bufferingHDD = false;
    writeRecordingAndStop();

    QMutexLocker lock(new_data_mutex);
    if (!BufferFileOpening(*this, lcBufferFile)
             .openWithLayout("ERROR/GET VEC: Unable to open buffer file while buffering", "ERROR/GET VEC: "))
        return false;
    const qint64 record = recordBytes(numChan);
    const qint64 inFile = (buff_file->size() - headerBytes) / record;
    const qint64 last = qMin<qint64>(end, inFile);
    if (qint64(start) < last) {
        // Records are read from start up to the smaller of end and the records in the file; their
        // times are decoded but dropped.
        std::vector<char> bytes(size_t((last - start) * record));
        buff_file->seek(headerBytes + qint64(start) * record);
        const qint64 got = qMax<qint64>(0, buff_file->readRaw(bytes.data(), qint64(bytes.size()))) / record;
        float values[maxChannels];
        for (qint64 r = 0; r < got; ++r) {
            qint64 msecs = 0;
            decodeRecord(bytes.data() + r * record, numChan, msecs, values);
            for (int c = 0; c < numChan; ++c)
                record_data_vecs[c]->append(values[c]);
        }
    }
    // The caller gets pointers to the store's own record vectors, not copies.
    for (int c = 0; c < numChan; ++c)
        dst[c] = record_data_vecs[c];
    DATA_TRACE(lcBufferFile) << "Vector read";
    buff_file->close();
    return true;
}

bool MeterDataBuffer::holdsTextSet()
{
    QString path;
    uint type = FileControl::Other;
    // Type values up to Txt count as text sets.
    return bufferFileOf(&path, &type) && type <= FileControl::Txt;
}

bool MeterDataBuffer::saveTextSetData(FileControl* dest)
{
    QString path;
    uint type = FileControl::Other;
    if (!bufferFileOf(&path, &type))
        return false;
    // The bytes as they stand, through a file of its own: the store's may be open.
    QFile source(path);
    if (!dest || type > FileControl::Txt || !source.open(QIODevice::ReadOnly)) {
        DATA_TRACE(lcTextFiles) << "ERROR/Save: Unable to open buffer file";
        return false;
    }
    bool written = true;
    // Copied in chunks of textChunk bytes; an empty read before the end counts as a failure, so a
    // partial copy is reported.
    while (written && !source.atEnd()) {
        const QByteArray bytes = source.read(textChunk);
        written = !bytes.isEmpty() && dest->writeRaw(bytes, true);
    }
    source.close();
    if (!written)
        DATA_TRACE(lcTextFiles) << "ERROR/BUFFER/SAVE: Text set not copied whole = " << path;
    return written;
}
