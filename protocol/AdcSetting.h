#ifndef TARNWICK_PROTOCOL_ADCSETTING_H
#define TARNWICK_PROTOCOL_ADCSETTING_H

#include "protocol/RangeFormat.h"

#include <QList>
#include <QString>
#include <QStringList>

// One measurement range ("ADC setting") with the column layout that goes with it.
class AdcSetting
{
public:
    AdcSetting();

    // Resets everything but fieldTypes and avblFreqs, which Meter fills from
    // other sources and the property parser must not lose.
    void clear();

    // Fills the record from one range text: items separated by ':', the
    // keywords "LABEL", "TABLE_HEADERS", "OVERANGE", "DECIMAL", "AVBL_FREQS".
    void parse(const QString& text, bool absoluteTime);

    // The first item containing key anywhere; value is that item without the
    // key and without any '='.
    static bool findKeyword(const QStringList& items, const QString& key, QString& value);

    void parseLabel(const QStringList& items);
    void parseTableHeaders(const QStringList& items);
    void parseOverRange(const QStringList& items);
    void parseDecimal(const QStringList& items);
    void parseAvblFreqs(const QStringList& items);

    // Channel count, headers, units and magnitude column from a comma-separated
    // header list whose first entry is the time column.
    void setTableHeaders(const QString& text);
    // Format of column 0: absolute date and time, or seconds since the start.
    void setTimeColumnFormat(bool absoluteTime);
    // Rebuilds the format from the decimal positions a fixed-range meter
    // reports in its samples (entry 0 the time column).
    void setDecPos(const QList<float>& overRange, const QList<quint32>& decPosList);

    QString label;             // the range's name for the range list
    quint8 numChan = 0;        // data channels = table columns - 1
    QList<QString> tableHeaders; // all column headers, time column first
    QList<QString> fieldTypes; // per data channel "DC", "AC" or "PH"
    QList<QString> units;      // unit per data channel (entry 0 = channel 1)
    RangeFormat rangeFormat;
    QList<qint16> avblFreqs;   // stream-period codes this range allows

    // More data channels than a stream frame can carry.
    static constexpr int maxChannels = 5;
    // The samples carry a decimal position in 3 bits.
    static constexpr quint32 maxDecimals = 7;
};

#endif
