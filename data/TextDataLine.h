#ifndef TARNWICK_DATA_TEXTDATALINE_H
#define TARNWICK_DATA_TEXTDATALINE_H

#include <QChar>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// One data line of a delimited file, read into its time, its values and the
// column formats its number texts give; or why it cannot be read, as the
// trace text of the loaders. Pure: the caller decides what a line that does
// not read means (a failed load, or a cut-off last line left out).
struct TextDataLine
{
    // The format a number text gives its column; an over-range text gives none.
    struct ColumnFormat
    {
        bool number = false;
        quint32 digits = 0;    // integer digits, up to the point (0 without one)
        quint32 decimals = 0;
    };

    QStringList parts;            // the time text, then one text per channel
    QDateTime time;
    QList<double> values;
    QList<ColumnFormat> formats;  // one per channel
    QString failure;              // empty when the line reads

    // The line split at the delimiter into the time and `channels` values;
    // an over-range text (not a number, with a '-') reads as just beyond the
    // channel's limit in limits[c], with its sign.
    static TextDataLine read(const QString& line, QChar delimiter, int channels, const float* limits);
};

#endif
