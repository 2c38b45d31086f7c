/*
 * Labels the time axis and caches the label texts. setTimeOrigin chooses local time for an
 * absolute origin, or a fixed UTC offset for a relative one. label() compares a snapshot of the
 * formats, time spec and font with the snapshot the kept texts were made from, and drops both
 * caches when they differ. Each new scale division turns the current cache into the previous one,
 * so ticks that outlast one division are copied over rather than formatted and measured again.
 */
#include "ui/PlotDateScaleDraw.h"

#include "platform/LocalTimeZone.h"
#include "ui/PlotLabelText.h"

#include <cmath>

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
        // Integer division truncates toward zero: 3600500 ms gives an offset of 3600 s.
        setUtcOffset(int(origin.epochOffsetMs / 1000));
    }
    // This clears Qwt's own label cache. making() sees the new spec at the next label and clears
    // the caches here too.
    invalidateCache();
}

void PlotDateScaleDraw::setLabelFont(const QFont& font)
{
    labelFont = font;
}

PlotDateScaleDraw::Making PlotDateScaleDraw::making() const
{
    Making how;
    // Covers every interval type from Millisecond to Year, which matches the size of the formats
    // array.
    for (int type = QwtDate::Millisecond; type <= QwtDate::Year; ++type)
        how.formats[type] = dateFormat(QwtDate::IntervalType(type));
    how.timeSpec = timeSpec();
    how.utcOffset = utcOffset();
    how.week0 = int(week0Type());
    how.font = labelFont;
    return how;
}

bool PlotDateScaleDraw::Making::operator==(const Making& other) const
{
    for (int type = QwtDate::Millisecond; type <= QwtDate::Year; ++type) {
        if (formats[type] != other.formats[type])
            return false;
    }
    // A font change counts as well, because the kept texts carry sizes measured in the old font.
    return timeSpec == other.timeSpec && utcOffset == other.utcOffset && week0 == other.week0 && font == other.font;
}

QString PlotDateScaleDraw::labelText(double value, QwtDate::IntervalType type) const
{
    // Far beyond any date a sample holds: Qt's reading of it.
    constexpr double farthestMs = 4.0e18;
    QDateTime time;
    // Absolute time is the one read in local time.
    if (timeSpec() == Qt::LocalTime && std::isfinite(value) && std::fabs(value) <= farthestMs)
        time = LocalTimeZone::clockDateTime(qint64(std::llround(value)));
    if (!time.isValid())
        time = toDateTime(value);
    return QwtDate::toString(time, dateFormatOfDate(time, type), week0Type());
}

// As QwtDateScaleDraw::label, which finds the division's kind of interval
// anew for every label, and as the axis measures it (tickLabel).
QwtText PlotDateScaleDraw::label(double value) const
{
    const Making how = making();
    if (!(how == made)) {
        made = how;
        current.clear();
        previous.clear();
        typedDiv = QwtScaleDiv();
    }
    // A new division can change the interval kind, and that kind forms part of every key.
    if (!(scaleDiv() == typedDiv)) {
        typedDiv = scaleDiv();
        divType = int(intervalType(typedDiv));
        // Texts from the division before stay reachable for one more division. Older texts are
        // dropped.
        previous.swap(current);
        current.clear();
    }
    const Key key(value, divType);
    auto kept = current.constFind(key);
    if (kept != current.constEnd())
        return *kept;
    kept = previous.constFind(key);
    if (kept != previous.constEnd())
        return *current.insert(key, *kept);

    QwtText text = PlotLabelText::of(labelText(value, QwtDate::IntervalType(divType)));
    text.setRenderFlags(0);
    text.setLayoutAttribute(QwtText::MinimumLayout);
    (void)text.textSize(labelFont);
    return *current.insert(key, text);
}
