#ifndef TARNWICK_CONTROL_RANGELABEL_H
#define TARNWICK_CONTROL_RANGELABEL_H

#include <QString>

class AdcSetting;

// The text of a measurement range in the control panel's range list: its
// label with a "±" (except for the meter that shows none), then the unit part
// of its first channel header, " (gauss)" of "Bx (gauss)".
namespace RangeLabel {

QString make(const AdcSetting& range, const QString& meterName);

} // namespace RangeLabel

#endif
