#ifndef TARNWICK_UI_PLOTPANNER_H
#define TARNWICK_UI_PLOTPANNER_H

#include <qwt_plot_panner.h>

class QMouseEvent;

// A panner that reports the time window on release. Nothing creates one: the
// plot pans with a plain QwtPlotPanner.
class MyQwtPlotPanner : public QwtPlotPanner
{
    Q_OBJECT
public:
    explicit MyQwtPlotPanner(QWidget* canvas);

signals:
    void panning(double min, double max);

protected:
    void widgetMouseReleaseEvent(QMouseEvent* event) override;
};

#endif
