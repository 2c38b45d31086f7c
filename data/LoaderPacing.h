#ifndef TARNWICK_DATA_LOADERPACING_H
#define TARNWICK_DATA_LOADERPACING_H

#include <QtGlobal>

// How the data-set loaders (worker thread) keep from flooding the GUI thread
// with queued table lines and progress signals.
namespace LoaderPacing {

// A ".buf" set pauses at each progress step, in milliseconds (Pacing::sleepMs).
constexpr unsigned long bufferStepPause = 10;

// The table's lines go over in batches, one queued hand-over per batchMs of
// loading or per batchLines lines, whichever comes first.
constexpr int batchLines = 4000;
constexpr qint64 batchMs = 50;

} // namespace LoaderPacing

#endif
