/*
 * Parses one range text into an AdcSetting. parse splits the text at ':' and runs the item parsers
 * in a fixed order. The headers set numChan first, then the formats are cleared and column 0 is
 * set for the time mode. OVERANGE then builds one entry per channel, and DECIMAL can only adjust
 * entries that already exist, so it must run after OVERANGE. avblFreqs is refilled on every parse.
 */
#include "protocol/AdcSetting.h"

#include "protocol/ProtocolTrace.h"

// The range texts of a meter with selectable ranges; the column layout they
// describe is built in AdcColumns.cpp.

namespace {
const QString labelKey = QStringLiteral("LABEL");
const QString headersKey = QStringLiteral("TABLE_HEADERS");
const QString overRangeKey = QStringLiteral("OVERANGE");
const QString decimalKey = QStringLiteral("DECIMAL");
const QString freqsKey = QStringLiteral("AVBL_FREQS");

// The meter's over-range value gives the decimals after its '.' and the
// integer digits before it (a sign counts as a digit).
struct OverRangeDigits
{
    quint32 decimals = 0;
    quint32 integers = 0;
};

OverRangeDigits overRangeDigits(const QString& value)
{
    // Example: "200.00" gives 2 decimals and 3 integers. "-5" has no '.' and gives 0 decimals and
    // 2 integers.
    const int dot = value.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return { 0, quint32(value.size()) };
    return { quint32(value.size() - dot - 1), quint32(dot) };
}
} // namespace

AdcSetting::AdcSetting()
{
    clear();
}

void AdcSetting::clear()
{
    label = QString();
    numChan = 0;
    tableHeaders.clear();
    units.clear();
    rangeFormat = RangeFormat();
}

void AdcSetting::parse(const QString& text, bool absoluteTime)
{
    const QStringList items = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    parseLabel(items);
    parseTableHeaders(items);
    // Clearing before setTimeColumnFormat leaves exactly one entry, the time column, so
    // parseOverRange's appended channels follow it.
    rangeFormat.decPos.clear();
    rangeFormat.intPos.clear();
    setTimeColumnFormat(absoluteTime);
    parseOverRange(items);
    parseDecimal(items);
    parseAvblFreqs(items);
}

bool AdcSetting::findKeyword(const QStringList& items, const QString& key, QString& value)
{
    for (const QString& item : items) {
        // The key may sit anywhere in the item, and every '=' is removed, not only the separator:
        // "OVERANGE=200.00" yields "200.00".
        if (item.contains(key)) {
            value = item;
            value.remove(key);
            value.remove(QLatin1Char('='));
            return true;
        }
    }
    return false;
}

// "-200.00 to 200.00 G" names the range by its upper limit, "200.00".
void AdcSetting::parseLabel(const QStringList& items)
{
    QString value;
    if (!findKeyword(items, labelKey, value))
        return;
    // Only the first '-' goes, so "-200.00 to 200.00 G" becomes "200.00 to 200.00 G" and only the
    // text before " to" is kept. Without a '-' the whole value is kept.
    const int dash = value.indexOf(QLatin1Char('-'));
    if (dash >= 0) {
        value.remove(dash, 1);
        const int to = value.indexOf(QLatin1String("to"));
        if (to >= 0)
            value = value.left(qMax(0, to - 1));
    }
    label = value.trimmed();
}

void AdcSetting::parseTableHeaders(const QStringList& items)
{
    QString value;
    if (findKeyword(items, headersKey, value))
        setTableHeaders(value);
}

void AdcSetting::parseOverRange(const QStringList& items)
{
    QString value;
    if (!findKeyword(items, overRangeKey, value))
        return;
    RangeFormat& format = rangeFormat;
    // Keeps the time column's decimals set by setTimeColumnFormat and drops any channel entries
    // before new ones are appended.
    const quint32 timeDecimals = format.decPos.value(0, 0);
    format.decPos = { timeDecimals };
    if (format.intPos.isEmpty())
        format.intPos.append(0);

    format.overRangeText = value;
    const float limit = value.toFloat();
    format.maxRanges.clear();
    format.minRanges.clear();

    const OverRangeDigits digits = overRangeDigits(value);
    // Every channel gets the same digits and the symmetric range from -limit to limit. A value
    // toFloat cannot read gives a limit of 0.
    for (int channel = 0; channel < numChan; ++channel) {
        format.decPos.append(digits.decimals);
        format.intPos.append(digits.integers);
        format.maxRanges.append(limit);
        format.minRanges.append(-limit);
    }
}

// Each column keeps its total width: what it gains in decimals it loses in
// integer digits.
void AdcSetting::parseDecimal(const QStringList& items)
{
    QString value;
    if (!findKeyword(items, decimalKey, value))
        return;
    RangeFormat& format = rangeFormat;
    const QStringList parts = value.split(QLatin1Char(','));
    // The list must have one entry per existing decPos entry, time column included; otherwise it
    // is ignored.
    if (parts.isEmpty() || parts.size() != format.decPos.size() || format.intPos.size() < parts.size())
        return;

    QList<quint32> decimals;
    for (int column = 0; column < parts.size(); ++column) {
        bool ok = false;
        quint32 wanted = parts[column].toUInt(&ok);
        // A part that is not a number asks for 0 decimals.
        if (!ok)
            wanted = 0;
        // Checking wanted against the width also keeps the later unsigned subtraction from
        // wrapping.
        const quint32 width = format.intPos[column] + format.decPos[column];
        // A meter's number must not blow up the column the formatter pads.
        if (wanted > maxDecimals || wanted > width) {
            PROTOCOL_TRACE(lcProtocol) << "ERROR/LEGACY: DECIMAL list ignored, column " << column << " cannot take "
                                   << parts[column] << " decimals";
            return;
        }
        decimals.append(wanted);
    }
    // Changes are applied only after every column has passed, so a rejected list changes nothing.
    // Example: intPos 3 and decPos 2 with DECIMAL 3 give intPos 2 and decPos 3.
    for (int column = 0; column < decimals.size(); ++column) {
        const quint32 old = format.decPos[column];
        if (decimals[column] == old)
            continue;
        format.intPos[column] = format.intPos[column] + old - decimals[column];
        format.decPos[column] = decimals[column];
    }
}

void AdcSetting::parseAvblFreqs(const QStringList& items)
{
    avblFreqs.clear();
    QString value;
    if (!findKeyword(items, freqsKey, value))
        return;
    // A part that is not a number becomes code 0, and an empty value yields the single code 0.
    const QStringList parts = value.split(QLatin1Char(','));
    for (const QString& part : parts)
        avblFreqs.append(qint16(part.toInt()));
}
