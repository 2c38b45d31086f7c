/*
 * Checks how LegacyProtocol turns a meter's KEY=VALUE property and settings items into Properties
 * and Settings records, and checks its two name tables for model codes and field types.
 * parsedProperties and parsedSettings each parse a list into a default-constructed record, so
 * every expectation is measured against the defaults. describe flattens a Properties record into
 * one string per field, which lets itemsThatChangeNothing compare whole records. TraceRecorder
 * captures the status and error lines the parser writes.
 */
#include "protocol/LegacyProtocol.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

namespace {
Properties parsedProperties(const QStringList& items)
{
    // The record starts at its defaults, so fields that no item touches keep their constructor
    // values.
    Properties props;
    LegacyProtocol::parseProperties(items, props);
    return props;
}

Settings parsedSettings(const QStringList& items)
{
    Settings settings;
    LegacyProtocol::parseLegacySettings(items, settings);
    return settings;
}

// Every field of the record as text, to see what an item changed.
QStringList describe(const Properties& p)
{
    // Joins any container's elements with '|' through QVariant conversion, so each list compares
    // as a single string.
    auto list = [](const auto& values) {
        QStringList out;
        for (const auto& v : values)
            out.append(QVariant::fromValue(v).toString());
        return out.join(QLatin1Char('|'));
    };
    // Both compared records pass through this same list; a field left out here is not checked by
    // itemsThatChangeNothing.
    return {
        p.meterName, p.firmware, p.serial, QString::number(p.commProto), p.commInfo, list(p.avblFreqs),
        QString::number(double(p.baseFreq)), list(p.overRange), QString::number(p.possFileHead),
        QString::number(p.sdCard), QString::number(p.remoteZero), QString::number(p.dcWithPh),
        QString::number(p.trackTime), QString::number(p.noSettings), QString::number(p.varAdcSett),
        QString::number(p.adcSetting.numChan), p.adcSetting.tableHeaders.join(QLatin1Char('|')),
        p.adcSetting.units.join(QLatin1Char('|')),
    };
}
} // namespace

// The property and settings items a meter sends, and the two name tables.
class PropertyTextsTest : public QObject
{
    Q_OBJECT
private slots:
    void nameAndHeadersDependOnTheirOrder_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("meterName");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QList<qint16>>("avblFreqs");
        QTest::addColumn<QString>("trace");

