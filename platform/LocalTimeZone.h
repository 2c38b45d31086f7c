#ifndef TARNWICK_PLATFORM_LOCALTIMEZONE_H
#define TARNWICK_PLATFORM_LOCALTIMEZONE_H

#include <QtGlobal>

// Every sample carries a local date and time. With TZ unset, the C library
// looks at the system's zone file again on every local-time conversion, which
// costs more than storing the sample itself; naming the zone file once makes
// it read the file once.
namespace LocalTimeZone {

// Sets TZ to the system's zone file when TZ is unset. Call once at start-up,
// before any thread converts times.
void pinSystemZone();

// The local zone's offset from UTC at the epoch (1970-01-01 00:00 UTC), in
// milliseconds. Elapsed times are shown as times of day of the epoch moved
// back by it, so the time column and the plot read 0:00:00.000 at the start.
// Read afresh on every call (one local-time conversion): the zone may change.
qint64 epochOffsetMs();

} // namespace LocalTimeZone

#endif
