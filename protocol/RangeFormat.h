#ifndef TARNWICK_PROTOCOL_RANGEFORMAT_H
#define TARNWICK_PROTOCOL_RANGEFORMAT_H

#include <QList>
#include <QString>

// Column format of a measurement range. Column 0 is always the time column,
// columns 1..n the data channels; maxRanges/minRanges have one entry per data
// channel, decPos/intPos one more (the time column first).
struct RangeFormat
{
    QString overRangeText;       // the over-range value exactly as the meter sent it
    QList<float> maxRanges;      // upper limit per data channel
    QList<float> minRanges;      // lower limit per data channel (the negated upper limit)
    qint32 magnitudeIndex = -1;  // column holding "Magnitude" or "Sum"; -1 none
    QList<quint32> decPos;       // decimals per column
    QList<quint32> intPos;       // integer digits per column

    // Format of the time column: a full date and time, or seconds since the start.
    static constexpr quint32 absoluteTimeDecimals = 0;
    static constexpr quint32 absoluteTimeDigits = 25;
    static constexpr quint32 relativeTimeDecimals = 3;
    static constexpr quint32 relativeTimeDigits = 8;
};

#endif
