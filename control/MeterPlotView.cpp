#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "data/MeterDataBuffer.h"
#include "platform/ThreadCall.h"
#include "ui/DataPlot.h"
#include "ui/MeterGui.h"
#include "ui/PlotControls.h"
#include "ui/PlotTime.h"

#include <QMutexLocker>
#include <QThread>

#include <cmath>

// Plot view control: reached from the plot's widgets through direct
// connections, so these run in the GUI thread and touch the sample store
// only under its mutex. Each decides whether the view is reloaded from the
// buffer file at another decimation.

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

    QMutexLocker lock(dataBuffer->new_data_mutex);
    dataBuffer->scrollMode = quint8(index);
    if (windowStart.isValid())
        dataBuffer->viewStartTime = windowStart;
    CONTROL_TRACE(lcMeter) << "STATUS/METER: end of setScrollMode()";
}

void Meter::setPlotRange()
{
    CONTROL_TRACE(lcMeter) << "setPlotRange()";
    emit showAllDataLines();
    bool anyPoint = false;
    {
        QMutexLocker lock(dataBuffer->new_data_mutex);
        // An empty store (stopped recording, flushed download) has no range.
        QDateTime newest;
        if (dataBuffer->newestRecordTime(&newest))
            dataBuffer->zoom(dataBuffer->t0, newest, false);
        anyPoint = !dataBuffer->view_time_vector->isEmpty();
    }
    if (anyPoint) {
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
    bool replot = false;
    {
        QMutexLocker lock(dataBuffer->new_data_mutex);
        replot = reloadForZoom(minIndex, maxIndex, zooming, span, half);
    }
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
    store.viewStartTime = maxIndex;

    // Without a record, or with all of them at one instant, no decimation
    // can be worked out: the view stays as it is.
    QDateTime newest;
    if (!store.newestRecordTime(&newest))
        return false;
    const QVector<QDateTime>& view = *store.view_time_vector;
    const bool viewEmpty = view.isEmpty();
    const QDateTime viewFirst = viewEmpty ? QDateTime() : view.first();
    const QDateTime viewLast = viewEmpty ? QDateTime() : view.last();
    const QDateTime widerMin = minIndex.addMSecs(-half);
    const QDateTime widerMax = maxIndex.addMSecs(half);

    if (!zooming) {
        // A pan reloads, with half a span of margin each side, only when it
        // leaves the view towards data the store holds.
        const bool pastRight = viewEmpty || (maxIndex > viewLast && maxIndex < newest);
        const bool pastLeft = viewEmpty || (minIndex < viewFirst && minIndex > store.t0);
        if (!pastRight && !pastLeft)
            return false;
        store.zoom(widerMin, widerMax, false);
        return true;
    }

    const double total = double(store.t0.msecsTo(newest));
    const double records = double(store.getNumRecords());
    if (!(total > 0.0) || !(records > 0.0) || store.maxLen <= 0)
        return false;
    // The decimation at which the requested span fits in one view.
    const double needed = std::ceil((double(span) / (total / records)) / double(store.maxLen));

    // Compared unsigned, as spans have always been: a negative one widens.
    if (quint64(span) <= quint64(lastZoomSpan)) {
        if (store.resFactor <= 1)
            return false;
        if (needed < double(store.resFactor / 2)) {
            CONTROL_TRACE(lcMeter) << "Zooming in";
            store.zoom(minIndex, maxIndex, false);
            return true;
        }
        return false;
    }

    const bool outside = viewEmpty || viewFirst > minIndex || viewLast < maxIndex;
    if (!outside)
        return false;
    if (store.resFactor >= store.maxResFactor) {
        // The view already holds everything at the coarsest decimation.
        if (viewEmpty || viewFirst > minIndex)
            store.zoomStartIndex = 0;
        return false;
    }
    CONTROL_TRACE(lcMeter) << "Zooming out";
    store.zoom(widerMin, widerMax, false);
    return true;
}
