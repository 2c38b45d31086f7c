#include "control/Meter.h"

#include "control/ControlTrace.h"

// The meter's panels: the wiring table and every call into a panel. The
// panels live in the GUI thread; a Meter without its MeterGui (driven
// directly, as the tests do) skips all of this.

void Meter::connectPanels()
{
    if (!gui)
        return;
}

void Meter::connectDataReady()
{
    if (!gui)
        return;
}

void Meter::setRangeList(const QList<QString>& labels)
{
    Q_UNUSED(labels);
    if (!gui)
        return;
}

void Meter::announcePeakHold()
{
    emit addPeakHold(nullptr, nullptr, nullptr);
}

void Meter::releaseGui()
{
    gui = nullptr;
}
