/*
 * Exercises the serial port scan in SerialInterface::detect over emulated meters on ptys, whose
 * candidate list is injected through PortEnumerator::setSource. Each test builds meters, offers
 * them with maker strings, runs detect and then checks the serialMeterDetected signal, log lines,
 * traces and the command codes each meter recorded. detect has finished its scan by the time it
 * returns, since every check follows it directly. Accepted candidates are tried from last to
 * first, and the scan stops at the first answer, whether or not that answer carries a name. init
 * clears the shared link state and builds a fresh SerialInterface; cleanup restores system
 * enumeration, drops the link and then the meters.
 */
#include "link/PortEnumerator.h"
#include "link/PtyLinkTest.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "support/EmulatedMeter.h"
#include "support/LogTail.h"
#include "support/MeterModels.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include <QSerialPort>
#include <QSignalSpy>

#include <memory>
#include <vector>

// Lets QList<PortCandidate> serve as a QTest data column, as noCandidates_data needs.
Q_DECLARE_METATYPE(PortCandidate)

namespace {
const QString ftdi = QStringLiteral("FTDI");
const QString meterMaker = QStringLiteral("Quenmark Inc.");
// A device path that nothing provides, so opening it fails; it serves both as an unopenable
// candidate and as filler behind rejected makers.
const QString noSuchPort = QStringLiteral("/dev/tarnwick-no-such-port");

// The name a port reports once it was set up with this path.
QString reportedName(const QString& path)
{
    // The link reports a port by the name QSerialPort derives from its path, which can differ from
    // the path itself, so expected payloads are built from this.
    return QSerialPort(path).portName();
}

// Only the command codes a meter received, in arrival order, so they can be compared with
// scanCommands.
QList<quint8> codes(const EmulatedMeter& meter)
{
    QList<quint8> out;
    for (const auto& command : meter.commands())
        out.append(command.code);
    return out;
}

// What each accepted port receives during a scan, in this order; a scan that gets no answer sends
// exactly these three.
const QList<quint8> scanCommands = { EmulatedMeter::STOP, EmulatedMeter::SYNC, EmulatedMeter::GET_PROP };
} // namespace

// The port scan over real ptys, each candidate an emulated meter (or a path
// that cannot be opened) presented through the enumeration seam.
class DetectionTest : public QObject
{
    Q_OBJECT

    std::vector<std::unique_ptr<EmulatedMeter>> meters;
    std::unique_ptr<SerialInterface> link;

    // Meters are held through unique_ptr so the references handed out stay valid when the vector
    // grows; they live until cleanup.
    EmulatedMeter& addMeter()
    {
        meters.push_back(std::make_unique<EmulatedMeter>());
        return *meters.back();
    }

    static void offer(const QList<PortCandidate>& candidates)
    {
        // Replaces the enumeration with this fixed list, copied into the lambda so it outlives the
        // caller's argument.
        PortEnumerator::setSource([candidates] { return candidates; });
    }

    // Answers the scan's property request with these chunks, the first on the
    // request and each further one on an ACK.
    static void answerInChunks(EmulatedMeter& meter, const QList<QByteArray>& chunks)
    {
        // The chunk index lives in a shared int because the handler is copied and is not mutable;
        // a GET_PROP restarts it. With two chunks, GET_PROP sends chunk 0 and sets the index to 1,
        // the first ACK sends chunk 1, and any later ACK sends nothing.
        auto next = std::make_shared<int>(0);
        // The handler holds the meter by reference, which the meters vector keeps alive until
        // cleanup; codes other than GET_PROP and ACK get no answer.
        meter.setHandler([&meter, chunks, next](const EmulatedMeter::Command& command) {
            if (command.code == EmulatedMeter::GET_PROP)
                *next = 0;
            else if (command.code != EmulatedMeter::ACK)
                return;
            if (*next < chunks.size())
                meter.send(chunks[(*next)++]);
        });
    }

private slots:
    void init()
    {
        // Shared link state is cleared so flags such as detectRunning left by a previous test do
        // not carry into this one.
        resetSerialLinkState();
        link = std::make_unique<SerialInterface>();
        link->detect_init();
    }

    void cleanup()
    {
        // An empty source restores system enumeration. The link is destroyed before the meters, so
        // any port it still holds is closed while the meter's pty exists.
        PortEnumerator::setSource({});
        link.reset();
        meters.clear();
    }

