#ifndef TARNWICK_PLATFORM_LOCALTIMEZONE_H
#define TARNWICK_PLATFORM_LOCALTIMEZONE_H

#include <QDateTime>
#include <QtGlobal>

// The local zone's clock, one model for every writer and reader of local
// times: the C library's, which keeps the zone's own history and rules in
// every year (Qt 5's local time gives years before 1970 no summer time and
// years after 2037 rules of its own). Every sample carries a local date and
// time. With TZ unset, the C library looks at the system's zone file again on
// every local-time conversion, which costs more than storing the sample
// itself; naming the zone file once makes it read the file once.
namespace LocalTimeZone {

// Sets TZ to the system's zone file when TZ is unset. Call once at start-up,
// before any thread converts times.
void pinSystemZone();

// A clock reading is the local date and time as milliseconds since
// 1970-01-01 00:00 of a calendar without zones: the instant whose UTC date
// and time have the reading's digits.

// The zone's clock at the instant (ms since the epoch); false when the C
// library cannot convert it (years beyond its range).
bool clockAt(qint64 msecs, qint64* reading);
// The instant at which the zone's clock shows the reading; where it shows it
// twice (the hour repeated as summer time ends), the earlier; false where it
// never does (the hour skipped as summer time begins).
bool instantOf(qint64 reading, qint64* msecs);
// The zone's clock at the instant as a date-time to lay out (its date and
// time are the reading, its spec UTC); invalid when clockAt fails.
QDateTime clockDateTime(qint64 msecs);

// The local zone's offset from UTC at the epoch (1970-01-01 00:00 UTC), in
// milliseconds. Elapsed times are shown as times of day of the epoch moved
// back by it, so the time column and the plot read 0:00:00.000 at the start.
// Read afresh on every call (one local-time conversion): the zone may change.
qint64 epochOffsetMs();

} // namespace LocalTimeZone

#endif
