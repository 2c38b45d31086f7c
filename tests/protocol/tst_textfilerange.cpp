/*
 * Checks how TextFileRange picks, from a meter's list of AdcSetting ranges, the range a text file
 * was recorded in, and what format it derives from the file's own values. Test data comes from
 * parsing range description strings into AdcSetting and from feeding value rows into a
 * TextColumns, which gathers per-column decimals, integer digits, largest magnitude and over-range
 * flags. rangeOf, fits and ownFormat then read those statistics. rangeOf is table-driven: each row
 * of rangeOf_data names a meter, and rangeOf maps that name to one of the two range lists.
 */
#include "protocol/AdcSetting.h"
#include "protocol/LegacyProtocol.h"
#include "protocol/TextColumns.h"
#include "protocol/TextFileRange.h"
#include "support/TestMain.h"

using UIntList = QList<quint32>;

namespace {
// A range as the meter describes it.
AdcSetting range(const QString& text)
{
    AdcSetting adc;
    adc.parse(text, false);
    return adc;
}

// A gaussmeter's ranges: the same headers, other limits and decimals.
QList<AdcSetting> gaussRanges()
{
    return { range("LABEL=2 G:TABLE_HEADERS=Time,Bx (gauss),By (gauss):OVERANGE=1.9999:DECIMAL=3,4,4"),
             range("LABEL=20 G:TABLE_HEADERS=Time,Bx (gauss),By (gauss):OVERANGE=19.999:DECIMAL=3,3,3"),
             range("LABEL=200 G:TABLE_HEADERS=Time,Bx (gauss),By (gauss):OVERANGE=199.99:DECIMAL=3,2,2") };
}

// An ion counter's: the headers name the polarity and the unit.
QList<AdcSetting> ionRanges()
{
    return { range("LABEL=Neg x10^3:TABLE_HEADERS=Time,Ions- (x10^3 ions/cc):OVERANGE=1999.9:DECIMAL=3,1"),
             range("LABEL=Pos x10^3:TABLE_HEADERS=Time,Ions+ (x10^3 ions/cc):OVERANGE=1999.9:DECIMAL=3,1"),
             range("LABEL=Neg x10^6:TABLE_HEADERS=Time,Ions- (x10^6 ions/cc):OVERANGE=199.99:DECIMAL=3,2"),
             range("LABEL=Pos x10^6:TABLE_HEADERS=Time,Ions+ (x10^6 ions/cc):OVERANGE=199.99:DECIMAL=3,2"),
             range("LABEL=Both x10^3:TABLE_HEADERS=Time,Ions+ (x10^3 ions/cc):OVERANGE=1999.9:DECIMAL=3,1"),
             range("LABEL=Both x10^6:TABLE_HEADERS=Time,Ions+ (x10^6 ions/cc):OVERANGE=19.999:DECIMAL=3,3") };
}

TextColumns columnsOf(const QList<QStringList>& lines)
{
    TextColumns columns;
    for (const QStringList& line : lines)
        columns.add(line);
    return columns;
}
} // namespace

// Which range a text file was recorded in, and the format of its own values.
class TextFileRangeTest : public QObject
{
    Q_OBJECT
private slots:
    void columnLabels()
    {
        // Only the second line carries the labels; the expected result has no leading # or line
        // ending, and the padded " Bx (gauss) " comes back trimmed.
        const QList<QString> lines = { "#Gaussmeter\r\n", "#Time, Bx (gauss) ,By (gauss)\r\n" };
        QCOMPARE(TextFileRange::columnLabels(lines, QLatin1Char(',')),
                 QStringList({ "Time", "Bx (gauss)", "By (gauss)" }));
        QCOMPARE(TextFileRange::columnLabels({ "#Time\tBx (gauss)\n" }, QLatin1Char('\t')),
                 QStringList({ "Time", "Bx (gauss)" }));
        // No header lines give an empty list rather than an error.
        QVERIFY(TextFileRange::columnLabels({}, QLatin1Char(',')).isEmpty());
    }

