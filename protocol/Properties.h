#ifndef TARNWICK_PROTOCOL_PROPERTIES_H
#define TARNWICK_PROTOCOL_PROPERTIES_H

#include "protocol/AdcSetting.h"

#include <QList>
#include <QMetaType>
#include <QString>

// What a meter reports about itself once per connection.
struct Properties
{
    QString meterName;           // "METER_NAME", later its display model code
    QString firmware;            // "FIRMWARE"
    QString serial;              // "SERIAL"
    qint32 commProto = 1;        // kind of link (a CommProtocol)
    QString commInfo;            // port name or address of the link
    QList<qint16> avblFreqs;     // stream-period codes ("AVBL_FREQS")
    float baseFreq = 0.0f;       // seconds per stream-period code step
    QList<float> overRange;      // over-range limit by number of decimals (0..3)
    bool possFileHead = false;   // data sets kept in the meter's own memory
    bool sdCard = false;
    bool remoteZero = false;
    bool dcWithPh = true;
    bool trackTime = false;
    bool noSettings = false;     // the meter has no settings reply
    AdcSetting adcSetting;       // fixed column layout from "TABLE_HEADERS"
    bool varAdcSett = false;     // selectable measurement ranges
    quint8 numAdcSettings = 0;   // entries received into adcSettings
    QList<AdcSetting> adcSettings;
};

Q_DECLARE_METATYPE(Properties)

#endif
