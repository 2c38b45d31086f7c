#include "data/MeterDataBuffer.h"

#include "data/BufferFileOpening.h"
#include "data/BufferRecordReader.h"
#include "data/DataTrace.h"
#include "data/FileControl.h"
#include "data/MsecsSpan.h"
#include "data/StoreFlags.h"

#include <QMutexLocker>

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

// The buffer file's records, once a block reached it (before that there is
// none, and `file` stays empty); false, traced, when it cannot be read as
// this store's records. Call holding the store's mutex.
bool openRecordReader(MeterDataBuffer& store, std::unique_ptr<BufferRecordReader>& file)
{
    if (store.hddIndex < 0)
        return true;
    if (!BufferFileOpening(store, lcBuffer, QIODevice::ReadOnly | QIODevice::Unbuffered)
             .openWithLayout("ERROR/BUFFER: Unable to open main buffer file while buffering", "ERROR/ZOOM: "))
        return false;
    // A loaded set's file also holds the write buffer's records: they come from the write buffer.
    file = std::make_unique<BufferRecordReader>(*store.buff_file, store.numChan, store.hddIndex);
    return true;
}
} // namespace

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

bool MeterDataBuffer::zoom(const QDateTime& minTime, const QDateTime& maxTime, bool skipWriteBuffer)
{
    const qint64 minMs = minTime.toMSecsSinceEpoch();
    const qint64 maxMs = maxTime.toMSecsSinceEpoch();
    DATA_TRACE(lcBuffer) << "STATUS/BUFFER: Zooming, Min Time = " << minMs << ", Max Time = " << maxMs;
    QMutexLocker lock(new_data_mutex);
    // A load or download uses buff_file across many steps without the mutex.
    if (StoreFlags::loading || StoreFlags::bufferingHDD) {
        DATA_TRACE(lcBuffer) << "ERROR/ZOOM: Buffer file in use by a load or download";
        return false;
    }

    std::unique_ptr<BufferRecordReader> file;
    if (!openRecordReader(*this, file))
        return false;

    qint64 newestMs = 0;
    if (!write_time_vector->isEmpty())
        newestMs = write_time_vector->last().toMSecsSinceEpoch();
    else if (!file || !file->time(file->records() - 1, newestMs)) {
        DATA_TRACE(lcBuffer) << "ERROR/ZOOM: No records to zoom";
        return false;
    }

    // The records the window is expected to hold, per block (the view's capacity).
    const quint64 span = MsecsSpan::unsignedBetween(maxMs, minMs);
    const quint64 total = MsecsSpan::unsignedBetween(newestMs, t0Msecs);
    const quint64 records = quint64(getNumRecords());
    quint64 r = maxResFactor;
    if (total > span)
        r = quint64(std::ceil(double(span) / (double(total) / double(records)) / double(maxLen)));
    r = qMax<quint64>(r, 1);   // a window of no width: one point per record
    const qint64 stride = qint64(qMin<quint64>(r, quint64(std::numeric_limits<qint64>::max() / 4)));

    qint64 first = 0;
    if (file && minMs > t0Msecs) {
        int probes = 0;
        first = lastRecordAtOrBefore(*file, minMs, &probes);
        DATA_TRACE(lcBuffer) << "STATUS/ZOOM: Window starts at record " << first << ", probes = " << probes;
    }
    zoomStartIndex = first;

    clearView();
    zoomReadIndex = zoomStartIndex;
    qint64 lastMs = 0;
    bool anyRead = false;

    if (file) {
        file->setStride(stride);
        float values[maxChannels];
        qint64 k = first;
        qint64 msecs = 0;
        while (file->record(k, msecs, values)) {
            ++zoomReadIndex;
            const QDateTime time = viewTime(msecs);
            if (!time.isValid()) {
                DATA_TRACE(lcBuffer) << "ERROR/ZOOM: Invalid time";
                return false;
            }
            if (view_time_vector->size() >= viewCapacity)
                break;
            if (!anyRead)
                DATA_TRACE(lcBuffer) << "First Time = " << msecs;
            view_time_vector->append(time);
            ++viewIndex;
            for (int c = 0; c < numChan; ++c) {
                if (data_vecs->at(c)->size() < viewCapacity)
                    data_vecs->at(c)->append(values[c]);
            }
            anyRead = true;
            lastMs = msecs;

            const qint64 left = file->records() - 1 - k;
            if (left <= 0) {
                DATA_TRACE(lcBuffer) << "STATUS/ZOOM: Reached end of buff_file";
                break;
            }
            zoomReadIndex += qMin(stride - 1, left);
            if (stride > left)
                break;
            k += stride;
        }
    }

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
    if (newestMs / 1000 <= maxMs / 1000)
        zoomReadIndex = hddIndex + writeIndex + 1;
    DATA_TRACE(lcBuffer) << "STATUS/BUFFER: Done zooming, new resFactor = " << r;
    return true;
}
