/*
 * Checks three numeric helpers of LegacyProtocol. decodeLegacyValue turns a meter's value bytes
 * plus an offset into a double. formatDisplayValue lays out a float as fixed-width display text.
 * integerDigitCount counts the digits before the point, and the format rows show this count
 * setting the padding. One test compares the digits with Qt's own fixed-point conversion over many
 * random floats, and another checks that the locale does not change the decimal point.
 */
#include "protocol/LegacyProtocol.h"
#include "support/TestMain.h"
#include "support/WireBytes.h"

#include <cmath>
#include <limits>
#include <random>

class SampleValuesTest : public QObject
{
    Q_OBJECT
private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("offset");
        QTest::addColumn<double>("expected");
        // In these rows byte 1 carries the sign flag 0x08 and the decimal count in its low bits.
        // The magnitude in bytes 2 to 5 here is 0x3039 = 12345; scaled by 1000 and negated it
        // gives -12.345.
        QTest::newRow("negative, 3 decimals") << bytes({ 0x00, 0x0B, 0x00, 0x00, 0x30, 0x39 }) << 0 << -12.345;
        QTest::newRow("negative zero") << bytes({ 0x00, 0x08, 0x00, 0x00, 0x00, 0x00 }) << 0 << 0.0;
        QTest::newRow("positive, no decimals") << bytes({ 0x28, 0x00, 0x00, 0x01, 0x00, 0x00 }) << 0 << 65536.0;
        QTest::newRow("full magnitude") << bytes({ 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF }) << 0 << 4294967295.0;
        // 0x00989680 = 10000000, and dividing by 10^7 gives exactly 1.0.
        QTest::newRow("7 decimals") << bytes({ 0x00, 0x07, 0x00, 0x98, 0x96, 0x80 }) << 0 << 1.0;
        // The offset joins the raw count before scaling and sign: (100 + 5) / 10 = 10.5, negated
        // to -10.5.
        QTest::newRow("offset in raw counts, before the sign")
            << bytes({ 0x00, 0x09, 0x00, 0x00, 0x00, 0x64 }) << 5 << -10.5;
        QTest::newRow("status byte not read") << bytes({ 0xFF, 0x01, 0x00, 0x00, 0x00, 0x0A }) << 0 << 1.0;
        // Two bytes carry only the flags, so the magnitude is 0 and the offset alone is scaled:
        // 250 / 100 = 2.5.
        QTest::newRow("2 bytes: offset scaled") << bytes({ 0x00, 0x02 }) << 250 << 2.5;
        // With fewer than two bytes the offset is returned unscaled.
        QTest::newRow("1 byte: offset unscaled") << bytes({ 0x03 }) << 250 << 250.0;
        QTest::newRow("empty: offset unscaled") << QByteArray() << -7 << -7.0;
        // The two magnitude bytes present are the high ones, so 0x0102 is shifted up 16 bits.
        QTest::newRow("4 bytes: only those present") << bytes({ 0x00, 0x00, 0x01, 0x02 }) << 0
                                                     << double(0x01020000);
    }

    void decode()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, offset);
        QFETCH(double, expected);
        const double decoded = LegacyProtocol::decodeLegacyValue(value, offset);
        // Adding 1.0 to both sides keeps qFuzzyCompare usable when the expected value is 0.
        QVERIFY2(qFuzzyCompare(decoded + 1.0, expected + 1.0), qPrintable(QString::number(decoded, 'g', 17)));
        // A sign flag on a zero magnitude must still give +0.0, not -0.0.
        QVERIFY(!std::signbit(LegacyProtocol::decodeLegacyValue(bytes({ 0, 0x08, 0, 0, 0, 0 }), 0)));
    }

    void format_data()
    {
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("intDigits");
        QTest::addColumn<float>("overRange");
        QTest::addColumn<QString>("text");
        // One column holds the sign, a space when positive, and padding fills up to intDigits: 4 -
        // 2 integer digits = 2 spaces, so three spaces come before 12.345.
        QTest::newRow("padded to the integer digits") << 12.345f << 3 << 4 << 1999.9f << "   12.345";
        QTest::newRow("negative, no limit") << -7.5f << 1 << 2 << 0.0f << " -7.5";
        QTest::newRow("zero") << 0.0f << 3 << 1 << 1999.9f << "  0.000";
        // integerDigitCount(0.25) is 0, so intDigits 1 adds one pad space before the sign column.
        QTest::newRow("integer part 0 is one wider") << 0.25f << 2 << 1 << 0.0f << "  0.25";
        // Past the limit the text is '1' followed by intDigits dashes, then '.' and one dash per
        // decimal when there are decimals; below minus the limit a '-' comes first.
        QTest::newRow("over range") << 2500.0f << 1 << 4 << 1999.9f << "1----.-";
        QTest::newRow("under range, no decimals") << -2500.0f << 0 << 4 << 1999.9f << "-1----";
        // Decimal counts outside 0 to 5, and NaN values, give "ERROR,".
        QTest::newRow("6 decimals") << 1.0f << 6 << 4 << 1999.9f << "ERROR,";
        // A negative intDigits gives an empty string.
        QTest::newRow("negative integer digits") << 1.0f << 2 << -1 << 1999.9f << "";
        // A limit of 0 turns the range check off.
        QTest::newRow("limit 0: never over range") << 1e9f << 0 << 2 << 0.0f << " 1000000000";
        QTest::newRow("at the limit") << 1999.9f << 1 << 4 << 1999.9f << " 1999.9";
        // Padding uses the truncated integer digits of 9.9996, which is one, while the text rounds
        // to 10.000, so the field comes out one character wider.
        QTest::newRow("digits by truncation, text rounds") << 9.9996f << 3 << 2 << 0.0f << "  10.000";
        QTest::newRow("negative zero not negated") << -0.0f << 1 << 2 << 0.0f << "   0.0";
        QTest::newRow("no integer digits") << 5.5f << 1 << 0 << 0.0f << " 5.5";
        QTest::newRow("very wide column") << 5.5f << 1 << 100 << 0.0f << QString(99, ' ') + " 5.5";
        QTest::newRow("NaN") << nan << 2 << 4 << 1999.9f << "ERROR,";
        QTest::newRow("NaN, no limit") << nan << 2 << 4 << 0.0f << "ERROR,";
        // Infinities count as out of range even with no limit, and a NaN limit does not change
        // that.
        QTest::newRow("+inf, no limit") << inf << 1 << 4 << 0.0f << "1----.-";
        QTest::newRow("-inf, no limit") << -inf << 0 << 3 << 0.0f << "-1---";
        QTest::newRow("+inf, NaN limit") << inf << 2 << 2 << nan << "1--.--";
        QTest::newRow("negative decimals") << 1.0f << -1 << 4 << 0.0f << "ERROR,";
        QTest::newRow("too many decimals") << 1.0f << 100000 << 4 << 0.0f << "ERROR,";
    }

    void format()
    {
        QFETCH(float, value);
        QFETCH(int, decimals);
        QFETCH(int, intDigits);
        QFETCH(float, overRange);
        QFETCH(QString, text);
        QCOMPARE(LegacyProtocol::formatDisplayValue(value, decimals, intDigits, overRange), text);
    }

    // The digits must be Qt's own fixed-point conversion's, for every float a
    // meter or a file can give: ties, tiny and huge values included.
    void formatDigitsEqualQtsConversion()
    {
        // A fixed seed makes every run check the same values.
        std::mt19937 random(20261216);
        // Random magnitudes run from 10^-12 to 10^20, and 3.4e38 in the fixed list covers values
        // near the float maximum.
        std::uniform_real_distribution<double> exponent(-12.0, 20.0);
        std::uniform_int_distribution<int> sign(0, 1);
        QList<float> values = { 0.125f, 0.375f, 2.5f, 1.25f, 0.0625f, 999.5f, 1e-7f, 16777216.0f, 3.4e38f,
                                1.0f / 3.0f, 9.9995f, 0.05f };
        for (int i = 0; i < 20000; ++i)
            values.append(float((sign(random) ? -1.0 : 1.0) * std::pow(10.0, exponent(random))));
        for (float value : values) {
            for (int decimals = 0; decimals <= 5; ++decimals) {
                const QString expected = QLatin1Char(value < 0 ? '-' : ' ')
                    + QString::number(std::fabs(double(value)), 'f', decimals);
                // intDigits 0 and limit 0 remove the padding and the range check, leaving only the
                // sign column and the digits to compare.
                const QString text = LegacyProtocol::formatDisplayValue(value, decimals, 0, 0.0f);
                if (text != expected)
                    QFAIL(qPrintable(QString("%1 at %2 decimals: %3, not %4")
                                         .arg(double(value), 0, 'g', 9).arg(decimals).arg(text, expected)));
            }
        }
    }

    void integerDigitCounts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("digits");
        // Values below 1 in magnitude have no integer digits, and the sign is ignored.
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("0.5") << 0.5 << 0;
        QTest::newRow("1") << 1.0 << 1;
        QTest::newRow("-9.99") << -9.99 << 1;
        QTest::newRow("10") << 10.0 << 2;
        QTest::newRow("999999.9") << 999999.9 << 6;
        // 1e22 has 23 digits, so the count is not limited to what a 64-bit integer holds.
        QTest::newRow("1e22") << 1e22 << 23;
        QTest::newRow("float max") << double(std::numeric_limits<float>::max()) << 39;
        // Infinity and NaN both count as 0 digits.
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << 0;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0;
    }

    void integerDigitCounts()
    {
        QFETCH(double, value);
        QFETCH(int, digits);
        QCOMPARE(LegacyProtocol::integerDigitCount(value), digits);
    }

    void formatIgnoresTheLocale()
    {
        const QLocale saved;
        // A German default locale would use a comma, but the text must keep '.'.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(LegacyProtocol::formatDisplayValue(12.5f, 1, 2, 0.0f), QString(" 12.5"));
        // Restores the saved default so later tests run with the original locale.
        QLocale::setDefault(saved);
    }
};

TARNWICK_TEST_MAIN(SampleValuesTest)
#include "tst_samplevalues.moc"