    void columns()
    {
        TextColumns columns;
        QVERIFY(columns.add({ "1.25", "-10.5" }));
        QVERIFY(columns.add({ "-123.125", "1---.--" }));
        // Worked through both rows: column 0 takes 3 decimals and 3 integer digits from -123.125
        // and keeps the magnitude 123.125 without its sign; column 1 takes 2 decimals and 4
        // integer digits from the over-range text 1---.--, which also sets its flag, while its
        // largest stays 10.5.
        QCOMPARE(columns.channels, 2);
        QCOMPARE(columns.decimals, UIntList({ 3, 2 }));
        QCOMPARE(columns.integerDigits, UIntList({ 3, 4 }));
        QCOMPARE(columns.largest, QList<double>({ 123.125, 10.5 }));
        QCOMPARE(columns.overRange, QList<bool>({ false, true }));
        // The loaders stop at such lines: they count for nothing.
        QVERIFY(!columns.add({ "1.0" }));
        // Rows count only if they match the first row's channel count and every field reads as a
        // number or over-range text; the decimals check below shows that rejected rows change
        // nothing.
        QVERIFY(!columns.add({ "1.0", "abc" }));
        QCOMPARE(columns.decimals, UIntList({ 3, 2 }));
    }

    void rangeOf_data()
    {
        QTest::addColumn<QString>("meterName");  // the gaussmeter's ranges for "GM"
        QTest::addColumn<QList<QString>>("headerLines");
        QTest::addColumn<QList<QStringList>>("lines");
        QTest::addColumn<int>("range");

        const QList<QString> gaussHeaders = { "#Time,Bx (gauss),By (gauss)\r\n" };
        // Range decimals are 3,4,4 / 3,3,3 / 3,2,2, so values 1.250 and -19.001 (three decimals
        // each) match only range 1, whose limit of 19.999 they also respect.
        QTest::newRow("same headers, the decimals decide") << "GM" << gaussHeaders
                                                          << QList<QStringList>({ { "1.250", "-19.001" } }) << 1;
        // Two decimals match only range 2, and 150.25 is beyond the 19.999 limit of range 1
        // anyway.
        QTest::newRow("same headers, the limits decide")
            << "GM" << gaussHeaders << QList<QStringList>({ { "150.25", "1.00" } }) << 2;
        // Four decimals match only range 0; its over-range text 1.---- is accepted even though the
        // range caps values at 1.9999.
        QTest::newRow("over-range text in a limited range")
            << "GM" << gaussHeaders << QList<QStringList>({ { "1.9999", "-1.----" } }) << 0;
        // Five decimals fit none of the three ranges; the fallback is index 0, not -1.
        QTest::newRow("no range fits: the first named")
            << "GM" << gaussHeaders << QList<QStringList>({ { "1.25000", "1.25" } }) << 0;
        // The labels X,Y match no range's headers, so only the values count: two decimals fit only
        // range 2.
        QTest::newRow("other headers: by the values")
            << "GM" << QList<QString>({ "#Time,X,Y\r\n" })
            << QList<QStringList>({ { "1.25", "1.25" } }) << 2;
        // Only range 2 has these headers, and it is chosen although 12.5 has one decimal, not the
        // range's two.
        QTest::newRow("one range with the file's headers")
            << "NRB7Max" << QList<QString>({ "#Time,Ions- (x10^6 ions/cc)\r\n" })
            << QList<QStringList>({ { "12.5" } }) << 2;
        // These headers belong to ranges 3 (two decimals, limit 199.99) and 5 (three decimals,
        // limit 19.999); 12.125 has three decimals, so 5 is chosen.
        QTest::newRow("two ranges with the headers, the values decide")
            << "NRB7Max" << QList<QString>({ "#Time,Ions+ (x10^6 ions/cc)\r\n" })
            << QList<QStringList>({ { "12.125" } }) << 5;
        // The labels +,- match no range's headers, and 1.5 alone has the decimals of the x10^3
        // ranges; the expected 5 is the Both x10^6 range named by the scale line.
        QTest::newRow("card file: its scale line")
            << "NRB7Max"
            << QList<QString>({ "#NRB7Max Ion Counter\r\n", "#Scale x10^6 ions/cc\r\n", "#Time,+,-\r\n" })
            << QList<QStringList>({ { "1.5" } }) << 5;
        // An empty meter name yields an empty range list, and rangeOf answers -1.
        QTest::newRow("no ranges") << "" << gaussHeaders
                                   << QList<QStringList>({ { "1.0", "1.0" } }) << -1;
    }

