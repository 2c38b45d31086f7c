#include "control/LiveFixture.h"
#include "control/eventTimer.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include <QLoggingCategory>
#include <QTime>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {
constexpr int replyLimitMs = 15000;

QByteArray setCommand(quint8 sub, quint8 b4, quint8 b5)
{
    return QByteArray::fromRawData("\x0E", 1) + char(sub) + QByteArray(2, '\0') + char(b4) + char(b5);
}
} // namespace

// Stream period, range and clock against an emulated meter over a pty: the
// commands on the wire, the settings that follow, the panels released, and
// a meter that refuses a period.
class MeterPeriodRangeTest : public LiveFixture
{
    Q_OBJECT

    QList<QByteArray> sentSetCommands() const
    {
        QList<QByteArray> sent;
        for (const EmulatedMeter::Command& c : em->commands(EmulatedMeter::SET))
            sent.append(c.bytes);
        return sent;
    }

    bool panelReleasedWith(quint16 code) const
    {
        return !guiInit->isEmpty() && lastGuiSettings().currFreq == code;
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false")); }

    void cleanup() { stopLive(); }

    // The gaussmeter runs at code 10 (1 s); index 0 is code 1 (0.1 s).
    void periodRoundTrip()
    {
        QVERIFY(startLive(MeterModels::threeAxisGaussmeter()));
        status->clear();
        meter->onSetStreamPeriod(0);
        QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready"), replyLimitMs);
        QCOMPARE(sentSetCommands(), QList<QByteArray>({ setCommand(0x0F, 0x00, 0x01) }));
        QCOMPARE(meter->settings->currFreq, quint16(1));
        QCOMPARE(meter->settings->streamPeriod, 0.1f);
        QCOMPARE(Meter::lastPeriodIndex, -1);
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QVERIFY(panelReleasedWith(1));
        QVERIFY(Meter::setT0Pending);
        QCOMPARE(ready->last().at(0).toBool(), true);
    }

    // Choosing a period while streaming stops the stream first.
    void periodWhileStreamingStopsTheStream()
    {
        QVERIFY(startLive(MeterModels::threeAxisGaussmeter()));
        meter->onStreaming(true);
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= 2, replyLimitMs);
        meter->onSetStreamPeriod(1);
        QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready") && meter->currentOperation() == OP_NONE, replyLimitMs);
        QCOMPARE(meter->settings->currFreq, quint16(2));
        const QList<EmulatedMeter::Command> commands = em->commands();
        int stopAt = -1;
        int setAt = -1;
        for (int i = 0; i < commands.size(); ++i) {
            if (commands.at(i).code == EmulatedMeter::STOP && setAt < 0)
                stopAt = i;
            if (commands.at(i).code == EmulatedMeter::SET)
                setAt = i;
        }
        QVERIFY(stopAt >= 0 && stopAt < setAt);
        const int samples = dataReady->count();
        QTest::qWait(300);
        QCOMPARE(dataReady->count(), samples);
    }

    // The period in force, or an index outside the list: nothing on the
    // wire, and the panel is handed the settings in force at once. (One
    // start-up for the three choices: each leaves the meter as it was.)
    void nothingSentReleasesThePanel()
    {
        QVERIFY(startLive(MeterModels::threeAxisGaussmeter()));
        for (int index : { 3, 6, -1 }) {
            guiInit->clear();
            em->clearRecord();
            meter->onSetStreamPeriod(index);
            QVERIFY2(guiInit->count() == 1, qPrintable(QString::number(index)));
            QVERIFY(panelReleasedWith(10));
            QVERIFY(!meter->timer->timer->isActive());
            QVERIFY(em->waitForQuiet(300, 2000));
            QVERIFY(em->commands(EmulatedMeter::SET).isEmpty());
        }
    }

