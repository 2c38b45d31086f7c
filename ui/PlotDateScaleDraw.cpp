#include "ui/PlotDateScaleDraw.h"

PlotDateScaleDraw::PlotDateScaleDraw()
    : QwtDateScaleDraw(Qt::LocalTime)
{
}

void PlotDateScaleDraw::setTimeOrigin(const PlotTime::Origin& origin)
{
    if (origin.absolute) {
        setTimeSpec(Qt::LocalTime);
        setUtcOffset(0);
    } else {
        setTimeSpec(Qt::OffsetFromUTC);
        setUtcOffset(int(origin.epochOffsetMs / 1000));
    }
    invalidateCache();
}
