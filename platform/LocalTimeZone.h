#ifndef TARNWICK_PLATFORM_LOCALTIMEZONE_H
#define TARNWICK_PLATFORM_LOCALTIMEZONE_H

// Every sample carries a local date and time. With TZ unset, the C library
// looks at the system's zone file again on every local-time conversion, which
// costs more than storing the sample itself; naming the zone file once makes
// it read the file once.
namespace LocalTimeZone {

// Sets TZ to the system's zone file when TZ is unset. Call once at start-up,
// before any thread converts times.
void pinSystemZone();

} // namespace LocalTimeZone

#endif
