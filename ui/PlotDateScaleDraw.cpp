#include "ui/PlotDateScaleDraw.h"

#include <qwt_date.h>
#include <qwt_text_engine.h>

namespace {
// The plain text engine, keeping the margins of the latest font it measured:
// Qwt's own looks them up by the font's key, which it makes anew each time,
// for every label at every measure.
class LabelEngine : public QwtPlainTextEngine
{
public:
    // Never chosen for a text of no given format: those keep Qwt's engines.
    bool mightRender(const QString&) const override { return false; }

    void textMargins(const QFont& font, const QString& text, double& left, double& right, double& top,
                     double& bottom) const override
    {
        if (!measured || !(font == measuredFont)) {
            QwtPlainTextEngine::textMargins(font, text, margins[0], margins[1], margins[2], margins[3]);
            measuredFont = font;
            measured = true;
        }
        left = margins[0];
        right = margins[1];
        top = margins[2];
        bottom = margins[3];
    }

private:
    mutable bool measured = false;
    mutable QFont measuredFont;
    mutable double margins[4] = {};
};

// The format of the labels' texts, whose engine is a LabelEngine (Qwt uses
// no format from OtherFormat on).
QwtText::TextFormat labelFormat()
{
    static const QwtText::TextFormat format = [] {
        const auto own = QwtText::TextFormat(QwtText::OtherFormat + 1);
        QwtText::setTextEngine(own, new LabelEngine);
        return own;
    }();
    return format;
}
} // namespace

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

void PlotDateScaleDraw::setLabelFont(const QFont& font)
{
    labelFont = font;
}

PlotDateScaleDraw::Making PlotDateScaleDraw::making() const
{
    Making how;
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
    return timeSpec == other.timeSpec && utcOffset == other.utcOffset && week0 == other.week0 && font == other.font;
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
    if (!(scaleDiv() == typedDiv)) {
        typedDiv = scaleDiv();
        divType = int(intervalType(typedDiv));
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

    const QDateTime time = toDateTime(value);
    const QString shown = QwtDate::toString(time, dateFormatOfDate(time, QwtDate::IntervalType(divType)), week0Type());
    // A text Qwt would take for rich text keeps Qwt's engine for it.
    const bool plain = dynamic_cast<const QwtPlainTextEngine*>(QwtText::textEngine(shown, QwtText::AutoText));
    QwtText text = plain ? QwtText(shown, labelFormat()) : QwtText(shown);
    text.setRenderFlags(0);
    text.setLayoutAttribute(QwtText::MinimumLayout);
    (void)text.textSize(labelFont);
    return *current.insert(key, text);
}
