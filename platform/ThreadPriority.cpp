/*
 * Passes every requested priority through effective before starting a thread or changing the
 * current one; on Linux, idle becomes normal, and other priorities pass unchanged.
 */
#include "platform/ThreadPriority.h"

namespace ThreadPriority {

QThread::Priority effective(QThread::Priority requested)
{
#ifdef Q_OS_LINUX
    if (requested == QThread::IdlePriority)
        return QThread::NormalPriority;
#endif
    return requested;
}

void start(QThread* thread, QThread::Priority requested)
{
    thread->start(effective(requested));
}

void setCurrent(QThread::Priority requested)
{
    QThread::currentThread()->setPriority(effective(requested));
}

} // namespace ThreadPriority
