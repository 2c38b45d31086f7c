#include "protocol/LegacyProtocol.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace LegacyProtocol {

namespace {
constexpr int valueSize = 6;

QString overRangeText(bool negative, qint32 decimals, qint32 intDigits)
{
    QString text = QLatin1String(negative ? "-1" : "1") + QString(intDigits, QLatin1Char('-'));
    if (decimals > 0)
        text += QLatin1Char('.') + QString(decimals, QLatin1Char('-'));
    return text;
}
// Room for the digits of any value the fast path of writeFixed takes.
constexpr int fixedTextCapacity = 24;
// Room for a whole text built on the stack; wider ones are built in a QString.
constexpr int stackTextCapacity = 96;

// Writes |value| in fixed-point notation with the given decimals (0 to 5),
// rounded half away from zero as QString::number rounds, and returns its
// length; -1 when the value is too large for this path. Every sample is a
// float, and a float times 10^5 is a whole number of at most 41 bits, so the
// scaled value is exact in a double and its digits can be taken as an
// integer's. Every displayed and written value comes through here, millions
// of them in a save.
int writeFixed(char* out, double magnitude, int decimals)
{
    static constexpr double scale[] = { 1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0 };
    static constexpr double exactIntegers = 9007199254740992.0; // 2^53
    const double scaled = std::round(magnitude * scale[decimals]);
    if (!(scaled < exactIntegers))
        return -1;
    quint64 n = quint64(scaled);
    char reversed[fixedTextCapacity];
    int length = 0;
    for (int i = 0; i < decimals; ++i) {
        reversed[length++] = char('0' + n % 10);
        n /= 10;
    }
    if (decimals > 0)
        reversed[length++] = '.';
    do {
        reversed[length++] = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    for (int i = 0; i < length; ++i)
        out[i] = reversed[length - 1 - i];
    return length;
}
} // namespace

int integerDigitCount(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Powers of ten up to 10^22 are exact doubles: compare with them, as this
    // runs for every value formatted; beyond them count by division.
    static constexpr double powers[] = { 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    double integerPart = std::trunc(std::fabs(value));
    int digits = 0;
    while (digits < int(std::size(powers)) && integerPart >= powers[digits])
        ++digits;
    if (digits < int(std::size(powers)))
        return digits;
    integerPart = std::floor(integerPart / powers[digits - 1]);
    while (integerPart >= 10.0) {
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
    for (int i = 2; i < valueSize && i < bytes.size(); ++i)
        magnitude |= quint32(quint8(bytes.at(i))) << (8 * (valueSize - 1 - i));

    // Exact: a 32-bit magnitude plus a 32-bit offset fits a double's mantissa.
    double value = double(magnitude) + double(offset);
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
    if (overRange != 0.0f) {
        if (value > overRange)
            return overRangeText(false, decimals, intDigits);
        if (value < -overRange)
            return overRangeText(true, decimals, intDigits);
    }

    const int digits = intDigits > 0 ? integerDigitCount(value) : 0;
    const int padding = intDigits > digits ? intDigits - digits : 0;
    const char sign = value < 0 ? '-' : ' ';
    const double magnitude = std::fabs(double(value));
    if (padding + 1 + fixedTextCapacity <= stackTextCapacity) {
        char text[stackTextCapacity];
        std::memset(text, ' ', size_t(padding));
        text[padding] = sign;
        const int length = writeFixed(text + padding + 1, magnitude, decimals);
        if (length >= 0)
            return QString::fromLatin1(text, padding + 1 + length);
    }
    return QString(padding, QLatin1Char(' ')) + QLatin1Char(sign) + QString::number(magnitude, 'f', decimals);
}

} // namespace LegacyProtocol
