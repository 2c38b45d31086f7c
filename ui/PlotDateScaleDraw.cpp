#include "ui/PlotDateScaleDraw.h"

#include "platform/LocalTimeZone.h"

#include <qwt_date.h>
#include <qwt_text.h>

#include <cmath>

PlotDateScaleDraw::PlotDateScaleDraw()
    : QwtDateScaleDraw(Qt::LocalTime)
{
}

void PlotDateScaleDraw::setTimeOrigin(const PlotTime::Origin& origin)
{
    absolute = origin.absolute;
    if (origin.absolute) {
        setTimeSpec(Qt::LocalTime);
        setUtcOffset(0);
    } else {
        setTimeSpec(Qt::OffsetFromUTC);
        setUtcOffset(int(origin.epochOffsetMs / 1000));
    }
    invalidateCache();
}

QwtText PlotDateScaleDraw::label(double value) const
{
    // Far beyond any date a sample holds: Qt's reading of it.
    constexpr double farthestMs = 4.0e18;
    if (!absolute || !std::isfinite(value) || std::fabs(value) > farthestMs)
        return QwtDateScaleDraw::label(value);
    const QDateTime clock = LocalTimeZone::clockDateTime(qint64(std::llround(value)));
    if (!clock.isValid())
        return QwtDateScaleDraw::label(value);
    return QwtDate::toString(clock, dateFormatOfDate(clock, intervalType(scaleDiv())), week0Type());
}
