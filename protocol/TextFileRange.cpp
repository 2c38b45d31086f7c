/*
 * Decides which of a meter's ranges a delimited text file was recorded in, and builds a column
 * format from the file's own values. rangeOf gets the column labels from columnLabels and matches
 * them against each range's tableHeaders. When that gives no single answer, it turns to the legacy
 * header parse, or it tests candidate formats with fits against the TextColumns gathered by
 * TextColumns::add. ownFormat copies a format but takes its decimals, integer digits and limits
 * from those TextColumns.
 */
#include "protocol/TextFileRange.h"

#include "protocol/LegacyProtocol.h"

#include <cmath>

namespace TextFileRange {

namespace {
const QChar headerMark = QLatin1Char('#');

// Appends the lines with no separator between them, in the form the legacy parser is given.
QByteArray joined(const QList<QString>& headerLines)
{
    QByteArray bytes;
    for (const QString& line : headerLines)
        bytes += line.toUtf8();
    return bytes;
}

bool sameLabels(const QList<QString>& headers, const QStringList& labels)
{
    if (headers.size() != labels.size())
        return false;
    for (int i = 0; i < headers.size(); ++i) {
        // Only the header side is trimmed here, because columnLabels already trimmed the labels.
        // Order counts, so the same labels in another order do not match.
        if (headers.at(i).trimmed() != labels.at(i))
            return false;
    }
    return true;
}
} // namespace

QStringList columnLabels(const QList<QString>& headerLines, QChar delimiter)
{
    // Walks back from the end, so the last '#' line is the column line and any plain lines after
    // it are skipped. The result is empty when no line starts with '#'.
    for (int i = headerLines.size() - 1; i >= 0; --i) {
        QString line = headerLines.at(i).trimmed();
        if (!line.startsWith(headerMark))
            continue;
        // Only the first mark is dropped, so "##Time" gives "#Time" as its first label.
        line.remove(0, 1);
        QStringList labels = line.split(delimiter);
        for (QString& label : labels)
            label = label.trimmed();
        return labels;
    }
    return {};
}

int rangeOf(const QList<QString>& headerLines, QChar delimiter, const TextColumns& columns,
            const QList<AdcSetting>& ranges, const QString& meterName)
{
    if (ranges.isEmpty())
        return -1;
    const QStringList labels = columnLabels(headerLines, delimiter);
    QList<int> named;
    for (int i = 0; i < ranges.size(); ++i) {
        if (sameLabels(ranges.at(i).tableHeaders, labels))
            named.append(i);
    }
    if (named.size() == 1)
        return named.first();
    // The legacy result is clamped into the list. With three ranges, 5 gives 2 and -1 gives 0. It
    // is computed before the branches because both the legacy-meter return and the last fallback
    // use it.
    const int fromHeaderLines =
        qBound(0, int(LegacyProtocol::parseADCSettingFromTableHeaders(joined(headerLines), meterName)), ranges.size() - 1);
    if (named.isEmpty() && LegacyProtocol::rangeInHeaderLines(meterName))
        return fromHeaderLines;

    QList<int> candidates = named;
    // Several ranges sharing the labels are narrowed among themselves. Without any, every range
    // with the file's channel count is tried, in list order.
    if (candidates.isEmpty()) {
        for (int i = 0; i < ranges.size(); ++i) {
            if (ranges.at(i).numChan == columns.channels)
                candidates.append(i);
        }
    }
    for (int i : qAsConst(candidates)) {
        if (fits(ranges.at(i).rangeFormat, columns))
            return i;
    }
    return named.isEmpty() ? fromHeaderLines : named.first();
}

bool fits(const RangeFormat& format, const TextColumns& columns)
{
    // Index 0 of decPos is the time column, hence channels + 1. Since channels stays -1 before any
    // data line, a file without data fits nothing.
    if (columns.channels < 1 || format.decPos.size() != columns.channels + 1)
        return false;
    for (int c = 0; c < columns.channels; ++c) {
        if (format.decPos.at(c + 1) != columns.decimals.at(c))
            return false;
        // value(c) gives 0.0f for a missing entry, so a short maxRanges counts as no limit for
        // that channel.
        const float limit = format.maxRanges.value(c);
        // No limit: an over-range text would load as a plain number. The
        // values are kept as floats: compared as such, as they are shown.
        if (limit == 0.0f ? columns.overRange.at(c) : float(columns.largest.at(c)) > limit)
            return false;
    }
    return true;
}

RangeFormat ownFormat(const RangeFormat& format, const TextColumns& columns)
{
    RangeFormat own = format;
    // Only the time column's entries are kept from the given format. Every channel entry is
    // rebuilt below.
    own.decPos = { format.decPos.value(0) };
    own.intPos = { format.intPos.value(0) };
    own.maxRanges.clear();
    own.minRanges.clear();
    for (int c = 0; c < columns.channels; ++c) {
        own.decPos.append(columns.decimals.at(c));
        own.intPos.append(columns.integerDigits.at(c));
        float limit = 0.0f;
        if (columns.overRange.at(c)) {
            // Any limit at or beyond the largest number keeps the numbers
            // and the over-range texts apart; a column of nothing but
            // over-range texts needs one all the same.
            limit = qMax(std::nextafter(float(columns.largest.at(c)), HUGE_VALF), format.maxRanges.value(c));
            if (limit <= 0.0f)
                limit = 1.0f;
        }
        own.maxRanges.append(limit);
        // The lower limit mirrors the upper one, so a column without over-range texts gets 0 both
        // ways, which fits reads as no limit.
        own.minRanges.append(-limit);
    }
    return own;
}

} // namespace TextFileRange
