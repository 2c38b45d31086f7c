/*
 * Shows one channel of the shared view points to a Qwt curve without copying them, reading x and
 * that channel's y by index and caching the bounding rectangle per refill.
 */
#ifndef TARNWICK_UI_PLOTVIEWSERIES_H
#define TARNWICK_UI_PLOTVIEWSERIES_H

#include "ui/PlotViewPoints.h"

#include <qwt_series_data.h>

#include <QPointF>
#include <QRectF>
#include <QSharedPointer>

#include <utility>

// One channel of the view points, as a curve reads them.
class ViewSeries : public QwtSeriesData<QPointF>
{
public:
    ViewSeries(QSharedPointer<DataPlot::ViewPoints> points, int channel)
        : points(std::move(points))
        , channel(channel)
    {
    }

    // The shorter of the two lengths, so sample never reads past either vector.
    size_t size() const override { return size_t(qMin(points->x.size(), points->y[channel].size())); }
    QPointF sample(size_t i) const override { return QPointF(points->x[int(i)], points->y[channel][int(i)]); }

    QRectF boundingRect() const override
    {
        // Every refill changes generation, so a rectangle cached from an earlier refill is
        // recomputed once.
        if (boundsGeneration != points->generation) {
            d_boundingRect = qwtBoundingRect(*this);
            boundsGeneration = points->generation;
        }
        return d_boundingRect;
    }

    const QSharedPointer<DataPlot::ViewPoints> points;
    const int channel;

private:
    // All ones, matching no refill, so the first call computes.
    mutable quint64 boundsGeneration = ~quint64(0);
};

#endif
