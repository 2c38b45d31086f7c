#ifndef TARNWICK_DATA_LOADERPACING_H
#define TARNWICK_DATA_LOADERPACING_H

// The data-set loaders pause as they go, so that their queued table lines and
// progress signals do not flood the GUI thread. Milliseconds, through
// Pacing::sleepMs.
namespace LoaderPacing {

constexpr unsigned long bufferStepPause = 10; // per progress step of a ".buf" set
constexpr unsigned long textLinePause = 5;    // per data line of a text file

} // namespace LoaderPacing

#endif
