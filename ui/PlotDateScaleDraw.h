#ifndef TARNWICK_UI_PLOTDATESCALEDRAW_H
#define TARNWICK_UI_PLOTDATESCALEDRAW_H

#include "ui/PlotTime.h"

#include <qwt_date.h>
#include <qwt_date_scale_draw.h>
#include <qwt_scale_div.h>
#include <qwt_text.h>

#include <QFont>
#include <QHash>
#include <QPair>
#include <QString>

// The x axis's labels. Absolute time reads as the zone's clock shows the
// instant, as the data files write it (LocalTimeZone: Qt's own local time is
// an hour off before 1970 and after 2037); relative time as the time of day
// of x + E in UTC, which is the elapsed time in every zone (a local-time
// reading would give dates before 1970 the zone's standard offset, which
// need not be E).
//
// Qwt forgets the labels and their sizes with every new scale division,
// which a stream makes every frame, though most of its ticks stay: the texts
// of the ticks of the latest two divisions are kept, measured in the axis's
// font, until a format, the kind of time or the font changes.
class PlotDateScaleDraw : public QwtDateScaleDraw
{
public:
    PlotDateScaleDraw();
    void setTimeOrigin(const PlotTime::Origin& origin);
    // The font the axis measures its labels in.
    void setLabelFont(const QFont& font);

    QwtText label(double value) const override;

private:
    // The label's text, made anew.
    QString labelText(double value, QwtDate::IntervalType type) const;

    using Key = QPair<double, int>;   // the tick, the kind of interval its division steps by
    // What the texts are made with: the formats, the kind of time, the font.
    struct Making
    {
        QString formats[QwtDate::Year + 1];
        Qt::TimeSpec timeSpec = Qt::LocalTime;
        int utcOffset = 0;
        int week0 = 0;
        QFont font;
        bool operator==(const Making& other) const;
    };
    Making making() const;

    QFont labelFont;
    mutable Making made;              // what the texts kept were made with
    mutable QwtScaleDiv typedDiv;
    mutable int divType = QwtDate::Millisecond;
    mutable QHash<Key, QwtText> current;
    mutable QHash<Key, QwtText> previous;
};

#endif
