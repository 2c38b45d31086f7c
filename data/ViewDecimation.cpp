/*
 * Thins the view in place by a factor z, holding the store's mutex. It keeps every z-th point of
 * the time vector and of each channel's vector, then points the view at the last point kept.
 */
#include "data/MeterDataBuffer.h"

#include "data/DataTrace.h"

#include <QMutexLocker>

namespace {
// Keeps the points 0, z, 2z, ... in place; the room reserved stays.
template <typename T>
void keepEvery(QVector<T>& points, quint64 z)
{
    // Integer division drops the tail: 10 points with z = 3 keep points 0, 3 and 6, and point 9
    // goes.
    const int kept = int(quint64(points.size()) / z);
    for (int i = 1; i < kept; ++i)
        points[i] = points.at(int(quint64(i) * z));
    points.resize(kept);
}
} // namespace

bool MeterDataBuffer::deres(quint64 z)
{
    QMutexLocker lock(new_data_mutex);
    DATA_TRACE(lcBuffer) << "STATUS/BUFFER: Deressing, z = " << z;
    // A z of 0 is read as 1, so the divisions below are never by zero.
    if (z == 0)
        z = 1;
    if (quint64(qMax<qint64>(0, getNumRecords())) < z)
        DATA_TRACE(lcBuffer) << "Deressing too high";

    const int points = numChan > 0 ? data_vecs->at(0)->size() : view_time_vector->size();
    const qint32 kept = qint32(quint64(points) / z);
    keepEvery(*view_time_vector, z);
    for (int c = 0; c < numChan; ++c)
        keepEvery(*data_vecs->at(c), z);

    viewLen = kept;
    viewIndex = kept - 1;
    shared->noteViewChange();
    if (kept - 1 >= viewCapacity)
        DATA_TRACE(lcBuffer) << "viewIndex";
    return true;
}
