#include "PlotFixture.h"
#include "support/TestMain.h"
#include "ui/DataPlot.h"
#include "ui/PixelColumns.h"

#include <qwt_painter.h>
#include <qwt_scale_map.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>

namespace {
struct Series
{
    QVector<double> x;
    QVector<double> y;
};

// kind 0: a random walk with spikes; 1: a quantised wave (flat runs);
// 2: steps (long flat runs, jumps); 3: noise (a turn at nearly every point).
Series series(int kind, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    Series s;
    double y = 0;
    for (int i = 0; i < count; ++i) {
        switch (kind) {
        case 0:
            y += random.bounded(2.0) - 1.0;
            if (random.bounded(1000) == 0)
                y += random.bounded(80.0) - 40.0;
            break;
        case 1:
            y = std::round(std::sin(i * 0.01) * 20 + random.bounded(3.0));
            break;
        case 2:
            y = random.bounded(50) == 0 ? random.bounded(100.0) : y;
            break;
        default:
            y = random.bounded(10.0);
            break;
        }
        s.x.append(double(i));
        s.y.append(y);
    }
    return s;
}

struct View
{
    double x1, x2, y1, y2;
    QSize size;
};

// The reference is the whole polyline as the painter draws it: in one piece
// (Qwt splits long ones into pieces of 20 points, which adds cap pixels at
// each piece's end) and clipped by the painter (Qwt's polygon clipper moves
// the ends of lines that cross the canvas from top to bottom).
QImage draw(QwtPlotCurve& curve, const View& v)
{
    curve.setPen(QPen(Qt::red, 1.0, Qt::SolidLine));
    curve.setStyle(QwtPlotCurve::Lines);
    curve.setPaintAttribute(QwtPlotCurve::ClipPolygons, false);
    QImage image(v.size, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QwtPainter::setPolylineSplitting(false);
    QwtScaleMap xMap;
    xMap.setScaleInterval(v.x1, v.x2);
    xMap.setPaintInterval(0, v.size.width() - 1);
    QwtScaleMap yMap;
    yMap.setScaleInterval(v.y1, v.y2);
    yMap.setPaintInterval(v.size.height() - 1, 0);
    curve.draw(&painter, xMap, yMap, QRectF(QPointF(0, 0), QSizeF(v.size)));
    painter.end();
    QwtPainter::setPolylineSplitting(true);
    return image;
}

// A plot whose first curve shows the series (as the view's values, in
// single precision) and a plain Qwt curve on the same points.
struct Pair
{
    PlotFixture::Plot plot { 1 };
    QwtPlotCurve plain;
    double firstX = 0;
    double lastX = 0;

    explicit Pair(const Series& s)
    {
        plot.append(0, 1, s.y.size(), [&](int i, int) { return float(s.y[i]); });
        plot.plot->onReadyPlot();
        Curve1* reduced = plot.plot->curves[0];
        QVector<double> xs, ys;
        for (size_t i = 0; i < reduced->dataSize(); ++i) {
            xs.append(reduced->sample(i).x());
            ys.append(reduced->sample(i).y());
        }
        plain.setSamples(xs, ys);
        firstX = xs.first();
        lastX = xs.last();
    }
};

bool lit(const QImage& image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qRed(image.pixel(x, y)) != 0;
}
} // namespace

// Curve1 draws four points per pixel column and, but for the pen's own
// handling of a run's end pixel, the same pixels as every point.
class PlotCurveTest : public QObject
{
    Q_OBJECT
private slots:
    void samePixelsAsEveryPoint_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("zoom");   // the window: this share of the points, from the middle
        QTest::addColumn<double>("yZoom");  // the y window: this share of the values' span
        QTest::addColumn<QSize>("size");
        QTest::addColumn<quint32>("seed");
        const QSize canvas(400, 240);
        for (quint32 seed : { 11u, 12u }) {
            for (int kind = 0; kind < 4; ++kind) {
                QTest::addRow("kind %d, 131072 points, seed %u", kind, seed) << kind << 131072 << 1.0 << 1.1 << canvas << seed;
                QTest::addRow("kind %d, zoomed in, seed %u", kind, seed) << kind << 131072 << 0.01 << 1.1 << canvas << seed;
                QTest::addRow("kind %d, y zoomed in, seed %u", kind, seed) << kind << 20000 << 1.0 << 0.5 << canvas << seed;
                QTest::addRow("kind %d, fewer points than columns, seed %u", kind, seed) << kind << 150 << 1.0 << 1.1 << canvas << seed;
            }
        }
        QTest::newRow("a single point") << 0 << 1 << 1.0 << 1.1 << canvas << 1u;
    }

    void samePixelsAsEveryPoint()
    {
        QFETCH(int, kind);
        QFETCH(int, count);
        QFETCH(double, zoom);
        QFETCH(double, yZoom);
        QFETCH(QSize, size);
        QFETCH(quint32, seed);
        const Series s = series(kind, count, seed);
        const auto [low, high] = std::minmax_element(s.y.begin(), s.y.end());
        const double middle = (*low + *high) / 2;
        const double half = qMax(0.5, (*high - *low) / 2 * yZoom);
        Pair pair(s);
        const double span = qMax(1.0, (count - 1) * zoom);
        const double x1 = pair.firstX + (count - 1) / 2.0 - span / 2;
        const View view { x1, x1 + span, middle - half, middle + half, size };
        const QImage expected = draw(pair.plain, view);
        const QImage actual = draw(*pair.plot.plot->curves[0], view);
        int differing = 0;
        int drawn = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                drawn += lit(expected, x, y) ? 1 : 0;
                if (lit(actual, x, y) == lit(expected, x, y))
                    continue;
                ++differing;
                // Only ever the end pixel of a run: next to one both draw.
                bool touches = false;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx)
                        touches = touches || ((dx || dy) && lit(actual, x + dx, y + dy) && lit(expected, x + dx, y + dy));
                }
                QVERIFY2(touches, qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
            }
        }
        // And rarely: where the pen's joins take or leave a run's end pixel.
        QVERIFY2(differing * 200 <= drawn, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(drawn)));
    }

    // The cost of a paint is bounded by the canvas's width, not the view's size.
    void pointsPerColumnAreBounded()
    {
        const Series s = series(3, 131072, 5);
        const auto column = [&](int i) { return int(std::round(s.x[i] * 399.0 / 131071.0)); };
        QVector<int> runs;
        PixelColumns::split(0, s.x.size() - 1, 0, 399, column, runs);
        QCOMPARE(runs.size(), 401);
        const QPolygonF thinned = PixelColumns::thin(
            runs, [&](int i) { return s.y[i]; }, [&](int i) { return QPointF(column(i), s.y[i]); });
        QVERIFY(thinned.size() <= 4 * 400);
        QCOMPARE(thinned.first(), QPointF(0, s.y.first()));
        QCOMPARE(thinned.last(), QPointF(399, s.y.last()));
        for (int i = 1; i < thinned.size(); ++i)
            QVERIFY(thinned[i].x() >= thinned[i - 1].x());   // in time order
    }

    // Values that map far outside the canvas or to no pixel at all.
    void extremeValuesAreDrawnSafely()
    {
        Series s;
        s.y = { 0, 1e30, -1e30, qQNaN(), 2, qInf(), 1 };
        Pair pair(s);
        const QImage image = draw(*pair.plot.plot->curves[0], View { pair.firstX, pair.lastX, -5, 5, QSize(100, 100) });
        QVERIFY(lit(image, 0, 50));
    }
};

TARNWICK_TEST_MAIN(PlotCurveTest)
#include "tst_plotcurve.moc"
