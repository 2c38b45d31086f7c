/*
 * Wraps a repeating QTimer for the time-out of a Meter operation and keeps a separate retry
 * countdown: each start sets the interval, stopAndReload refills the countdown from retries, and
 * countDown and isExpired spend and test it.
 */
#include "control/eventTimer.h"

#include "control/ControlTrace.h"

#include <QThread>
#include <QTimer>

eventTimer::eventTimer()
    : timer(new QTimer(this))
{
    // A coarse timer may fire up to 5 % early; a time-out must not.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(interval);
}

eventTimer::~eventTimer() = default;

void eventTimer::stop()
{
    timer->stop();
}

// Without arguments, the last interval is reused; stopping first makes the timer wait a full
// interval again.
void eventTimer::restart()
{
    CONTROL_TRACE(lcMeterTimeout) << "restart timeout thread=" << QThread::currentThread();
    timer->stop();
    timer->start(interval);
}

void eventTimer::restart(int msec, short count)
{
    CONTROL_TRACE(lcMeterTimeout) << "restart timeout thread=" << QThread::currentThread();
    timer->stop();
    retries = count;
    interval = msec;
    timer->start(interval);
}

void eventTimer::start(int msec)
{
    interval = msec;
    timer->start(interval);
}

void eventTimer::start(int msec, short count)
{
    retries = count;
    start(msec);
}

void eventTimer::start()
{
    timer->start(interval);
}

void eventTimer::stopAndReload()
{
    timer->stop();
    countdown = retries;
}

void eventTimer::countDown()
{
    // Has no lower bound: with countdown 1, one call leaves 0 and isExpired turns true.
    --countdown;
}

bool eventTimer::isExpired() const
{
    return countdown <= 0;
}

void eventTimer::configure(int msec, short count)
{
    interval = msec;
    retries = count;
}

void eventTimer::setRetries(short count)
{
    // Unlike configure and the start overloads, this loads the countdown at once as well.
    retries = count;
    countdown = count;
}
