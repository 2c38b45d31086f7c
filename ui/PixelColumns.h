#ifndef TARNWICK_UI_PIXELCOLUMNS_H
#define TARNWICK_UI_PIXELCOLUMNS_H

#include <QPointF>
#include <QPolygonF>
#include <QVector>

#include <algorithm>
#include <cmath>

// Thins a polyline to at most four points per pixel column, in their order:
// the column's first and last point and those with the lowest and highest
// value. The line between them covers the same pixels of the column as the
// whole line does (every point between lies on the vertical run from the
// lowest to the highest one), and the lines into and out of the column stay
// as they are. Templates, inlined into their loops: a paint reads every
// point of the view.
namespace PixelColumns {

// The runs of consecutive points on one pixel column: run k is points
// starts[k] .. starts[k + 1] - 1, and the last entry is to + 1. column(i)
// gives point i's pixel column; those left of leftEdge or right of rightEdge
// fall into one column on either side (only the lines out of them are seen).
template <typename Column>
void split(int from, int to, int leftEdge, int rightEdge, const Column& column, QVector<int>& starts)
{
    starts.clear();
    int key = 0;
    for (int i = from; i <= to; ++i) {
        const int c = std::clamp(column(i), leftEdge - 1, rightEdge + 1);
        if (i == from || c != key) {
            starts.append(i);
            key = c;
        }
    }
    starts.append(to + 1);
}

// The thinned line over the runs: value(i) is point i's value, a point whose
// value is not finite is left out; toPixel(i) is point i in pixels.
template <typename Value, typename ToPixel>
QPolygonF thin(const QVector<int>& starts, const Value& value, const ToPixel& toPixel)
{
    QPolygonF out;
    out.reserve(4 * std::max(0, int(starts.size()) - 1));
    for (int k = 0; k + 1 < starts.size(); ++k) {
        const int end = starts[k + 1];
        int i = starts[k];
        while (i < end && !std::isfinite(value(i)))
            ++i;
        if (i == end)
            continue;
        int first = i, last = i, low = i, high = i;
        double lowValue = value(i), highValue = lowValue;
        for (++i; i < end; ++i) {
            const double v = value(i);
            if (!std::isfinite(v))
                continue;
            // Without branches: noisy values would mispredict them at every point.
            low = v < lowValue ? i : low;
            lowValue = std::min(v, lowValue);
            high = v > highValue ? i : high;
            highValue = std::max(v, highValue);
            last = i;
        }
        const int kept[4] = { first, std::min(low, high), std::max(low, high), last };
        int emitted = -1;
        for (int index : kept) {
            if (index != emitted)
                out << toPixel(index);
            emitted = index;
        }
    }
    return out;
}

} // namespace PixelColumns

#endif
