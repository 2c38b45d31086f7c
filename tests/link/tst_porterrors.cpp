/*
 * Drives SerialInterface's errorHandler slot by name with each serial port error code, on a link
 * whose port is open on an emulated meter's pty, and checks what each code does. Some codes only
 * trace. A break keeps the port open and sends one command while streaming. A write error reports
 * a lost connection, a resource error reopens the port, a timeout closes it, and the remaining
 * codes resend the last command. Where checked, the reply state stays as it was, and the meter's
 * command record shows what reached it.
 */
#include "link/SerialInterface.h"
#include "link/PtyLinkTest.h"
#include "support/EmulatedMeter.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "support/WireBytes.h"

#include <QSignalSpy>

namespace {
// How long to wait for the meter to record a command.
constexpr int replyTimeoutMs = 3000;
} // namespace

// The answer to the port's error codes, reached by name as the port would
// reach it, were it connected; the reply state is never changed.
class PortErrorsTest : public PtyLinkTest
{
    Q_OBJECT

    void reportError(QSerialPort::SerialPortError error)
    {
        // invokeMethod fails if no slot has this signature; DirectConnection runs the handler
        // before the call returns, so checks can follow at once.
        QVERIFY(QMetaObject::invokeMethod(link.get(), "errorHandler", Qt::DirectConnection,
                                          Q_ARG(QSerialPort::SerialPortError, error)));
    }

    // Nothing more than the commands already seen reaches the meter.
    void expectNothingSent(int alreadySent)
    {
        // 150 ms is the window for any late write to show up.
        QTest::qWait(150);
        QCOMPARE(meter->commands().size(), alreadySent);
    }

private slots:
    void initTestCase()
    {
        // Needed for Q_ARG with this type and for spying on errorOccurred.
        qRegisterMetaType<QSerialPort::SerialPortError>();
    }

    void init()
    {
        QVERIFY(startLink());
        QVERIFY(link->port->open(QIODevice::ReadWrite));
    }

    void cleanup()
    {
        stopLink();
    }

    void slotOrderAndNoConnection()
    {
        const QMetaObject* meta = link->metaObject();
        const int written = meta->indexOfSlot("onBytesWritten(qint64)");
        const int handler = meta->indexOfSlot("errorHandler(QSerialPort::SerialPortError)");
        QVERIFY(written >= 0);
        // These slots must sit next to each other in the meta-object, in this order.
        QCOMPARE(handler, written + 1);
        QCOMPARE(meta->indexOfSlot("getDirectory()"), handler + 1);
        QCOMPARE(meta->indexOfSlot("getSDDirectory()"), handler + 2);
        QCOMPARE(meta->indexOfSlot("detect_init()"), handler + 3);
        // The port's own errors do not reach it: clearing a closed port reports one.
        QSignalSpy portErrors(link->port, &QSerialPort::errorOccurred);
        TraceRecorder traces;
        // Clearing a closed port makes QSerialPort raise an error; had that error been connected
        // to errorHandler, it would leave a Serial Port Error trace.
        link->port->close();
        link->port->clear();
        QVERIFY(!portErrors.isEmpty());
        QCOMPARE(traces.countStartingWith(QStringLiteral("ERROR/SERIAL: Serial Port Error")), 0);
    }

