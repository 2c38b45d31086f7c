#ifndef TARNWICK_UI_PLOTTIME_H
#define TARNWICK_UI_PLOTTIME_H

#include "data/MsecsSpan.h"

#include <QDateTime>
#include <QtGlobal>

// The plot's x coordinate, in milliseconds since the epoch, and its inverse.
// Absolute time: x is the sample's instant. Relative time: x is the time since
// the origin T0, moved back by the local zone's offset E at the epoch, so that
// x + E read as a time of day is the time elapsed since T0 (the time column
// of the data files reads elapsed times the same way). Both directions use
// the one E captured in Origin, so a round trip is exact.
namespace PlotTime {

struct Origin
{
    bool absolute = false;
    qint64 t0Msecs = 0;        // T0
    qint64 epochOffsetMs = 0;  // E

    // The origin with the local zone's offset as it is now.
    static Origin current(bool absolute, const QDateTime& t0);
};

// x of a sample time.
inline double toX(qint64 msecs, const Origin& origin)
{
    if (origin.absolute)
        return double(msecs);
    return MsecsSpan::between(msecs, origin.t0Msecs) - double(origin.epochOffsetMs);
}

// The date-time (UTC) of an x value, to the nearest millisecond.
QDateTime toTime(double x, const Origin& origin);

// x of the origin itself: T0, or -E in relative time (0:00:00.000).
inline double originX(const Origin& origin)
{
    return toX(origin.t0Msecs, origin);
}

} // namespace PlotTime

#endif
