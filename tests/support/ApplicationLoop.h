#ifndef TARNWICK_TESTS_APPLICATIONLOOP_H
#define TARNWICK_TESTS_APPLICATIONLOOP_H

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

// Runs the application's event loop, as main does, until something ends it
// (its code) or the time is up (-1, *timedOut set). The application's own
// loop, not a nested one: after QCoreApplication::exit every nested loop
// returns at once until the application loop has run again.
inline int runApplicationLoop(int timeoutMs, bool* timedOut)
{
    QTimer timer;
    timer.setSingleShot(true);
    *timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, [timedOut] {
        *timedOut = true;
        QCoreApplication::exit(-1);
    });
    timer.start(timeoutMs);
    return QCoreApplication::exec();
}

#endif
