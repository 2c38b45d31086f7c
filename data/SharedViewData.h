#ifndef TARNWICK_DATA_SHAREDVIEWDATA_H
#define TARNWICK_DATA_SHAREDVIEWDATA_H

#include "data/BufferFileHeader.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>

// What a sample store shares with its meter's GUI: the view, the measured
// rate, the newest sample and peak texts, and the mutex that guards them.
// Store and GUI each hold it through a QSharedPointer, so it lives until the
// last of the two lets go, whichever of them is deleted first.
//
// Only the functions of data/ take the mutex: the GUI and the controller use
// the entrances below, each of which locks inside and returns with it free.
struct SharedViewData
{
    SharedViewData()
    {
        for (QVector<float>& channel : channels)
            viewValues.append(&channel);
    }
    SharedViewData(const SharedViewData&) = delete;
    SharedViewData& operator=(const SharedViewData&) = delete;

    // What copyView found.
    struct Copied
    {
        int points = 0;          // copied: the fewest that the times and any channel asked for hold
        int times = 0;           // view times
        int channelPoints[BufferFileFormat::maxChannels] = {};   // values per channel asked for
        quint64 changes = 0;     // viewChanges() as the copy was made
    };
    // The view into the plot's buffers: each time as its milliseconds since
    // the epoch (exact in a double), and the values of the first `channels`
    // channels. The buffers are resized to the points copied; their room stays.
    Copied copyView(QVector<double>& msecs, QVector<double>* values, int channels) const;
    // The same from view vectors that no one changes meanwhile.
    static Copied copyPoints(const QVector<QDateTime>& times, const QList<QVector<float>*>& values,
                             QVector<double>& msecs, QVector<double>* into, int channels);

    // How often the view changed (appends that reached it, clearing,
    // thinning, zooms, scroll modes): a reader that saw this count has seen
    // the view as it is while the count stays.
    quint64 viewChanges() const { return changes.load(std::memory_order_acquire); }

    // Changes the view outside a store (as a store's append would), counted as one change.
    void changeView(const std::function<void(QVector<QDateTime>& times, QList<QVector<float>*>& values)>& change);

    // The newest sample and peak texts: set by the meter's controller (a null
    // list leaves that one as it is), taken and emptied by the GUI.
    void setNewestTexts(const QList<QString>* data, const QList<QString>* peaks);
    void takeNewestTexts(QList<QString>* data, QList<QString>* peaks);
    // Copies, left in place.
    QList<QString> newestData() const;
    QList<QString> newestPeaks() const;

    // Takes the mutex and lets it go: how long that waits is how long someone held it.
    void waitForMutex() const;

    // Told, holding the mutex, of every change of the view and of the newest
    // texts, in the thread that made it: the GUI's refresh sleeps while
    // nothing changes and wakes on it. Set and cleared by the GUI.
    void setChangeListener(std::function<void()> listener);

    // Recursive: the store's operations that hold it call each other.
    mutable QMutex mutex { QMutex::Recursive };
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

    // Counts one change of the view; call holding the mutex.
    void noteViewChange()
    {
        changes.fetch_add(1, std::memory_order_acq_rel);
        if (changeListener)
            changeListener();
    }

private:
    QVector<float> channels[BufferFileFormat::maxChannels];
    std::atomic<quint64> changes { 0 };
    std::function<void()> changeListener;
};

#endif
