#ifndef TARNWICK_CONTROL_EVENTTIMER_H
#define TARNWICK_CONTROL_EVENTTIMER_H

#include <QObject>

class QTimer;

// The time-out of a Meter's current operation: a repeating QTimer with the
// interval of the next start, and a countdown of the retries left. A count
// given with a start only changes `retries`; it reaches the countdown at the
// next stopAndReload (an operation stopped, a live sample received).
// Lives in the worker thread with its Meter, so its timeouts arrive there.
class eventTimer : public QObject
{
    Q_OBJECT
public:
    eventTimer();
    ~eventTimer() override;

    void restart(int msec, short count);
    void start(int msec);
    void start(int msec, short count);
    void start();
    void stopAndReload();
    void countDown();
    bool isExpired() const;
    // Store interval and retries without touching the timer.
    void configure(int msec, short count);
    void setRetries(short count);

public slots:
    void stop();
    void restart();

public:
    QTimer* timer;         // owned (child of this object)
    int interval = 1000;   // ms of the next start
    short retries = 5;     // what stopAndReload loads into the countdown
    short countdown = 1;   // retries left; out of retries at 0 or less
};

#endif
