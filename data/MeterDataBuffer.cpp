/*
 * Holds one meter's samples and is driven by appendDataPoints, which holds new_data_mutex, drops
 * any sample with too few values and clamps the rest to each channel's limit. Each sample goes
 * into the write buffer and its pre-encoded records, into the record buffer while recording, and
 * into the decimated view that the GUI reads. The mutex, the view vectors, the newest texts and
 * the stream rate all live in the SharedViewData that the constructor makes first, and the public
 * fields point into it. Once the write buffer holds maxLen samples, the next append flushes it.
 * While downloading, the flush goes to the download file; otherwise it is one block to the buffer
 * file, counted without writing while loading, after which the waiting record lines follow. The
 * channel-format setters write the waiting record lines before any change, and clearBuffers puts
 * every counter back to the state of an empty store.
 */
#include "data/MeterDataBuffer.h"

#include "data/DataTrace.h"
#include "data/FileControl.h"
#include "data/MsecsSpan.h"
#include "data/SafeFileName.h"
#include "data/StoreFlags.h"
#include "protocol/Settings.h"

#include <QFile>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace StoreFlags {

// Process-wide switches shared by every store; only loading and bufferingHDD are atomic, so these
// two may be read from another thread.
bool headerWritten = false;
bool recording = false;
std::atomic<bool> loading { false };
std::atomic<bool> bufferingHDD { false };

void reset()
{
    headerWritten = false;
    recording = false;
    loading = false;
    bufferingHDD = false;
}

} // namespace StoreFlags

namespace {
const char* const bufferFolderName = "buffer";
const char* const bufferFileSuffix = ".buf";
} // namespace

MeterDataBuffer::MeterDataBuffer()
    : shared(new SharedViewData)
    , new_data_mutex(&shared->mutex)
    , write_time_vector(new QVector<QDateTime>)
    , record_time_vector(new QVector<QDateTime>)
    , view_time_vector(&shared->viewTimes)
    , viewStartTime(QDateTime::fromMSecsSinceEpoch(0))
    , data_vecs(&shared->viewValues)
    , new_data(&shared->newData)
    , new_peaks(&shared->newPeaks)
    , new_stream_freq(shared->streamFreq)
    , tableText(QLatin1String(""))
    , removeBufferFile([](const QString& path) { return QFile::remove(path); })
    , recordAgeTimer(new QTimer(this))
{
    // Single-shot: noteRecordLine arms the timer for the oldest waiting line, so a second line
    // does not restart its second.
    recordAgeTimer->setSingleShot(true);
    connect(recordAgeTimer, &QTimer::timeout, this, &MeterDataBuffer::writeWaitingLines);
    // Every slot up to maxChannels gets its vectors, so a later rise in numChan needs no
    // allocation and the destructor can delete all of them.
    for (int c = 0; c < maxChannels; ++c) {
        write_data_vecs[c] = new QVector<float>;
        record_data_vecs[c] = new QVector<float>;
        data_vecs->at(c)->reserve(viewCapacity);
    }
    shared->viewCapacity = viewCapacity;
    DATA_TRACE(lcBuffer) << "Creating meter data buffer, thread = " << QThread::currentThread();
}

MeterDataBuffer::~MeterDataBuffer()
{
    DATA_TRACE(lcBuffer) << "STATUS/METERDATABUFFER: Deleting data buffer";
    // An unfinished download is not flushed; a recording gets its last lines.
    stopBufferingHDD(false);
    // The download is ended first, without flushing, so that a recording's final lines are written
    // while the files still exist.
    if (StoreFlags::recording)
        stopRecording();
    delete buff_file;
    buff_file = nullptr;
    delete recordFile;
    recordFile = nullptr;
    // Only the write and record vectors are owned here; the view vectors belong to the shared
    // data, which the GUI may still hold.
    delete write_time_vector;
    delete record_time_vector;
    for (int c = 0; c < maxChannels; ++c) {
        delete write_data_vecs[c];
        delete record_data_vecs[c];
    }
    DATA_TRACE(lcBuffer) << "STATUS/METERDATABUFFER: Data buffer deleted";
}

