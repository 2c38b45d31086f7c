/*
 * Turns a plot x back into a UTC date-time, the inverse of toX, keeping every step within qint64.
 */
#include "ui/PlotTime.h"

#include "platform/LocalTimeZone.h"

#include <cmath>
#include <limits>

namespace PlotTime {

namespace {
// Far beyond any date a QDateTime holds, and still exact in a qint64 sum.
constexpr double farthestMs = 4.0e18;

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // On overflow, the sum pins to the limit on b's side, e.g. max plus 1 gives max.
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}
} // namespace

Origin Origin::current(bool absolute, const QDateTime& t0)
{
    Origin origin;
    origin.absolute = absolute;
    origin.t0Msecs = t0.isValid() ? t0.toMSecsSinceEpoch() : 0;
    origin.epochOffsetMs = LocalTimeZone::epochOffsetMs();
    return origin;
}

QDateTime toTime(double x, const Origin& origin)
{
    if (!std::isfinite(x))
        x = x > 0 ? farthestMs : -farthestMs;
    const qint64 ms = qint64(std::llround(qBound(-farthestMs, x, farthestMs)));
    if (origin.absolute)
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    // Relative time: T0 + x + E undoes toX's subtraction of E.
    return QDateTime::fromMSecsSinceEpoch(saturatingAdd(saturatingAdd(origin.t0Msecs, ms), origin.epochOffsetMs),
                                          Qt::UTC);
}

} // namespace PlotTime
