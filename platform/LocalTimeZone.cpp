#include "platform/LocalTimeZone.h"

#include <QFile>
#include <QtGlobal>

#include <ctime>

namespace LocalTimeZone {

namespace {
constexpr qint64 msPerSecond = 1000;
constexpr qint64 msPerDay = 24LL * 60 * 60 * msPerSecond;
// About a million years: within the C library's years (an int) and far from
// the end of a qint64 of milliseconds with an offset added.
constexpr qint64 farthestMs = 1LL << 55;

// The zone's offset from UTC at the instant, from the C library's local time.
bool offsetAt(qint64 msecs, qint64* offsetMs)
{
    if (msecs > farthestMs || msecs < -farthestMs)
        return false;
    qint64 seconds = msecs / msPerSecond;
    if (msecs % msPerSecond < 0)
        --seconds;
    const time_t whole = time_t(seconds);
    struct tm local;
    if (localtime_r(&whole, &local) == nullptr)
        return false;
    *offsetMs = qint64(local.tm_gmtoff) * msPerSecond;
    return true;
}

// Whether the clock shows the reading at the instant the offset gives it;
// the earlier of two such instants is kept in *best.
void tryOffset(qint64 reading, qint64 offset, bool* found, qint64* best)
{
    const qint64 instant = reading - offset;
    qint64 actual = 0;
    if (!offsetAt(instant, &actual) || actual != offset)
        return;
    if (!*found || instant < *best)
        *best = instant;
    *found = true;
}
} // namespace

void pinSystemZone()
{
    const char* const zoneFile = "/etc/localtime";
    if (!qEnvironmentVariableIsSet("TZ") && QFile::exists(QLatin1String(zoneFile))) {
        qputenv("TZ", QByteArray(":") + zoneFile);
        tzset();
    }
}

bool clockAt(qint64 msecs, qint64* reading)
{
    qint64 offset = 0;
    if (!offsetAt(msecs, &offset))
        return false;
    *reading = msecs + offset;
    return true;
}

bool instantOf(qint64 reading, qint64* msecs)
{
    // A zone changes its offset at most once within a day or so: the
    // reading has the offset in force a day before it or a day after it.
    qint64 before = 0;
    qint64 after = 0;
    if (!offsetAt(reading - msPerDay, &before) || !offsetAt(reading + msPerDay, &after))
        return false;
    bool found = false;
    qint64 best = 0;
    tryOffset(reading, before, &found, &best);
    if (after != before)
        tryOffset(reading, after, &found, &best);
    if (!found) {
        // Two changes close together: the offset at the instant itself.
        qint64 between = 0;
        if (offsetAt(reading - before, &between) && between != before && between != after)
            tryOffset(reading, between, &found, &best);
    }
    if (found)
        *msecs = best;
    return found;
}

QDateTime clockDateTime(qint64 msecs)
{
    qint64 reading = 0;
    if (!clockAt(msecs, &reading))
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(reading, Qt::UTC);
}

qint64 epochOffsetMs()
{
    qint64 offset = 0;
    return offsetAt(0, &offset) ? offset : 0;
}

} // namespace LocalTimeZone
