/*
 * Builds column formats and range indexes from sources other than a range text. defaultDecPosList
 * makes a fallback decimal list from the first positive over-range limit. applyMilligaussHeaders
 * patches the headers and units that setTableHeaders has already split. The NRB7 decoder reads a
 * downloaded set's '#'-separated header, and parseADCSettingFromTableHeaders reaches it only when
 * rangeInHeaderLines accepts the meter name.
 */
#include "protocol/LegacyProtocol.h"

#include "protocol/ProtocolTrace.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"

// Column formats and ranges that come from other texts than a range text: the
// over-range limits of the properties, one model's milligauss headers, and the
// header of a downloaded ion-counter data set.

namespace LegacyProtocol {

namespace {
const QString milligaussSuffix = QStringLiteral(" (milligauss)");
const QString milligaussUnit = QStringLiteral("mG");
const QString ionCounterWithRanges = QStringLiteral("NRB7Max");
constexpr int limitDigits = 6;

// Decimals of a limit as it prints with six significant digits.
quint32 printedDecimals(float limit)
{
    // Example: 199.99 prints as "199.99" and gives 2 decimals, while 2000 prints as "2000" and
    // gives 0. A value printed in exponent form counts only what follows its '.'.
    const QString printed = QString::number(double(limit), 'g', limitDigits);
    const int dot = printed.indexOf(QLatin1Char('.'));
    return dot < 0 ? 0 : quint32(printed.size() - dot - 1);
}

// Searches from the end, so the last matching item wins. Returns an empty array when nothing
// matches.
QByteArray lastItemContaining(const QList<QByteArray>& items, const char* word)
{
    for (int i = items.size() - 1; i >= 0; --i) {
        if (items[i].contains(word))
            return items[i];
    }
    return QByteArray();
}
} // namespace

QList<quint32> defaultDecPosList(const Properties& properties, const Settings& settings)
{
    const RangeFormat& current = settings.adcSetting.rangeFormat;
    // A settings format that already has both lists gets no fallback, only the empty list.
    if (!current.decPos.isEmpty() && !current.intPos.isEmpty())
        return {};
    // Limits are stored by number of decimals, and the first positive one is used. Example:
    // overRange {0, 199.99, 0, 0} with two channels gives {time decimals, 2, 2}.
    for (const float limit : properties.overRange) {
        if (limit <= 0.0f)
            continue;
        QList<quint32> decimals;
        decimals.append(settings.absoluteTime ? RangeFormat::absoluteTimeDecimals
                                              : RangeFormat::relativeTimeDecimals);
        const quint32 channelDecimals = printedDecimals(limit);
        for (int channel = 0; channel < properties.adcSetting.numChan; ++channel)
            decimals.append(channelDecimals);
        return decimals;
    }
    return {};
}

void applyMilligaussHeaders(QList<QString>& headers, QList<QString>& units)
{
    for (int column = 1; column < headers.size(); ++column) {
        if (headers[column].contains(QLatin1Char('(')))
            continue;
        headers[column].append(milligaussSuffix);
        // units has one entry per data channel, so header column n maps to units[n - 1]. The size
        // check keeps a short units list from being indexed past its end.
        if (units.size() >= column)
            units[column - 1] = milligaussUnit;
    }
}

// The ion counter's six ranges: scale 3 or 6, each for negative ions, positive
// ions, or both.
quint8 NRB7parseADCSettingFromTableHeaders(const QByteArray& header)
{
    PROTOCOL_TRACE(lcProtocol) << "STATUS/LEGACY: NRB7parseADCSettingFromTableHeaders()";
    const QList<QByteArray> items = header.split('#');
    const QByteArray scale = lastItemContaining(items, "Scale");
    const QByteArray time = lastItemContaining(items, "Time");
    if (scale.isEmpty() || time.isEmpty())
        return 0;
    const bool three = scale.contains('3');
    const bool six = scale.contains('6');
    // Exactly one of '3' and '6' must appear; both or neither give 0.
    if (three == six)
        return 0;
    const bool positive = time.contains('+');
    const bool negative = time.contains('-');
    if (!positive && !negative)
        return 0;
    // Scale 3 gives 0 for negative and 1 for positive, and scale 6 gives 2 and 3. Both signs give
    // 4 or 5. A failed parse also returns 0.
    const quint8 scaleOffset = six ? 1 : 0;
    if (positive && negative)
        return quint8(4 + scaleOffset);
    return quint8(2 * scaleOffset + (positive ? 1 : 0));
}

quint8 parseADCSettingFromTableHeaders(const QByteArray& header, const QString& meterName)
{
    if (rangeInHeaderLines(meterName))
        return NRB7parseADCSettingFromTableHeaders(header);
    return 0;
}

bool rangeInHeaderLines(const QString& meterName)
{
    return meterName == ionCounterWithRanges;
}

} // namespace LegacyProtocol
