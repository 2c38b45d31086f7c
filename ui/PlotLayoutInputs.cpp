/*
 * Records every input of a QwtPlot's layout as plain values and compares two such records field by
 * field. of() reads the plot's contents rectangle, the legend's sizes, the title and footer, and
 * the layout's settings. For each enabled axis it also reads the scale widget's font, border
 * distances, margins, tick length and label depth. An equal record means the layout need not be
 * redone. valid is set only by of(), so a default record never equals a taken one.
 */
#include "ui/PlotLayoutInputs.h"

#include <qwt_abstract_legend.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text_label.h>

#include <QtMath>

namespace {
QwtText labelText(const QwtTextLabel* label)
{
    // A missing label gives an empty text, so two plots without a title compare equal.
    if (!label)
        return QwtText();
    QwtText text = label->text();
    // The label's font travels with the text, so a font change alone still differs.
    text.setFont(label->font());
    return text;
}
} // namespace

bool PlotLayoutInputs::Axis::operator==(const Axis& other) const
{
    // Title fonts are compared on their own, next to the title texts.
    return enabled == other.enabled && start == other.start && end == other.end && margin == other.margin
        && spacing == other.spacing && tickLength == other.tickLength && depth == other.depth
        && canvasMargin == other.canvasMargin && alignCanvas == other.alignCanvas && font == other.font
        && title == other.title && title.font() == other.title.font();
}

PlotLayoutInputs PlotLayoutInputs::of(const QwtPlot& plot)
{
    PlotLayoutInputs in;
    in.valid = true;
    in.contents = plot.contentsRect();
    if (const QwtAbstractLegend* legend = plot.legend()) {
        in.legendShown = !legend->isEmpty();
        in.legendHint = legend->sizeHint();
        // The height is taken for the width the legend can get. With a hint of 300 and contents
        // 250 wide, it is the height at 250.
        in.legendHeight = legend->heightForWidth(qMin(in.legendHint.width(), in.contents.width()));
        in.legendFrame = legend->frameWidth();
        in.legendScrollH = legend->scrollExtent(Qt::Horizontal);
        in.legendScrollV = legend->scrollExtent(Qt::Vertical);
    }
    in.title = labelText(plot.titleLabel());
    in.footer = labelText(plot.footerLabel());
    for (int id = 0; id < QwtPlot::axisCnt; ++id) {
        Axis& axis = in.axes[id];
        axis.enabled = plot.axisEnabled(id);
        // These are read even for disabled axes and compared regardless.
        axis.canvasMargin = plot.plotLayout()->canvasMargin(id);
        axis.alignCanvas = plot.plotLayout()->alignCanvasToScale(id);
        // A disabled axis keeps its defaults for the rest, so changes to a hidden axis never
        // count.
        if (!axis.enabled)
            continue;
        const QwtScaleWidget* widget = plot.axisWidget(id);
        axis.font = widget->font();
        axis.start = widget->startBorderDist();
        axis.end = widget->endBorderDist();
        axis.margin = widget->margin();
        axis.spacing = widget->spacing();
        // Stays 0 when the ticks are not drawn.
        if (widget->scaleDraw()->hasComponent(QwtAbstractScaleDraw::Ticks))
            axis.tickLength = widget->scaleDraw()->maxTickLength();
        // Rounded up to whole pixels: an extent of 17.2 or 17.9 both give 18. Label changes within
        // a pixel therefore leave the inputs equal.
        axis.depth = qCeil(widget->scaleDraw()->extent(axis.font));
        axis.title = widget->title();
    }
    // A plot without a canvas records zero margins.
    in.canvasContents = plot.canvas() ? plot.canvas()->contentsMargins() : QMargins();
    in.spacing = plot.plotLayout()->spacing();
    in.legendPosition = int(plot.plotLayout()->legendPosition());
    in.legendRatio = plot.plotLayout()->legendRatio();
    return in;
}

bool PlotLayoutInputs::operator==(const PlotLayoutInputs& other) const
{
    if (valid != other.valid || contents != other.contents || legendShown != other.legendShown
        || legendHint != other.legendHint || legendHeight != other.legendHeight || legendFrame != other.legendFrame
        || legendScrollH != other.legendScrollH || legendScrollV != other.legendScrollV
        || canvasContents != other.canvasContents || spacing != other.spacing
        || legendPosition != other.legendPosition || legendRatio != other.legendRatio || !(title == other.title)
        || title.font() != other.title.font() || !(footer == other.footer) || footer.font() != other.footer.font())
        return false;
    // Each axis is compared through Axis::operator==, title font included.
    for (int id = 0; id < QwtPlot::axisCnt; ++id) {
        if (!(axes[id] == other.axes[id]))
            return false;
    }
    return true;
}
