#ifndef TARNWICK_UI_PLOTMAGNIFIER_H
#define TARNWICK_UI_PLOTMAGNIFIER_H

#include "ui/PlotTime.h"

#include <qwt_plot_magnifier.h>

#include <QDateTime>

class QMouseEvent;
class QwtPlot;

// The drag zoom of the time axis. In Scrolling mode a drag moves the left
// edge by 1 % of the window per move event (never before the time origin);
// in Compressing mode it scales the window around its centre; in Free mode
// the time axis is not enabled for it. Every window it makes is reported as
// two date-times. Wheel and key zoom stay the base class's own.
class MyQwtPlotMagnifier : public QwtPlotMagnifier
{
    Q_OBJECT
public:
    explicit MyQwtPlotMagnifier(QWidget* canvas);

    // The x mapping in force, with the local zone's offset as it is now.
    PlotTime::Origin timeOrigin() const { return PlotTime::Origin::current(absoluteTime, t0); }

    // Once the canvas's other tools exist: a left press is seen before any of
    // them sees it, so that the drag restores the canvas's mouse tracking as
    // it was before, whichever tool switched it on first.
    void watchPressesFirst();

    bool absoluteTime = false;
    qint32 scrollMode = 0;        // 0 Free, 1 Scrolling, 2 Compressing
    bool mousePressed = false;
    qint32 lastX = 0;             // pixel x of the press (Scrolling keeps it)
    float factor = 0.95f;
    bool hadMouseTracking = false;
    QDateTime t0;                 // origin of relative time

signals:
    void zoomChanged(QDateTime minIndex, QDateTime maxIndex);
    void panning(QDateTime min, QDateTime max);   // not emitted

protected:
    void widgetMousePressEvent(QMouseEvent* event) override;
    void widgetMouseReleaseEvent(QMouseEvent* event) override;
    void widgetMouseMoveEvent(QMouseEvent* event) override;

private:
    class PressWatch;

    // The plot, when a step by g of the time axis is to be made: auto replot
    // off, the axis enabled (else lastX follows the pointer) and up to date.
    QwtPlot* stepPlot(int x, float g);
    void scrollStep(int x, float f);
    void compressStep(int x, float f);

    PressWatch* pressWatch = nullptr;
    // The canvas's tracking as the watch found it at the latest left press.
    bool trackingBeforePress = false;
    bool pressWatched = false;
};

#endif
