#include "control/LiveFixture.h"
#include "control/MeterTiming.h"
#include "control/eventTimer.h"
#include "support/TestMain.h"

#include <QLoggingCategory>

Q_DECLARE_METATYPE(MeterModel)

namespace {
constexpr int replyLimitMs = 15000;
} // namespace

// A stream period chosen on every kind of meter that offers periods, against
// an emulated meter over a pty: the change ends told ("Ready", the panel
// handed the new period and released), a meter with a settings reply is asked
// for its settings after it and one without is not, and the stream that
// follows runs at the new period.
class MeterPeriodKindsTest : public LiveFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false")); }

    void cleanup() { stopLive(); }

    void everyKindTakesAPeriod_data()
    {
        QTest::addColumn<MeterModel>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("asksSettings");
        // The gaussmeter runs at code 10; the meter without settings starts
        // in single-sample mode (code 0). The battery meter has only "Single"
        // (code 0), in force: nothing to send, its panel handed it back.
        QTest::newRow("gaussmeter") << MeterModels::threeAxisGaussmeter() << 0 << 1 << true << true;
        QTest::newRow("battery impedance meter") << MeterModels::batteryImpedanceMeter() << 0 << 0 << false << false;
        QTest::newRow("meter without settings") << MeterModels::noSettingsMeterWithPeriods() << 1 << 1 << true << false;
    }
    void everyKindTakesAPeriod()
    {
        QFETCH(MeterModel, kind);
        QFETCH(int, index);
        QFETCH(int, code);
        QFETCH(bool, sent);
        QFETCH(bool, asksSettings);
        QVERIFY(startLive(kind));
        const float period = float(code) * meter->properties->baseFreq;
        QCOMPARE(meter->settings->streamPeriod != period, sent);
        em->clearRecord();
        status->clear();
        ready->clear();
        guiInit->clear();

        meter->onSetStreamPeriod(index);
        QTRY_VERIFY_WITH_TIMEOUT(!guiInit->isEmpty() && (!sent || lastStatusIs("Ready")), replyLimitMs);
        QVERIFY2(!statusTexts().contains(QStringLiteral("Time Out")), qPrintable(statusTexts().join(" | ")));
        QCOMPARE(em->commands(EmulatedMeter::SET).size(), sent ? 1 : 0);
        QCOMPARE(setCommands->periodCode(), quint16(code));
        QCOMPARE(em->commands(EmulatedMeter::GET_SETT).isEmpty(), !asksSettings);
        QCOMPARE(meter->settings->currFreq, quint16(code));
        QCOMPARE(meter->settings->streamPeriod, period);
        QVERIFY(!meter->timer->timer->isActive());
        // The panel: the period to select, and the controls free again.
        QCOMPARE(lastGuiSettings().currFreq, quint16(code));
        QCOMPARE(lastGuiSettings().streamPeriod, period);
        if (sent) {
            QCOMPARE(Meter::lastPeriodIndex, -1);
            QCOMPARE(meter->currentOperation(), OP_NONE);
            QVERIFY(!ready->isEmpty());
            QCOMPARE(ready->last(), QList<QVariant>({ true, QStringLiteral("Ready") }));
        }

        // The stream after it: samples supervised for the period, or a
        // single sample that ends by itself.
        meter->onStreaming(true);
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= (code == 0 ? 1 : 3), replyLimitMs);
        if (code == 0) {
            QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready") && meter->currentOperation() == OP_NONE, replyLimitMs);
        } else {
            QCOMPARE(meter->currentOperation(), OP_STREAM);
            QVERIFY(lastStatusIs("Streaming Data"));
            QCOMPARE(meter->timer->interval, int(period * 1000.0f) + MeterTiming::streamGrace);
        }
        meter->onReadyStop();
        QVERIFY(!statusTexts().contains(QStringLiteral("Time Out")));
    }
};

TARNWICK_TEST_MAIN(MeterPeriodKindsTest)
#include "tst_meterperiodkinds.moc"
