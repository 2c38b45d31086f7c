#include "protocol/AdcSetting.h"

#include "protocol/LegacyProtocol.h"
#include "protocol/ProtocolTrace.h"

#include <cmath>

// The column layout of a range: headers, units, time column and the formats
// rebuilt from the decimal positions in a sample.

namespace {
const QString voltageWord = QStringLiteral("voltage");
const QString voltsWord = QStringLiteral("Volts");

// "Input Voltage (V)" reads "Input Volts (V)"; the word goes in any case.
QString withVolts(QString header)
{
    const int at = header.indexOf(voltageWord, 0, Qt::CaseInsensitive);
    if (at < 0)
        return header;
    header.remove(voltageWord, Qt::CaseInsensitive);
    header.insert(at, voltsWord);
    return header;
}

// The text between the first '(' and the first ')'.
QString unitOf(const QString& header)
{
    const int close = header.indexOf(QLatin1Char(')'));
    if (close < 0)
        return QString();
    const int open = header.indexOf(QLatin1Char('('));
    if (open < 0)
        return header.left(close);
    if (close < open)
        return QString();
    const QString unit = header.mid(open + 1, close - open - 1);
    if (unit == QLatin1String("gauss"))
        return QStringLiteral("G");
    if (unit == QLatin1String("milligauss"))
        return QStringLiteral("mG");
    return unit;
}

} // namespace

void AdcSetting::setTableHeaders(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    const int channels = parts.size() - 1;
    numChan = quint8(channels);
    tableHeaders.clear();
    units.clear();
    if (channels > maxChannels) {
        tableHeaders.append(QStringLiteral("channel_name_error"));
        units.append(QStringLiteral("unit_error"));
        return;
    }
    for (int column = 0; column < parts.size(); ++column) {
        const QString& part = parts[column];
        if (part.contains(QLatin1String("Magnitude")) || part.contains(QLatin1String("Sum")))
            rangeFormat.magnitudeIndex = column;
        const QString header = withVolts(part);
        tableHeaders.append(header);
        // One unit per data channel, so a channel named after a time keeps
        // the later units on their channels.
        if (column == 0)
            continue;
        units.append(header.contains(QLatin1String("time"), Qt::CaseInsensitive) ? QString() : unitOf(header));
    }
}

void AdcSetting::setTimeColumnFormat(bool absoluteTime)
{
    RangeFormat& format = rangeFormat;
    if (format.decPos.isEmpty())
        format.decPos.append(0);
    if (format.intPos.isEmpty())
        format.intPos.append(0);
    format.decPos[0] = absoluteTime ? RangeFormat::absoluteTimeDecimals : RangeFormat::relativeTimeDecimals;
    format.intPos[0] = absoluteTime ? RangeFormat::absoluteTimeDigits : RangeFormat::relativeTimeDigits;
}

void AdcSetting::setDecPos(const QList<float>& overRange, const QList<quint32>& decPosList)
{
    // The positions come from the meter's samples; one without a limit would
    // leave the channel without a format, so the last good one stays.
    if (decPosList.size() < numChan + 1) {
        PROTOCOL_TRACE(lcProtocol) << "ERROR/LEGACY: Decimal positions for " << numChan << " channels missing: "
                               << decPosList;
        return;
    }
    for (int channel = 0; channel < numChan; ++channel) {
        if (decPosList[channel + 1] >= quint32(overRange.size())) {
            PROTOCOL_TRACE(lcProtocol) << "ERROR/LEGACY: No over-range limit for decimal position "
                                   << decPosList[channel + 1];
            return;
        }
    }

    RangeFormat& format = rangeFormat;
    format.decPos = { decPosList[0] };
    const quint32 timeDigits = format.intPos.value(0, 0);
    format.intPos = { timeDigits };
    format.maxRanges.clear();
    format.minRanges.clear();
    for (int channel = 0; channel < numChan; ++channel) {
        const quint32 decimals = decPosList[channel + 1];
        const float limit = overRange[int(decimals)];
        format.decPos.append(decimals);
        format.intPos.append(quint32(LegacyProtocol::integerDigitCount(limit)));
        format.maxRanges.append(limit);
        format.minRanges.append(-limit);
    }
}
