#ifndef TARNWICK_LINK_ADCSETTING_H
#define TARNWICK_LINK_ADCSETTING_H

#include "link/RangeFormat.h"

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

    QString label;             // the range's name for the range list
    quint8 numChan = 0;        // data channels = table columns - 1
    QList<QString> tableHeaders; // all column headers, time column first
    QList<QString> fieldTypes; // per data channel "DC", "AC" or "PH"
    QList<QString> units;      // unit per data channel (entry 0 = channel 1)
    RangeFormat rangeFormat;
    QList<qint16> avblFreqs;   // stream-period codes this range allows
};

#endif
