/*
 * Drives the start-up reply handlers of Meter directly, with no working link: a Meter opened on a
 * port that does not exist is fed Properties, Settings and ADC setting records by hand. The tests
 * check the operation it moves to, the retries it counts, the range and stream period it keeps,
 * and the helpers it uses for units, range labels, decimal places and the meter data folder.
 * Before each test, init resets the link state and Meter's shared state and builds a new Meter,
 * because several tests set Meter's static fields. The connect helper is the common preamble:
 * properties first, which must leave OP_GET_SETTINGS, then the two gaussmeter ranges when ranges
 * are wanted.
 */
#include "control/Meter.h"
#include "control/MeterDataFolder.h"
#include "control/RangeLabel.h"
#include "control/eventTimer.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "protocol/CommProtocol.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include <QLoggingCategory>
#include <QSignalSpy>

#include <memory>

namespace {
// A path with no device behind it, so every reply the Meter handles comes from the test.
const QString deadPort = QStringLiteral("/dev/tarnwick-no-such-port");

// Derived from HOME the same way the meter data folder is expected to be placed, so
// meterDataFolder can compare paths; with HOME unset this gives "/Documents".
QString documents()
{
    return QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/Documents");
}

AdcSetting range(const QString& text)
{
    AdcSetting a;
    a.parse(text, false);
    return a;
}

// A meter's properties as the link hands them over.
Properties properties(const QString& headers, bool ranges)
{
    // The headers decide the channel count: threeChannels is the time column plus three channels,
    // which fixedRangeSettings sees as serialNumChan 4.
    Properties p;
    p.commProto = COMM_SERIAL;
    p.meterName = QStringLiteral("TESTMETER");
    p.adcSetting.setTableHeaders(headers);
    p.overRange = { 19999.0f, 1999.9f, 199.99f, 19.999f };
    p.varAdcSett = ranges;
    p.dcWithPh = false;
    p.avblFreqs = { 1, 2, 5 };
    // The period code is multiplied by this base: a settings reply with code 5 gives a stream
    // period of 0.1 × 5 = 0.5 s.
    p.baseFreq = 0.1f;
    return p;
}

const QString threeChannels = QStringLiteral("Time,Bx (gauss),By (gauss),Bz (gauss)");
const QString gaussRange0 = QStringLiteral(
    "0:LABEL=-200.00 to 200.00 G:TABLE_HEADERS=Time,Bx (gauss),By (gauss),Bz (gauss):OVERANGE=199.99:DECIMAL=3,2,2,2");
// The first DECIMAL entry is the time column. Only this range lists the period codes 2 and 5,
// which pendingPeriod relies on.
const QString gaussRange1 = QStringLiteral(
    "1:LABEL=-2000.0 to 2000.0 G:TABLE_HEADERS=Time,Bx (gauss),By (gauss),Bz (gauss):OVERANGE=1999.9:DECIMAL=3,1,1,1"
    ":AVBL_FREQS=2,5");
} // namespace

// The reply handlers of the start-up on their own, fed records directly: the
// checks on what the meter sends, the range chosen, the period pending, the
// time format, and the meter data folder.
class MeterRepliesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Meter> meter;

    // A meter that has its properties (with or without ranges) and, for
    // ranges, the two ranges of a gaussmeter.
    void connect(bool ranges)
    {
        meter->onPropRcvd(properties(threeChannels, ranges));
        // Checked here so that every test using connect starts from a Meter that accepted its
        // properties.
        QCOMPARE(meter->currentOperation(), OP_GET_SETTINGS);
        if (ranges)
            meter->onAdcSettRecv({ gaussRange0, gaussRange1 });
    }

    // Only the range index and the period code are set; the rest of the reply keeps Settings'
    // defaults.
    Settings reply(quint8 adcIndex, quint16 currFreq) const
    {
        Settings s;
        s.adcIndex = adcIndex;
        s.currFreq = currFreq;
        return s;
    }

