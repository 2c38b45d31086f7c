#include "control/Meter.h"

#include "control/ControlTrace.h"

#include <QThread>

// Plot view control: reached from the plot's widgets through direct
// connections, so these run in the GUI thread and touch the sample store
// only under its mutex.
//
// Minimal until the plot-view work lands: each traces its call.

void Meter::zoomChanged(QDateTime minIndex, QDateTime maxIndex, bool zooming)
{
    Q_UNUSED(minIndex);
    Q_UNUSED(maxIndex);
    Q_UNUSED(zooming);
    CONTROL_TRACE(lcMeter) << "Zooming thread = " << QThread::currentThread();
}

void Meter::setPlotRange()
{
    CONTROL_TRACE(lcMeter) << "setPlotRange()";
}

void Meter::setScrollMode(int index)
{
    Q_UNUSED(index);
    CONTROL_TRACE(lcMeter) << "STATUS/METER: setScrollMode()";
}