void MeterDataBuffer::init(uchar, uint capacity, const QString& name)
{
    DATA_TRACE(lcBuffer) << "STATUS/BUFFER: init()";
    // A capacity of 0 leaves everything as it was, including the buffer folder and path.
    if (capacity == 0)
        return;

    QMutexLocker lock(new_data_mutex);
    new_data->clear();
    new_peaks->clear();
    // Clamped to the qint32 range: a capacity of 5000000000 becomes 2147483647. The write buffer
    // and the view get the same length.
    maxLen = viewCapacity = qint32(qMin<uint>(capacity, uint(std::numeric_limits<qint32>::max())));
    shared->viewCapacity = viewCapacity;
    viewLen = 0;
    deresCount = 1;

    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (appData.isEmpty()) {
        // Without a home there is no buffer folder: the relative default path
        // is refused by the name check, so nothing is written anywhere.
        DATA_TRACE(lcBuffer) << "ERROR/BUFFER: No application data location";
    } else {
        // Several levels may be missing on a fresh account.
        const QString folder = appData + QLatin1Char('/') + QLatin1String(bufferFolderName);
        // A failed mkpath is only traced; the folder is still used, so later file opens in it fail
        // on their own.
        if (!QDir().mkpath(folder))
            DATA_TRACE(lcBuffer) << "ERROR/BUFFER: Unable to create buffer folder " << folder;
        bufferDir.setPath(folder);
    }

    QString path;
    // Names are lowercased before the check. A refused name clears the path, so no earlier set's
    // file stays current.
    if (SafeFileName::pathInFolder(bufferDir.path(), name.toLower(), &path, QLatin1String(bufferFileSuffix)))
        bufferFilePath = path;
    else
        bufferFilePath.clear();
    DATA_TRACE(lcBuffer) << "STATUS/METERDATABUFFER: end of init()";
}

void MeterDataBuffer::setChannelCount(int count)
{
    // Out-of-range counts are clamped rather than refused: -3 gives 0, and anything above
    // maxChannels gives maxChannels.
    if (count < 0 || count > maxChannels) {
        DATA_TRACE(lcBuffer) << "ERROR/METERDATABUFFER: Channel count out of range = " << count;
        count = qBound(0, count, maxChannels);
    }
    // Written under the mutex, so appendDataPoints, which holds it, uses one channel count for the
    // whole sample.
    QMutexLocker lock(new_data_mutex);
    numChan = count;
}

void MeterDataBuffer::updateSettings(Properties*, Settings* settings)
{
    // A null settings pointer changes nothing; properties is not read.
    if (!settings)
        return;
    adcIndex = settings->adcIndex;
    setChannelCount(settings->adcSetting.numChan);
}

void MeterDataBuffer::setADCSetting(int channels, uchar index)
{
    DATA_TRACE(lcBuffer) << "STATUS/METERDATABUFFER: setADCSetting()";
    setChannelCount(channels);
    adcIndex = index;
}

void MeterDataBuffer::setOverRanges(const QList<float>& maxList, const QList<float>& minList)
{
    DATA_TRACE(lcBuffer) << "STATUS/METERDATABUFFER: setting overanges";
    float upper[maxChannels] = {};
    float lower[maxChannels] = {};
    // A channel missing from a list gets 0. For maxRanges that means no limit in appendDataPoints.
    // Slots from numChan up are always 0.
    for (int c = 0; c < numChan; ++c) {
        if (c < minList.size())
            lower[c] = minList.at(c);
        else
            DATA_TRACE(lcBuffer) << "ERROR/METERDATABUFFER: numChan(" << numChan << ") larger than minRanges list ("
                                 << minList.size() << ")";
        if (c < maxList.size())
            upper[c] = maxList.at(c);
        else
            DATA_TRACE(lcBuffer) << "ERROR/METERDATABUFFER: numChan(" << numChan << ") larger than maxRanges list ("
                                 << maxList.size() << ")";
    }
    // Waiting record lines are written in the old limits before the new ones are stored, so each
    // line keeps the format its sample arrived with.
    if (!std::equal(upper, upper + maxChannels, maxRanges) || !std::equal(lower, lower + maxChannels, minRanges))
        writeWaitingLines();
    std::copy(upper, upper + maxChannels, maxRanges);
    std::copy(lower, lower + maxChannels, minRanges);
}

void MeterDataBuffer::setDecPos(const QList<quint32>& decimals, const QList<quint32>& integers)
{
    // Users read entry c + 1 for channel c: the time column and every channel.
    if (decimals.size() > numChan && integers.size() > numChan) {
        // Both lists must have at least numChan + 1 entries: with 2 channels, 3 each. Shorter
        // lists leave the old format in place.
        if (decimals != decPos || integers != intPos)
            writeWaitingLines();
        decPos = decimals;
        intPos = integers;
        DATA_TRACE(lcBuffer) << "STATUS/BUFFER: New decpos = " << decimals;
    } else {
        DATA_TRACE(lcBuffer) << "ERROR/BUFFER: Invalid decPos set";
    }
}

void MeterDataBuffer::setAllChannelData(int channels, uchar index, const QList<float>& maxList,
                                        const QList<float>& minList, const QList<quint32>& decimals,
                                        const QList<quint32>& integers)
{
    DATA_TRACE(lcBuffer) << "STATUS/METERDATABUFFER: setAllChannelData()";
    // The channel count is set first, because setOverRanges and setDecPos both check their lists
    // against numChan.
    setADCSetting(channels, index);
    setOverRanges(maxList, minList);
    setDecPos(decimals, integers);
}

