/*
 * Reports the bottom axis's window as the pan's result when a release ends a pan, except for the
 * right button.
 */
#include "ui/PlotPanner.h"

#include <qwt_plot.h>

#include <QMouseEvent>

MyQwtPlotPanner::MyQwtPlotPanner(QWidget* canvas)
    : QwtPlotPanner(canvas)
{
}

void MyQwtPlotPanner::widgetMouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return;
    QwtPlot* plt = plot();
    if (plt && isAxisEnabled(QwtPlot::xBottom)) {
        // Refreshes the scales so that the interval read next is current.
        plt->updateAxes();
        const QwtInterval window = plt->axisInterval(QwtPlot::xBottom);
        emit panning(window.minValue(), window.maxValue());
    }
}