    // A meter that keeps its period: three requests at most, then the period
    // it runs at is shown and the panel is free again.
    void refusedPeriodIsGivenUp()
    {
        QVERIFY(startLive(MeterModels::threeAxisGaussmeter()));
        setCommands->setRefusePeriods(true);
        status->clear();
        meter->onSetStreamPeriod(0);
        QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready"), replyLimitMs);
        QVERIFY(em->waitForQuiet(500, 5000));
        QCOMPARE(sentSetCommands().size(), 3);
        for (const QByteArray& command : sentSetCommands())
            QCOMPARE(command, setCommand(0x0F, 0x00, 0x01));
        QCOMPARE(meter->settings->currFreq, quint16(10));
        QCOMPARE(Meter::lastPeriodIndex, -1);
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QVERIFY(!meter->timer->timer->isActive());
        QVERIFY(panelReleasedWith(10));
        QCOMPARE(ready->last().at(0).toBool(), true);

        // A new choice is asked for again.
        meter->onSetStreamPeriod(4);
        QTRY_VERIFY_WITH_TIMEOUT(sentSetCommands().size() >= 4, replyLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready") && meter->currentOperation() == OP_NONE, replyLimitMs);
    }

    // Range 2 of three: sent, and the settings that follow select it.
    void rangeRoundTrip()
    {
        QVERIFY(startLive(MeterModels::threeAxisGaussmeter()));
        QSignalSpy rangeShown(meter.get(), &Meter::setADCSetting);
        status->clear();
        meter->onSetADC(2);
        QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready"), replyLimitMs);
        QCOMPARE(sentSetCommands(), QList<QByteArray>({ setCommand(0x12, 0x00, 0x02) }));
        QCOMPARE(meter->settings->adcIndex, quint8(2));
        QCOMPARE(meter->settings->adcSetting.label, QStringLiteral("20000"));
        QCOMPARE(lastGuiSettings().adcSetting.label, QStringLiteral("20000"));
        QCOMPARE(rangeShown.last().first().toInt(), 2);
        QCOMPARE(meter->currentOperation(), OP_NONE);

        // Index 3 of three ranges: refused, nothing sent, the panel released.
        TraceRecorder trace;
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false\ntarnwick.control.meter=true"));
        guiInit->clear();
        em->clearRecord();
        meter->onSetADC(3);
        initTestCase();
        QVERIFY(trace.contains(QStringLiteral("ERROR/SETADC: Trying to set an invalid ADC setting = 3")));
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QCOMPARE(guiInit->count(), 1);
        QVERIFY(em->waitForQuiet(300, 2000));
        QVERIFY(em->commands(EmulatedMeter::SET).isEmpty());
    }

    void rangeChangedAtTheMeter_data()
    {
        QTest::addColumn<int>("slowMs");
        QTest::newRow("a prompt meter") << 0;
        // Its thread kept off the line after the change, as on a busy machine.
        QTest::newRow("a meter slow to read on") << 600;
    }

    // The meter reports a range changed at its own keys: the stream stops.
    void rangeChangedAtTheMeter()
    {
        QFETCH(int, slowMs);
        QVERIFY(startLive(MeterModels::threeAxisGaussmeter()));
        stream->planFrame(3, MeterStream::Kind::RangeChange);
        if (slowMs > 0) {
            // The third request is answered with the change; the handler
            // outlives this function in the meter's thread.
            auto requests = std::make_shared<std::atomic<int>>(0);
            em->addHandler([requests, slowMs](const EmulatedMeter::Command& command) {
                if (command.code == EmulatedMeter::NEXT_SAMPLE && ++*requests == 3)
                    std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
            });
        }
        meter->onStreaming(true);
        QTRY_VERIFY_WITH_TIMEOUT(stream->frames().size() >= 4 && meter->currentOperation() == OP_NONE,
                                 replyLimitMs);
        QVERIFY(lastStatusIs("Ready"));
        QCOMPARE(buttons->last(), QList<QVariant>({ false, false }));
        QVERIFY(em->waitForQuiet(300, 3000));
        // The link asked for the frame after it before it read the change;
        // the flush of both directions that follows the change drops that
        // request when the meter has not read it yet, or else its answer.
        QVERIFY2(stream->frames().size() == 4 || stream->frames().size() == 5,
                 qPrintable(QString::number(stream->frames().size())));
        QCOMPARE(dataReady->count(), 3);
        QCOMPARE(em->commands().last().code, quint8(EmulatedMeter::STOP));
        QVERIFY(meter->clearOnStream);
    }

    // Time, then date, each acknowledged; a refused time skips the date.
    void clockAndDate()
    {
        QVERIFY(startLive(MeterModels::batteryImpedanceMeter()));
        status->clear();
        const QTime before = QTime::currentTime();
        meter->setOperation(OP_SET_TIME);
        QTRY_VERIFY_WITH_TIMEOUT(statusTexts().size() >= 4, replyLimitMs);
        QCOMPARE(statusTexts(), QStringList({ "Sync Time", "Ready", "Sync Date", "Ready" }));
        QCOMPARE(meter->currentOperation(), OP_NONE);
        const QList<QByteArray> clock = setCommands->clockCommands();
        QCOMPARE(clock.size(), 2);
        QCOMPARE(quint8(clock.at(0).at(0)), quint8(0x02));
        const QTime sent(quint8(clock.at(0).at(2)), quint8(clock.at(0).at(3)), quint8(clock.at(0).at(4)));
        QVERIFY(qAbs(before.secsTo(sent)) <= 2);
        const QDate today = QDate::currentDate();
        QCOMPARE(clock.at(1), QByteArray("\x01", 1) + char(today.year() >> 8) + char(today.year() & 0xFF)
                                  + char(today.month()) + char(today.day()));

        setCommands->setClockAccepted(false);
        status->clear();
        meter->setOperation(OP_SET_TIME);
        QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready"), replyLimitMs);
        QVERIFY(em->waitForQuiet(300, 3000));
        QCOMPARE(statusTexts(), QStringList({ "Sync Time", "Ready" }));
        QCOMPARE(setCommands->clockCommands().size(), 3);
        QCOMPARE(meter->currentOperation(), OP_NONE);
    }
};

TARNWICK_TEST_MAIN(MeterPeriodRangeTest)
#include "tst_meterperiodrange.moc"
