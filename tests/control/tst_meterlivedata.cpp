#include "control/DialogEater.h"
#include "control/Meter.h"
#include "control/eventTimer.h"
#include "data/MeterDataBuffer.h"
#include "data/StoreFlags.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "protocol/CommProtocol.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "support/ZoneSwitch.h"
#include "ui/MeterGui.h"

#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {
// A serial meter whose port cannot open: the link's calls fail at once.
const QString deadPort = QStringLiteral("/dev/tarnwick-no-such-port");

// Whether another thread can take the mutex now.
bool lockableElsewhere(QMutex* mutex)
{
    std::atomic<bool> locked { false };
    QThread* probe = QThread::create([&] {
        if (mutex->tryLock(500)) {
            locked = true;
            mutex->unlock();
        }
    });
    probe->start();
    probe->wait();
    delete probe;
    return locked;
}
} // namespace

// The live-data handlers on their own, samples handed in through the store:
// the texts of each sample and peak, the bounds on what the meter sends, the
// supervision of peak frames, the period and range requests that send
// nothing, and the status after a loss.
class MeterLiveDataTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Meter> meter;

    // A streaming meter of the given channels (headers after "Time"), with
    // one decimal and limit 100 per channel.
    void configure(const QStringList& headers, int commProto = COMM_SERIAL)
    {
        meter = std::make_unique<Meter>(commProto, deadPort);
        Settings& s = *meter->settings;
        s.adcSetting.setTableHeaders(QStringLiteral("Time,") + headers.join(','));
        const int n = headers.size();
        RangeFormat& f = s.adcSetting.rangeFormat;
        f.decPos = { 3 };
        f.intPos = { 8 };
        f.maxRanges.clear();
        f.minRanges.clear();
        for (int c = 0; c < n; ++c) {
            f.decPos.append(1);
            f.intPos.append(3);
            f.maxRanges.append(100.0f);
            f.minRanges.append(-100.0f);
        }
        s.streamPeriod = 0.5f;
        meter->dataBuffer->init(quint8(n), 64, QStringLiteral("Live Data Test"));
        meter->dataBuffer->setADCSetting(n, 0);
        // The store keeps over-range values as they are.
        meter->dataBuffer->setOverRanges(QList<float>(), QList<float>());
        meter->resetPeakValues(n);
        Meter::streamPeaks.clear();
        for (int c = 0; c < n; ++c)
            Meter::streamPeaks.append(0.0);
        meter->currentOp = OP_STREAM;
    }

    void feed(const QList<double>& values, const QDateTime& at = QDateTime::currentDateTime())
    {
        meter->dataBuffer->appendDataPoints(at, values);
        meter->onDataRcvd();
    }

    QList<QString> texts() const
    {
        QMutexLocker lock(meter->dataBuffer->new_data_mutex);
        return *meter->dataBuffer->new_data;
    }

    QList<QString> peakTexts() const
    {
        QMutexLocker lock(meter->dataBuffer->new_data_mutex);
        return *meter->dataBuffer->new_peaks;
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false\ntarnwick.control.live=true\n"
                                                        "tarnwick.control.meter=true"));
    }

    void init()
    {
        resetSerialLinkState();
        StoreFlags::reset();
        Meter::resetSharedState();
    }

    void cleanup() { meter.reset(); }

    // The first sample sets the time origin from the store; relative times
    // count from it and wrap at 24 h; absolute times read as dates.
    void timeTexts()
    {
        configure({ "X (V)" });
        QSignalSpy origin(meter.get(), &Meter::setT0);
        const QDateTime first = QDateTime::currentDateTime();
        feed({ 1.0 }, first);
        QCOMPARE(origin.count(), 1);
        QCOMPARE(origin.first().first().toDateTime(), first);
        QCOMPARE(meter->plotT0, first);
        QCOMPARE(texts().first(), QStringLiteral("0:00:00.000"));
        feed({ 2.0 }, first.addMSecs(3723456));
        QCOMPARE(texts().first(), QStringLiteral("1:02:03.456"));
        feed({ 2.0 }, first.addMSecs(25LL * 3600 * 1000 + 5));
        QCOMPARE(texts().first(), QStringLiteral("1:00:00.005"));
        QCOMPARE(origin.count(), 1);

        meter->settings->absoluteTime = true;
        const QDateTime at(QDate(2024, 3, 7), QTime(9, 5, 1, 20));
        feed({ 2.0 }, at);
        QCOMPARE(texts().first(), QStringLiteral("7 Mar 2024 9:05:01.020"));
    }

    // An absolute sample time shows as the zone's clock reads it, as the
    // record file writes it, also where Qt's own local time is an hour off.
    void absoluteTimeTextsReadTheZonesClock()
    {
        ZoneSwitch timeZone;
        timeZone.set("Europe/Berlin");
        configure({ "X (V)" });
        meter->settings->absoluteTime = true;
        feed({ 1.0 }, QDateTime(QDate(2044, 3, 29), QTime(0, 53, 48, 674), Qt::UTC));
        QCOMPARE(texts().first(), QStringLiteral("29 Mar 2044 2:53:48.674"));
    }

    // With "X" over range, a "Magnitude" column reads over range too, in
    // the sample's texts and in the peak texts; "Sum" has twice the limit in
    // the sample's texts, its own in the peak texts.
    void derivedColumns_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("lastPeak");
        const QStringList magnitude { "X (G)", "Y (G)", "Magnitude (G)" };
        const QStringList sum { "A (V)", "B (V)", "Sum (V)" };
        QTest::newRow("X over range, Magnitude follows")
            << magnitude << QList<double> { 150.0, 1.0, 150.0 } << QStringList { "1---.-", "   1.0", "1---.-" }
            << "1---.-";
        QTest::newRow("in range") << magnitude << QList<double> { 3.0, -4.0, 5.0 }
                                  << QStringList { "   3.0", "  -4.0", "   5.0" } << "   5.0";
        QTest::newRow("Sum within twice the limit") << sum << QList<double> { 90.0, 90.0, 180.0 }
                                                    << QStringList { "  90.0", "  90.0", " 180.0" } << "1---.-";
        QTest::newRow("Sum past twice the limit") << sum << QList<double> { 90.0, 90.0, 201.0 }
                                                  << QStringList { "  90.0", "  90.0", "1---.-" } << "1---.-";
    }

    void derivedColumns()
    {
        QFETCH(QStringList, headers);
        QFETCH(QList<double>, values);
        QFETCH(QStringList, shown);
        QFETCH(QString, lastPeak);
        configure(headers);
        QSignalSpy peaks(meter.get(), &Meter::newPeakRCVD);
        feed(values);
        QCOMPARE(texts().mid(1), QList<QString>(shown));
        QCOMPARE(peaks.count(), 1);
        const QList<QString> peakList = peaks.first().first().value<QList<QString>>();
        QCOMPARE(peakList, peakTexts());
        QCOMPARE(peakList.size(), headers.size() + 1);
        QCOMPARE(peakList.last(), lastPeak);
    }

    // A meter without a serial link shows plain numbers.
    void networkMeterShowsPlainNumbers()
    {
        configure({ "X (V)", "Y (V)" }, COMM_NETWORK);
        feed({ 1.23456789, -150.0 });
        QCOMPARE(texts().mid(1), QList<QString>({ "1.23457", "-150" }));
    }

    // Missing format entries count as 0 (no limit, no digits); a sample the
    // store refused (writeIndex outside the write buffer) is an invalid time.
    void malformedFormatAndIndex()
    {
        configure({ "X (V)", "Y (V)" });
        RangeFormat& f = meter->settings->adcSetting.rangeFormat;
        f.decPos = { 3, 1 };
        f.intPos = { 8 };
        f.maxRanges = { 100.0f };
        feed({ 1.5, 500.0 });
        QCOMPARE(texts().mid(1), QList<QString>({ " 1.5", " 500" }));

        TraceRecorder trace;
        QSignalSpy data(meter.get(), &Meter::data_rdy);
        const QList<QString> before = texts();
        for (qint64 index : { qint64(-1), qint64(7) }) {
            meter->dataBuffer->writeIndex = index;
            meter->onDataRcvd();
        }
        QCOMPARE(trace.count(QStringLiteral("ERROR/METER: Invalid time")), 2);
        QCOMPARE(texts(), before);
        QCOMPARE(data.count(), 0);
        QVERIFY(!meter->timer->timer->isActive());
        QVERIFY(lockableElsewhere(meter->dataBuffer->new_data_mutex));
    }

    // A peak-hold meter reporting a smaller peak after a reset starts both
    // peak lists afresh; without the reset flag the old peak stays.
    void meterPeakReset()
    {
        configure({ "X (G)", "Y (G)" });
        meter->onNewPeakReceived({ 50.0, -60.0 }, false);
        QCOMPARE(meter->meterPeaks, QList<float>({ 50.0f, -60.0f }));
        meter->onNewPeakReceived({ 10.0, 5.0 }, false);
        QCOMPARE(meter->meterPeaks, QList<float>({ 50.0f, -60.0f }));
        TraceRecorder trace;
        meter->onNewPeakReceived({ 10.0, 5.0 }, true);
        QVERIFY(trace.contains(QStringLiteral("STATUS/PEAKHOLD: Peak reset detected")));
        QCOMPARE(meter->meterPeaks, QList<float>({ 10.0f, 5.0f }));
        QCOMPARE(Meter::streamPeaks, QList<double>({ 0.0, 0.0 }));
    }

    // A peak frame supervises the stream as a sample does; outside a
    // stream it only fills the texts.
    void peakFramesRearmTheTimeOut()
    {
        configure({ "X (G)" });
        meter->dataBuffer->appendDataPoints(QDateTime::currentDateTime(), { 1.0 });
        meter->timer->countdown = 0;
        meter->timer->retries = 2;
        meter->onNewPeakReceived({ 5.0 }, false);
        QVERIFY(meter->timer->timer->isActive());
        QCOMPARE(meter->timer->countdown, short(2));

        meter->currentOp = OP_NONE;
        meter->timer->stop();
        meter->onNewPeakReceived({ 9.0 }, false);
        QVERIFY(!meter->timer->timer->isActive());
    }

    // With panels, samples wait for the plot to have its tools.
    void samplesWaitForThePlot()
    {
        configure({ "X (V)" });
        meter->gui = new MeterGui;   // the Meter has it deleted
        QSignalSpy data(meter.get(), &Meter::data_rdy);
        feed({ 1.0 });
        QCOMPARE(data.count(), 0);
        meter->dataBuffer->sharedViewData()->plotReady = true;
        feed({ 2.0 });
        QVERIFY(data.count() >= 1);
    }

    // The status bar ends on the loss, after the stop's "Ready".
    void lossEndsOnConnectionLost_data()
    {
        QTest::addColumn<int>("commProto");
        QTest::addColumn<int>("messages");
        QTest::newRow("serial") << int(COMM_SERIAL) << 1;
        QTest::newRow("network") << int(COMM_NETWORK) << 0;
    }

    void lossEndsOnConnectionLost()
    {
        QFETCH(int, commProto);
        QFETCH(int, messages);
        meter = std::make_unique<Meter>(commProto, deadPort);
        QSignalSpy status(meter.get(), &Meter::setStatus);
        QSignalSpy lost(meter.get(), &Meter::connectionLost);
        meter->onConnectionLost();
        QCOMPARE(status.last().first().toString(), QStringLiteral("Connection Lost"));
        QVERIFY(status.count() >= 3);
        QCOMPARE(lost.count(), messages);
    }

    // A period request counts its sends; time-outs retry at most up to
    // three, then the choice is given up.
    void periodRetriesAreBounded()
    {
        meter = std::make_unique<Meter>(COMM_SERIAL, deadPort);
        meter->properties->avblFreqs = { 1, 2, 5 };
        meter->properties->baseFreq = 0.1f;
        meter->settings->currFreq = 5;
        meter->settings->streamPeriod = 0.5f;
        meter->reportedCurrFreq = 5;
        QSignalSpy guiInit(meter.get(), &Meter::gui_init);
        QSignalSpy ready(meter.get(), &Meter::meter_ready);
        meter->timer->retries = 10;
        meter->timer->countdown = 10;
        meter->onSetStreamPeriod(0);
        QCOMPARE(meter->periodSends, 1);
        for (int i = 0; i < 4 && meter->currentOperation() == OP_SET_STREAM_PERIOD; ++i)
            meter->onTimeout();
        QCOMPARE(meter->periodSends, 3);
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QCOMPARE(meter->settings->currFreq, quint16(5));
        QCOMPARE(Meter::lastPeriodIndex, -1);
        QCOMPARE(guiInit.last().at(1).value<Settings>().currFreq, quint16(5));
        QCOMPARE(ready.last().at(0).toBool(), true);
    }

    // Nothing sent, nothing awaited: the panel is handed the settings at once.
    void requestsThatSendNothing()
    {
        meter = std::make_unique<Meter>(COMM_SERIAL, deadPort);
        meter->properties->numAdcSettings = 3;
        QSignalSpy guiInit(meter.get(), &Meter::gui_init);
        meter->onSetADC(3);
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QCOMPARE(guiInit.count(), 1);
        meter->onSetADC(2);
        QCOMPARE(meter->currentOperation(), OP_SET_ADC);
        QVERIFY(meter->timer->timer->isActive());
        meter->setOperation(OP_NONE);

        // Without "TRACK_TIME" the clock is not set.
        meter->properties->trackTime = false;
        QVERIFY(!meter->setMeterTime());
        meter->setOperation(OP_SET_TIME);
        QCOMPARE(meter->currentOperation(), OP_NONE);
    }

    void dialogEaterSwallowsEveryEvent()
    {
        QTimer target;
        DialogEater eater;
        target.installEventFilter(&eater);
        QSignalSpy fired(&target, &QTimer::timeout);
        target.start(1);
        QTest::qWait(30);
        QCOMPARE(fired.count(), 0);
    }
};

TARNWICK_TEST_MAIN(MeterLiveDataTest)
#include "tst_meterlivedata.moc"
