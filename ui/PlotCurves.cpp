#include "ui/PlotCurves.h"

#include "ui/PixelColumns.h"
#include "ui/PlotViewSeries.h"

#include <qwt_painter.h>
#include <qwt_scale_map.h>

#include <QPainter>
#include <QtMath>

#include <cmath>

Curve::Curve(const QwtText& title)
    : QwtPlotCurve(title)
{
}

Curve1::Curve1(const QwtText& title)
    : Curve(title)
{
}

QPolygonF Curve1::points(float phase) const
{
    QPolygonF polygon;
    constexpr int count = 15;
    for (int i = 0; i < count; ++i) {
        const float v = float(i) * 6.28f / 14.0f;
        polygon << QPointF(double(std::sin(v - phase)), double(v));
    }
    return polygon;
}

void Curve1::drawLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap, const QRectF& canvasRect,
                       int from, int to) const
{
    if (from > to)
        return;
    // Only the view's points are thinned, as plain lines on whole pixels;
    // fitted or filled curves, and devices that take fractions of a pixel
    // (vector files, scaled painters), get every point as the base class
    // draws them.
    const auto* view = dynamic_cast<const ViewSeries*>(data());
    const bool fitted = testCurveAttribute(Fitted) && curveFitter();
    const bool filled = brush().style() != Qt::NoBrush && brush().color().alpha() > 0;
    if (!view || fitted || filled || !QwtPainter::roundingAlignment(painter) || xMap.transformation()
        || yMap.transformation()) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    const QVector<double>& xs = view->points->x;
    const double* ys = view->points->y[view->channel].constData();
    const QVector<int>& runs = view->points->columnRuns(from, to, xMap, qFloor(canvasRect.left()) - 1,
                                                        qCeil(canvasRect.right()) + 1);
    const QPolygonF polyline = PixelColumns::thin(runs, [&](int i) { return ys[i]; }, [&](int i) {
        return QPointF(DataPlot::ViewPoints::pixelOf(xMap.transform(xs[i])),
                       DataPlot::ViewPoints::pixelOf(yMap.transform(ys[i])));
    });
    // QPainter clips the line itself. Qwt's polygon clipper is not used: it
    // moves the ends of lines that leave the canvas through its top and come
    // back through its bottom, and leaves gaps in the columns they cross.
    // In one piece: a short line needs none of the splitting Qwt applies to
    // long ones, which adds cap pixels at every piece's end.
    painter->drawPolyline(polyline);
}
