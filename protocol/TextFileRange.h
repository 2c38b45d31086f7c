#ifndef TARNWICK_PROTOCOL_TEXTFILERANGE_H
#define TARNWICK_PROTOCOL_TEXTFILERANGE_H

#include "protocol/AdcSetting.h"
#include "protocol/TextColumns.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// The range of the meter that a delimited text file was recorded in, and the
// column format that shows its values as the file holds them.
namespace TextFileRange {

// The labels of a file's column line, the last of its '#' lines:
// "#Time,Bx (gauss)" gives Time and Bx (gauss).
QStringList columnLabels(const QList<QString>& headerLines, QChar delimiter);

// The index into ranges of the file's range: the one range whose headers are
// the file's column line; else, for a meter whose sets name their range in
// their header lines, the range they name; else the first range (of those
// the column line names, or of all with the file's channel count) whose
// format fits the values; else the first the column line names, or what the
// header lines give. -1 without ranges.
int rangeOf(const QList<QString>& headerLines, QChar delimiter, const TextColumns& columns,
            const QList<AdcSetting>& ranges, const QString& meterName);

// Whether the format, of as many channels, shows every value of the columns
// as the file holds it: in the same decimals, no number beyond its limit,
// and a limit for every column with over-range texts.
bool fits(const RangeFormat& format, const TextColumns& columns);

// The format with the columns' own decimals and integer digits, and no limit
// but for columns with over-range texts, whose limit holds every number of
// the column; the time column as it was.
RangeFormat ownFormat(const RangeFormat& format, const TextColumns& columns);

} // namespace TextFileRange

#endif
