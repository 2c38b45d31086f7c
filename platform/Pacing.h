#ifndef TARNWICK_PLATFORM_PACING_H
#define TARNWICK_PLATFORM_PACING_H

// Every fixed sleep of the program goes through this one function, so the
// pacing the meters rely on is visible in one place.
namespace Pacing {

// Blocks the calling thread for the given number of milliseconds.
void sleepMs(unsigned long milliseconds);

} // namespace Pacing

#endif