    void rangeOf()
    {
        QFETCH(QString, meterName);
        // Any other name, including the empty one, gives no ranges at all.
        const QList<AdcSetting> ranges = meterName == "GM" ? gaussRanges()
            : meterName == "NRB7Max"                       ? ionRanges()
                                                           : QList<AdcSetting>();
        QFETCH(QList<QString>, headerLines);
        QFETCH(QList<QStringList>, lines);
        QFETCH(int, range);
        QCOMPARE(TextFileRange::rangeOf(headerLines, QLatin1Char(','), columnsOf(lines), ranges, meterName), range);
    }

    void onlyTheIonCounterNamesItsRangeInHeaderLines()
    {
        // Of these three names only NRB7Max reports a range in its header lines, which is the
        // meter the card-file row of rangeOf_data uses.
        QVERIFY(LegacyProtocol::rangeInHeaderLines("NRB7Max"));
        QVERIFY(!LegacyProtocol::rangeInHeaderLines("NRB7"));
        QVERIFY(!LegacyProtocol::rangeInHeaderLines("HX5_GAUSSMETER"));
    }

    void fits()
    {
        const RangeFormat format = gaussRanges().at(1).rangeFormat;
        // Range 1 allows 3 decimals per column and values up to 19.999, so 19.999 is accepted
        // exactly at the limit.
        QVERIFY(TextFileRange::fits(format, columnsOf({ { "19.999", "-1.000" } })));
        // One decimal too many rejects the row even though the value is unchanged.
        QVERIFY(!TextFileRange::fits(format, columnsOf({ { "19.9990", "1.000" } })));
        QVERIFY(!TextFileRange::fits(format, columnsOf({ { "20.000", "1.000" } })));
        // One column where the format has two data columns.
        QVERIFY(!TextFileRange::fits(format, columnsOf({ { "1.000" } })));
        RangeFormat unlimited = format;
        // Zero limits lift the value cap, so 1000.000 fits; over-range text is then no longer
        // accepted.
        unlimited.maxRanges = { 0.0f, 0.0f };
        QVERIFY(TextFileRange::fits(unlimited, columnsOf({ { "1000.000", "1.000" } })));
        QVERIFY(!TextFileRange::fits(unlimited, columnsOf({ { "1---.---", "1.000" } })));
    }

    void ownFormat()
    {
        const RangeFormat format = gaussRanges().at(0).rangeFormat;
        const RangeFormat own =
            TextFileRange::ownFormat(format, columnsOf({ { "12.5", "1---.--" }, { "-3.25", "150.75" } }));
        // Index 0 is the time column and is kept from the range. Each data column takes its widest
        // decimals and integer digits: 12.5 and -3.25 give 2 and 2, while 1---.-- and 150.75 give
        // 2 and 4.
        QCOMPARE(own.decPos, UIntList({ format.decPos.at(0), 2, 2 }));
        QCOMPARE(own.intPos, UIntList({ format.intPos.at(0), 2, 4 }));
        // The time column gets no limit.
        QCOMPARE(own.maxRanges.at(0), 0.0f);
        // Beyond every number of its column: none reads as over range.
        QVERIFY(own.maxRanges.at(1) > 150.75f);
        // The limits are symmetric about zero.
        QCOMPARE(own.minRanges.at(1), -own.maxRanges.at(1));
        // The derived format accepts the very rows it came from, over-range text included.
        QVERIFY(TextFileRange::fits(own, columnsOf({ { "12.5", "1---.--" }, { "-3.25", "150.75" } })));
    }
};

TARNWICK_TEST_MAIN(TextFileRangeTest)
#include "tst_textfilerange.moc"
