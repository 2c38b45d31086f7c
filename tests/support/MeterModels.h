#ifndef TARNWICK_TESTS_METERMODELS_H
#define TARNWICK_TESTS_METERMODELS_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

class EmulatedMeter;

// What one kind of meter says about itself: the texts it sends for the
// property, settings and ADC-settings requests. A model installs them into an
// emulated meter as its replies; each text goes out in 21-byte packets.
struct MeterModel
{
    QByteArray propertyText;
    QByteArray settingsText;          // empty: the meter has no settings reply
    QList<QByteArray> rangeTexts;     // one per ADC setting, each starting with its index
    // Decimals per value group of its stream frames in the range it starts in:
    // the status group first, then one per channel (see MeterStream).
    QList<int> streamDecimals;
    // The header lines an SD-card file of the meter starts with, one entry
    // per range (in the order of rangeTexts); empty for a meter without them.
    QList<QByteArray> cardFileHeaders;

    int channels() const { return qMax(0, streamDecimals.size() - 1); }

    // The ADC-settings reply: the range texts, each behind a ';'.
    QByteArray adcSettingsText() const;
    void installInto(EmulatedMeter& meter) const;
};

namespace MeterModels {

// A three-axis gaussmeter with three selectable ranges.
MeterModel threeAxisGaussmeter();
// The battery impedance meter: one fixed range, impedance and voltage.
MeterModel batteryImpedanceMeter();
// A one-channel field probe that reports "NO_SETTINGS": it has no settings
// reply (the request goes unanswered) and no stream periods to choose from.
MeterModel noSettingsMeter();
// The same probe with stream periods to choose from (codes 0 "Single", 1, 5
// and 10 of 0.1 s), which it acknowledges as every meter does; it runs in
// single-sample mode, code 0, until told otherwise.
MeterModel noSettingsMeterWithPeriods();
// The ion counter with six ranges (two scales, each for negative ions,
// positive ions or both), whose column headers all differ; its card files
// name their range in their header lines: a "Scale" line, and the column
// line's signs.
MeterModel ionCounter();
// A fixed-range gaussmeter in milligauss: its name comes before its
// headers, which then get the milligauss unit.
MeterModel milligaussMeter();

} // namespace MeterModels

#endif
