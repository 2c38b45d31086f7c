#ifndef TARNWICK_DATA_SHAREDVIEWDATA_H
#define TARNWICK_DATA_SHAREDVIEWDATA_H

#include "data/BufferFileHeader.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVector>

#include <atomic>

// What a sample store shares with its meter's GUI: the view, the measured
// rate, the newest sample and peak texts, and the mutex that guards them.
// Store and GUI each hold it through a QSharedPointer, so it lives until the
// last of the two lets go, whichever of them is deleted first.
struct SharedViewData
{
    SharedViewData()
    {
        for (QVector<float>& channel : channels)
            viewValues.append(&channel);
    }
    SharedViewData(const SharedViewData&) = delete;
    SharedViewData& operator=(const SharedViewData&) = delete;

    // Recursive: the store's operations that hold it call each other.
    QMutex mutex { QMutex::Recursive };
    QVector<QDateTime> viewTimes;
    QList<QVector<float>*> viewValues;   // one per channel, in channel order
    double streamFreq = 0.0;             // records per second since t0
    QList<QString> newData;
    QList<QString> newPeaks;
    // Points the view holds at most; the store sets it (the plot sizes its
    // point buffers by it before its first draw).
    std::atomic<int> viewCapacity { 0 };
    // Set by the GUI thread once the plot has its tools: live samples are
    // handled from then on.
    std::atomic<bool> plotReady { false };

private:
    QVector<float> channels[BufferFileFormat::maxChannels];
};

#endif
