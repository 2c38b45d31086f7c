#ifndef TARNWICK_UI_PLOTLAYOUTINPUTS_H
#define TARNWICK_UI_PLOTLAYOUTINPUTS_H

#include <qwt_plot.h>
#include <qwt_text.h>

#include <QFont>
#include <QMargins>
#include <QRect>
#include <QSize>

// Everything a plot's layout is made from: its contents rectangle, the
// legend's size, the titles, each axis's font, border distances and depth,
// the canvas's frame and the layout's own settings. Equal inputs lay the plot
// out the same, so a plot lays itself out again only when they differ: a
// streaming frame moves the time axis's ticks, which mostly leaves them be.
struct PlotLayoutInputs
{
    struct Axis
    {
        bool enabled = false;
        QFont font;
        int start = 0;
        int end = 0;
        int margin = 0;
        int spacing = 0;
        double tickLength = 0.0;
        int depth = 0;     // of the ticks and labels, across the axis
        QwtText title;
        int canvasMargin = 0;
        bool alignCanvas = false;

        bool operator==(const Axis& other) const;
    };

    bool valid = false;
    QRect contents;
    bool legendShown = false;
    QSize legendHint;
    int legendHeight = 0;
    int legendFrame = 0;
    int legendScrollH = 0;
    int legendScrollV = 0;
    QwtText title;
    QwtText footer;
    Axis axes[QwtPlot::axisCnt];
    QMargins canvasContents;
    int spacing = 0;
    int legendPosition = 0;
    double legendRatio = 0.0;

    static PlotLayoutInputs of(const QwtPlot& plot);
    bool operator==(const PlotLayoutInputs& other) const;
    bool operator!=(const PlotLayoutInputs& other) const { return !(*this == other); }
};

#endif
