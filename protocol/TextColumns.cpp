/*
 * Accumulates, column by column over the lines of a text data set, the widest decimals, the widest
 * integer digits, the largest magnitude and whether any over-range text was seen. The first
 * accepted line fixes the channel count and seeds every list. Each later line must have that same
 * count, and it can only widen the lists.
 */
#include "protocol/TextColumns.h"

#include "protocol/LegacyProtocol.h"

#include <cmath>

namespace {
// Digits after the first '.', as the loaders count a text's decimals.
quint32 decimalsOf(const QString& text)
{
    const int point = text.indexOf(QLatin1Char('.'));
    // For example, "12.345" gives 3 and "-1.--" gives 2.
    return point < 0 ? 0 : quint32(text.size() - point - 1);
}

// The characters before the point of an over-range text, its sign left out.
quint32 overRangeDigits(const QString& text)
{
    const int point = text.indexOf(QLatin1Char('.'));
    const int before = point < 0 ? text.size() : point;
    // For example, "-1---.--" gives 4: the sign is left out and the leading 1 is counted.
    return quint32(qMax(0, before - (text.startsWith(QLatin1Char('-')) ? 1 : 0)));
}
} // namespace

bool TextColumns::add(const QStringList& values)
{
    if (channels >= 0 && values.size() != channels)
        return false;
    QList<quint32> lineDecimals;
    QList<quint32> lineDigits;
    QList<double> magnitudes;
    QList<bool> overRanges;
    for (const QString& value : values) {
        const QString text = value.trimmed();
        bool number = false;
        const double v = text.toDouble(&number);
        if (number && std::isfinite(v)) {
            magnitudes.append(std::fabs(v));
            lineDigits.append(quint32(LegacyProtocol::integerDigitCount(v)));
            overRanges.append(false);
        } else if (text.contains(QLatin1Char('-'))) {
            magnitudes.append(0.0);
            lineDigits.append(overRangeDigits(text));
            overRanges.append(true);
        } else {
            return false;
        }
        lineDecimals.append(decimalsOf(text));
    }
    if (channels < 0) {
        channels = values.size();
        decimals = lineDecimals;
        integerDigits = lineDigits;
        largest = magnitudes;
        overRange = overRanges;
        return true;
    }
    for (int c = 0; c < channels; ++c) {
        decimals[c] = qMax(decimals.at(c), lineDecimals.at(c));
        integerDigits[c] = qMax(integerDigits.at(c), lineDigits.at(c));
        largest[c] = qMax(largest.at(c), magnitudes.at(c));
        overRange[c] = overRange.at(c) || overRanges.at(c);
    }
    return true;
}
