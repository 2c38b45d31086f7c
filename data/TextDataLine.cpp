/*
 * Reads one delimited data line into its time, channel values and per-column number formats,
 * stopping at the first problem with a failure text. columnFormatOf measures the digits each
 * number text shows. read walks the columns in order, so values and formats stay index-aligned
 * with the channels.
 */
#include "data/TextDataLine.h"

#include "data/TextDataFormat.h"

#include <cmath>

namespace {
// The digits a loaded number text gives its column: integer digits up to
// the point (0 without one) and the digits after it of the number written
// with as many decimals as the text has ("-3" gives 0 and 1).
TextDataLine::ColumnFormat columnFormatOf(const QString& text, double value)
{
    const QString trimmed = text.trimmed();
    const int point = trimmed.indexOf(QLatin1Char('.'));
    // Decimals are counted from the text, not the value. For "12.50", whose value is 12.5, this
    // gives fixed "12.50", digits 2 and decimals 2.
    const int places = point < 0 ? 0 : trimmed.size() - point - 1;
    const QString fixed = QString::number(value, 'f', places);
    const int at = qMax(0, fixed.indexOf(QLatin1Char('.')));
    TextDataLine::ColumnFormat format;
    format.number = true;
    format.digits = quint32(at);
    format.decimals = quint32(qMax(0, fixed.size() - at - 1));
    return format;
}
} // namespace

TextDataLine TextDataLine::read(const QString& line, QChar delimiter, int channels, const float* limits)
{
    TextDataLine read;
    if (!line.contains(delimiter)) {
        read.failure = QStringLiteral("ERROR/LOAD: Delimiter not found on line: ") + delimiter;
        return read;
    }
    // Empty fields are kept, so a trailing delimiter adds a column and the count check below
    // fails.
    read.parts = line.split(delimiter, Qt::KeepEmptyParts);
    if (read.parts.size() != channels + 1) {
        read.failure = QStringLiteral("ERROR/LOAD: Wrong number of columns = %1, expected = %2")
                           .arg(read.parts.size())
                           .arg(channels + 1);
        return read;
    }
    read.time = TextDataFormat::parseTime(read.parts.at(0));
    if (!read.time.isValid()) {
        read.failure = QStringLiteral("ERROR/LOAD DELIMITED: Can't parse time data point = ") + read.parts.at(0);
        return read;
    }
    for (int i = 1; i <= channels; ++i) {
        const QString& part = read.parts.at(i);
        bool number = false;
        const double value = part.toDouble(&number);
        // A text that converts to infinity or NaN is not taken as a number; if it has a '-', it
        // falls to the over-range case.
        if (number && std::isfinite(value)) {
            read.formats.append(columnFormatOf(part, value));
            read.values.append(value);
        } else if (part.contains(QLatin1Char('-'))) {
            // limits is indexed by channel, one behind the column. With a limit of 100, "-OL"
            // gives -101 and "OL-" gives 101, since only a leading '-' after trimming sets the
            // sign.
            const double beyond = double(limits[i - 1]) + 1.0;
            read.values.append(part.trimmed().startsWith(QLatin1Char('-')) ? -beyond : beyond);
            read.formats.append(ColumnFormat());
        } else {
            read.failure = QStringLiteral("ERROR/LOAD DATA FILE: Couldn't parse data point = ") + part;
            return read;
        }
    }
    return read;
}
