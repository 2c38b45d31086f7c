#ifndef TARNWICK_DATA_TABLELINEFORMAT_H
#define TARNWICK_DATA_TABLELINEFORMAT_H

#include <QList>
#include <QString>

// The fixed-width line layout of the text tables. Functions of their arguments
// only, so that the tables (GUI thread) and the data-set loaders (worker
// thread, over their own string and a copy of the widths) lay lines out with
// the same code.
namespace TableLineFormat {

// Blanks added to a column's digits to give its field width.
constexpr quint32 fieldMargin = 10;
// Time column widths the loaders use.
constexpr quint32 relativeTimeWidth = 14;
constexpr quint32 absoluteTimeWidth = 28;

// Field width of a column: integer digits + decimals + fieldMargin. A column
// missing from either list counts 0 digits there (no format received yet).
quint32 fieldWidth(const QList<quint32>& intPos, const QList<quint32>& decPos, int column);

// One line, without a line end: each value trimmed, followed by "," unless it
// is the last, and right-aligned in its column's field (the comma is part of
// the padded field). A longer cell is written whole. Values past the last
// width keep the last width; without widths the cells are not padded.
QString formatLine(const QList<quint32>& widths, const QList<QString>& values);

// The line a table's addLineToTable writes for these widths: formatLine, with
// the table's traces of the values and of a count that differs from the widths'.
QString tableLine(const QList<quint32>& widths, const QList<QString>& values);

} // namespace TableLineFormat

#endif
