#ifndef TARNWICK_PROTOCOL_SETTINGS_H
#define TARNWICK_PROTOCOL_SETTINGS_H

#include "protocol/AdcSetting.h"

#include <QMetaType>
#include <QString>

// The meter's current settings together with the column format in force.
struct Settings
{
    static constexpr const char defaultMeterName[] = "Quenmark Meter";

    bool absoluteTime = false;   // time column shows absolute date and time
    QString meterName = QString::fromLatin1(defaultMeterName);
    float streamPeriod = 0.0f;   // seconds between samples = currFreq x baseFreq
    quint16 currFreq = 0;        // stream-period code ("CURR_FREQ")
    quint8 adcIndex = 0;         // selected measurement range ("VAR_ADC")
    AdcSetting adcSetting;       // the range in force
    bool recChg = false;         // "REC_CHG"
    bool dcWithPh = false;       // "DC_WITH_PH"
};

Q_DECLARE_METATYPE(Settings)

#endif
