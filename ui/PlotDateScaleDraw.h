#ifndef TARNWICK_UI_PLOTDATESCALEDRAW_H
#define TARNWICK_UI_PLOTDATESCALEDRAW_H

#include "ui/PlotTime.h"

#include <qwt_date_scale_draw.h>

// The x axis's labels. Absolute time reads as the zone's clock shows the
// instant, as the data files write it (LocalTimeZone: Qt's own local time is
// an hour off before 1970 and after 2037); relative time as the time of day
// of x + E in UTC, which is the elapsed time in every zone (a local-time
// reading would give dates before 1970 the zone's standard offset, which
// need not be E).
class PlotDateScaleDraw : public QwtDateScaleDraw
{
public:
    PlotDateScaleDraw();
    void setTimeOrigin(const PlotTime::Origin& origin);
    QwtText label(double value) const override;

private:
    bool absolute = true;
};

#endif
