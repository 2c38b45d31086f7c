/*
 * Tests how a meter's range text is parsed. The text is a colon-separated list of KEY=value items,
 * and one item is a comma-separated header line that gives the channel headers and units. From
 * these come the column formats: for every column, the number of decimals and of integer digits,
 * and for every channel the over-range limit and its negative. The first column is time, and its
 * format depends on whether time is absolute. LegacyProtocol helpers are checked alongside:
 * default decimal positions, milligauss headers, and the ion counter range read from a table
 * header. The parsed and withHeaders helpers build each case from a fresh AdcSetting.
 */
#include "protocol/AdcSetting.h"
#include "protocol/LegacyProtocol.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "support/MeterModels.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

using UIntList = QList<quint32>;
using FloatList = QList<float>;

namespace {
// Each row starts from a default-constructed AdcSetting, so no earlier parse leaks in.
AdcSetting parsed(const QString& text, bool absoluteTime = false)
{
    AdcSetting adc;
    adc.parse(text, absoluteTime);
    return adc;
}

AdcSetting withHeaders(const QString& headers)
{
    AdcSetting adc;
    adc.setTableHeaders(headers);
    return adc;
}
} // namespace

// Range texts, column headers and the column formats built from them.
class AdcSettingTest : public QObject
{
    Q_OBJECT
private slots:
    void tableHeaders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("numChan");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<int>("magnitudeIndex");

