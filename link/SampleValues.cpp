/*
 * Decodes the meters' 6-byte values and turns values into display texts. decodeLegacyValue reads
 * the flags byte (low three bits decimals, bit 3 sign) and a big-endian magnitude in bytes 2 to 5.
 * formatDisplayValue pads the sign and digits to a fixed integer width and writes over-range
 * values as dashes.
 */
#include "link/LegacyProtocol.h"

#include <cmath>

namespace LegacyProtocol {

namespace {
constexpr int valueSize = 6;

// Builds the dash form, e.g. negative with decimals 2 and intDigits 3 gives "-1---.--".
QString overRangeText(bool negative, qint32 decimals, qint32 intDigits)
{
    QString text = QLatin1String(negative ? "-1" : "1") + QString(intDigits, QLatin1Char('-'));
    if (decimals > 0)
        text += QLatin1Char('.') + QString(decimals, QLatin1Char('-'));
    return text;
}
} // namespace

// Counts the digits of the truncated magnitude by dividing by ten, e.g. 123.7 gives 3; values
// below 1 and non-finite values give 0.
int integerDigitCount(double value)
{
    if (!std::isfinite(value))
        return 0;
    double integerPart = std::trunc(std::fabs(value));
    int digits = 0;
    while (integerPart >= 1.0) {
        integerPart = std::floor(integerPart / 10.0);
        ++digits;
    }
    return digits;
}

double decodeLegacyValue(const QByteArray& bytes, qint32 offset)
{
    if (bytes.size() < 2)
        return double(offset);

    const quint8 flags = quint8(bytes.at(1));
    const int decimals = flags & 0x07;
    const bool negative = flags & 0x08;

    quint32 magnitude = 0;
    // For example, flags 0x0A (two decimals, negative), magnitude 12345 and offset 0 decode to
    // -123.45.
    for (int i = 2; i < valueSize && i < bytes.size(); ++i)
        magnitude |= quint32(quint8(bytes.at(i))) << (8 * (valueSize - 1 - i));

    // Exact: a 32-bit magnitude plus a 32-bit offset fits a double's mantissa.
    double value = double(magnitude) + double(offset);
    // Only a nonzero sum is negated, so zero never becomes -0.
    if (negative && value != 0.0)
        value = -value;
    for (int i = 0; i < decimals; ++i)
        value /= 10.0;
    return value;
}

QString formatDisplayValue(float value, qint32 decimals, qint32 intDigits, float overRange)
{
    if (intDigits < 0)
        return QString();
    // A NaN or an impossible decimal count has no text; never let it reach the digit count.
    if (decimals > maxDisplayDecimals || decimals < 0 || std::isnan(value))
        return QString::fromLatin1(displayErrorText);

    if (std::isinf(value))
        return overRangeText(value < 0, decimals, intDigits);
    // An overRange of 0 turns the limit check off.
    if (overRange != 0.0f) {
        if (value > overRange)
            return overRangeText(false, decimals, intDigits);
        if (value < -overRange)
            return overRangeText(true, decimals, intDigits);
    }

    QString text;
    // Leading blanks pad the integer part to intDigits, e.g. 5.25 with intDigits 3 and decimals 2
    // gives two blanks, the blank sign place and "5.25".
    if (intDigits > 0) {
        const int digits = integerDigitCount(value);
        if (intDigits > digits)
            text = QString(intDigits - digits, QLatin1Char(' '));
    }
    text += value < 0 ? QLatin1Char('-') : QLatin1Char(' ');
    // Zero, including -0, always gets a blank sign and the given number of zero decimals.
    if (value == 0.0f) {
        text += QLatin1Char('0');
        if (decimals > 0)
            text += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    } else {
        text += QString::number(std::fabs(double(value)), 'f', decimals);
    }
    return text;
}

} // namespace LegacyProtocol
