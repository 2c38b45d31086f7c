#ifndef TARNWICK_DATA_MSECSSPAN_H
#define TARNWICK_DATA_MSECSSPAN_H

#include <QtGlobal>

#include <cmath>

// Differences of millisecond times. Qt accepts every 64-bit millisecond value
// as a time, so two record times of a damaged file can lie further apart than
// a qint64 holds; these never overflow and agree with plain subtraction
// wherever that fits.
namespace MsecsSpan {

constexpr qint64 msPerDay = 86400000;

// later - earlier as an unsigned count; exact whenever later >= earlier.
inline quint64 unsignedBetween(qint64 later, qint64 earlier)
{
    return quint64(later) - quint64(earlier);
}

// later - earlier: exact where it fits in a qint64, else the nearest double.
inline double between(qint64 later, qint64 earlier)
{
    qint64 d = 0;
    if (!__builtin_sub_overflow(later, earlier, &d))
        return double(d);
    return double(later) - double(earlier);
}

// later - earlier in whole seconds, cut toward zero.
inline double wholeSecondsBetween(qint64 later, qint64 earlier)
{
    qint64 d = 0;
    if (!__builtin_sub_overflow(later, earlier, &d))
        return double(d / 1000);
    return std::trunc((double(later) - double(earlier)) / 1000.0);
}

// (later - earlier) modulo one day, 0 .. msPerDay - 1: the clock reading of a
// relative time, which wraps at 24 h.
inline qint64 timeOfDayBetween(qint64 later, qint64 earlier)
{
    const auto ofDay = [](qint64 t) { return ((t % msPerDay) + msPerDay) % msPerDay; };
    return (ofDay(later) - ofDay(earlier) + msPerDay) % msPerDay;
}

} // namespace MsecsSpan

#endif
