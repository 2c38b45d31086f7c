#ifndef TARNWICK_UI_PLOTCURVES_H
#define TARNWICK_UI_PLOTCURVES_H

#include <qwt_plot_curve.h>
#include <qwt_text.h>

#include <QPolygonF>

// A channel curve. points() gives a test figure of the curve's own; the plot
// feeds its curves through the sample setter only.
class Curve : public QwtPlotCurve
{
public:
    explicit Curve(const QwtText& title = QwtText());
    virtual QPolygonF points(float phase) const = 0;
};

// The curve of every channel. A view holds far more points than the canvas
// has pixel columns, so it draws, per column, only the first, lowest, highest
// and last point, in time order (PixelColumns): with a 1-pixel pen the
// pixels of the whole polyline (but, rarely, a run's end pixel, which the
// pen's joins take or leave), at a cost bounded by the canvas's width.
class Curve1 : public Curve
{
public:
    explicit Curve1(const QwtText& title = QwtText());
    QPolygonF points(float phase) const override;

protected:
    void drawLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap, const QRectF& canvasRect,
                   int from, int to) const override;
};

#endif
