#include "control/Meter.h"

#include "control/ControlTrace.h"

// Showing a stored data set in the plot and the tables.
//
// Minimal until the viewing work lands: traces its call.

void Meter::onReadyViewSelectedDataSet(QList<qint32> checkedList)
{
    Q_UNUSED(checkedList);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onReadyViewSelectedDataSet()";
}
