/*
 * Tests the Meter's operation state machine without a live line. Before each test the shared link
 * and meter state are reset and a Meter is built on a port that cannot open. The tests then call
 * setOperation, onTimeout, onTimeoutRestart and the eventTimer's own methods directly. They check
 * the current operation, the timer's countdown, retries and interval, and the setStatus,
 * meter_ready and connectionLost signals together with the trace lines from TraceRecorder. The
 * time-out table pairs most operations with a retry row (countdown 3) and a give-up row (countdown
 * 0), and timeoutTable checks every row the same way.
 */
#include "control/Meter.h"
#include "control/eventTimer.h"
#include "data/MeterDataBuffer.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "protocol/CommProtocol.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {
// A serial meter whose port cannot open: every link call fails at once, so
// the operations and their time-outs run without waiting on a line.
const QString deadPort = QStringLiteral("/dev/tarnwick-no-such-port");

// Every onTimeout in timeoutTable must write this as its first trace line, whatever the operation.
const QString timeOutEvent = QStringLiteral("ERROR/TIMEOUT: Time out event");
// Each give-up row lists this first, because the exhausted countdown is reported before the
// operation's own failure line.
const QString outOfRetries = QStringLiteral("ERROR/TIMEOUT: Out of retries");

// Whether the lines start with the expected texts in this order (others between).
bool inOrder(const QStringList& lines, const QStringList& expected)
{
    // at counts how many expected prefixes have matched so far, and each line can advance it by at
    // most one, so matches must come in order. Lines {a1, x, b2} against {a, b} move at from 0 to
    // 1 at a1 and to 2 at b2, so the result is true. Lines {b2, a1} reach only 1, so the result is
    // false.
    int at = 0;
    for (const QString& line : lines) {
        if (at < expected.size() && line.startsWith(expected.at(at)))
            ++at;
    }
    // An empty expected list passes at once, since at starts equal to its size.
    return at == expected.size();
}

// Looks through every meter_ready emission, not only the last one. timeoutTable checks both the
// last emission and whether any emission was true with "Ready".
bool emittedReady(const QSignalSpy& spy)
{
    for (const QList<QVariant>& args : spy) {
        if (args.at(0).toBool() && args.at(1).toString() == QLatin1String("Ready"))
            return true;
    }
    return false;
}
} // namespace

// The operation state machine on its own: what setOperation starts and stops,
// and what every time-out retries or gives up, as a table.
class MeterOperationsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Meter> meter;