    // No meter answers here, so both accepted ports get the full scan. Only the exact ftdi and
    // meterMaker strings are accepted: the other maker and the lower-case spelling are never
    // opened. The accepted list is first, own, tried from its end, so own goes first and is logged
    // as Device 2.
    void makersAdaptersAreTriedLastToFirst()
    {
        EmulatedMeter& first = addMeter();
        EmulatedMeter& other = addMeter();
        EmulatedMeter& own = addMeter();
        EmulatedMeter& lowerCase = addMeter();
        offer({ { first.portPath(), ftdi },
                { other.portPath(), "Prolific Technology Inc." },
                { own.portPath(), meterMaker },
                { lowerCase.portPath(), "ftdi" } });
        LogTail log;
        QSignalSpy detected(link.get(), &SerialInterface::serialMeterDetected);
        // Collects the link's writes with their times for the spacing check below.
        WriteClock clock;

        link->detect();

        QCOMPARE(detected.count(), 0);
        QCOMPARE(log.lines(),
                 QStringList({ "Searching for devices.", "Devices found:2", "Device 2 opened.", "Device 1 opened." }));
        QCOMPARE(codes(own), scanCommands);
        QCOMPARE(codes(first), scanCommands);
        // The scan's pauses between its commands stay.
        const QList<WriteClock::Write> writes = clock.writes();
        // Three scan commands on each of the two accepted ports.
        QCOMPARE(writes.size(), 6);
        for (int i = 1; i < writes.size(); ++i)
            QVERIFY(clock.msBetween(i - 1, i) >= 50);
        // Confirms the order by the time each meter received its first command.
        QVERIFY(own.commands().first().atNs < first.commands().first().atNs);
        QVERIFY(other.commands().isEmpty());
        QVERIFY(lowerCase.commands().isEmpty());
        // portList holds only the two accepted candidates.
        QCOMPARE(link->portList.size(), 2);
    }

    void meterIsFoundOnAnyPort_data()
    {
        QTest::addColumn<bool>("triedFirst");
        QTest::addColumn<int>("seed");
        // Seed 0 leaves the reply whole; the other seeds cut it into pieces for the link to join.
        QTest::newRow("tried first") << true << 0;
        QTest::newRow("tried first, chunked") << true << 13;
        QTest::newRow("tried last, chunked") << false << 29;
    }

    void meterIsFoundOnAnyPort()
    {
        QFETCH(bool, triedFirst);
        QFETCH(int, seed);
        EmulatedMeter& atZero = addMeter();
        EmulatedMeter& atOne = addMeter();
        // The last candidate is tried first.
        EmulatedMeter& answering = triedFirst ? atOne : atZero;
        EmulatedMeter& silent = triedFirst ? atZero : atOne;
        MeterModels::threeAxisGaussmeter().installInto(answering);
        if (seed != 0)
            answering.setChunking(true, quint32(seed), 7);
        offer({ { atZero.portPath(), ftdi }, { atOne.portPath(), ftdi } });
        LogTail log;
        QSignalSpy detected(link.get(), &SerialInterface::serialMeterDetected);

        link->detect();

        QCOMPARE(detected.count(), 1);
        QCOMPARE(detected.first().at(0).toInt(), 0);
        // The payload is the model code, a comma, then the reported port name; the first argument
        // is 0 in every row.
        QCOMPARE(detected.first().at(1).toByteArray(), "KTR," + reportedName(answering.portPath()).toUtf8());
        QVERIFY(log.lines().contains("Quenmark, Inc. meter is detected: KTR"));
        // The scan stops at the first answer: when the answering meter goes first, the silent one
        // is never touched; otherwise it got a full, unanswered scan first.
        QCOMPARE(codes(silent), triedFirst ? QList<quint8>() : scanCommands);
        // After the scan the port is closed, the detect flag is cleared and the reply state stays
        // at READ_DETECT.
        QVERIFY(!link->port->isOpen());
        QVERIFY(!serialLinkState().detectRunning);
        QCOMPARE(link->readState, int(SerialInterface::READ_DETECT));
    }

    void answerInTwoChunks_data()
    {
        QTest::addColumn<QByteArray>("first");
        // In both rows the name follows the byte the row name calls the ACK byte; the second row
        // puts the tail of an earlier reply ahead of it, and detection must still find the name.
        QTest::newRow("ACK byte and the name") << QByteArray("\x08:METER_NAME=KTR_GAUSSMETER");
        QTest::newRow("rest of an earlier reply first") << QByteArray("1.0:SERIAL=9\x08:METER_NAME=KTR_GAUSSMETER");
    }

    void answerInTwoChunks()
    {
        QFETCH(QByteArray, first);
        EmulatedMeter& meter = addMeter();
        // The firmware part arrives only after the link's ACK, so exactly one ACK is needed to
        // complete the reply.
        answerInChunks(meter, { first, ":FIRMWARE=1.2:" });
        offer({ { meter.portPath(), ftdi } });
        QSignalSpy detected(link.get(), &SerialInterface::serialMeterDetected);

        link->detect();

        QCOMPARE(meter.commands(EmulatedMeter::ACK).size(), 1);
        QCOMPARE(detected.count(), 1);
        QCOMPARE(detected.first().at(1).toByteArray(), "KTR," + reportedName(meter.portPath()).toUtf8());
    }