        // magnitudeIndex counts header positions with Time at 0. Here "|B| Magnitude" is at 3, and
        // in the next row "Sum" is at 2. The unit "gauss" becomes "G", while "counts" is kept.
        QTest::newRow("magnitude column")
            << "Time,Bx (gauss),By (gauss),|B| Magnitude (gauss)" << 3
            << QStringList({ "Time", "Bx (gauss)", "By (gauss)", "|B| Magnitude (gauss)" })
            << QStringList({ "G", "G", "G" }) << 3;
        QTest::newRow("sum column") << "Time,A (counts),Sum (counts)" << 2
                                    << QStringList({ "Time", "A (counts)", "Sum (counts)" })
                                    << QStringList({ "counts", "counts" }) << 2;
        // Six channels, one more than the five-channel row, give the single error header and unit
        // with index -1, although numChan still counts 6.
        QTest::newRow("seven headers") << "Time,a,b,c,d,e,f" << 6 << QStringList({ "channel_name_error" })
                                       << QStringList({ "unit_error" }) << -1;
        QTest::newRow("five channels") << "Time,a (V),b (V),c (V),d (V),e (V)" << 5
                                       << QStringList({ "Time", "a (V)", "b (V)", "c (V)", "d (V)", "e (V)" })
                                       << QStringList({ "V", "V", "V", "V", "V" }) << -1;
        QTest::newRow("Voltage") << "Time,Input Voltage (V)" << 1 << QStringList({ "Time", "Input Volts (V)" })
                                 << QStringList({ "V" }) << -1;
        QTest::newRow("voltage in lower case") << "Time,Input voltage (V)" << 1
                                               << QStringList({ "Time", "Input Volts (V)" })
                                               << QStringList({ "V" }) << -1;
        // Every "voltage" is matched without regard to case. The first becomes "Volts" and the
        // second is dropped, leaving "Volts  (V)" with two blanks.
        QTest::newRow("Voltage twice") << "Time,Voltage VOLTAGE (V)" << 1 << QStringList({ "Time", "Volts  (V)" })
                                       << QStringList({ "V" }) << -1;
        // A lower-case time column is still taken as the first column. A channel such as "Uptime
        // (s)" stays a channel, with an empty unit.
        QTest::newRow("time column in lower case") << "time (s),Bx (gauss)" << 1
                                                   << QStringList({ "time (s)", "Bx (gauss)" })
                                                   << QStringList({ "G" }) << -1;
        QTest::newRow("channel named after a time") << "Time,Uptime (s),Bx (gauss)" << 2
                                                    << QStringList({ "Time", "Uptime (s)", "Bx (gauss)" })
                                                    << QStringList({ "", "G" }) << -1;
        QTest::newRow("milligauss") << "Time,B (milligauss)" << 1 << QStringList({ "Time", "B (milligauss)" })
                                    << QStringList({ "mG" }) << -1;
        // Without '(', the unit is the text before ')'. Without ')', or with ')' before '(', the
        // unit is empty.
        QTest::newRow("no '('") << "Time,Ions cc)" << 1 << QStringList({ "Time", "Ions cc)" })
                                << QStringList({ "Ions cc" }) << -1;
        QTest::newRow("no ')'") << "Time,Field (G" << 1 << QStringList({ "Time", "Field (G" })
                                << QStringList({ "" }) << -1;
        QTest::newRow("')' before '('") << "Time,a) (b" << 1 << QStringList({ "Time", "a) (b" })
                                        << QStringList({ "" }) << -1;
        // Empty parts still count as channels, each with an empty header and an empty unit.
        QTest::newRow("empty parts") << "Time,," << 2 << QStringList({ "Time", "", "" }) << QStringList({ "", "" })
                                     << -1;
    }

    void tableHeaders()
    {
        QFETCH(QString, text);
        QFETCH(int, numChan);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, units);
        QFETCH(int, magnitudeIndex);
        const AdcSetting adc = withHeaders(text);
        QCOMPARE(int(adc.numChan), numChan);
        QCOMPARE(QStringList(adc.tableHeaders), headers);
        QCOMPARE(QStringList(adc.units), units);
        QCOMPARE(adc.rangeFormat.magnitudeIndex, magnitudeIndex);
    }

    // Setting headers again without a magnitude column keeps the earlier index of 1.
    void magnitudeColumnIsNotReset()
    {
        AdcSetting adc = withHeaders("Time,|B| Magnitude (gauss)");
        adc.setTableHeaders("Time,Bx (gauss),By (gauss)");
        QCOMPARE(adc.rangeFormat.magnitudeIndex, 1);
    }

    void findKeyword_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringList({ "0", "LABEL=Low" }) << "LABEL" << true << "Low";
        QTest::newRow("first match wins") << QStringList({ "LABEL=a", "LABEL=b" }) << "LABEL" << true << "a";
        // The key may sit anywhere in an item. In "XLABEL=a=b", removing "LABEL" and every '='
        // leaves "Xab".
        QTest::newRow("keyword anywhere, every '=' gone") << QStringList({ "XLABEL=a=b" }) << "LABEL" << true
                                                          << "Xab";
        QTest::newRow("case-sensitive") << QStringList({ "label=a" }) << "LABEL" << false << "";
        QTest::newRow("empty list") << QStringList() << "LABEL" << false << "";
    }

    void findKeyword()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, key);
        QFETCH(bool, found);
        QFETCH(QString, value);
        QString got;
        QCOMPARE(AdcSetting::findKeyword(items, key, got), found);
        QCOMPARE(got, value);
    }

    void label_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        // The label expected from "-200.00 to 200.00 G" is "200.00". A dash without "to" keeps the
        // rest, "5 G". With no dash the text is trimmed, and "to" right after the dash leaves an
        // empty label.
        QTest::newRow("range from minus to plus") << "0:LABEL=-200.00 to 200.00 G" << "200.00";
        QTest::newRow("dash without 'to'") << "0:LABEL=-5 G" << "5 G";
        QTest::newRow("no dash") << "0:LABEL=  Low range " << "Low range";
        QTest::newRow("'to' first") << "0:LABEL=-to 5" << "";
    }

    void label()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(parsed(text).label, label);
    }

    void columnFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("absoluteTime");
        QTest::addColumn<UIntList>("decPos");
        QTest::addColumn<UIntList>("intPos");
        QTest::addColumn<FloatList>("maxRanges");

        const QString range = "0:TABLE_HEADERS=Time,Bx (gauss),By (gauss):OVERANGE=1999.9";
        // Time has 3 decimals in 8 integer digits, or 0 in 25 for absolute time. OVERANGE=1999.9
        // gives each channel 1 decimal in 4 integer digits, the digits before the '.'.
        QTest::newRow("relative time") << range << false << UIntList({ 3, 1, 1 }) << UIntList({ 8, 4, 4 })
                                       << FloatList({ 1999.9f, 1999.9f });
        QTest::newRow("absolute time") << range << true << UIntList({ 0, 1, 1 }) << UIntList({ 25, 4, 4 })
                                       << FloatList({ 1999.9f, 1999.9f });
        // DECIMAL needs one entry per column, here 1 + 2. A channel's width of 5 is kept: 4+1
        // becomes 3+2. A list of another length is ignored.
        QTest::newRow("DECIMAL keeps the width") << range + ":DECIMAL=3,2,2" << false << UIntList({ 3, 2, 2 })
                                                 << UIntList({ 8, 3, 3 }) << FloatList({ 1999.9f, 1999.9f });
        QTest::newRow("DECIMAL of another length") << range + ":DECIMAL=3,2" << false << UIntList({ 3, 1, 1 })
                                                   << UIntList({ 8, 4, 4 }) << FloatList({ 1999.9f, 1999.9f });
        // For absolute time, 3 decimals take 3 of the 25 digits, leaving 22.
        QTest::newRow("DECIMAL changes an absolute time column")
            << range + ":DECIMAL=3,1,1" << true << UIntList({ 3, 1, 1 }) << UIntList({ 22, 4, 4 })
            << FloatList({ 1999.9f, 1999.9f });
        // A value that is not a number counts as 0 decimals, giving 0+5. A value above 7, one far
        // too large, or one wider than the 5-digit column leaves that column's 1 decimal.
        QTest::newRow("DECIMAL not a number") << range + ":DECIMAL=3,x,1" << false << UIntList({ 3, 0, 1 })
                                              << UIntList({ 8, 5, 4 }) << FloatList({ 1999.9f, 1999.9f });
        QTest::newRow("DECIMAL above 7") << range + ":DECIMAL=3,9,1" << false << UIntList({ 3, 1, 1 })
                                         << UIntList({ 8, 4, 4 }) << FloatList({ 1999.9f, 1999.9f });
        QTest::newRow("DECIMAL far too large") << range + ":DECIMAL=3,4000000000,1" << false
                                               << UIntList({ 3, 1, 1 }) << UIntList({ 8, 4, 4 })
                                               << FloatList({ 1999.9f, 1999.9f });
        QTest::newRow("DECIMAL wider than the column") << range + ":DECIMAL=3,6,1" << false
                                                       << UIntList({ 3, 1, 1 }) << UIntList({ 8, 4, 4 })
                                                       << FloatList({ 1999.9f, 1999.9f });
        // Without a '.', all five digits are integer digits. A leading '-' counts as one, so
        // "-19.99" gives 3+2.
        QTest::newRow("over-range without '.'") << "0:TABLE_HEADERS=Time,B (gauss):OVERANGE=19999" << false
                                                << UIntList({ 3, 0 }) << UIntList({ 8, 5 }) << FloatList({ 19999 });
        QTest::newRow("sign counts as a digit") << "0:TABLE_HEADERS=Time,B (gauss):OVERANGE=-19.99" << false
                                                << UIntList({ 3, 2 }) << UIntList({ 8, 3 }) << FloatList({ -19.99f });
        // With no OVERANGE there are no channel formats. Only the time column is built, and
        // DECIMAL=2 turns 3+8 into 2+9.
        QTest::newRow("no OVERANGE") << "0:TABLE_HEADERS=Time,B (gauss):DECIMAL=2" << false << UIntList({ 2 })
                                     << UIntList({ 9 }) << FloatList();
    }

    void columnFormat()
    {
        QFETCH(QString, text);
        QFETCH(bool, absoluteTime);
        QFETCH(UIntList, decPos);
        QFETCH(UIntList, intPos);
        QFETCH(FloatList, maxRanges);
        const AdcSetting adc = parsed(text, absoluteTime);
        QCOMPARE(adc.rangeFormat.decPos, decPos);
        QCOMPARE(adc.rangeFormat.intPos, intPos);
        QCOMPARE(adc.rangeFormat.maxRanges, maxRanges);
        FloatList minRanges;
        // Every minimum range is expected to be the negated maximum.
        for (float limit : maxRanges)
            minRanges.append(-limit);
        QCOMPARE(adc.rangeFormat.minRanges, minRanges);
    }

    void overRangeTextIsKeptAsSent()
    {
        // The limit text is kept as sent, including its trailing zero.
        QCOMPARE(parsed("0:TABLE_HEADERS=Time,B:OVERANGE=199.90").rangeFormat.overRangeText, QString("199.90"));
    }

    void missingKeywordsLeaveTheirFields()
    {
        AdcSetting adc;
        adc.label = "old";
        adc.avblFreqs = { 1, 2 };
        adc.setTableHeaders("Time,Bx (gauss)");
        // An item list with only OVERANGE keeps the label and headers. It builds formats from the
        // stored headers, here 3 and 2, and empties avblFreqs because AVBL_FREQS is absent.
        adc.parse("7:OVERANGE=19.99", false);
        QCOMPARE(adc.label, QString("old"));
        QCOMPARE(QStringList(adc.tableHeaders), QStringList({ "Time", "Bx (gauss)" }));
        QCOMPARE(adc.rangeFormat.decPos, UIntList({ 3, 2 }));
        QVERIFY(adc.avblFreqs.isEmpty());
    }

    void periodCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint16>>("codes");
        QTest::newRow("list") << "0:AVBL_FREQS=1,2,5" << QList<qint16>({ 1, 2, 5 });
        QTest::newRow("not a number") << "0:AVBL_FREQS=1,x" << QList<qint16>({ 1, 0 });
        // A code that is not a number becomes 0. 65537 kept to 16 bits is 65537 - 65536 = 1.
        QTest::newRow("16 bits") << "0:AVBL_FREQS=65537" << QList<qint16>({ 1 });
        QTest::newRow("missing") << "0:LABEL=x" << QList<qint16>();
    }

    void periodCodes()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint16>, codes);
        QCOMPARE(parsed(text).avblFreqs, codes);
    }

    void gaussmeterRanges()
    {
        const MeterModel model = MeterModels::threeAxisGaussmeter();
        const QStringList labels = { "200.00", "2000.0", "20000" };
        const QList<UIntList> decimals = { { 3, 2, 2, 2 }, { 3, 2, 2, 2 }, { 3, 0, 0, 0 } };
        const QList<UIntList> digits = { { 8, 3, 3, 3 }, { 8, 3, 3, 3 }, { 8, 5, 5, 5 } };
        QCOMPARE(model.rangeTexts.size(), labels.size());
        for (int i = 0; i < labels.size(); ++i) {
            // Each of the model's three range texts is expected to give three gauss channels. The
            // 20000 range has no decimals and 5 integer digits; the other two have 2 decimals and
            // 3 digits.
            const AdcSetting adc = parsed(QString::fromLatin1(model.rangeTexts[i]));
            QCOMPARE(adc.label, labels[i]);
            QCOMPARE(int(adc.numChan), 3);
            QCOMPARE(QStringList(adc.units), QStringList({ "G", "G", "G" }));
            QCOMPARE(adc.rangeFormat.decPos, decimals[i]);
            QCOMPARE(adc.rangeFormat.intPos, digits[i]);
            QVERIFY(!adc.avblFreqs.isEmpty());
        }
    }

    void decimalPositionsFromSamples_data()
    {
        QTest::addColumn<UIntList>("decPosList");
        QTest::addColumn<UIntList>("decPos");
        QTest::addColumn<UIntList>("intPos");
        QTest::addColumn<FloatList>("maxRanges");
        // The first position is for time. Every later position picks a limit from the four passed:
        // 2 gives 19.99 (2 integer digits) and 3 gives 1.999 (1 digit). The chosen limits become
        // maxRanges.
        QTest::newRow("two channels") << UIntList({ 0, 2, 3 }) << UIntList({ 0, 2, 3 }) << UIntList({ 8, 2, 1 })
                                      << FloatList({ 19.99f, 1.999f });
        // Only the first 1 + numChan positions are used, and the rest are ignored.
        QTest::newRow("extra groups ignored") << UIntList({ 3, 0, 1, 0, 0, 0 }) << UIntList({ 3, 0, 1 })
                                              << UIntList({ 8, 4, 3 }) << FloatList({ 1999, 199.9f });
        // Positions a format cannot be built from leave the last good one.
        QTest::newRow("position without a limit") << UIntList({ 0, 2, 4 }) << UIntList({ 3, 1, 1 })
                                                  << UIntList({ 8, 4, 4 }) << FloatList({ 1999.9f, 1999.9f });
        QTest::newRow("too few positions") << UIntList({ 0, 2 }) << UIntList({ 3, 1, 1 }) << UIntList({ 8, 4, 4 })
                                           << FloatList({ 1999.9f, 1999.9f });
    }

    void decimalPositionsFromSamples()
    {
        QFETCH(UIntList, decPosList);
        QFETCH(UIntList, decPos);
        QFETCH(UIntList, intPos);
        QFETCH(FloatList, maxRanges);
        AdcSetting adc = parsed("0:TABLE_HEADERS=Time,Bx (gauss),By (gauss):OVERANGE=1999.9");
        TraceRecorder traces;
        adc.setDecPos({ 1999, 199.9f, 19.99f, 1.999f }, decPosList);
        QCOMPARE(adc.rangeFormat.decPos, decPos);
        QCOMPARE(adc.rangeFormat.intPos, intPos);
        QCOMPARE(adc.rangeFormat.maxRanges, maxRanges);
        QCOMPARE(adc.rangeFormat.minRanges.size(), maxRanges.size());
        // Every refused row writes exactly one trace line, and an accepted one writes none.
        const bool refused = decPos == UIntList({ 3, 1, 1 });
        QCOMPARE(traces.lines().size(), refused ? 1 : 0);
    }

    void decimalPositionsOnAnEmptyFormat()
    {
        AdcSetting adc = withHeaders("Time,B (gauss)");
        // Without an over-range format, the positions are stored but the integer digits stay 0.
        adc.setDecPos({ 0, 0, 0.5f, 0 }, { 3, 2 });
        QCOMPARE(adc.rangeFormat.decPos, UIntList({ 3, 2 }));
        QCOMPARE(adc.rangeFormat.intPos, UIntList({ 0, 0 }));
    }

    void defaultDecimals_data()
    {
        QTest::addColumn<FloatList>("overRange");
        QTest::addColumn<bool>("absoluteTime");
        QTest::addColumn<bool>("formatted");
        QTest::addColumn<UIntList>("result");
        // Channel decimals come from the first limit above 0 written with six significant digits.
        // 19.99 gives 2, 199.9 gives 1, 1999 gives 0, and 1.0000001 prints as 1 and gives 0. Time
        // gets 3, or 0 for absolute time. The entry count is 1 + the two header channels.
        QTest::newRow("first limit above 0") << FloatList({ 0, 0, 19.99f, 0 }) << false << false
                                             << UIntList({ 3, 2, 2 });
        QTest::newRow("absolute time") << FloatList({ 0, 199.9f, 19.99f, 0 }) << true << false
                                       << UIntList({ 0, 1, 1 });
        QTest::newRow("whole limit") << FloatList({ 1999, 199.9f, 0, 0 }) << false << false << UIntList({ 3, 0, 0 });
        QTest::newRow("six significant digits") << FloatList({ 0, 0, 0, 1.0000001f }) << false << false
                                                << UIntList({ 3, 0, 0 });
        // All limits 0, or settings whose time column is already formatted, give an empty list.
        QTest::newRow("all limits 0") << FloatList({ 0, 0, 0, 0 }) << false << false << UIntList();
        QTest::newRow("settings already formatted") << FloatList({ 0, 0, 19.99f, 0 }) << false << true << UIntList();
    }

    void defaultDecimals()
    {
        QFETCH(FloatList, overRange);
        QFETCH(bool, absoluteTime);
        QFETCH(bool, formatted);
        QFETCH(UIntList, result);
        Properties props;
        props.overRange = overRange;
        props.adcSetting.setTableHeaders("Time,Bx (gauss),By (gauss)");
        Settings settings;
        settings.absoluteTime = absoluteTime;
        if (formatted)
            settings.adcSetting.setTimeColumnFormat(false);
        QCOMPARE(LegacyProtocol::defaultDecPosList(props, settings), result);
    }

    void milligaussHeaders_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<QStringList>("newHeaders");
        QTest::addColumn<QStringList>("newUnits");
        // A header without a unit gets " (milligauss)", and its unit becomes "mG". A header that
        // already has a unit is left as it is.
        QTest::newRow("two channels") << QStringList({ "Time", "Bx", "By" }) << QStringList({ "", "" })
                                      << QStringList({ "Time", "Bx (milligauss)", "By (milligauss)" })
                                      << QStringList({ "mG", "mG" });
        QTest::newRow("a header with its unit") << QStringList({ "Time", "Bx (G)", "By" }) << QStringList({ "G", "" })
                                                << QStringList({ "Time", "Bx (G)", "By (milligauss)" })
                                                << QStringList({ "G", "mG" });
        // An empty unit list stays empty, while the headers are still renamed.
        QTest::newRow("units missing") << QStringList({ "Time", "Bx" }) << QStringList()
                                       << QStringList({ "Time", "Bx (milligauss)" }) << QStringList();
    }

    void milligaussHeaders()
    {
        QFETCH(QStringList, headers);
        QFETCH(QStringList, units);
        QFETCH(QStringList, newHeaders);
        QFETCH(QStringList, newUnits);
        QList<QString> h = headers;
        QList<QString> u = units;
        LegacyProtocol::applyMilligaussHeaders(h, u);
        QCOMPARE(QStringList(h), newHeaders);
        QCOMPARE(QStringList(u), newUnits);
    }

    void ionCounterRange_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("range");
        // Scale 3 or 6 combined with Time -, + or both (+/- and +-) selects ranges 0 to 5. With
        // several Scale items the last wins, and a missing or malformed item gives 0.
        QTest::newRow("scale 3, negative") << QByteArray("#Ion Counter#Scale 3#Time -#") << 0;
        QTest::newRow("scale 3, positive") << QByteArray("#Scale 3#Time +#") << 1;
        QTest::newRow("scale 6, negative") << QByteArray("#Scale 6#Time -#") << 2;
        QTest::newRow("scale 6, positive") << QByteArray("#Scale 6#Time +#") << 3;
        QTest::newRow("scale 3, both") << QByteArray("#Scale 3#Time +/-#") << 4;
        QTest::newRow("scale 6, both") << QByteArray("#Scale 6#Time +-#") << 5;
        QTest::newRow("last scale item wins") << QByteArray("#Scale 3#Scale 6#Time +-#") << 5;
        QTest::newRow("no scale item") << QByteArray("#Time +-#") << 0;
        QTest::newRow("no time item") << QByteArray("#Scale 6#") << 0;
        QTest::newRow("scale 3 and 6") << QByteArray("#Scale 36#Time +#") << 0;
        QTest::newRow("scale without digit") << QByteArray("#Scale#Time +#") << 0;
        QTest::newRow("time without sign") << QByteArray("#Scale 6#Time#") << 0;
    }

    void ionCounterRange()
    {
        QFETCH(QByteArray, header);
        QFETCH(int, range);
        QCOMPARE(int(LegacyProtocol::NRB7parseADCSettingFromTableHeaders(header)), range);
        // The "NRB7Max" model name gives the same range, while "NRB7" always gives 0.
        QCOMPARE(int(LegacyProtocol::parseADCSettingFromTableHeaders(header, "NRB7Max")), range);
        QCOMPARE(int(LegacyProtocol::parseADCSettingFromTableHeaders(header, "NRB7")), 0);
    }
};

TARNWICK_TEST_MAIN(AdcSettingTest)
#include "tst_adcsetting.moc"