private slots:
    // Only the link and data categories are silenced here, and every other category stays on.
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.link.*=false\ntarnwick.data.*=false"));
    }

    // The reset runs before each Meter is made, so static state that one test changes, such as
    // Meter::lastPeriodIndex in the period give-up test, is not seen by the next.
    void init()
    {
        resetSerialLinkState();
        Meter::resetSharedState();
        meter = std::make_unique<Meter>(COMM_SERIAL, deadPort);
    }

    // Each test gets a fresh Meter from init, and this destroys it before the next one is built.
    void cleanup() { meter.reset(); }

    // The countdown is 1 after construction with 5 in store; stops reload it
    // from the store, which a stream start sets to 2 and a recording to 10.
    void countdownValues()
    {
        // Right after construction the countdown is 1 while retries holds 5, and the timer is
        // configured but not running.
        QCOMPARE(meter->timer->countdown, short(1));
        QCOMPARE(meter->timer->retries, short(5));
        QCOMPARE(meter->timer->interval, 1000);
        QVERIFY(!meter->timer->timer->isActive());

        // Starting an operation leaves the countdown alone, and only the stop through OP_NONE
        // reloads it from retries.
        meter->setOperation(OP_GET_SETTINGS);
        QCOMPARE(meter->timer->countdown, short(1));
        meter->setOperation(OP_NONE);
        QCOMPARE(meter->timer->countdown, short(5));

        // At 0.5 s the time-out interval is 2500 ms. streamRetryRearms gets 2250 ms at 0.25 s, and
        // both fit the period plus 2000 ms.
        meter->settings->streamPeriod = 0.5f;
        meter->setOperation(OP_STREAM);
        QCOMPARE(meter->currentOperation(), OP_STREAM);
        QVERIFY(meter->timer->timer->isActive());
        QCOMPARE(meter->timer->interval, 2500);
        QCOMPARE(meter->timer->countdown, short(5));   // a count at a start waits for the next reload
        meter->setOperation(OP_NONE);
        // The stream start stored 2 in retries without touching the countdown, so this stop is
        // what brings the 2 in.
        QCOMPARE(meter->timer->countdown, short(2));

        // A paused recording goes on: it has its record file.
        QTemporaryDir files;
        // The buffer needs decimal positions before initRecordFile can write the file. Pausing
        // leaves that file open, and clearing endRecording keeps OP_RECORD from ending the
        // recording when it starts.
        meter->dataBuffer->setDecPos({ 3 }, { 8 });
        QVERIFY(meter->dataBuffer->initRecordFile(files.filePath("paused.csv"), 0, { 3 }, {}, {}, { "Time" }));
        meter->dataBuffer->pauseRecording();
        meter->endRecording = false;
        meter->setOperation(OP_RECORD);
        QCOMPARE(meter->currentOperation(), OP_RECORD);
        QCOMPARE(meter->timer->interval, 2500);
        meter->setOperation(OP_NONE);
        // The recording start stored 10, which only this stop puts into the countdown.
        QCOMPARE(meter->timer->countdown, short(10));
    }

    // The form of each eventTimer call. configure sets the interval and retries but leaves the
    // countdown at 1 and the timer idle. setRetries reloads the countdown. start and stop leave it
    // alone. restart with no arguments reuses the last interval. stopAndReload both stops the
    // timer and reloads the countdown.
    void eventTimerForms()
    {
        eventTimer t;
        t.configure(700, 3);
        QCOMPARE(t.interval, 700);
        QCOMPARE(t.retries, short(3));
        QCOMPARE(t.countdown, short(1));
        QVERIFY(!t.timer->isActive());
        t.setRetries(4);
        QCOMPARE(t.countdown, short(4));
        // start(300, 7) arms at 300 ms but the countdown stays 4, so its second argument does not
        // reload it.
        t.start(300, 7);
        QVERIFY(t.timer->isActive());
        QCOMPARE(t.timer->interval(), 300);
        QCOMPARE(t.countdown, short(4));
        t.stop();
        QVERIFY(!t.timer->isActive());
        QCOMPARE(t.countdown, short(4));
        t.restart();
        QCOMPARE(t.timer->interval(), 300);
        t.restart(900, 2);
        QCOMPARE(t.timer->interval(), 900);
        QCOMPARE(t.retries, short(2));
        t.stopAndReload();
        QVERIFY(!t.timer->isActive());
        QCOMPARE(t.countdown, short(2));
        // From a reloaded 2, two countDown calls are enough for isExpired.
        t.countDown();
        t.countDown();
        QVERIFY(t.isExpired());
        // The QTimer is the eventTimer's own.
        QCOMPARE(t.timer->parent(), &t);
    }

    void noOperationStopsNothing()
    {
        // With nothing running, OP_NONE neither reloads the countdown (3 stays 3) nor sends a stop
        // command, so lastCommand stays empty.
        meter->timer->countdown = 3;
        meter->setOperation(OP_NONE);
        QCOMPARE(meter->timer->countdown, short(3));
        QCOMPARE(meter->serialInterface->lastCommand, QByteArray());
    }

    // A reply handled inside the link's waits must see the operation it
    // answers, so the operation is current before its starter runs.
    void operationIsCurrentWhileItsStarterRuns()
    {
        // seen takes currentOp at each status the starter emits. value(0, -1) gives -1 when no
        // status came at all, so the check also fails when the starter stays silent.
        QList<int> seen;
        const QMetaObject::Connection watch = connect(meter.get(), &Meter::setStatus, this,
                                                      [&](const QString&) { seen.append(meter->currentOp); });
        meter->setOperation(OP_SETTINGS_THEN_STREAM);
        disconnect(watch);
        QCOMPARE(seen.value(0, -1), int(OP_SETTINGS_THEN_STREAM));
        QCOMPARE(meter->currentOperation(), OP_SETTINGS_THEN_STREAM);
    }

    void starterThatSendsNothingLeavesNoOperation_data()
    {
        QTest::addColumn<int>("op");
        QTest::newRow("set ADC") << int(OP_SET_ADC);
        QTest::newRow("download") << int(OP_DOWNLOAD);
        QTest::newRow("set time") << int(OP_SET_TIME);
        QTest::newRow("set date") << int(OP_SET_DATE);
        // 42 is past the enum, and setOperation still falls back to OP_NONE.
        QTest::newRow("outside the range") << 42;
    }

    void starterThatSendsNothingLeavesNoOperation()
    {
        QFETCH(int, op);
        meter->setOperation(MeterOperation(op));
        QCOMPARE(meter->currentOperation(), OP_NONE);
    }

    void startsWithoutStarterStillBecomeCurrent_data()
    {
        QTest::addColumn<int>("op");
        QTest::newRow("load file") << int(OP_LOAD_FILE);
        QTest::newRow("reserved") << int(OP_RESERVED);
        QTest::newRow("stream period, nothing sent") << int(OP_SET_STREAM_PERIOD);
    }

    // These operations become current even though the timer is not armed for them.
    void startsWithoutStarterStillBecomeCurrent()
    {
        QFETCH(int, op);
        meter->setOperation(MeterOperation(op));
        QCOMPARE(int(meter->currentOperation()), op);
        QVERIFY(!meter->timer->timer->isActive());
    }

    // Bytes re-arm only a running operation's time-out.
    void restartOnlyWhileAnOperationRuns()
    {
        // Re-arming needs a running timer as well as a current operation. After the manual stop at
        // the third step, OP_GET_PROPERTIES is still current, yet the timer stays idle.
        meter->onTimeoutRestart();
        QVERIFY(!meter->timer->timer->isActive());

        meter->setOperation(OP_GET_PROPERTIES);
        QVERIFY(meter->timer->timer->isActive());
        meter->onTimeoutRestart();
        QVERIFY(meter->timer->timer->isActive());

        meter->timer->stop();
        meter->onTimeoutRestart();
        QVERIFY(!meter->timer->timer->isActive());

        meter->setOperation(OP_NONE);
        meter->onTimeoutRestart();
        QVERIFY(!meter->timer->timer->isActive());
    }

    // Run out of retries with nothing current: the repeating timer stops.
    void exhaustedWithoutOperationStopsTheTimer()
    {
        // A countdown of 0 with OP_NONE current is the give-up path with nothing to give up, and
        // it must stop the 50 ms repeating timer.
        meter->timer->countdown = 0;
        meter->timer->start(50);
        meter->onTimeout();
        QVERIFY(!meter->timer->timer->isActive());
        QCOMPARE(meter->currentOperation(), OP_NONE);
    }

    void timeoutTable_data()
    {
        // exhausted picks a countdown of 0 or 3. lines are trace prefixes expected in order, after
        // is the operation left afterwards, ready means a true "Ready" was emitted and was the
        // last, and lost means connectionLost fired once.
        QTest::addColumn<int>("op");
        QTest::addColumn<bool>("exhausted");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("lost");

        const QString propFailed = "ERROR/TIMEOUT: Get Prop Failed";
        const QString settFailed = "ERROR/TIMEOUT: Get Settings Failed";
        const QString adcFailed = "ERROR/TIMEOUT: Get ADC Settings Failed";
        const QString periodFailed = "ERROR/TIMEOUT: Set Stream Freq";
        const QString adcSetFailed = "ERROR/TIMEOUT: Setting ADC setting";
        const QString streamFailed = "ERROR/TIMEOUT: Streaming";
        const QString dirFailed = "ERROR/TIMEOUT: Get Directory";
        const QString requestProps = "STATUS/METER: Request properties, thread =";
        const QString requestSett = "STATUS/METER: Request settings, thread =";
        const QString requestAdc = "STATUS/METER: Request ADC settings, thread =";

        // The lambda casts the enums to int, so one column type holds both named and out-of-range
        // operations.
        auto row = [](const char* name, MeterOperation op, bool exhausted, QStringList lines, MeterOperation after,
                      bool ready, bool lost) {
            QTest::newRow(name) << int(op) << exhausted << lines << int(after) << ready << lost;
        };
        row("properties retry", OP_GET_PROPERTIES, false,
            { propFailed, "ERROR/TIMEOUT: Retry Get Properties", requestProps }, OP_GET_PROPERTIES, true, false);
        // Give-ups end differently. Properties reports the loss without ready, while settings and
        // ADC settings fall back to requesting properties.
        row("properties give-up", OP_GET_PROPERTIES, true, { outOfRetries, propFailed }, OP_NONE, false, true);
        row("settings retry", OP_GET_SETTINGS, false, { settFailed, "ERROR/TIMEOUT: Retry Get Settings", requestSett },
            OP_GET_SETTINGS, true, false);
        row("settings give-up", OP_GET_SETTINGS, true, { outOfRetries, settFailed, requestProps }, OP_GET_PROPERTIES,
            true, false);
        row("ADC settings retry", OP_GET_ADC_SETTINGS, false,
            { adcFailed, "ERROR/TIMEOUT: Retry Get ADC Settings", requestAdc }, OP_GET_ADC_SETTINGS, true, false);
        row("ADC settings give-up", OP_GET_ADC_SETTINGS, true, { outOfRetries, adcFailed, requestProps },
            OP_GET_PROPERTIES, true, false);
        row("period retry", OP_SET_STREAM_PERIOD, false,
            { periodFailed, "TIMEOUT: Retry Setting Stream Period", "STATUS/METER: setStreamPeriod()" },
            OP_SET_STREAM_PERIOD, true, false);
        row("period give-up", OP_SET_STREAM_PERIOD, true,
            { outOfRetries, periodFailed, "METER/STATUS: triggerGUIUpdate() has been called." }, OP_NONE, true, false);
        row("ADC set retry", OP_SET_ADC, false, { adcSetFailed, "TIMEOUT: Retry Setting ADC Index", "setAdc()" },
            OP_SET_ADC, true, false);
        // This give-up both reports the loss and emits ready true, unlike the stream and record
        // give-ups below.
        row("ADC set give-up", OP_SET_ADC, true, { outOfRetries, adcSetFailed, "STATUS/METER: Connection Lost" },
            OP_NONE, true, true);
        row("stream retry", OP_STREAM, false, { streamFailed, "TIMEOUT: Retry Streaming" }, OP_STREAM, true, false);
        row("stream give-up", OP_STREAM, true, { outOfRetries, streamFailed, "STATUS/METER: Connection Lost" },
            OP_NONE, false, true);
        row("record retry", OP_RECORD, false, { streamFailed, "TIMEOUT: Retry Streaming" }, OP_RECORD, true, false);
        row("record give-up", OP_RECORD, true, { outOfRetries, streamFailed, "STATUS/METER: Connection Lost" },
            OP_NONE, false, true);
        row("settings then stream retry", OP_SETTINGS_THEN_STREAM, false,
            { settFailed, "ERROR/TIMEOUT: Retry Get Settings", requestSett }, OP_SETTINGS_THEN_STREAM, true, false);
        row("settings then stream give-up", OP_SETTINGS_THEN_STREAM, true, { outOfRetries, settFailed }, OP_NONE,
            true, false);
        row("settings then record retry", OP_SETTINGS_THEN_RECORD, false,
            { settFailed, "ERROR/TIMEOUT: Retry Get Settings", requestSett }, OP_SETTINGS_THEN_RECORD, true, false);
        row("settings then record give-up", OP_SETTINGS_THEN_RECORD, true, { outOfRetries, settFailed }, OP_NONE, true,
            false);
        row("download retry", OP_DOWNLOAD, false,
            { "ERROR/TIMEOUT: Downloading Data Set", "TIMEOUT: Retry Downloading",
              "TIMEOUT/DOWNLOAD: Timed out while comparing buffer" },
            OP_DOWNLOAD, true, false);
        row("download give-up", OP_DOWNLOAD, true,
            { outOfRetries, "ERROR/TIMEOUT: Downloading Data Set", "STATUS/METER: Stopping, thread = " }, OP_NONE,
            true, false);
        row("delete retry", OP_DELETE_FILE, false,
            { "TIMEOUT: Meter file not deleted - requestFileDeletion()", "STATUS/METER/DELETE: Sending Delete Command" },
            OP_DELETE_FILE, true, false);
        row("delete give-up", OP_DELETE_FILE, true, { outOfRetries }, OP_NONE, true, false);
        row("delete all retry", OP_DELETE_ALL, false,
            { "TIMEOUT: Meter directory not deleted - requestAllFileDeletion()", "STATUS/METER/DELETE: Deleting All" },
            OP_DELETE_ALL, true, false);
        row("delete all give-up", OP_DELETE_ALL, true, { outOfRetries }, OP_NONE, true, false);
        row("directory retry", OP_GET_DIRECTORY, false,
            { dirFailed, "TIMEOUT: Retry Getting Directory", "STATUS/METER: requestDirectory()" }, OP_GET_DIRECTORY,
            true, false);
        row("directory give-up", OP_GET_DIRECTORY, true, { outOfRetries, dirFailed }, OP_NONE, true, false);
        row("time retry", OP_SET_TIME, false,
            { "TIMEOUT: Meter time failed to reset - setMeterTime()", "STATUS/METER: setMeterTime(), thread =" },
            OP_SET_TIME, true, false);
        row("time give-up", OP_SET_TIME, true, { outOfRetries }, OP_NONE, true, false);
        row("date retry", OP_SET_DATE, false,
            { "TIMEOUT: Meter date failed to reset - setMeterDate()", "STATUS/METER: setMeterDate(), thread =" },
            OP_SET_DATE, true, false);
        row("date give-up", OP_SET_DATE, true, { outOfRetries }, OP_NONE, true, false);
        // Operations without a time-out case trace "TIMEOUT: Untracked:" followed by their number,
        // and 23 checks a value outside the enum.
        row("load file", OP_LOAD_FILE, false, { "TIMEOUT: Untracked:14" }, OP_NONE, true, false);
        row("reserved, exhausted", OP_RESERVED, true, { outOfRetries, "TIMEOUT: Untracked:15" }, OP_NONE, true, false);
        row("none", OP_NONE, false, { "TIMEOUT: Untracked:0" }, OP_NONE, true, false);
        row("outside the range", MeterOperation(23), false, { "TIMEOUT: Untracked:23" }, OP_NONE, true, false);
    }

    void timeoutTable()
    {
        QFETCH(int, op);
        QFETCH(bool, exhausted);
        QFETCH(QStringList, lines);
        QFETCH(int, after);
        QFETCH(bool, ready);
        QFETCH(bool, lost);

        // currentOp is set directly, not through setOperation, so no starter runs and the timer is
        // not armed before onTimeout.
        meter->currentOp = MeterOperation(op);
        meter->settings->streamPeriod = 1.0f;
        // A countdown of 0 stands for no retries left, while 3 leaves room for a retry that counts
        // down to 2.
        const short countdown = exhausted ? 0 : 3;
        meter->timer->countdown = countdown;
        QSignalSpy status(meter.get(), &Meter::setStatus);
        QSignalSpy meterReady(meter.get(), &Meter::meter_ready);
        QSignalSpy connectionLost(meter.get(), &Meter::connectionLost);
        TraceRecorder trace;

        meter->onTimeout();

        QCOMPARE(trace.lines().value(0), timeOutEvent);
        QVERIFY2(inOrder(trace.lines(), lines), qPrintable(trace.lines().join('\n')));
        QCOMPARE(int(meter->currentOperation()), after);
        QStringList texts;
        for (const QList<QVariant>& args : status)
            texts.append(args.first().toString());
        QVERIFY(texts.contains(QStringLiteral("Time Out")));
        // A download retry runs the download's starter again (here with nothing to fetch).
        if (op == OP_DOWNLOAD && !exhausted)
            QCOMPARE(texts.last(), QStringLiteral("Buffering File"));
        QCOMPARE(connectionLost.count(), lost ? 1 : 0);
        if (lost) {
            QCOMPARE(connectionLost.first().at(0).toString(), QStringLiteral("USB Connection Lost"));
            QCOMPARE(connectionLost.first().at(1).toString(), QStringLiteral("USB connection lost to Quenmark Meter"));
        }
        // The rows that end with the connection lost leave the panel disabled.
        QCOMPARE(!meterReady.isEmpty() && meterReady.last().at(0).toBool(), ready);
        QCOMPARE(emittedReady(meterReady), ready);
        // A retry is counted; a give-up has stopped (reloaded) first, then counts
        // unless the row ends with the connection lost.
        const short reloaded = meter->timer->retries;
        // An untracked operation is cleared after the count, so its stop reloads.
        const bool stopsAfterCount = !exhausted && op == OP_LOAD_FILE;
        // Worked values: a retry counts 3 down to 2. A give-up with ready reloads to retries and
        // then counts once, giving retries minus 1. A give-up that loses the connection keeps
        // retries. Load file without exhaustion counts first and is then cleared, so its stop
        // leaves retries.
        const short expected = exhausted ? short(ready ? reloaded - 1 : reloaded)
                                         : (stopsAfterCount ? reloaded : short(countdown - 1));
        // The check is skipped for rows that move on to another operation, such as settings giving
        // up into OP_GET_PROPERTIES, because that new start handles the countdown itself.
        if (after == OP_NONE || after == op)
            QCOMPARE(meter->timer->countdown, expected);
    }

    // The stream retry of a serial meter re-arms the time-out itself.
    void streamRetryRearms()
    {
        meter->currentOp = OP_STREAM;
        meter->settings->streamPeriod = 0.25f;
        meter->timer->countdown = 2;
        // With countdown 2 this is a retry, and the new interval is 250 ms plus 2000 ms.
        meter->onTimeout();
        QVERIFY(meter->timer->timer->isActive());
        QCOMPARE(meter->timer->interval, 2250);
    }

    // A single-sample start whose sample has arrived ends quietly.
    void singleSampleEndsQuietly()
    {
        // sampleReceived marks that the single sample came, so period 0 has nothing to retry.
        meter->currentOp = OP_STREAM;
        meter->settings->streamPeriod = 0.0f;
        meter->sampleReceived = true;
        meter->timer->countdown = 2;
        meter->timer->retries = 2;
        QSignalSpy status(meter.get(), &Meter::setStatus);
        QSignalSpy meterReady(meter.get(), &Meter::meter_ready);
        TraceRecorder trace;
        // The time-out is only traced: no status or ready is emitted, the countdown stays 2, and
        // OP_STREAM remains current.
        meter->onTimeout();
        QVERIFY(trace.contains("ERROR/TIMEOUT: Stream Single"));
        QVERIFY(status.isEmpty());
        QVERIFY(meterReady.isEmpty());
        QCOMPARE(meter->timer->countdown, short(2));
        QCOMPARE(meter->currentOperation(), OP_STREAM);
    }

    // Without a sample since the start, period 0 is retried like any stream,
    // even when earlier samples fill the view.
    void singleSampleWithoutSampleRetries()
    {
        meter->currentOp = OP_STREAM;
        meter->settings->streamPeriod = 0.0f;
        meter->sampleReceived = false;
        meter->timer->countdown = 2;
        QSignalSpy status(meter.get(), &Meter::setStatus);
        TraceRecorder trace;
        // The first status is "Time Out", the same as a periodic stream's retry.
        meter->onTimeout();
        QVERIFY(!trace.contains("ERROR/TIMEOUT: Stream Single"));
        QVERIFY(trace.contains("TIMEOUT: Retry Streaming"));
        QCOMPARE(status.first().first().toString(), QStringLiteral("Time Out"));
    }

    // The period give-up shows the period the meter runs at and forgets the choice.
    void periodGiveUpRestoresTheReportedPeriod()
    {
        // The meter reported 10 and 2 was asked for. The give-up (countdown 0) puts 10 back,
        // clears lastPeriodIndex to -1, and sends one gui_init whose Settings argument carries 10.
        meter->reportedCurrFreq = 10;
        meter->settings->currFreq = 2;   // asked for, never taken
        Meter::lastPeriodIndex = 1;
        meter->currentOp = OP_SET_STREAM_PERIOD;
        meter->timer->countdown = 0;
        QSignalSpy guiInit(meter.get(), &Meter::gui_init);
        meter->onTimeout();
        QCOMPARE(meter->settings->currFreq, quint16(10));
        QCOMPARE(Meter::lastPeriodIndex, -1);
        QCOMPARE(guiInit.count(), 1);
        QCOMPARE(guiInit.first().at(1).value<Settings>().currFreq, quint16(10));
    }

    void downloadRetryCases_data()
    {
        // pending, combining and compare set downloadPending, combining and compareMode. stepBack
        // is the expected recordsDownloaded argument, where 0 means no emission. ready expects a
        // true "Ready".
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("combining");
        QTest::addColumn<bool>("compare");
        QTest::addColumn<QString>("line");
        QTest::addColumn<qulonglong>("stepBack");
        QTest::addColumn<bool>("ready");
        QTest::newRow("view pending") << true << false << true << "viewing timeout event" << qulonglong(0) << true;
        QTest::newRow("combine restarts") << false << true << true << "STATUS/METER: onReadyCombine()"
                                          << qulonglong(0) << false;
        // The negative step is stored as qulonglong, so -10 wraps to 2^64 minus 10 and is compared
        // as that unsigned pattern. The full-set row steps back by 700, the dataSetSize set below.
        QTest::newRow("comparing") << false << false << true << "TIMEOUT/DOWNLOAD: Timed out while comparing buffer"
                                   << qulonglong(-10) << true;
        QTest::newRow("full set") << false << false << false
                                  << "TIMEOUT/DOWNLOAD: Timed out while downloading full set" << qulonglong(-700)
                                  << true;
    }

    void downloadRetryCases()
    {
        QFETCH(bool, pending);
        QFETCH(bool, combining);
        QFETCH(bool, compare);
        QFETCH(QString, line);
        QFETCH(qulonglong, stepBack);
        QFETCH(bool, ready);
        meter->currentOp = OP_DOWNLOAD;
        meter->downloadPending = pending;
        meter->combining = combining;
        meter->compareMode = compare;
        meter->dataSetSize = 700;
        meter->timer->countdown = 3;
        QSignalSpy records(meter.get(), &Meter::recordsDownloaded);
        QSignalSpy meterReady(meter.get(), &Meter::meter_ready);
        TraceRecorder trace;
        meter->onTimeout();
        QVERIFY2(trace.contains(line), qPrintable(trace.lines().join('\n')));
        // A non-zero stepBack expects exactly one recordsDownloaded emission.
        QCOMPARE(records.count(), stepBack ? 1 : 0);
        if (stepBack)
            QCOMPARE(records.first().first().toULongLong(), stepBack);
        QCOMPARE(emittedReady(meterReady), ready);
        // A restarted combine reloads the countdown itself, at its start and end.
        const short untouched = combining ? meter->timer->retries : short(3);
        // Rows that end ready have counted 3 down to 2. The restarted combine leaves the reloaded
        // retries value instead.
        QCOMPARE(meter->timer->countdown, short(ready ? 2 : untouched));
    }

    // The link's download error is handled as a time-out.
    void downloadErrorIsATimeout()
    {
        // Gui-init completion runs first, and then the link's downloadError is emitted directly.
        // It must trace the same time-out event line and directory retry as onTimeout would.
        meter->onGuiInitComplete();
        meter->currentOp = OP_GET_DIRECTORY;
        meter->timer->countdown = 2;
        TraceRecorder trace;
        emit meter->serialInterface->downloadError();
        QCOMPARE(trace.lines().value(0), timeOutEvent);
        QVERIFY(trace.contains("TIMEOUT: Retry Getting Directory"));
    }
};

TARNWICK_TEST_MAIN(MeterOperationsTest)
#include "tst_meteroperations.moc"
