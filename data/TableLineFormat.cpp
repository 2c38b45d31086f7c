/*
 * Lays out the fixed-width comma-separated lines of the text tables as pure functions of their
 * arguments. tableLine traces its input and any count mismatch, then defers to formatLine.
 */
#include "data/TableLineFormat.h"

#include "data/DataTrace.h"

namespace TableLineFormat {

quint32 fieldWidth(const QList<quint32>& intPos, const QList<quint32>& decPos, int column)
{
    return intPos.value(column, 0) + decPos.value(column, 0) + fieldMargin;
}

QString formatLine(const QList<quint32>& widths, const QList<QString>& values)
{
    QString line;
    int width = 0;
    for (int i = 0; i < values.size(); ++i) {
        // A missing width carries the previous one forward; before any width, 0 leaves cells
        // unpadded.
        if (i < widths.size())
            width = int(widths.at(i));
        QString cell = values.at(i).trimmed();
        if (i + 1 < values.size())
            cell += QLatin1Char(',');
        // Widths {5}, values {" 1","2"} give "   1," then "    2".
        line += cell.rightJustified(width, QLatin1Char(' '));
    }
    return line;
}

QString tableLine(const QList<quint32>& widths, const QList<QString>& values)
{
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: addLineToTable() = " << values;
    // A mismatch is only traced; the line is still formatted.
    if (values.size() != widths.size()) {
        DATA_TRACE(lcTable) << "ERROR/BUFFER/LOAD: dataPoint(" << values.size() << ")/fieldWidth("
                            << widths.size() << ") mismatch ";
    }
    return formatLine(widths, values);
}

} // namespace TableLineFormat