void MeterDataBuffer::appendDataPoints(const QDateTime& time, const QList<double>& values)
{
    QMutexLocker lock(new_data_mutex);
    DATA_TRACE(lcSamples) << "MeterDataBuffer Thread ID: " << QThread::currentThread() << ",id "
                          << QThread::currentThreadId() << ",priority " << QThread::currentThread()->priority();
    DATA_TRACE(lcSamples) << "STATUS/BUFFER: Appending data points";
    // Extra values beyond numChan are ignored; too few drop the whole sample.
    if (values.size() < numChan) {
        DATA_TRACE(lcBuffer) << "ERROR/BUFFER: Attempting to append points, length =" << values.size();
        return;
    }

    // A full buffer is flushed before the new sample goes in, so the write buffer never holds more
    // than maxLen samples.
    if (write_time_vector->size() >= maxLen)
        flushWriteBuffer();

    const qint64 msecs = time.toMSecsSinceEpoch();
    // Records already stored, since hddIndex and writeIndex both start at -1: 0 for a store's
    // first sample.
    const qint64 before = hddIndex + writeIndex + 2;
    // The rate is the number of earlier records per whole second since t0, e.g. 50 records over 5
    // s give 10. Right after a flush the buffer is empty, so that sample leaves the rate as it
    // was.
    if (!write_time_vector->isEmpty()) {
        // Whole seconds, as the rate has always been reported; none yet gives no rate.
        const double seconds = MsecsSpan::wholeSecondsBetween(msecs, t0Msecs);
        if (seconds != 0)
            new_stream_freq = double(before) / double(seconds);
    }

    // A fresh block is encoded with the channel count in force now; writeRecordChannels lets a
    // flush detect a change made meanwhile.
    if (write_time_vector->isEmpty()) {
        writeRecords.resize(0);
        writeRecordChannels = numChan;
    }
    write_time_vector->append(time);
    // t0 is set only by the first sample after clearBuffers.
    if (before == 0) {
        t0 = time;
        t0Msecs = msecs;
        DATA_TRACE(lcBuffer) << "STATUS/BUFFER: Setting t0 = " << t0;
    }

    float clamped[maxChannels];
    for (int c = 0; c < numChan; ++c) {
        double v = values.at(c);
        const double limit = maxRanges[c];
        // A limit of 0 means the range has none: such values are kept as they
        // are. The value is kept as a float: compared as one, as it is shown.
        if (limit != 0.0 && std::fabs(double(float(v))) > limit)
            v = v > 0.0 ? limit + 1.0 : -limit - 1.0;
        clamped[c] = float(v);
        write_data_vecs[c]->append(clamped[c]);
    }
    encodeRecord(msecs, clamped);
    ++writeIndex;

    if (StoreFlags::recording) {
        DATA_TRACE(lcSamples) << "Appending record data point";
        record_time_vector->append(time);
        for (int c = 0; c < numChan; ++c)
            record_data_vecs[c]->append(clamped[c]);
        noteRecordLine(msecs);
    }

    // In free mode a full view is halved and resFactor doubles, and the new sample is added
    // anyway, so the view never overflows.
    if (scrollMode == 0 && viewIndex + 1 >= viewCapacity) {
        DATA_TRACE(lcBuffer) << "STATUS/BUFFER/APPEND: Auto Deres";
        resFactor *= 2;
        if (resFactor > maxResFactor)
            maxResFactor = resFactor;
        deres(2);
        addToView(msecs, clamped);
    } else if (deresCount >= resFactor) {
        addToView(msecs, clamped);
    }
    ++deresCount;
    DATA_TRACE(lcSamples) << "STATUS/BUFFER: Append points complete";
}

// The view holds the sample's instant as a UTC date-time, as a zoom reloads
// it: the plot maps every view point at each refresh, and a local date-time
// would cost it a time-zone conversion per point with the mutex held.
void MeterDataBuffer::addToView(qint64 msecs, const float* values)
{
    // Reset even when the mode turns the point away, so the decimation spacing holds in every
    // mode.
    deresCount = 0;
    // Modes 0 and 1 always take the point; mode 2 takes it only before viewStartTime; any other
    // mode takes none.
    const bool add =
        scrollMode == 0 || scrollMode == 1 || (scrollMode == 2 && msecs < viewStartTime.toMSecsSinceEpoch());
    if (!add)
        return;
    view_time_vector->append(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC));
    for (int c = 0; c < numChan; ++c)
        data_vecs->at(c)->append(values[c]);
    ++viewIndex;
    shared->noteViewChange();
}

