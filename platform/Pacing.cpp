/*
 * Wraps QThread::msleep so that every fixed sleep passes through here.
 */
#include "platform/Pacing.h"

#include <QThread>

namespace Pacing {

void sleepMs(unsigned long milliseconds)
{
    QThread::msleep(milliseconds);
}

} // namespace Pacing