    void harmlessCodesOnlyTrace_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("NoError") << int(QSerialPort::NoError);
        QTest::newRow("UnsupportedOperationError") << int(QSerialPort::UnsupportedOperationError);
        QTest::newRow("UnknownError") << int(QSerialPort::UnknownError);
    }

    void harmlessCodesOnlyTrace()
    {
        QFETCH(int, code);
        // A request first gives the meter a command, so a resend would show up as an extra one.
        link->getSettings();
        QVERIFY(meter->waitForCommands(EmulatedMeter::GET_SETT, 1, replyTimeoutMs));
        const int sent = meter->commands().size();
        TraceRecorder traces;
        reportError(QSerialPort::SerialPortError(code));
        // The only effect is a single trace line carrying the numeric code.
        QCOMPARE(traces.lines(), QStringList({ QStringLiteral("ERROR/SERIAL: Serial Port Error = %1").arg(code) }));
        QVERIFY(link->port->isOpen());
        expectNothingSent(sent);
    }

    void breakReopensAndKeepsAStreamGoing_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QList<QByteArray>>("sent");
        // While streaming, the break is answered by one command to the meter; when idle, nothing
        // goes out.
        QTest::newRow("streaming") << int(SerialInterface::READ_STREAM) << QList<QByteArray>({ six(0x03) });
        QTest::newRow("idle") << int(SerialInterface::READ_IDLE) << QList<QByteArray>();
    }

    void breakReopensAndKeepsAStreamGoing()
    {
        QFETCH(int, state);
        QFETCH(QList<QByteArray>, sent);
        link->readState = state;
        reportError(QSerialPort::BreakConditionError);
        QVERIFY(link->port->isOpen());
        QCOMPARE(link->readState, state);
        QTest::qWait(150);
        QCOMPARE(commandBytes(meter->commands()), sent);
    }

    void writeErrorIsALostMeter()
    {
        QSignalSpy lost(link.get(), &SerialInterface::connectionLost);
        // connectionLost fires once and nothing is written.
        reportError(QSerialPort::WriteError);
        QCOMPARE(lost.count(), 1);
        expectNothingSent(0);
    }

    void resourceErrorReopens_data()
    {
        QTest::addColumn<bool>("deviceThere");
        QTest::newRow("the port opens again") << true;
        QTest::newRow("the port is gone") << false;
    }

    void resourceErrorReopens()
    {
        QFETCH(bool, deviceThere);
        // A name no device has, so the reopen after the error fails.
        if (!deviceThere)
            link->port->setPortName(QStringLiteral("/dev/tarnwick-no-such-port"));
        TraceRecorder traces;
        link->readState = SerialInterface::READ_SETTINGS;
        reportError(QSerialPort::ResourceError);
        QVERIFY(traces.contains(QStringLiteral("Lost connection")));
        // The reconnect trace and the open port appear only when the device is there.
        QCOMPARE(traces.contains(QStringLiteral("reconnected")), deviceThere);
        QCOMPARE(link->port->isOpen(), deviceThere);
        QCOMPARE(link->readState, int(SerialInterface::READ_SETTINGS));
    }

    void timeoutClosesThePort()
    {
        link->getSettings();
        QVERIFY(meter->waitForCommands(EmulatedMeter::GET_SETT, 1, replyTimeoutMs));
        const int sent = meter->commands().size();
        reportError(QSerialPort::TimeoutError);
        // A timeout closes the port but leaves the pending reply state.
        QVERIFY(!link->port->isOpen());
        QCOMPARE(link->readState, int(SerialInterface::READ_SETTINGS));
        expectNothingSent(sent);
    }

    void transientErrorsResendTheLastCommand_data()
    {
        QTest::addColumn<int>("code");
        for (QSerialPort::SerialPortError code :
             { QSerialPort::DeviceNotFoundError, QSerialPort::PermissionError, QSerialPort::OpenError,
               QSerialPort::ParityError, QSerialPort::FramingError, QSerialPort::ReadError, QSerialPort::NotOpenError })
            QTest::addRow("code %d", int(code)) << int(code);
    }

    void transientErrorsResendTheLastCommand()
    {
        QFETCH(int, code);
        link->getSettings();
        QVERIFY(meter->waitForCommands(EmulatedMeter::GET_SETT, 1, replyTimeoutMs));
        reportError(QSerialPort::SerialPortError(code));
        QVERIFY(meter->waitForCommands(EmulatedMeter::GET_SETT, 2, replyTimeoutMs));
        // The request's two commands, then its last one again.
        QCOMPARE(commandBytes(meter->commands()), QList<QByteArray>({ six(0xFF), six(0x02), six(0x02) }));
        QCOMPARE(link->readState, int(SerialInterface::READ_SETTINGS));
    }

    void nothingToResendBeforeTheFirstCommand()
    {
        // With no command sent yet there is nothing to resend, and the port stays open.
        reportError(QSerialPort::ReadError);
        expectNothingSent(0);
        QVERIFY(link->port->isOpen());
    }
};

TARNWICK_TEST_MAIN(PortErrorsTest)
#include "tst_porterrors.moc"
