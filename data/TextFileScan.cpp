/*
 * Scans a delimited text file's data lines, minus their time column, into TextColumns, stopping
 * early at the first line that columns rejects.
 */
#include "data/TextFileScan.h"

#include "data/DataTrace.h"
#include "data/FileControl.h"
#include "data/TextDataFormat.h"

namespace TextFileScan {

bool columnsOf(const QString& path, TextColumns* columns)
{
    FileControl file(path);
    if (file.getType() > FileControl::Txt || !file.open(QIODevice::ReadOnly)) {
        DATA_TRACE(lcTextFiles) << "ERROR/SCAN: Not a readable text file = " << path;
        return false;
    }
    const QChar delimiter = QLatin1Char(file.getDelimiter());
    QString line;
    while (!file.atEnd() && file.readLine(line)) {
        if (TextDataFormat::isHeaderLine(line))
            continue;
        QStringList values = line.split(delimiter, Qt::KeepEmptyParts);
        values.removeFirst();
        // A line without the delimiter leaves no values and ends the scan. A scan that stops early
        // still returns true.
        if (values.isEmpty() || !columns->add(values))
            break;
    }
    file.close();
    return true;
}

} // namespace TextFileScan
