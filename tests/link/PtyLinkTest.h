#ifndef TARNWICK_TESTS_PTYLINKTEST_H
#define TARNWICK_TESTS_PTYLINKTEST_H

#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "support/EmulatedMeter.h"
#include "support/TraceSwitch.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>

class MeterDataBuffer;

// When the link wrote each command, seen from the link's side: sendData traces
// every write once its bytes are out, so the pause between two commands is
// the time between their trace lines. (The meter's own time stamps carry its
// read latency, which may make a gap look shorter than the link's pause.)
// Turns the program's debug lines on meanwhile; may nest with TraceRecorder.
class WriteClock
{
public:
    struct Write
    {
        qint64 atNs = 0;    // EmulatedMeter's clock
        QByteArray command; // the bytes written
    };

    WriteClock()
    {
        current = this;
        previous = qInstallMessageHandler(&WriteClock::record);
    }
    ~WriteClock()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    WriteClock(const WriteClock&) = delete;
    WriteClock& operator=(const WriteClock&) = delete;

    QList<Write> writes() const
    {
        QMutexLocker lock(&mutex);
        return recorded;
    }

    // The time from write `from` to write `to`, in milliseconds.
    double msBetween(int from, int to) const
    {
        const QList<Write> all = writes();
        if (from < 0 || to >= all.size())
            return -1.0;
        return double(all[to].atNs - all[from].atNs) / 1e6;
    }

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        WriteClock* clock = current;
        if (clock && message.startsWith(QLatin1String("STATUS/SERIAL: sendData "))) {
            QMutexLocker lock(&clock->mutex);
            clock->recorded.append({ EmulatedMeter::nowNs(),
                                     QByteArray::fromHex(message.section(QLatin1Char(' '), -1).toLatin1()) });
        }
        if (clock && clock->previous)
            clock->previous(type, context, message);
    }

    static inline WriteClock* current = nullptr;
    TraceSwitch tracesOn;
    QtMessageHandler previous = nullptr;
    mutable QMutex mutex;
    QList<Write> recorded;
};

// The start of a test over a real pty: a fresh emulated meter and a link set
// up on its slave side, with the link's process-wide state reset. Test classes
// derive from it, start the link in init() and stop it in cleanup().
class PtyLinkTest : public QObject
{
protected:
    std::unique_ptr<EmulatedMeter> meter;
    std::unique_ptr<SerialInterface> link;

    // False when no pty could be opened.
    bool startLink(MeterDataBuffer* buffer = nullptr)
    {
        resetSerialLinkState();
        meter = std::make_unique<EmulatedMeter>();
        link = std::make_unique<SerialInterface>();
        link->init(meter->portPath(), buffer);
        return meter->isOpen();
    }

    void stopLink()
    {
        link.reset();
        meter.reset();
    }
};

#endif
