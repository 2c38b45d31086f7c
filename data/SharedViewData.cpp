/*
 * Guards the shared view and the newest texts with one recursive mutex, which every entrance here
 * holds for its whole body. copyView copies the view under that lock through the static
 * copyPoints, turning times into epoch milliseconds and floats into doubles, and tags the copy
 * with the change count. changeView and setNewestTexts change state under the lock, then call the
 * change listener while still holding it. takeNewestTexts hands the texts over and empties them.
 */
#include "data/SharedViewData.h"

#include <QMutexLocker>

#include <utility>

SharedViewData::Copied SharedViewData::copyView(QVector<double>& msecs, QVector<double>* values, int count) const
{
    QMutexLocker lock(&mutex);
    Copied copied = copyPoints(viewTimes, viewValues, msecs, values, count);
    // Read under the same lock that noteViewChange runs under, so the count belongs to exactly the
    // view just copied.
    copied.changes = viewChanges();
    return copied;
}

SharedViewData::Copied SharedViewData::copyPoints(const QVector<QDateTime>& viewTimes,
                                                  const QList<QVector<float>*>& viewValues, QVector<double>& msecs,
                                                  QVector<double>* values, int count)
{
    Copied copied;
    // Clamped so that channelPoints, sized maxChannels, is never indexed out of range; a negative
    // count copies times only.
    count = qBound(0, count, int(BufferFileFormat::maxChannels));
    copied.times = viewTimes.size();
    int n = copied.times;
    for (int c = 0; c < count; ++c) {
        const QVector<float>* channel = c < viewValues.size() ? viewValues.at(c) : nullptr;
        copied.channelPoints[c] = channel ? channel->size() : 0;
        // Points are the shortest of the times and the requested channels: 100 times with channels
        // of 80 and 120 points copy 80.
        n = qMin(n, copied.channelPoints[c]);
    }
    copied.points = qMax(0, n);
    // With no points the buffers are left untouched, not resized to zero.
    if (copied.points == 0)
        return copied;
    msecs.resize(n);
    const QDateTime* times = viewTimes.constData();
    double* x = msecs.data();
    for (int h = 0; h < n; ++h)
        x[h] = double(times[h].toMSecsSinceEpoch());
    for (int c = 0; c < count; ++c) {
        values[c].resize(n);
        // Reached only when points is above zero, which means every requested channel existed and
        // was non-null.
        const float* from = viewValues.at(c)->constData();
        double* y = values[c].data();
        for (int h = 0; h < n; ++h)
            y[h] = double(from[h]);
    }
    return copied;
}

void SharedViewData::changeView(
    const std::function<void(QVector<QDateTime>& times, QList<QVector<float>*>& values)>& change)
{
    QMutexLocker lock(&mutex);
    change(viewTimes, viewValues);
    noteViewChange();
}

void SharedViewData::setNewestTexts(const QList<QString>* data, const QList<QString>* peaks)
{
    QMutexLocker lock(&mutex);
    if (data)
        newData = *data;
    if (peaks)
        newPeaks = *peaks;
    // Called even when both lists are null, so the listener wakes the GUI anyway.
    if (changeListener)
        changeListener();
}

void SharedViewData::takeNewestTexts(QList<QString>* data, QList<QString>* peaks)
{
    QMutexLocker lock(&mutex);
    *data = newData;
    *peaks = newPeaks;
    // Emptied so that a second take before the next set hands over nothing.
    newData.clear();
    newPeaks.clear();
}

QList<QString> SharedViewData::newestData() const
{
    QMutexLocker lock(&mutex);
    return newData;
}

QList<QString> SharedViewData::newestPeaks() const
{
    QMutexLocker lock(&mutex);
    return newPeaks;
}

void SharedViewData::waitForMutex() const
{
    // The lock is released as soon as it is taken.
    QMutexLocker lock(&mutex);
}

void SharedViewData::setChangeListener(std::function<void()> listener)
{
    QMutexLocker lock(&mutex);
    changeListener = std::move(listener);
}
