#ifndef TARNWICK_PLATFORM_THREADPRIORITY_H
#define TARNWICK_PLATFORM_THREADPRIORITY_H

#include <QThread>

// Thread priorities as the program asks for them, mapped for Linux. Qt's
// idle priority is SCHED_IDLE there, which starves the thread whenever
// anything else runs: the worker thread that owns the meter link would then
// miss the meter's pace. It runs in the normal class instead.
namespace ThreadPriority {

QThread::Priority effective(QThread::Priority requested);
// Starts the thread with the effective priority of the one requested.
void start(QThread* thread, QThread::Priority requested);
// Sets the calling thread's priority (effective form).
void setCurrent(QThread::Priority requested);

} // namespace ThreadPriority

#endif
