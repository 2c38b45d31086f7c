#ifndef TARNWICK_PLATFORM_QUITSIGNALS_H
#define TARNWICK_PLATFORM_QUITSIGNALS_H

#include <QObject>

// Ctrl+C in the terminal that started the program, or a termination request
// from the system, would end the process on the spot: no meter stopped, no
// recorded line written. With this in place, SIGINT and SIGTERM end the event
// loop instead (code 0), and the program shuts down as after "&Exit". The
// first one only: a second ends the process as before.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    // Takes over SIGINT and SIGTERM for the life of the object (one at a
    // time); the GUI thread's event loop then ends on either.
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    bool isActive() const { return active; }

signals:
    // A signal arrived; the event loop has been told to end.
    void quitRequested(int signalNumber);

private:
    void readSignal();

    bool active = false;
};

#endif