void MeterDataBuffer::flushWriteBuffer()
{
    const bool loadingSet = StoreFlags::loading;
    // While downloading, bufferToHDD writes the block and this returns; hddIndex and the flush
    // counters stay as they were.
    if (StoreFlags::bufferingHDD && !loadingSet) {
        // A download: the whole buffer goes to the data set's file.
        DATA_TRACE(lcBufferFile) << "STATUS/BUFFERING: Writing Buffer to HDD " << ", thread = "
                                 << QThread::currentThread();
        bufferToHDD();
        return;
    }

    // While loading, the records already lie in the file being loaded.
    qint64 moved = write_time_vector->size();
    // writeHDD may lower moved to the whole records that reached the file, and only those are
    // counted in hddIndex.
    if (!loadingSet)
        writeHDD(adcIndex, &moved);
    hddIndex += moved;
    emptyWriteBuffer();
    ++blocksFlushed;
    // The thresholds run 1, 2, 4, 8, and so on, so maxResFactor doubles at flushes 1, 2, 4, 8.
    // With no view halving, 4 flushes give 8.
    if (blocksFlushed >= flushThreshold) {
        flushThreshold *= 2;
        maxResFactor *= 2;
    }
    // Record lines are written after the block has left the write buffer, still under the caller's
    // mutex.
    if (StoreFlags::recording)
        recordData();
}

void MeterDataBuffer::emptyWriteBuffer()
{
    write_time_vector->clear();
    write_time_vector->reserve(maxLen);
    writeRecords.resize(0);
    // Room for maxLen records of the current channel count, so encodeRecord need not reallocate
    // during a block.
    writeRecords.reserve(int(maxLen * BufferFileFormat::recordBytes(numChan)));
    for (int c = 0; c < maxChannels; ++c) {
        write_data_vecs[c]->clear();
        if (c < numChan)
            write_data_vecs[c]->reserve(maxLen);
    }
    // With writeIndex -1, getNumRecords becomes hddIndex + 1, the stored records only.
    writeIndex = -1;
    writeBufferInFile = false;
}

void MeterDataBuffer::clearView()
{
    QMutexLocker lock(new_data_mutex);
    DATA_TRACE(lcBuffer) << "STATUS/BUFFER: clearView()";
    view_time_vector->clear();
    view_time_vector->reserve(viewCapacity);
    for (int c = 0; c < maxChannels; ++c) {
        data_vecs->at(c)->clear();
        if (c < numChan)
            data_vecs->at(c)->reserve(viewCapacity);
    }
    // Only the view is emptied; resFactor and deresCount are kept, so decimation continues at the
    // same spacing.
    viewIndex = -1;
    viewLen = 0;
    shared->noteViewChange();
    DATA_TRACE(lcBuffer) << "STATUS/METERDATABUFFER: end of clearView()";
}

void MeterDataBuffer::clearBuffers()
{
    QMutexLocker lock(new_data_mutex);
    DATA_TRACE(lcBuffer) << "STATUS/BUFFER: Clearing all time buffers";
    delete buff_file;
    buff_file = nullptr;
    maxResFactor = 1;
    delete recordFile;
    recordFile = nullptr;

    // Both the files and every buffer are dropped. The write buffer also reserves viewCapacity
    // here, which is maxLen after init.
    for (QVector<QDateTime>* times : { view_time_vector, write_time_vector, record_time_vector }) {
        times->clear();
        times->reserve(viewCapacity);
    }
    writeRecords.resize(0);

    DATA_TRACE(lcBuffer) << "STATUS/BUFFER: Clearing all data buffers";
    for (int c = 0; c < maxChannels; ++c) {
        for (QVector<float>* values : { write_data_vecs[c], record_data_vecs[c], data_vecs->at(c) }) {
            values->clear();
            if (c < numChan)
                values->reserve(viewCapacity);
        }
    }

    // The newest sample's texts wait for the panels' next refresh: of a
    // sample the store no longer holds, they would show in the tables of
    // what comes next (a set viewed or a file loaded right after a stream).
    new_data->clear();
    new_peaks->clear();

    resFactor = 1;
    deresCount = 1;
    viewLen = 0;
    writeIndex = -1;
    // hddIndex and writeIndex both return to -1, so getNumRecords gives 0 and the next sample sets
    // t0 again.
    hddIndex = -1;
    viewIndex = -1;
    blocksFlushed = 0;
    flushThreshold = 1;
    writeBufferInFile = false;
    // A zoom that read the dropped file meanwhile can tell from the changed epoch that what it
    // read is stale.
    ++fileEpoch;
    shared->noteViewChange();
    DATA_TRACE(lcBuffer) << "STATUS/BUFFER: Buffers cleared";
}