        // The name becomes its model code here because METER_NAME comes before TABLE_HEADERS. The
        // unit in parentheses is then added to each header after Time and collected as "mG", one
        // per channel.
        QTest::newRow("milligauss model, name first")
            << QStringList({ "METER_NAME=HX5_GAUSSMETER", "TABLE_HEADERS=Time,Bx,By" }) << "HX5"
            << QStringList({ "Time", "Bx (milligauss)", "By (milligauss)" }) << QStringList({ "mG", "mG" })
            << QList<qint16>() << "";
        // With the headers first they stay bare and the units are empty, one per channel. The
        // later name is kept unconverted, and an "Unknown ascii name=" trace is expected.
        QTest::newRow("milligauss model, headers first")
            << QStringList({ "TABLE_HEADERS=Time,Bx,By", "METER_NAME=HX5_GAUSSMETER" }) << "HX5_GAUSSMETER"
            << QStringList({ "Time", "Bx", "By" }) << QStringList({ "", "" }) << QList<qint16>()
            << "Unknown ascii name=";
        // With the name first and headers present, the model code is used and the unit comes from
        // the header's parentheses. AVBL_FREQS sent after the headers is expected as a single 0.
        QTest::newRow("impedance meter, name first")
            << QStringList({ "METER_NAME=BATTERY_IMPEDANCE_METER", "TABLE_HEADERS=Time,Impedance (mOhm)",
                             "AVBL_FREQS=1,2,5" })
            << "RZT" << QStringList({ "Time", "Impedance (mOhm)" }) << QStringList({ "mOhm" })
            << QList<qint16>({ 0 }) << "";
        // Without TABLE_HEADERS the name stays unconverted and AVBL_FREQS keeps all three codes,
        // so in these rows both changes come only once headers are parsed.
        QTest::newRow("impedance meter without headers keeps its name and periods")
            << QStringList({ "METER_NAME=BATTERY_IMPEDANCE_METER", "AVBL_FREQS=1,2,5" })
            << "BATTERY_IMPEDANCE_METER" << QStringList() << QStringList() << QList<qint16>({ 1, 2, 5 }) << "";
        // A name already given as a model code is not in the name table, so it is traced as
        // unknown, yet "(gauss)" still yields the unit "G".
        QTest::newRow("model code already given")
            << QStringList({ "METER_NAME=HX5", "TABLE_HEADERS=Time,Bx (gauss)" }) << "HX5"
            << QStringList({ "Time", "Bx (gauss)" }) << QStringList({ "G" }) << QList<qint16>()
            << "Unknown ascii name=HX5";
    }

    void nameAndHeadersDependOnTheirOrder()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, meterName);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, units);
        QFETCH(QList<qint16>, avblFreqs);
        QFETCH(QString, trace);
        TraceRecorder traces;
        const Properties props = parsedProperties(items);
        QCOMPARE(props.meterName, meterName);
        // Wrapping the stored lists in QStringList makes QCOMPARE compare values of the same type.
        QCOMPARE(QStringList(props.adcSetting.tableHeaders), headers);
        QCOMPARE(QStringList(props.adcSetting.units), units);
        QCOMPARE(props.avblFreqs, avblFreqs);
        // An empty expected trace means the row checks no trace; on failure every captured line is
        // printed.
        if (!trace.isEmpty())
            QVERIFY2(traces.contains(trace), qPrintable(traces.lines().join('\n')));
    }

    void frequencyCodes_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QList<qint16>>("codes");
        // An empty value still yields one code, 0, because splitting an empty string gives one
        // empty part.
        QTest::newRow("empty value") << "AVBL_FREQS=" << QList<qint16>({ 0 });
        QTest::newRow("empty part") << "AVBL_FREQS=1,,3" << QList<qint16>({ 1, 0, 3 });
        // A part that is not a number becomes 0 in place, so there is still one code per
        // comma-separated part.
        QTest::newRow("not a number") << "AVBL_FREQS=1,x" << QList<qint16>({ 1, 0 });
        // Codes are truncated to 16 bits: 70000 - 65536 = 4464, while -2 fits and is kept.
        QTest::newRow("16-bit truncation") << "AVBL_FREQS=70000,-2" << QList<qint16>({ 4464, -2 });
    }

    void frequencyCodes()
    {
        QFETCH(QString, item);
        QFETCH(QList<qint16>, codes);
        QCOMPARE(parsedProperties({ item }).avblFreqs, codes);
    }

    void overRangeLimits_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QList<float>>("overRange");
        // Even with no over-range items the list holds four zeros, one slot per decimal count from
        // 0 to 3, though a default Properties has an empty list.
        QTest::newRow("none given") << QStringList() << QList<float>({ 0, 0, 0, 0 });
        // THREE_DEC_OVERANGE and THR_DEC_OVERANGE both fill the last slot.
        QTest::newRow("THREE_DEC_OVERANGE") << QStringList({ "THREE_DEC_OVERANGE=1.999" })
                                            << QList<float>({ 0, 0, 0, 1.999f });
        QTest::newRow("THR_DEC_OVERANGE") << QStringList({ "THR_DEC_OVERANGE=1.999" })
                                          << QList<float>({ 0, 0, 0, 1.999f });
        QTest::newRow("all four") << QStringList({ "NO_DEC_OVERANGE=1999", "ONE_DEC_OVERANGE=199.9",
                                                   "TWO_DEC_OVERANGE=19.99", "THR_DEC_OVERANGE=1.999" })
                                  << QList<float>({ 1999, 199.9f, 19.99f, 1.999f });
        // A value that is not a number leaves its slot at 0.
        QTest::newRow("not a number") << QStringList({ "ONE_DEC_OVERANGE=abc" }) << QList<float>({ 0, 0, 0, 0 });
    }

    void overRangeLimits()
    {
        QFETCH(QStringList, items);
        QFETCH(QList<float>, overRange);
        QCOMPARE(parsedProperties(items).overRange, overRange);
    }

    void flagsAreSetByTheirKeyAlone_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("flag");
        // Only the key matters: "=0" and "=no" still set the flag.
        QTest::newRow("SD_CARD without =") << "SD_CARD" << "sdCard";
        QTest::newRow("SD_CARD=0") << "SD_CARD=0" << "sdCard";
        QTest::newRow("POSS_FILE_HEAD") << "POSS_FILE_HEAD=0" << "possFileHead";
        QTest::newRow("VAR_ADC_SETT") << "VAR_ADC_SETT" << "varAdcSett";
        QTest::newRow("REMOTE_ZERO") << "REMOTE_ZERO=no" << "remoteZero";
        QTest::newRow("NO_SETTINGS") << "NO_SETTINGS" << "noSettings";
        QTest::newRow("TRACK_TIME") << "TRACK_TIME=1" << "trackTime";
    }

    void flagsAreSetByTheirKeyAlone()
    {
        QFETCH(QString, item);
        QFETCH(QString, flag);
        const Properties p = parsedProperties({ item });
        const QMap<QString, bool> flags = {
            { "sdCard", p.sdCard },         { "possFileHead", p.possFileHead }, { "varAdcSett", p.varAdcSett },
            { "remoteZero", p.remoteZero }, { "noSettings", p.noSettings },     { "trackTime", p.trackTime },
        };
        // The flag named by the row must be true and every other listed flag false.
        for (auto it = flags.cbegin(); it != flags.cend(); ++it)
            QVERIFY2(it.value() == (it.key() == flag), qPrintable(it.key()));
        // dcWithPh is true by default, and none of these items clears it.
        QVERIFY(p.dcWithPh);
    }

    void ionCountersMeasureWithoutPh_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("dcWithPh");
        // NRB7 and NRB7Max force dcWithPh to false, even when DC_WITH_PH is also sent; NRB6 keeps
        // the default true.
        QTest::newRow("NRB7") << QStringList({ "METER_NAME=NRB7", "TABLE_HEADERS=Time,Ions (ions/cc)" }) << false;
        QTest::newRow("NRB7Max") << QStringList({ "METER_NAME=NRB7Max", "TABLE_HEADERS=Time,Ions (ions/cc)" })
                                 << false;
        QTest::newRow("NRB7 even with DC_WITH_PH")
            << QStringList({ "METER_NAME=NRB7", "DC_WITH_PH", "TABLE_HEADERS=Time,Ions (ions/cc)" }) << false;
        QTest::newRow("NRB6") << QStringList({ "METER_NAME=NRB6", "TABLE_HEADERS=Time,Ions (ions/cc)" }) << true;
    }

    void ionCountersMeasureWithoutPh()
    {
        QFETCH(QStringList, items);
        QFETCH(bool, dcWithPh);
        QCOMPARE(parsedProperties(items).dcWithPh, dcWithPh);
    }

    void textAndNumberFields()
    {
        // BASE_FREQ is read as a float; "fast" is not a number and gives 0.
        const Properties p = parsedProperties({ "FIRMWARE=2.14", "SERIAL=KT40127", "BASE_FREQ=0.1" });
        QCOMPARE(p.firmware, QString("2.14"));
        QCOMPARE(p.serial, QString("KT40127"));
        QCOMPARE(p.baseFreq, 0.1f);
        QCOMPARE(parsedProperties({ "BASE_FREQ=fast" }).baseFreq, 0.0f);
    }

    void itemsThatChangeNothing_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("trace");
        // These known keys are accepted without changing any field or writing a trace.
        QTest::newRow("MAX_DATA_SETS") << "MAX_DATA_SETS=64" << "";
        QTest::newRow("TABLE_WIDTH") << "TABLE_WIDTH=4" << "";
        QTest::newRow("REC_CHG") << "REC_CHG=1" << "";
        // Keys are matched case-sensitively, so a lower-case key counts as unknown.
        QTest::newRow("unknown key") << "COLOUR=blue" << "ERROR/GETPROP: Unknown Property Received = COLOUR";
        QTest::newRow("key in lower case") << "sd_card" << "ERROR/GETPROP: Unknown Property Received = sd_card";
        // An item is malformed when it is empty or holds more than one '='; a bare key with no '='
        // is accepted, as the flag rows show.
        QTest::newRow("empty item") << "" << "ERROR/GETPROP: Malformed property item skipped = ";
        QTest::newRow("two '='") << "TABLE_HEADERS=Time,B=x" << "ERROR/GETPROP: Malformed property item skipped = TABLE_HEADERS=Time,B=x";
    }

    void itemsThatChangeNothing()
    {
        QFETCH(QString, item);
        QFETCH(QString, trace);
        const QStringList before = { "METER_NAME=HX5_GAUSSMETER", "TABLE_HEADERS=Time,Bx,By" };
        TraceRecorder traces;
        // The item is added after a name-and-headers pair, and the result is compared with the
        // pair alone, so a change to any described field fails the row.
        const Properties changed = parsedProperties(before + QStringList({ item }));
        QCOMPARE(describe(changed), describe(parsedProperties(before)));
        // When no trace is expected the recorder must be empty, which also requires the two base
        // items to write none.
        if (trace.isEmpty())
            QCOMPARE(traces.lines(), QStringList());
        else
            QVERIFY2(traces.contains(trace), qPrintable(traces.lines().join('\n')));
    }

    void settings_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("currFreq");
        QTest::addColumn<int>("adcIndex");
        QTest::addColumn<bool>("recChg");
        QTest::addColumn<bool>("dcWithPh");

        // The 0x07 after a value and the 0x08 inside a key are both expected to be dropped, so
        // both rows read CURR_FREQ as 12.
        QTest::newRow("period code before the end byte") << QStringList({ "CURR_FREQ=12\x07" }) << 12 << 0 << false
                                                         << false;
        QTest::newRow("next-packet byte in a key") << QStringList({ "CUR\x08R_FREQ=12" }) << 12 << 0 << false << false;
        QTest::newRow("REC_CHG 0") << QStringList({ "REC_CHG=0" }) << 0 << 0 << false << false;
        QTest::newRow("REC_CHG 1, DC_WITH_PH 1") << QStringList({ "REC_CHG=1", "DC_WITH_PH=1" }) << 0 << 0 << true
                                                 << true;
        QTest::newRow("VAR_ADC 3") << QStringList({ "VAR_ADC=3" }) << 0 << 3 << false << false;
        // adcIndex holds 8 bits, so -1 is stored as 255.
        QTest::newRow("VAR_ADC -1 in 8 bits") << QStringList({ "VAR_ADC=-1" }) << 0 << 255 << false << false;
        // currFreq holds 16 bits, so 70000 becomes 4464.
        QTest::newRow("period code in 16 bits") << QStringList({ "CURR_FREQ=70000" }) << 4464 << 0 << false << false;
        // Values that are not numbers leave both fields at their defaults, 0 and false.
        QTest::newRow("not a number") << QStringList({ "CURR_FREQ=x", "REC_CHG=yes" }) << 0 << 0 << false << false;
        QTest::newRow("ignored and unknown keys") << QStringList({ "FILE_HEAD=1", "COLOUR=1", "CURR_FREQ=5" }) << 5
                                                  << 0 << false << false;
        // An empty item, a key without '=' and a value with a second '=' are each skipped, while
        // CURR_FREQ=5 still applies.
        QTest::newRow("items without a key skipped")
            << QStringList({ "CURR_FREQ=5", "", "REC_CHG", "VAR_ADC=1=2" }) << 5 << 0 << false << false;
    }

    void settings()
    {
        QFETCH(QStringList, items);
        QFETCH(int, currFreq);
        QFETCH(int, adcIndex);
        QFETCH(bool, recChg);
        QFETCH(bool, dcWithPh);
        const Settings s = parsedSettings(items);
        QCOMPARE(int(s.currFreq), currFreq);
        QCOMPARE(int(s.adcIndex), adcIndex);
        QCOMPARE(s.recChg, recChg);
        QCOMPARE(s.dcWithPh, dcWithPh);
        // No settings item sets the name, so it keeps its default.
        QCOMPARE(s.meterName, QString("Quenmark Meter"));
    }

    void settingsTraceOnlyTheRangeAndSkippedItems()
    {
        TraceRecorder traces;
        parsedSettings({ "VAR_ADC=3", "COLOUR=1", "FILE_HEAD=0", "REC_CHG" });
        // Exactly two lines are written, for VAR_ADC and for the bare REC_CHG. The unknown COLOUR
        // and the ignored FILE_HEAD write nothing here, unlike unknown property keys.
        QCOMPARE(traces.lines().size(), 2);
        QVERIFY(traces.contains("STATUS/LEGACY: Parsing ADC setting = 3"));
        QVERIFY(traces.contains("ERROR/LEGACY: Malformed settings item skipped = REC_CHG"));
    }

    void modelCodes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("known");
        // Known long meter names map to model codes by exact match; some names, such as NRB6, map
        // to themselves.
        QTest::newRow("KTR") << "KTR_GAUSSMETER" << "KTR" << true;
        QTest::newRow("USB-KQ4") << "ADC_USB_STICK" << "USB-KQ4" << true;
        QTest::newRow("USB-WF4") << "WF_USB_STICK" << "USB-WF4" << true;
        QTest::newRow("PW7") << "PW7_GAUSSMETER" << "PW7" << true;
        QTest::newRow("KORVA II") << "KORVA II" << "KORVA II" << true;
        QTest::newRow("RZT") << "BATTERY_IMPEDANCE_METER" << "RZT" << true;
        QTest::newRow("HX5") << "HX5_GAUSSMETER" << "HX5" << true;
        QTest::newRow("PW8") << "PW8_GAUSSMETER" << "PW8" << true;
        QTest::newRow("NRB6") << "NRB6" << "NRB6" << true;
        QTest::newRow("NRB7") << "NRB7" << "NRB7" << true;
        QTest::newRow("NRB7Max") << "NRB7Max" << "NRB7Max" << true;
        // Unknown names are returned unchanged, including a bare model code, a name with a
        // trailing blank and one in another case.
        QTest::newRow("a model code") << "HX5" << "HX5" << false;
        QTest::newRow("trailing blank") << "KTR_GAUSSMETER " << "KTR_GAUSSMETER " << false;
        QTest::newRow("other case") << "ktr_gaussmeter" << "ktr_gaussmeter" << false;
    }

    void modelCodes()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(bool, known);
        TraceRecorder traces;
        QCOMPARE(LegacyProtocol::meterModelCode(name), code);
        // A known name writes no trace, and an unknown one writes exactly one line naming it.
        QCOMPARE(traces.lines().size(), known ? 0 : 1);
        if (!known)
            QCOMPARE(traces.lines().first(), "Unknown ascii name=" + name);
    }

    void fieldTypeNames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "DC";
        QTest::newRow("1") << 1 << "AC";
        QTest::newRow("2") << 2 << "PH";
        // Codes above 2, up to 255, have no name and give an empty string.
        QTest::newRow("3") << 3 << "";
        QTest::newRow("255") << 255 << "";
    }

    void fieldTypeNames()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(LegacyProtocol::fieldTypeName(quint8(code)), name);
    }
};

TARNWICK_TEST_MAIN(PropertyTextsTest)
#include "tst_propertytexts.moc"
