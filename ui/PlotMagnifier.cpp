#include "ui/PlotMagnifier.h"

#include <qwt_plot.h>

#include <QMouseEvent>

#include <cmath>

namespace {
// The x magnifier's steps: 1 % of the window; none for a window this narrow.
constexpr double narrowestScrollWindowMs = 100.0;
constexpr double narrowestWindowMs = 10.0;
constexpr int stepsPerWindow = 100;
} // namespace

// Notes the canvas's mouse tracking at each left press, as the first of the
// canvas's event filters.
class MyQwtPlotMagnifier::PressWatch : public QObject
{
public:
    explicit PressWatch(MyQwtPlotMagnifier* magnifier)
        : QObject(magnifier)
        , magnifier(magnifier)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
            && !magnifier->mousePressed) {
            magnifier->trackingBeforePress = static_cast<QWidget*>(watched)->hasMouseTracking();
            magnifier->pressWatched = true;
        }
        return false;
    }

private:
    MyQwtPlotMagnifier* const magnifier;
};

MyQwtPlotMagnifier::MyQwtPlotMagnifier(QWidget* canvas)
    : QwtPlotMagnifier(canvas)
    , t0(QDateTime::currentDateTime())
{
}

void MyQwtPlotMagnifier::watchPressesFirst()
{
    QWidget* canvas = parentWidget();
    if (!canvas)
        return;
    if (!pressWatch)
        pressWatch = new PressWatch(this);
    // The filter installed last sees an event first.
    canvas->installEventFilter(pressWatch);
}

void MyQwtPlotMagnifier::widgetMousePressEvent(QMouseEvent* event)
{
    QWidget* canvas = parentWidget();
    if (!canvas || event->button() != Qt::LeftButton)
        return;
    // The y zoom may have switched tracking on for this press already.
    hadMouseTracking = pressWatched ? trackingBeforePress : canvas->hasMouseTracking();
    pressWatched = false;
    canvas->setMouseTracking(true);
    lastX = qRound(event->localPos().x());
    mousePressed = true;
}

void MyQwtPlotMagnifier::widgetMouseReleaseEvent(QMouseEvent*)
{
    QWidget* canvas = parentWidget();
    if (!mousePressed || !canvas)
        return;
    mousePressed = false;
    canvas->setMouseTracking(hadMouseTracking);
}

void MyQwtPlotMagnifier::widgetMouseMoveEvent(QMouseEvent* event)
{
    if (!mousePressed)
        return;
    const int x = qRound(event->localPos().x());
    if (x == lastX)
        return;
    // Right of the press point widens the window, left of it narrows it.
    const float f = x > lastX ? factor : 1.0f / factor;
    switch (scrollMode) {
    case 1:
        scrollStep(x, f);
        break;
    case 2:
        compressStep(x, f);
        break;
    default:
        rescale(f);
        lastX = x;
        break;
    }
}

QwtPlot* MyQwtPlotMagnifier::stepPlot(int x, float g)
{
    QwtPlot* plt = plot();
    if (g == 0.0f || g == 1.0f || !plt)
        return nullptr;
    plt->setAutoReplot(false);
    if (!isAxisEnabled(QwtPlot::xBottom)) {
        lastX = x;
        return nullptr;
    }
    // A scale set since the last replot reaches the axis only with the update.
    plt->updateAxes();
    return plt;
}

// The left edge moves by 1 % of the window, the right edge stays. lastX keeps
// the press point, so every move event repeats one step.
void MyQwtPlotMagnifier::scrollStep(int x, float f)
{
    const float g = std::fabs(f);
    QwtPlot* plt = stepPlot(x, g);
    if (!plt)
        return;
    const QwtInterval window = plt->axisInterval(QwtPlot::xBottom);
    const double lower = window.minValue();
    const double upper = window.maxValue();
    if (upper - lower <= narrowestScrollWindowMs)
        return;
    const double step = (upper - lower) / stepsPerWindow;
    double newLower = g > 1.0f ? lower + step : lower - step;
    if (upper - newLower <= narrowestWindowMs) {
        plt->setAxisScale(QwtPlot::xBottom, lower, upper);
        plt->replot();
        return;
    }
    const PlotTime::Origin origin = timeOrigin();
    newLower = qMax(newLower, PlotTime::originX(origin));
    plt->setAxisScale(QwtPlot::xBottom, newLower, upper);
    plt->replot();
    emit zoomChanged(PlotTime::toTime(newLower, origin), PlotTime::toTime(upper, origin));
}

// The window scales around its centre; not clamped to the origin.
void MyQwtPlotMagnifier::compressStep(int x, float f)
{
    const float g = std::fabs(1.0f / f);
    QwtPlot* plt = stepPlot(x, g);
    if (!plt)
        return;
    const QwtInterval before = plt->axisInterval(QwtPlot::xBottom);
    QwtPlotMagnifier::rescale(g);
    const QwtInterval after = plt->axisInterval(QwtPlot::xBottom);
    if (after.maxValue() - after.minValue() <= narrowestWindowMs) {
        plt->setAxisScale(QwtPlot::xBottom, before.minValue(), before.maxValue());
        plt->replot();
        return;
    }
    const PlotTime::Origin origin = timeOrigin();
    emit zoomChanged(PlotTime::toTime(after.minValue(), origin), PlotTime::toTime(after.maxValue(), origin));
    lastX = x;
}