private slots:
    void initTestCase()
    {
        // The meter category stays on because tests read its messages through TraceRecorder.
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.link.*=false\ntarnwick.data.*=false"));
    }

    void init()
    {
        resetSerialLinkState();
        Meter::resetSharedState();
        meter = std::make_unique<Meter>(COMM_SERIAL, deadPort);
    }

    void cleanup() { meter.reset(); }

    // A stream frame carries at most five channels.
    void propertiesChannelCount_data()
    {
        QTest::addColumn<QString>("headers");
        QTest::addColumn<bool>("accepted");
        // Time alone means zero channels and is rejected; from six channels up the headers exceed
        // what a stream frame carries.
        QTest::newRow("none") << "Time" << false;
        QTest::newRow("one") << "Time,A" << true;
        QTest::newRow("five") << "Time,A,B,C,D,E" << true;
        QTest::newRow("six") << "Time,A,B,C,D,E,F" << false;
        QTest::newRow("seven") << "Time,A,B,C,D,E,F,G" << false;
    }

    void propertiesChannelCount()
    {
        QFETCH(QString, headers);
        QFETCH(bool, accepted);
        QSignalSpy status(meter.get(), &Meter::setStatus);
        TraceRecorder trace;
        meter->onPropRcvd(properties(headers, false));
        QCOMPARE(trace.contains("ERROR: Properties not saved properly"), !accepted);
        // A rejection stays in OP_GET_PROPERTIES, counts one retry and shows "Property Retry = 1";
        // an acceptance counts none.
        QCOMPARE(meter->currentOperation(), accepted ? OP_GET_SETTINGS : OP_GET_PROPERTIES);
        QCOMPARE(Meter::propertyRetries, accepted ? 0 : 1);
        QStringList texts;
        for (const QList<QVariant>& args : status)
            texts.append(args.first().toString());
        QCOMPARE(texts.contains("Property Retry = 1"), !accepted);
    }

    // The limit counts over the whole run: the eleventh failure gives up.
    void propertyRetryLimit()
    {
        // Starting at nine, the next failure is the tenth: it still asks again, showing "Property
        // Retry = 10" and then "Requesting Properties". The one after is the eleventh, which ends
        // in OP_NONE with the error status and a counter of 11.
        Meter::propertyRetries = 9;
        QSignalSpy status(meter.get(), &Meter::setStatus);
        meter->onPropRcvd(properties("Time", false));
        QCOMPARE(status.last().first().toString(), QStringLiteral("Requesting Properties"));
        QVERIFY(status.at(status.size() - 2).first().toString() == QStringLiteral("Property Retry = 10"));
        meter->onPropRcvd(properties("Time", false));
        QCOMPARE(status.last().first().toString(), QStringLiteral("ERROR: Unable To Get Properties"));
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QCOMPARE(Meter::propertyRetries, 11);
    }

    void fixedRangeSettings()
    {
        connect(false);
        QSignalSpy guiInit(meter.get(), &Meter::gui_init);
        QSignalSpy created(meter.get(), &Meter::newMeterCreated);
        // With baseFreq 0.1 and code 5 the period is 0.5 s. A non-zero code leaves singleSample
        // off, and newMeterCreated fires on this first complete reply only.
        QVERIFY(meter->onSettingsRcvd(reply(0, 5)));
        QCOMPARE(meter->settings->adcSetting.tableHeaders, meter->properties->adcSetting.tableHeaders);
        QCOMPARE(meter->settings->meterName, QStringLiteral("TESTMETER"));
        QCOMPARE(meter->settings->streamPeriod, 0.5f);
        QCOMPARE(meter->serialInterface->serialNumChan, 4);
        QCOMPARE(created.count(), 1);
        QVERIFY(!guiInit.isEmpty());
        QVERIFY(!meter->singleSample);
        QCOMPARE(meter->currentOperation(), OP_NONE);
        // A later reply announces nothing more.
        QVERIFY(meter->onSettingsRcvd(reply(0, 0)));
        QCOMPARE(created.count(), 1);
        QVERIFY(meter->singleSample);
    }

    // A meter with ranges: properties, settings, ADC settings, settings.
    void rangesAreAskedForOnce()
    {
        meter->onPropRcvd(properties(threeChannels, true));
        // With ranges, the first settings reply asks for the ranges instead of finishing.
        QVERIFY(meter->onSettingsRcvd(reply(1, 5)));
        QCOMPARE(meter->currentOperation(), OP_GET_ADC_SETTINGS);

        QSignalSpy adcIndex(meter.get(), &Meter::setADCSetting);
        // The malformed first entry is dropped, so two ranges remain, and the range in force is
        // announced as index 1.
        meter->onAdcSettRecv({ ":not a range", gaussRange0, gaussRange1 });
        QCOMPARE(int(meter->properties->numAdcSettings), 2);
        QCOMPARE(meter->properties->adcSettings.size(), 2);
        QCOMPARE(meter->currentOperation(), OP_GET_SETTINGS);
        QCOMPARE(adcIndex.last().first().toInt(), 1);

        QVERIFY(meter->onSettingsRcvd(reply(1, 5)));
        QCOMPARE(meter->currentOperation(), OP_NONE);
        // The label keeps only the upper bound of range 1's "-2000.0 to 2000.0 G", and its
        // decimals are DECIMAL=3,1,1,1 without the time column.
        QCOMPARE(meter->settings->adcSetting.label, QStringLiteral("2000.0"));
        QCOMPARE(meter->settings->adcSetting.rangeFormat.decPos.mid(1), QList<quint32>({ 1, 1, 1 }));
    }

    void rangeLabels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("meterName");
        QTest::addColumn<QString>("label");
        // The sign and the unit in brackets are added except for NRB7. A header without brackets
        // gives the number alone, and text after the closing bracket is dropped.
        QTest::newRow("signed, with unit") << gaussRange1 << "KTR" << QString::fromUtf8("±2000.0 (gauss)");
        QTest::newRow("no sign for NRB7") << gaussRange1 << "NRB7" << "2000.0 (gauss)";
        QTest::newRow("header without unit")
            << "0:LABEL=-5 to 5 V:TABLE_HEADERS=Time,Volts:OVERANGE=5" << "KTR" << QString::fromUtf8("±5");
        QTest::newRow("text after the unit is cut")
            << "0:LABEL=-5 to 5 V:TABLE_HEADERS=Time,Field (mT) x:OVERANGE=5" << "KTR" << QString::fromUtf8("±5 (mT)");
    }

    void rangeLabels()
    {
        QFETCH(QString, text);
        QFETCH(QString, meterName);
        QFETCH(QString, label);
        QCOMPARE(RangeLabel::make(range(text), meterName), label);
    }

    // A range index from the meter outside the list keeps the range in force.
    void rangeIndexOutsideTheListKeepsTheRange()
    {
        connect(true);
        QVERIFY(meter->onSettingsRcvd(reply(1, 5)));
        const AdcSetting before = meter->settings->adcSetting;
        TraceRecorder trace;
        // Index 7 against two ranges is logged, and the index, label and channel count of range 1
        // stay.
        QVERIFY(meter->onSettingsRcvd(reply(7, 5)));
        QVERIFY(trace.containsText("range index 7 outside the 2 ranges"));
        QCOMPARE(int(meter->settings->adcIndex), 1);
        QCOMPARE(meter->settings->adcSetting.label, before.label);
        QCOMPARE(int(meter->settings->adcSetting.numChan), 3);

        // The same for a new list of ranges that has no entry at the index.
        meter->settings->adcIndex = 4;
        // Index 4 has no entry in a one-range list, so the range in force is kept here too.
        meter->onAdcSettRecv({ gaussRange0 });
        QCOMPARE(meter->settings->adcSetting.label, before.label);
    }

    void overRangeChecksItsBounds_data()
    {
        QTest::addColumn<QList<quint32>>("decPos");
        QTest::addColumn<bool>("applied");
        // The gaussmeter has four columns, time included: a shorter or empty list is logged as out
        // of range and emits no gui_init.
        QTest::newRow("too short") << QList<quint32>({ 3, 2 }) << false;
        QTest::newRow("empty") << QList<quint32>() << false;
        QTest::newRow("one per column") << QList<quint32>({ 3, 2, 2, 2 }) << true;
    }

    void overRangeChecksItsBounds()
    {
        QFETCH(QList<quint32>, decPos);
        QFETCH(bool, applied);
        connect(false);
        QVERIFY(meter->onSettingsRcvd(reply(0, 5)));
        QSignalSpy guiInit(meter.get(), &Meter::gui_init);
        TraceRecorder trace;
        meter->setOverRange(decPos);
        QCOMPARE(trace.contains("ERROR/SET OVERRANGE: Index out of range"), !applied);
        QCOMPARE(guiInit.count(), applied ? 1 : 0);
        // Applied decimals are compared without the time column, which setOverRange may leave as
        // it was.
        if (applied)
            QCOMPARE(meter->settings->adcSetting.rangeFormat.decPos.mid(1), decPos.mid(1));
    }

    // A range whose format holds the time column only does not break the
    // comparison with the meter's decimals.
    void overRangeWithRangeWithoutDecimals()
    {
        connect(true);
        QVERIFY(meter->onSettingsRcvd(reply(1, 5)));
        // A format with the time column only, compared against four entries, must not index past
        // its end; the unchanged label shows the range is kept.
        meter->settings->adcSetting.rangeFormat.decPos = { 3 };
        meter->setOverRange({ 3, 2, 2, 2 });
        QCOMPARE(meter->settings->adcSetting.label, QStringLiteral("2000.0"));
    }

    void pendingPeriod_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<quint16>("reported");
        QTest::addColumn<bool>("resent");
        // The range in force (range 1) offers the codes 2 and 5.
        QTest::newRow("taken") << 1 << quint16(5) << false;
        // Index 0 is code 2, while 5 is reported, so the period is sent again: the reply returns
        // false, the operation is OP_SET_STREAM_PERIOD and the index stays pending.
        QTest::newRow("not taken yet") << 0 << quint16(5) << true;
        // With only two codes, index 2 has nothing to compare and is treated as done.
        QTest::newRow("index past a shortened list") << 2 << quint16(5) << false;
    }

    void pendingPeriod()
    {
        QFETCH(int, index);
        QFETCH(quint16, reported);
        QFETCH(bool, resent);
        connect(true);
        QVERIFY(meter->onSettingsRcvd(reply(1, 5)));
        Meter::lastPeriodIndex = index;
        QCOMPARE(meter->onSettingsRcvd(reply(1, reported)), !resent);
        QCOMPARE(meter->currentOperation(), resent ? OP_SET_STREAM_PERIOD : OP_NONE);
        QCOMPARE(Meter::lastPeriodIndex, resent ? index : -1);
    }

    // Every settings reply of the link takes the application's time format; a
    // copy handed in keeps its own.
    void absoluteTimeOfEveryLinkReply()
    {
        // Completes the GUI start-up first, so that the link's settingsReceived signal reaches the
        // Meter's handler.
        meter->onGuiInitComplete();
        connect(false);
        meter->recordAbsoluteTime = true;
        // A reply arriving through the link's signal takes recordAbsoluteTime.
        emit meter->serialInterface->settingsReceived(reply(0, 5));
        QVERIFY(meter->settings->absoluteTime);
        // A direct call outside OP_SETTINGS_THEN_STREAM leaves the reply's own false value.
        QVERIFY(meter->onSettingsRcvd(reply(0, 5)));
        QVERIFY(!meter->settings->absoluteTime);
        meter->currentOp = OP_SETTINGS_THEN_STREAM;
        QVERIFY(meter->onSettingsRcvd(reply(0, 5)));
        QVERIFY(meter->settings->absoluteTime);
    }

    void fieldTypes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        // An unknown field type falls back to DC, and each of the three channels gets a name.
        QTest::newRow("unknown") << -1 << "DC";
        QTest::newRow("AC") << 1 << "AC";
        QTest::newRow("PH") << 2 << "PH";
    }

    void fieldTypes()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        meter->serialInterface->fieldType = code;
        Settings s;
        s.adcSetting.numChan = 3;
        meter->setFieldTypes(&s);
        QCOMPARE(s.adcSetting.fieldTypes, QList<QString>({ name, name, name }));
    }

    void parseUnits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unit");
        // Some known names are replaced by symbols, with case counting. Otherwise the text in the
        // last brackets is used, and plain text comes back unchanged.
        QTest::newRow("ions") << "10^3 ions" << QString::fromUtf8("*10³ ions/cm³");
        QTest::newRow("Siemens") << "Siemens" << "S";
        QTest::newRow("Milliohms") << "Milliohms" << QStringLiteral("m\u2126");
        QTest::newRow("mOhm") << "Impedance (mOhm)" << QStringLiteral("m\u2126");
        QTest::newRow("brackets") << "Field (gauss)" << "gauss";
        QTest::newRow("last brackets") << "a (b) (c)" << "c";
        QTest::newRow("case counts") << "siemens" << "siemens";
        QTest::newRow("plain") << "Volts" << "Volts";
    }

    void parseUnits()
    {
        QFETCH(QString, text);
        QFETCH(QString, unit);
        QCOMPARE(meter->parseUnits(text), unit);
    }

    void hasDecPosChanged_data()
    {
        QTest::addColumn<QList<quint32>>("list");
        QTest::addColumn<bool>("changed");
        QTest::newRow("same") << QList<quint32>({ 3, 2, 2 }) << false;
        // The first entry is the time column and is ignored, while a difference in length counts
        // as a change.
        QTest::newRow("time column differs only") << QList<quint32>({ 0, 2, 2 }) << false;
        QTest::newRow("a channel differs") << QList<quint32>({ 3, 2, 1 }) << true;
        QTest::newRow("length differs") << QList<quint32>({ 3, 2 }) << true;
    }

    void hasDecPosChanged()
    {
        QFETCH(QList<quint32>, list);
        QFETCH(bool, changed);
        Settings s;
        s.adcSetting.rangeFormat.decPos = { 3, 2, 2 };
        QCOMPARE(meter->hasDecPosChanged(&s, &list), changed);
    }

    void meterDataFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        // Blanks become underscores and letters lower case. Parent references, slashes, control
        // characters and an empty name are refused.
        QTest::newRow("blanks and case") << "Gauss Meter 2" << "gauss_meter_2";
        QTest::newRow("parent") << ".." << "";
        QTest::newRow("slash") << "a/../../b" << "";
        QTest::newRow("control character") << QString("x\ny") << "";
        QTest::newRow("empty") << "" << "";
    }

    void meterDataFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        const QString top = documents() + QStringLiteral("/Tarnwick");
        // Taken before the call to prove that a refused name creates nothing under the Tarnwick
        // folder.
        const QStringList before = QDir(top).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QDir made(QStringLiteral("/untouched"));
        TraceRecorder trace;
        QCOMPARE(MeterDataFolder::make(name, &made), !folder.isEmpty());
        if (folder.isEmpty()) {
            QCOMPARE(made.path(), QStringLiteral("/untouched"));
            QVERIFY(trace.containsText("ERROR/METER: No meter data folder"));
            QCOMPARE(QDir(top).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
            // Relative to a folder inside Tarnwick, "a/../../b" would land on Documents/b, so
            // nothing may appear there.
            QVERIFY(!QDir(documents() + "/b").exists());
        } else {
            QCOMPARE(made.absolutePath(), top + "/" + folder);
            QVERIFY(made.exists());
        }
    }

    void connectionLostByLinkKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("USB") << int(COMM_USB) << "USB connection lost to KT-7";
        QTest::newRow("network") << int(COMM_NETWORK) << "";
    }

    void connectionLostByLinkKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        // A USB or network kind builds no serial interface, so the host string is only a value to
        // construct with.
        Meter other(kind, QStringLiteral("10.0.0.2"));
        QVERIFY(!other.serialInterface);
        // Nine bytes with a NUL after "KT-7": the USB message names only KT-7, so the id is cut at
        // the NUL.
        other.usbId = QByteArray("KT-7\0junk", 9);
        QSignalSpy lost(&other, &Meter::connectionLost);
        QSignalSpy status(&other, &Meter::setStatus);
        other.onConnectionLost();
        QCOMPARE(status.first().first().toString(), QStringLiteral("Connection Lost"));
        // Both kinds show "Connection Lost", but only USB emits connectionLost with a message.
        QCOMPARE(lost.count(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(lost.first().at(1).toString(), message);
    }

    // A meter without a serial link asks nothing and takes its properties as
    // a meter without settings.
    void meterWithoutLink()
    {
        Meter other(COMM_NETWORK, QStringLiteral("10.0.0.2"));
        QSignalSpy status(&other, &Meter::setStatus);
        // Without a serial link the Meter enters OP_GET_PROPERTIES without showing a status or
        // starting its timer.
        other.onGuiInitComplete();
        QCOMPARE(other.currentOperation(), OP_GET_PROPERTIES);
        QVERIFY(status.isEmpty());
        QVERIFY(!other.timer->timer->isActive());
        Properties p = properties("Time,A,B", false);
        p.commProto = COMM_NETWORK;
        // Properties from a network meter complete the settings at once, with no settings request,
        // leaving OP_NONE.
        other.onPropRcvd(p);
        QVERIFY(other.settingsComplete);
        QCOMPARE(other.currentOperation(), OP_NONE);
    }
};

TARNWICK_TEST_MAIN(MeterRepliesTest)
#include "tst_meterreplies.moc"