    void repeatedChunkIsDropped()
    {
        EmulatedMeter& meter = addMeter();
        const QByteArray name = ":METER_NAME=KTR_GAUSSMETER";
        // Answers the ACK with the same name chunk again before the real next chunk.
        meter.setHandler([&meter, name](const EmulatedMeter::Command& command) {
            if (command.code == EmulatedMeter::GET_PROP) {
                meter.send(name);
            } else if (command.code == EmulatedMeter::ACK) {
                meter.send(name);
                // A read of its own, however busy the machine.
                meter.waitUntilRead();
                meter.send(":FIRMWARE=1.2:");
            }
        });
        offer({ { meter.portPath(), meterMaker } });
        TraceRecorder traces;
        QSignalSpy detected(link.get(), &SerialInterface::serialMeterDetected);

        link->detect();

        // The repeat is traced once and otherwise ignored: there is still one ACK and one
        // detection.
        QCOMPARE(traces.count("ERROR/DETECT: Duplicate buffer detected"), 1);
        QCOMPARE(meter.commands(EmulatedMeter::ACK).size(), 1);
        QCOMPARE(detected.count(), 1);
    }

    // The nameless meter sits last, so it is tried first; its METER_NAME field has no value, and
    // the scan ends there instead of moving on, leaving realMeter untouched.
    void answerWithoutMeterNameEndsTheScan()
    {
        EmulatedMeter& realMeter = addMeter();
        EmulatedMeter& nameless = addMeter();
        MeterModels::threeAxisGaussmeter().installInto(realMeter);
        answerInChunks(nameless, { ":METER_NAME:FIRMWARE=1.2:" });
        offer({ { realMeter.portPath(), ftdi }, { nameless.portPath(), ftdi } });
        LogTail log;
        TraceRecorder traces;
        QSignalSpy detected(link.get(), &SerialInterface::serialMeterDetected);

        link->detect();

        QCOMPARE(detected.count(), 0);
        QVERIFY(realMeter.commands().isEmpty());
        QVERIFY(log.lines().contains("Quenmark, Inc. meter is NOT detected!"));
        QVERIFY(traces.contains("ERROR/DETECT: Meter name not found"));
        QVERIFY(!serialLinkState().detectRunning);
    }

    void noCandidates_data()
    {
        QTest::addColumn<QList<PortCandidate>>("candidates");
        QTest::newRow("no ports") << QList<PortCandidate>();
        // Neither maker string matches; the second differs from meterMaker by its comma. An empty
        // list and a fully rejected list log the same two lines and nothing else.
        QTest::newRow("other makers only") << QList<PortCandidate>({ { noSuchPort, "Prolific Technology Inc." },
                                                                     { noSuchPort, "Quenmark, Inc." } });
    }

    void noCandidates()
    {
        QFETCH(QList<PortCandidate>, candidates);
        offer(candidates);
        LogTail log;
        QSignalSpy detected(link.get(), &SerialInterface::serialMeterDetected);

        link->detect();

        QCOMPARE(detected.count(), 0);
        QCOMPARE(log.lines(), QStringList({ "Searching for devices.", "Devices found:0" }));
    }

    void portThatCannotOpenIsSkipped()
    {
        EmulatedMeter& meter = addMeter();
        MeterModels::batteryImpedanceMeter().installInto(meter);
        // The unopenable path is last, so it is tried first and fails; the scan then goes on to
        // the meter at index 0.
        offer({ { meter.portPath(), ftdi }, { noSuchPort, ftdi } });
        LogTail log;
        TraceRecorder traces;
        QSignalSpy detected(link.get(), &SerialInterface::serialMeterDetected);

        link->detect();

        // Only the first four log lines are checked, because lines from the detection itself
        // follow them.
        QCOMPARE(log.lines().mid(0, 4), QStringList({ "Searching for devices.", "Devices found:2",
                                                      "Device 2 FAILED to open.", "Device 1 opened." }));
        QVERIFY(traces.contains("STATUS/DETECT: Port failed to open!"));
        QCOMPARE(detected.count(), 1);
        QCOMPARE(detected.first().at(1).toByteArray(), "RZT," + reportedName(meter.portPath()).toUtf8());
    }

    void reportedModel_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("model");
        // Known names shrink to their model code, and an unknown name is passed on as sent. A
        // comma would split the model,port payload, so it comes back as an underscore.
        QTest::newRow("model code") << QByteArray("PW8_GAUSSMETER") << QByteArray("PW8");
        QTest::newRow("unknown name as sent") << QByteArray("NEW_METER") << QByteArray("NEW_METER");
        QTest::newRow("comma in the name") << QByteArray("ACME,7") << QByteArray("ACME_7");
    }

    void reportedModel()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, model);
        EmulatedMeter& meter = addMeter();
        // The whole reply in one chunk, sent on the GET_PROP.
        answerInChunks(meter, { ":METER_NAME=" + name + ":FIRMWARE=1:" });
        offer({ { meter.portPath(), ftdi } });
        QSignalSpy detected(link.get(), &SerialInterface::serialMeterDetected);

        link->detect();

        QCOMPARE(detected.count(), 1);
        QCOMPARE(detected.first().at(1).toByteArray(), model + "," + reportedName(meter.portPath()).toUtf8());
    }
};

TARNWICK_TEST_MAIN(DetectionTest)
#include "tst_detection.moc"
