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

#include <atomic>
#include <memory>

class MeterDataBuffer;

// Hands every command the link writes to Hook::written, in the link's own
// thread, as soon as sendData traces it (once its bytes are out, or its wait
// ended). Turns the program's debug lines on meanwhile; one hook of a kind at
// a time, nesting with the message handlers made before it (TraceRecorder,
// other hooks).
template <class Hook>
class LinkWriteHook
{
public:
    LinkWriteHook(const LinkWriteHook&) = delete;
    LinkWriteHook& operator=(const LinkWriteHook&) = delete;

protected:
    LinkWriteHook()
    {
        current = static_cast<Hook*>(this);
        previous = qInstallMessageHandler(&LinkWriteHook::handle);
    }
    ~LinkWriteHook()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        Hook* hook = current;
        if (hook && message.startsWith(QLatin1String("STATUS/SERIAL: sendData ")))
            hook->written(QByteArray::fromHex(message.section(QLatin1Char(' '), -1).toLatin1()));
        if (hook && hook->previous)
            hook->previous(type, context, message);
    }

    static inline Hook* current = nullptr;
    TraceSwitch tracesOn;
    QtMessageHandler previous = nullptr;
};

// When the link wrote each command, seen from the link's side: sendData traces
// every write once its bytes are out, so the pause between two commands is
// the time between their trace lines. (The meter's own time stamps carry its
// read latency, which may make a gap look shorter than the link's pause.)
class WriteClock : public LinkWriteHook<WriteClock>
{
public:
    struct Write
    {
        qint64 atNs = 0;    // EmulatedMeter's clock
        QByteArray command; // the bytes written
    };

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

    void written(const QByteArray& command)
    {
        QMutexLocker lock(&mutex);
        recorded.append({ EmulatedMeter::nowNs(), command });
    }

private:
    mutable QMutex mutex;
    QList<Write> recorded;
};

// A meter that answers every sync run at once, however busy the machine:
// the bytes go on the line from the link's own thread as soon as it has
// written the sync run, before it goes on with its request.
class SyncRunAnswer : public LinkWriteHook<SyncRunAnswer>
{
public:
    SyncRunAnswer(EmulatedMeter& meter, const QByteArray& bytes)
        : meter(meter)
        , bytes(bytes)
    {
    }

    // How many sync runs were answered.
    int answered() const { return answers; }

    void written(const QByteArray& command)
    {
        if (command != QByteArray(6, char(EmulatedMeter::SYNC)))
            return;
        meter.send(bytes);
        ++answers;
    }

private:
    EmulatedMeter& meter;
    const QByteArray bytes;
    std::atomic<int> answers { 0 };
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
