#include "control/MeterFixture.h"
#include "control/eventTimer.h"
#include "data/MeterDataBuffer.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTimer>

namespace {
constexpr int startUpLimitMs = 60000;

QString documents()
{
    // What TestHome::documents() gives for the HOME the test main set.
    return QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/Documents");
}
} // namespace

// Start-up of each meter model over a pty, the Meter driven directly: the
// request order, the status texts, the announcement, the panels' records and
// the meter data folder.
class MeterStartupTest : public MeterFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.link.*=false\ntarnwick.data.*=false"));
    }

    void cleanup() { stopMeter(); }

    void reachesReady_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("range");

        QTest::newRow("three-axis gaussmeter, selectable ranges")
            << "gauss"
            << QStringList { "Requesting Properties", "Parsing Properties", "Requesting Settings",
                             "Settings Received", "Requesting ADC Configurations", "ADC Properties Received",
                             "Requesting Settings", "Settings Received", "Ready" }
            << QList<int> { EmulatedMeter::GET_PROP, EmulatedMeter::GET_SETT, EmulatedMeter::GET_ADC,
                            EmulatedMeter::GET_SETT }
            << 3 << "2000.0";
        QTest::newRow("battery impedance meter, fixed range")
            << "battery"
            << QStringList { "Requesting Properties", "Parsing Properties", "Requesting Settings",
                             "Settings Received", "Ready" }
            << QList<int> { EmulatedMeter::GET_PROP, EmulatedMeter::GET_SETT } << 2 << "";
    }

    void reachesReady()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, order);
        QFETCH(int, channels);
        QFETCH(QString, range);
        QVERIFY(startMeter(model == "gauss" ? MeterModels::threeAxisGaussmeter()
                                            : MeterModels::batteryImpedanceMeter()));

        meter->onGuiInitComplete();
        QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready"), startUpLimitMs);

        // Stray "Settings Received" texts of a re-entered reply would show here.
        QCOMPARE(statusTexts(), texts);
        QCOMPARE(requests(startUpRequests()), order);
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QVERIFY(!meter->timer->timer->isActive());
        QCOMPARE(created->count(), 1);
        QCOMPARE(created->first().first().value<Meter*>(), meter.get());
        QVERIFY(meter->settingsComplete);
        QCOMPARE(ready->last().at(0).toBool(), true);
        QCOMPARE(ready->last().at(1).toString(), QStringLiteral("Ready"));

        // The panels got a copy of the records in force.
        const Settings shown = lastGuiSettings();
        QCOMPARE(int(shown.adcSetting.numChan), channels);
        QCOMPARE(shown.adcSetting.tableHeaders.size(), channels + 1);
        QCOMPARE(shown.adcSetting.rangeFormat.decPos.size(), channels + 1);
        QCOMPARE(shown.meterName, meter->properties->meterName);
        QCOMPARE(shown.adcSetting.label, range);
        QCOMPARE(meter->dataBuffer->numChan, channels);

        // The first folder is made before the settings bring the name.
        const QString folder = documents() + QStringLiteral("/Tarnwick/quenmark_meter");
        QVERIFY(QDir(folder).exists());
        QCOMPARE(meter->meterFolder.absolutePath(), folder);
        const QString named = documents() + QStringLiteral("/Tarnwick/")
            + meter->settings->meterName.toLower().replace(' ', '_');
        QCOMPARE(meter->meterDataDir().absolutePath(), named);
        QVERIFY(QDir(named).exists());
    }

    // A meter without a settings reply is set up from its properties alone,
    // announced once and never "Ready".
    void noSettingsMeter()
    {
        MeterModel model = MeterModels::batteryImpedanceMeter();
        model.propertyText += "NO_SETTINGS:";
        model.settingsText.clear();
        QVERIFY(startMeter(model));
        meter->onGuiInitComplete();
        QTRY_COMPARE_WITH_TIMEOUT(created->count(), 1, startUpLimitMs);

        QVERIFY(meter->settingsComplete);
        QVERIFY(meter->meterAnnounced);
        QVERIFY(!guiInit->isEmpty());
        const Settings shown = lastGuiSettings();
        QCOMPARE(int(shown.adcSetting.numChan), 2);
        QCOMPARE(shown.adcSetting.tableHeaders, meter->properties->adcSetting.tableHeaders);
        QCOMPARE(shown.adcSetting.rangeFormat.decPos.size(), 3);

        // Properties again (a retry that crossed its answer): no second announcement.
        meter->onPropRcvd(*meter->properties);
        QTest::qWait(300);
        QCOMPARE(created->count(), 1);
        QVERIFY(em->commands(EmulatedMeter::GET_SETT).isEmpty());
        QVERIFY(!statusTexts().contains("Ready"));
        QCOMPARE(meter->currentOperation(), OP_NONE);
    }

    // A meter with selectable ranges whose ADC reply holds none: asked once,
    // then served with its fixed range.
    void emptyAdcReplyGoesOnAsFixedRange()
    {
        MeterModel model = MeterModels::threeAxisGaussmeter();
        model.rangeTexts = { "x:LABEL=broken:TABLE_HEADERS=Time,Bx (gauss)" };
        QVERIFY(startMeter(model));
        TraceRecorder trace;
        meter->onGuiInitComplete();
        QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready"), startUpLimitMs);

        QCOMPARE(requests(startUpRequests()),
                 QList<int>({ EmulatedMeter::GET_PROP, EmulatedMeter::GET_SETT, EmulatedMeter::GET_ADC,
                              EmulatedMeter::GET_SETT }));
        QVERIFY(trace.containsText("ERROR/GET_ADC_SETT: No ADC setting received"));
        QVERIFY(meter->adcSettingsUnavailable);
        const Settings shown = lastGuiSettings();
        QCOMPARE(int(shown.adcSetting.numChan), 3);
        QCOMPARE(shown.adcSetting.tableHeaders, meter->properties->adcSetting.tableHeaders);
        QCOMPARE(shown.adcSetting.rangeFormat.decPos.size(), 4);

        // A later settings reply stays with the fixed range: no second ADC request.
        meter->setOperation(OP_GET_SETTINGS);
        QTRY_COMPARE_WITH_TIMEOUT(em->commands(EmulatedMeter::GET_SETT).size(), 3, startUpLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready"), startUpLimitMs);
        QCOMPARE(em->commands(EmulatedMeter::GET_ADC).size(), 1);
    }
};

TARNWICK_TEST_MAIN(MeterStartupTest)
#include "tst_meterstartup.moc"
