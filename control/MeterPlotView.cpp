#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "data/MeterDataBuffer.h"
#include "platform/ThreadCall.h"
#include "ui/DataPlot.h"
#include "ui/MeterGui.h"
#include "ui/PlotControls.h"
#include "ui/PlotTime.h"

#include <QThread>

#include <cmath>

// Plot view control: reached from the plot's widgets through direct
// connections, so these run in the GUI thread, and reach the sample store
// through its own entrances. Each decides whether the view is reloaded from
// the buffer file at another decimation.

void Meter::setScrollMode(int index)
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: setScrollMode()";
    DataPlot* plot = gui ? gui->dataPlot : nullptr;
    PlotControls* controls = gui ? gui->plotControls : nullptr;
    if (controls)
        ThreadCall::invoke(controls, [controls, index] { controls->setPlotStyle(index); });
    if (plot)
        ThreadCall::invoke(plot, [plot, index] { plot->setScrollMode(quint8(index)); });

    // The window's left edge as an instant; read only in the plot's own thread.
    QDateTime windowStart;
    if (plot && ThreadCall::inOwnThread(plot)) {
        plot->updateAxes();
        windowStart = PlotTime::toTime(plot->axisScaleDiv(QwtPlot::xBottom).lowerBound(), plot->timeOrigin());
    }

    dataBuffer->setScrollMode(quint8(index), windowStart);
    CONTROL_TRACE(lcMeter) << "STATUS/METER: end of setScrollMode()";
}

void Meter::setPlotRange()
{
    CONTROL_TRACE(lcMeter) << "setPlotRange()";
    emit showAllDataLines();
    if (dataBuffer->zoomToAll()) {
        CONTROL_TRACE(lcMeter) << "Plotting all";
        emit ready_plot_all();
    }
    CONTROL_TRACE(lcMeter) << "plot range set";
}

void Meter::zoomChanged(QDateTime minIndex, QDateTime maxIndex, bool zooming)
{
    CONTROL_TRACE(lcMeter) << "Zooming thread = " << QThread::currentThread();
    const qint64 span = minIndex.msecsTo(maxIndex);
    const qint64 half = span / 2;
    const bool replot = reloadForZoom(minIndex, maxIndex, zooming, span, half);
    lastZoomSpan = span;
    if (replot)
        emit readyPlot();
    CONTROL_TRACE(lcMeter) << "Zooming thread ending.";
}

// True when the view was reloaded (the plot is to redraw it).
bool Meter::reloadForZoom(const QDateTime& minIndex, const QDateTime& maxIndex, bool zooming, qint64 span,
                          qint64 half)
{
    MeterDataBuffer& store = *dataBuffer;
    const MeterDataBuffer::ZoomView now = store.zoomView(maxIndex);

    // Without a record, or with all of them at one instant, no decimation
    // can be worked out: the view stays as it is.
    if (!now.hasRecords)
        return false;
    const QDateTime& newest = now.newest;
    const bool viewEmpty = now.viewEmpty;
    const QDateTime& viewFirst = now.viewFirst;
    const QDateTime& viewLast = now.viewLast;
    const QDateTime widerMin = minIndex.addMSecs(-half);
    const QDateTime widerMax = maxIndex.addMSecs(half);

    if (!zooming) {
        // A pan reloads, with half a span of margin each side, only when it
        // leaves the view towards data the store holds.
        const bool pastRight = viewEmpty || (maxIndex > viewLast && maxIndex < newest);
        const bool pastLeft = viewEmpty || (minIndex < viewFirst && minIndex > now.t0);
        if (!pastRight && !pastLeft)
            return false;
        store.zoom(widerMin, widerMax, false);
        return true;
    }

    const double total = double(now.t0.msecsTo(newest));
    const double records = double(now.records);
    if (!(total > 0.0) || !(records > 0.0) || now.maxLen <= 0)
        return false;
    // The decimation at which the requested span fits in one view.
    const double needed = std::ceil((double(span) / (total / records)) / double(now.maxLen));

    // Compared unsigned, as spans have always been: a negative one widens.
    if (quint64(span) <= quint64(lastZoomSpan)) {
        if (now.resFactor <= 1)
            return false;
        if (needed < double(now.resFactor / 2)) {
            CONTROL_TRACE(lcMeter) << "Zooming in";
            store.zoom(minIndex, maxIndex, false);
            return true;
        }
        return false;
    }

    const bool outside = viewEmpty || viewFirst > minIndex || viewLast < maxIndex;
    if (!outside)
        return false;
    if (now.resFactor >= now.maxResFactor) {
        // The view already holds everything at the coarsest decimation.
        if (viewEmpty || viewFirst > minIndex)
            store.restartZoomAtFirstRecord();
        return false;
    }
    CONTROL_TRACE(lcMeter) << "Zooming out";
    store.zoom(widerMin, widerMax, false);
    return true;
}
