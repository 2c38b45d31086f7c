/*
 * Builds a range's list text: its label, a ± in front unless meterName equals unsignedRangeMeter,
 * then the unit part of table header 1, which is empty when there is no such header.
 */
#include "control/RangeLabel.h"

#include "protocol/AdcSetting.h"

namespace {
// The meter whose range labels carry no sign.
const QString unsignedRangeMeter = QStringLiteral("NRB7");

// The header is cut after the first ')', then kept from " (" on; without " (" the result is empty.
QString unitPart(const QString& header)
{
    QString part = header;
    const int close = part.indexOf(QLatin1Char(')'));
    if (close >= 0)
        part = part.left(close + 1);
    const int open = part.indexOf(QLatin1String(" ("));
    return open >= 0 ? part.mid(open) : QString();
}
} // namespace

namespace RangeLabel {

QString make(const AdcSetting& range, const QString& meterName)
{
    QString label = range.label;
    if (meterName != unsignedRangeMeter)
        label.prepend(QChar(0x00B1));
    return label + unitPart(range.tableHeaders.value(1));
}

} // namespace RangeLabel
