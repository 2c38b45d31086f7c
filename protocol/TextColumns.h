#ifndef TARNWICK_PROTOCOL_TEXTCOLUMNS_H
#define TARNWICK_PROTOCOL_TEXTCOLUMNS_H

#include <QList>
#include <QStringList>

// What the data lines of a delimited text file hold, column by column: what
// a column format needs to show every value as the file holds it. Taken line
// by line, as the loaders read the values: a number, or an over-range text
// (one holding '-', "1---.--").
struct TextColumns
{
    int channels = -1;               // values per data line; -1 before the first
    QList<quint32> decimals;         // per channel: the most digits after the point
    QList<quint32> integerDigits;    // per channel: the most digits before it
    QList<double> largest;           // per channel: the largest magnitude of its numbers
    QList<bool> overRange;           // per channel: an over-range text appears

    // The value texts of one data line, the time left out. False, nothing
    // taken, for a line the loaders would stop at: another count of values
    // than the first line's, or a value that is neither.
    bool add(const QStringList& values);
};

#endif
