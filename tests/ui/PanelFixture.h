/*
 * Builds the meter records that the panel tests feed to the panels: a measurement range of n
 * channels, the meter's properties, and its current settings. settings() wraps a range built by
 * range(). The defaults describe a meter with a base period of 0.1 s, the period codes 0, 1 and
 * 10, file headers, remote zero and variable ranges.
 */
#ifndef TARNWICK_TESTS_UI_PANELFIXTURE_H
#define TARNWICK_TESTS_UI_PANELFIXTURE_H

#include "protocol/AdcSetting.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"

#include <QStringList>

// Meter records as the panels get them.
namespace PanelFixture {

// A range of n well-formed channels: "Field i (G)", DC, unit G.
inline AdcSetting range(int channels)
{
    // tableHeaders starts with "Time", so it holds channels + 1 texts, while units and fieldTypes
    // hold one per channel.
    AdcSetting setting;
    setting.numChan = quint8(channels);
    setting.tableHeaders.append(QStringLiteral("Time"));
    for (int i = 0; i < channels; ++i) {
        setting.tableHeaders.append(QStringLiteral("Field %1 (G)").arg(i + 1));
        setting.units.append(QStringLiteral("G"));
        // i % 2 alternates the types: channel 1 is DC, channel 2 AC, channel 3 DC, and so on.
        setting.fieldTypes.append(i % 2 ? QStringLiteral("AC") : QStringLiteral("DC"));
    }
    return setting;
}

// With a base of 0.1 s, the codes 0, 1 and 10 list in the panel as "Single", "0.1 s" and "1 s".
inline Properties properties(const QString& name = QStringLiteral("X"), const QString& serial = QStringLiteral("123"),
                             const QString& firmware = QStringLiteral("2.1"))
{
    Properties properties;
    properties.meterName = name;
    properties.serial = serial;
    properties.firmware = firmware;
    properties.baseFreq = 0.1f;
    properties.avblFreqs = { 0, 1, 10 };
    properties.possFileHead = true;
    properties.remoteZero = true;
    properties.varAdcSett = true;
    return properties;
}

inline Settings settings(const AdcSetting& range, const QString& name = QStringLiteral("X"))
{
    Settings settings;
    settings.meterName = name;
    // Code 10 is 1 s at the 0.1 s base, the last of the default periods.
    settings.currFreq = 10;
    settings.adcSetting = range;
    return settings;
}

} // namespace PanelFixture

#endif
