#ifndef TARNWICK_UI_PLOTVIEWPOINTS_H
#define TARNWICK_UI_PLOTVIEWPOINTS_H

#include "ui/DataPlot.h"
#include "ui/PixelColumns.h"

#include <qwt_scale_map.h>

#include <QVector>
#include <QtGlobal>

#include <cmath>

// The points of the latest refresh, shared by the curves: refilled in place
// at every refresh, so a refresh neither allocates nor touches fresh memory.
struct DataPlot::ViewPoints
{
    QVector<double> x;
    QVector<double> y[DataPlot::maxCurves];
    quint64 generation = 0;   // changes with every refill

    // The pixel columns of the points, shared by the curves of one paint.
    const QVector<int>& columnRuns(int from, int to, const QwtScaleMap& xMap, int left, int right)
    {
        if (runs.generation != generation || runs.from != from || runs.to != to || runs.p1 != xMap.p1()
            || runs.p2 != xMap.p2() || runs.s1 != xMap.s1() || runs.s2 != xMap.s2() || runs.left != left
            || runs.right != right) {
            runs = Runs { generation, from, to, xMap.p1(), xMap.p2(), xMap.s1(), xMap.s2(), left, right, {} };
            const double* xs = x.constData();
            PixelColumns::split(from, to, left, right, [&](int i) { return pixelOf(xMap.transform(xs[i])); },
                                runs.starts);
        }
        return runs.starts;
    }

    // As the base class maps points: rounded to whole pixels, and kept
    // within a few million of them (the painter takes fixed point; a line
    // out of the canvas is too steep there for the limit to move it).
    static int pixelOf(double p)
    {
        constexpr double farPixels = 4.0e6;
        return std::isfinite(p) ? qRound(qBound(-farPixels, p, farPixels)) : 0;
    }

private:
    struct Runs
    {
        quint64 generation = ~quint64(0);
        int from = 0, to = -1;
        double p1 = 0, p2 = 0, s1 = 0, s2 = 0;
        int left = 0, right = 0;
        QVector<int> starts;
    } runs;
};

#endif
