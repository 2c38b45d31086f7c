#include "data/MeterDataBuffer.h"

#include "data/BufferFileOpening.h"
#include "data/BufferRecordReader.h"
#include "data/DataTrace.h"
#include "data/FileControl.h"
#include "data/MsecsSpan.h"
#include "data/StoreFlags.h"
#include "data/ZoomHoldProbe.h"

#include <QMutexLocker>

#include <chrono>

#include <cmath>
#include <limits>
#include <memory>

namespace {
// Index of the last record at or before the time, record 0 when none is.
qint64 lastRecordAtOrBefore(BufferRecordReader& reader, qint64 msecs, int* probes)
{
    qint64 low = 0;
    qint64 high = reader.records() - 1;
    qint64 found = 0;
    while (low <= high) {
        const qint64 middle = low + (high - low) / 2;
        qint64 t = 0;
        ++*probes;
        if (!reader.time(middle, t)) {
            high = qMin(middle, reader.records()) - 1;   // the file ended early
            continue;
        }
        if (t <= msecs) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return found;
}

// Every reader of the view takes its times as instants (milliseconds since
// the epoch), so file records come back as UTC times: a local time would cost
// a time-zone conversion per point, with the store's mutex held.
QDateTime viewTime(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

// The trace of a buffer file that a zoom or a search cannot open.
constexpr const char* openFailure = "ERROR/BUFFER: Unable to open main buffer file while buffering";

// The buffer file's records, once a block reached it (before that there is
// none, and `file` stays empty); false, traced, when it cannot be read as
// this store's records. Call holding the store's mutex.
bool openRecordReader(MeterDataBuffer& store, std::unique_ptr<BufferRecordReader>& file)
{
    if (store.hddIndex < 0)
        return true;
    if (!BufferFileOpening(store, lcBuffer, QIODevice::ReadOnly | QIODevice::Unbuffered)
             .openWithLayout(openFailure, "ERROR/ZOOM: "))
        return false;
    // A loaded set's file also holds the write buffer's records: they come from the write buffer.
    file = std::make_unique<BufferRecordReader>(*store.buff_file, store.numChan, store.hddIndex);
    return true;
}
} // namespace

QDateTime MeterDataBuffer::firstRecordTime()
{
    QMutexLocker lock(new_data_mutex);
    return t0;
}

bool MeterDataBuffer::newestRecordTime(QDateTime* time)
{
    QMutexLocker lock(new_data_mutex);
    if (!write_time_vector->isEmpty()) {
        *time = write_time_vector->last();
        return true;
    }
    if (StoreFlags::loading || StoreFlags::bufferingHDD)
        return false;
    std::unique_ptr<BufferRecordReader> file;
    qint64 msecs = 0;
    const bool found = openRecordReader(*this, file) && file && file->time(file->records() - 1, msecs);
    if (file)
        buff_file->close();
    if (found)
        *time = viewTime(msecs);
    return found;
}

qint64 MeterDataBuffer::getIndexAtTime(const QDateTime& time)
{
    QMutexLocker lock(new_data_mutex);
    if (write_time_vector->isEmpty())
        return -1;
    const double span = MsecsSpan::between(write_time_vector->last().toMSecsSinceEpoch(), t0Msecs);
    if (span == 0)
        return -1;
    const double elapsed = MsecsSpan::between(time.toMSecsSinceEpoch(), t0Msecs);
    const double index = elapsed / span * double(getNumRecords());
    const double limit = double(std::numeric_limits<qint64>::max() / 2);
    return qint64(qBound(-limit, index, limit));
}

namespace {
// The store's mutex as the zoom holds it: each hold is timed for the probe.
class TimedLock
{
public:
    explicit TimedLock(QMutex* mutex)
        : lock(mutex)
        , since(Clock::now())
    {
    }
    ~TimedLock() { note(); }
    void unlock()
    {
        note();
        lock.unlock();
    }
    void relock()
    {
        lock.relock();
        since = Clock::now();
        held = true;
    }

private:
    using Clock = std::chrono::steady_clock;
    void note()
    {
        if (held)
            ZoomHoldProbe::note(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count());
        held = false;
    }
    QMutexLocker lock;
    Clock::time_point since;
    bool held = true;
};

// The zoom's own handle on the buffer file, read while the worker may append
// to it through the store's: only the records that were whole when the zoom
// looked are read. False, traced, when it cannot be read as numChan channels.
bool openOwnRecordReader(FileControl& file, int numChan, qint64 lastRecord,
                         std::unique_ptr<BufferRecordReader>& reader)
{
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        DATA_TRACE(lcBuffer) << openFailure;
        return false;
    }
    BufferFileHeader header;
    if (!BufferFileOpening::readHeader(file, &header) || !BufferFileFormat::layoutMatches(header, numChan)) {
        DATA_TRACE(lcBuffer) << "ERROR/ZOOM: Buffer file channel count = " << header.numChan
                             << ", store channel count = " << numChan;
        return false;
    }
    reader = std::make_unique<BufferRecordReader>(file, numChan, lastRecord);
    return true;
}

// Zooms that met a store changed meanwhile start again; after this many the
// zoom reads holding the mutex, as nothing can then change under it.
constexpr int zoomAttempts = 3;
} // namespace

// The store as a zoom found it: it reads the file for this store only.
struct MeterDataBuffer::ZoomPlan
{
    quint64 epoch = 0;
    const FileControl* file = nullptr;
    QString path;
    uint type = 0;
    qint64 hddIndex = -1;
    qint64 blockCount = 0;
    qint32 numChan = 0;
    qint64 t0Msecs = 0;
    qint64 records = 0;
    quint64 maxResFactor = 1;
    qint32 maxLen = 0;
    qint32 viewCapacity = 0;
    bool writeBufferEmpty = true;
    qint64 newestMs = 0;   // the write buffer's newest; the file's, once read, when it is empty
    quint64 r = 1;
};

// The records the zoom read from the file: the view's first part.
struct MeterDataBuffer::ZoomRead
{
    qint64 first = 0;
    int probes = -1;             // -1: no search made
    qint64 readAdvance = 0;      // records read or passed over
    bool invalidTime = false;    // the read stopped at a record with no valid time
    bool reachedEnd = false;
    qint64 firstMs = 0;
    QVector<QDateTime> times;
    QVector<float> values[maxChannels];
};

namespace {
// The decimation at which the window fits the view: the records it is
// expected to hold, per block (the view's capacity).
quint64 zoomFactor(qint64 minMs, qint64 maxMs, qint64 newestMs, qint64 t0Msecs, qint64 records, qint32 maxLen,
                   quint64 maxResFactor)
{
    const quint64 span = MsecsSpan::unsignedBetween(maxMs, minMs);
    const quint64 total = MsecsSpan::unsignedBetween(newestMs, t0Msecs);
    quint64 r = maxResFactor;
    if (total > span)
        r = quint64(std::ceil(double(span) / (double(total) / double(quint64(records))) / double(maxLen)));
    return qMax<quint64>(r, 1);   // a window of no width: one point per record
}

qint64 strideOf(quint64 r)
{
    return qint64(qMin<quint64>(r, quint64(std::numeric_limits<qint64>::max() / 4)));
}
} // namespace

void MeterDataBuffer::planZoom(ZoomPlan* plan) const
{
    plan->epoch = fileEpoch;
    plan->file = buff_file;
    plan->path = buff_file ? buff_file->getFilePath() : QString();
    plan->type = buff_file ? buff_file->getType() : 0;
    plan->hddIndex = hddIndex;
    plan->blockCount = blockCount;
    plan->numChan = numChan;
    plan->t0Msecs = t0Msecs;
    plan->records = getNumRecords();
    plan->maxResFactor = maxResFactor;
    plan->maxLen = maxLen;
    plan->viewCapacity = viewCapacity;
    plan->writeBufferEmpty = write_time_vector->isEmpty();
    plan->newestMs = plan->writeBufferEmpty ? 0 : write_time_vector->last().toMSecsSinceEpoch();
}

bool MeterDataBuffer::readZoomRecords(ZoomPlan& plan, qint64 minMs, qint64 maxMs, ZoomRead* read)
{
    std::unique_ptr<FileControl> own;
    std::unique_ptr<BufferRecordReader> file;
    if (plan.hddIndex >= 0) {
        if (!plan.file) {
            DATA_TRACE(lcBuffer) << openFailure;
            return false;
        }
        own = std::make_unique<FileControl>(plan.path, plan.type);
        // A loaded set's file also holds the write buffer's records: they come from the write buffer.
        if (!openOwnRecordReader(*own, plan.numChan, plan.hddIndex, file))
            return false;
    }
    if (plan.writeBufferEmpty && (!file || !file->time(file->records() - 1, plan.newestMs))) {
        DATA_TRACE(lcBuffer) << "ERROR/ZOOM: No records to zoom";
        return false;
    }
    plan.r = zoomFactor(minMs, maxMs, plan.newestMs, plan.t0Msecs, plan.records, plan.maxLen, plan.maxResFactor);
    if (!file)
        return true;

    const qint64 stride = strideOf(plan.r);
    if (minMs > plan.t0Msecs) {
        read->probes = 0;
        read->first = lastRecordAtOrBefore(*file, minMs, &read->probes);
    }
    read->times.reserve(plan.viewCapacity);
    for (int c = 0; c < plan.numChan; ++c)
        read->values[c].reserve(plan.viewCapacity);
    file->setStride(stride);
    float values[maxChannels];
    qint64 k = read->first;
    qint64 msecs = 0;
    while (file->record(k, msecs, values)) {
        ++read->readAdvance;
        const QDateTime time = viewTime(msecs);
        if (!time.isValid()) {
            read->invalidTime = true;
            break;
        }
        if (read->times.size() >= plan.viewCapacity)
            break;
        if (read->times.isEmpty())
            read->firstMs = msecs;
        read->times.append(time);
        for (int c = 0; c < plan.numChan; ++c)
            read->values[c].append(values[c]);

        const qint64 left = file->records() - 1 - k;
        if (left <= 0) {
            read->reachedEnd = true;
            break;
        }
        read->readAdvance += qMin(stride - 1, left);
        if (stride > left)
            break;
        k += stride;
    }
    // The own handle closes as it goes.
    return true;
}

bool MeterDataBuffer::samePlan(const ZoomPlan& plan, qint64 minMs, qint64 maxMs) const
{
    if (StoreFlags::loading || StoreFlags::bufferingHDD || plan.epoch != fileEpoch || plan.file != buff_file
        || plan.hddIndex != hddIndex || plan.blockCount != blockCount || plan.numChan != numChan
        || plan.t0Msecs != t0Msecs || plan.maxResFactor != maxResFactor || plan.maxLen != maxLen
        || plan.viewCapacity != viewCapacity || (buff_file && plan.path != buff_file->getFilePath()))
        return false;
    // Samples appended meanwhile may give another decimation.
    const qint64 newestMs = write_time_vector->isEmpty() ? plan.newestMs : write_time_vector->last().toMSecsSinceEpoch();
    return zoomFactor(minMs, maxMs, newestMs, t0Msecs, getNumRecords(), maxLen, maxResFactor) == plan.r;
}

bool MeterDataBuffer::applyZoom(const ZoomPlan& plan, ZoomRead& read, bool skipWriteBuffer, qint64 maxMs)
{
    const quint64 r = plan.r;
    const qint64 stride = strideOf(r);
    if (read.probes >= 0)
        DATA_TRACE(lcBuffer) << "STATUS/ZOOM: Window starts at record " << read.first << ", probes = " << read.probes;
    zoomStartIndex = read.first;
    // The store's own handle is left open for reading, as after any read of the file.
    if (plan.hddIndex >= 0)
        buff_file->open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    clearView();
    zoomReadIndex = zoomStartIndex + read.readAdvance;
    // The records read come in whole; the vectors that held the old view go with read.
    view_time_vector->swap(read.times);
    for (int c = 0; c < numChan; ++c)
        data_vecs->at(c)->swap(read.values[c]);
    viewIndex += view_time_vector->size();
    const bool anyFromFile = !view_time_vector->isEmpty();
    if (anyFromFile)
        DATA_TRACE(lcBuffer) << "First Time = " << read.firstMs;
    if (read.invalidTime) {
        DATA_TRACE(lcBuffer) << "ERROR/ZOOM: Invalid time";
        return false;
    }
    if (read.reachedEnd)
        DATA_TRACE(lcBuffer) << "STATUS/ZOOM: Reached end of buff_file";
    qint64 lastMs = anyFromFile ? view_time_vector->last().toMSecsSinceEpoch() : 0;
    bool anyRead = anyFromFile;

    DATA_TRACE(lcBuffer) << "STATUS/ZOOM: Loading from write_time_vector";
    const int entries = write_time_vector->size();
    if (entries == 0) {
        DATA_TRACE(lcBuffer) << "STATUS/BUFFER: Reached end of write_time_vector, i = " << 0;
    } else if (!skipWriteBuffer) {
        qint64 i = 0;
        for (;;) {
            if (view_time_vector->size() >= viewCapacity) {
                DATA_TRACE(lcBuffer) << "STATUS/BUFFER: Reached end of view_time_vector, i = " << i;
                break;
            }
            const QDateTime& time = write_time_vector->at(int(i));
            view_time_vector->append(time);
            ++zoomReadIndex;
            ++viewIndex;
            for (int c = 0; c < numChan; ++c) {
                if (data_vecs->at(c)->size() >= viewCapacity) {
                    DATA_TRACE(lcBuffer) << "ERROR/BUFFER: Reached end of data_vecs";
                    break;
                }
                // Aligned at the newest entry, should a channel have been added meanwhile.
                const QVector<float>& values = *write_data_vecs[c];
                data_vecs->at(c)->append(values.value(int(i) - (entries - values.size())));
            }
            lastMs = time.toMSecsSinceEpoch();
            anyRead = true;
            i += stride;
            if (i >= entries) {
                DATA_TRACE(lcBuffer) << "STATUS/BUFFER: Reached end of write_time_vector, i = " << i;
                break;
            }
        }
    }
    if (anyRead)
        DATA_TRACE(lcBuffer) << "Last Time = " << lastMs;

    resFactor = r;
    const qint64 newestMs = entries > 0 ? write_time_vector->last().toMSecsSinceEpoch() : plan.newestMs;
    if (newestMs / 1000 <= maxMs / 1000)
        zoomReadIndex = hddIndex + writeIndex + 1;
    shared->noteViewChange();
    DATA_TRACE(lcBuffer) << "STATUS/BUFFER: Done zooming, new resFactor = " << r;
    return true;
}

bool MeterDataBuffer::zoom(const QDateTime& minTime, const QDateTime& maxTime, bool skipWriteBuffer)
{
    const qint64 minMs = minTime.toMSecsSinceEpoch();
    const qint64 maxMs = maxTime.toMSecsSinceEpoch();
    DATA_TRACE(lcBuffer) << "STATUS/BUFFER: Zooming, Min Time = " << minMs << ", Max Time = " << maxMs;
    // Declared before the lock: the vectors of the old view go after it is let go.
    ZoomRead read;
    TimedLock lock(new_data_mutex);
    for (int attempt = 1;; ++attempt) {
        // A load or download uses buff_file across many steps without the mutex.
        if (StoreFlags::loading || StoreFlags::bufferingHDD) {
            DATA_TRACE(lcBuffer) << "ERROR/ZOOM: Buffer file in use by a load or download";
            return false;
        }
        ZoomPlan plan;
        planZoom(&plan);
        // The file is read without the mutex, so the GUI's refresh and the
        // worker's appends go on meanwhile; a store changed meanwhile is
        // zoomed again, the last time holding the mutex throughout.
        const bool holding = attempt >= zoomAttempts;
        if (!holding)
            lock.unlock();
        read = ZoomRead();
        const bool readable = readZoomRecords(plan, minMs, maxMs, &read);
        if (!holding)
            lock.relock();
        if (!readable)
            return false;
        if (holding || samePlan(plan, minMs, maxMs))
            return applyZoom(plan, read, skipWriteBuffer, maxMs);
    }
}

void MeterDataBuffer::restartZoomAtFirstRecord()
{
    QMutexLocker lock(new_data_mutex);
    zoomStartIndex = 0;
}

MeterDataBuffer::ZoomView MeterDataBuffer::zoomView(const QDateTime& viewStart)
{
    QMutexLocker lock(new_data_mutex);
    viewStartTime = viewStart;
    ZoomView now;
    now.hasRecords = newestRecordTime(&now.newest);
    now.viewEmpty = view_time_vector->isEmpty();
    if (!now.viewEmpty) {
        now.viewFirst = view_time_vector->first();
        now.viewLast = view_time_vector->last();
    }
    now.t0 = t0;
    now.records = getNumRecords();
    now.maxLen = maxLen;
    now.resFactor = resFactor;
    now.maxResFactor = maxResFactor;
    return now;
}

bool MeterDataBuffer::zoomToAll()
{
    QDateTime from;
    QDateTime newest;
    bool any = false;
    {
        QMutexLocker lock(new_data_mutex);
        // An empty store (stopped recording, flushed download) has no range.
        any = newestRecordTime(&newest);
        from = t0;
    }
    if (any)
        zoom(from, newest, false);
    QMutexLocker lock(new_data_mutex);
    return !view_time_vector->isEmpty();
}

void MeterDataBuffer::setScrollMode(quint8 mode, const QDateTime& viewStart)
{
    QMutexLocker lock(new_data_mutex);
    scrollMode = mode;
    if (viewStart.isValid())
        viewStartTime = viewStart;
    shared->noteViewChange();
}
