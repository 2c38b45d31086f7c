#include "ui/DataPlot.h"

#include "data/SharedViewData.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "ui/PixelColumns.h"
#include "ui/UiTrace.h"

#include <qwt_date_scale_engine.h>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_painter.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QtMath>

#include <cmath>

namespace {
const char* const timeFormat = "h:mm:ss.zzz";
const char* const datedTimeFormat = "h:mm:ss.zzz\nd MMM yyyy";
const char* const missingHeaderTime = "Time (s)";
const char* const missingHeaderChannel = "channel_name_error";
const QColor legendBackground(0x00, 0x18, 0x2A);
const QColor legendTitleBackground(0x03, 0x7D, 0xCF);
const QColor plotWindow(0xD0, 0xD3, 0xD4);
constexpr double clearedWindowMs = 12500.0;
constexpr double firstWindowMs = 5000.0;
// The x magnifier's steps: 1 % of the window; none for a window this narrow.
constexpr double narrowestScrollWindowMs = 100.0;
constexpr double narrowestWindowMs = 10.0;
constexpr int stepsPerWindow = 100;

// A header list too short to name the time and one channel.
void completeHeaders(Settings& settings)
{
    QList<QString>& headers = settings.adcSetting.tableHeaders;
    if (headers.size() < 2)
        headers = { QLatin1String(missingHeaderTime), QLatin1String(missingHeaderChannel) };
}

} // namespace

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

namespace {
// One channel of the view points, as a curve reads them.
class ViewSeries : public QwtSeriesData<QPointF>
{
public:
    ViewSeries(QSharedPointer<DataPlot::ViewPoints> points, int channel)
        : points(std::move(points))
        , channel(channel)
    {
    }

    size_t size() const override { return size_t(qMin(points->x.size(), points->y[channel].size())); }
    QPointF sample(size_t i) const override { return QPointF(points->x[int(i)], points->y[channel][int(i)]); }

    QRectF boundingRect() const override
    {
        if (boundsGeneration != points->generation) {
            d_boundingRect = qwtBoundingRect(*this);
            boundsGeneration = points->generation;
        }
        return d_boundingRect;
    }

    const QSharedPointer<DataPlot::ViewPoints> points;
    const int channel;

private:
    mutable quint64 boundsGeneration = ~quint64(0);
};
} // namespace

// ---------------------------------------------------------------- curves

Curve::Curve(const QwtText& title)
    : QwtPlotCurve(title)
{
}

Curve1::Curve1(const QwtText& title)
    : Curve(title)
{
}

QPolygonF Curve1::points(float phase) const
{
    QPolygonF polygon;
    constexpr int count = 15;
    for (int i = 0; i < count; ++i) {
        const float v = float(i) * 6.28f / 14.0f;
        polygon << QPointF(double(std::sin(v - phase)), double(v));
    }
    return polygon;
}

void Curve1::drawLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap, const QRectF& canvasRect,
                       int from, int to) const
{
    if (from > to)
        return;
    // Only the view's points are thinned, as plain lines on whole pixels;
    // fitted or filled curves, and devices that take fractions of a pixel
    // (vector files, scaled painters), get every point as the base class
    // draws them.
    const auto* view = dynamic_cast<const ViewSeries*>(data());
    const bool fitted = testCurveAttribute(Fitted) && curveFitter();
    const bool filled = brush().style() != Qt::NoBrush && brush().color().alpha() > 0;
    if (!view || fitted || filled || !QwtPainter::roundingAlignment(painter) || xMap.transformation()
        || yMap.transformation()) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    const QVector<double>& xs = view->points->x;
    const double* ys = view->points->y[view->channel].constData();
    const QVector<int>& runs = view->points->columnRuns(from, to, xMap, qFloor(canvasRect.left()) - 1,
                                                        qCeil(canvasRect.right()) + 1);
    const QPolygonF polyline = PixelColumns::thin(runs, [&](int i) { return ys[i]; }, [&](int i) {
        return QPointF(DataPlot::ViewPoints::pixelOf(xMap.transform(xs[i])),
                       DataPlot::ViewPoints::pixelOf(yMap.transform(ys[i])));
    });
    // QPainter clips the line itself. Qwt's polygon clipper is not used: it
    // moves the ends of lines that leave the canvas through its top and come
    // back through its bottom, and leaves gaps in the columns they cross.
    // In one piece: a short line needs none of the splitting Qwt applies to
    // long ones, which adds cap pixels at every piece's end.
    painter->drawPolyline(polyline);
}

// ---------------------------------------------------------------- magnifier

// Notes the canvas's mouse tracking at each left press, as the first of the
// canvas's event filters.
class MyQwtPlotMagnifier::PressWatch : public QObject
{
public:
    explicit PressWatch(MyQwtPlotMagnifier* magnifier)
        : QObject(magnifier)
        , magnifier(magnifier)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
            && !magnifier->mousePressed) {
            magnifier->trackingBeforePress = static_cast<QWidget*>(watched)->hasMouseTracking();
            magnifier->pressWatched = true;
        }
        return false;
    }

private:
    MyQwtPlotMagnifier* const magnifier;
};

MyQwtPlotMagnifier::MyQwtPlotMagnifier(QWidget* canvas)
    : QwtPlotMagnifier(canvas)
    , t0(QDateTime::currentDateTime())
{
}

void MyQwtPlotMagnifier::watchPressesFirst()
{
    QWidget* canvas = parentWidget();
    if (!canvas)
        return;
    if (!pressWatch)
        pressWatch = new PressWatch(this);
    // The filter installed last sees an event first.
    canvas->installEventFilter(pressWatch);
}

void MyQwtPlotMagnifier::widgetMousePressEvent(QMouseEvent* event)
{
    QWidget* canvas = parentWidget();
    if (!canvas || event->button() != Qt::LeftButton)
        return;
    // The y zoom may have switched tracking on for this press already.
    hadMouseTracking = pressWatched ? trackingBeforePress : canvas->hasMouseTracking();
    pressWatched = false;
    canvas->setMouseTracking(true);
    lastX = qRound(event->localPos().x());
    mousePressed = true;
}

void MyQwtPlotMagnifier::widgetMouseReleaseEvent(QMouseEvent*)
{
    QWidget* canvas = parentWidget();
    if (!mousePressed || !canvas)
        return;
    mousePressed = false;
    canvas->setMouseTracking(hadMouseTracking);
}

void MyQwtPlotMagnifier::widgetMouseMoveEvent(QMouseEvent* event)
{
    if (!mousePressed)
        return;
    const int x = qRound(event->localPos().x());
    if (x == lastX)
        return;
    // Right of the press point widens the window, left of it narrows it.
    const float f = x > lastX ? factor : 1.0f / factor;
    switch (scrollMode) {
    case 1:
        scrollStep(x, f);
        break;
    case 2:
        compressStep(x, f);
        break;
    default:
        rescale(f);
        lastX = x;
        break;
    }
}

QwtPlot* MyQwtPlotMagnifier::stepPlot(int x, float g)
{
    QwtPlot* plt = plot();
    if (g == 0.0f || g == 1.0f || !plt)
        return nullptr;
    plt->setAutoReplot(false);
    if (!isAxisEnabled(QwtPlot::xBottom)) {
        lastX = x;
        return nullptr;
    }
    // A scale set since the last replot reaches the axis only with the update.
    plt->updateAxes();
    return plt;
}

// The left edge moves by 1 % of the window, the right edge stays. lastX keeps
// the press point, so every move event repeats one step.
void MyQwtPlotMagnifier::scrollStep(int x, float f)
{
    const float g = std::fabs(f);
    QwtPlot* plt = stepPlot(x, g);
    if (!plt)
        return;
    const QwtInterval window = plt->axisInterval(QwtPlot::xBottom);
    const double lower = window.minValue();
    const double upper = window.maxValue();
    if (upper - lower <= narrowestScrollWindowMs)
        return;
    const double step = (upper - lower) / stepsPerWindow;
    double newLower = g > 1.0f ? lower + step : lower - step;
    if (upper - newLower <= narrowestWindowMs) {
        plt->setAxisScale(QwtPlot::xBottom, lower, upper);
        plt->replot();
        return;
    }
    const PlotTime::Origin origin = timeOrigin();
    newLower = qMax(newLower, PlotTime::originX(origin));
    plt->setAxisScale(QwtPlot::xBottom, newLower, upper);
    plt->replot();
    emit zoomChanged(PlotTime::toTime(newLower, origin), PlotTime::toTime(upper, origin));
}

// The window scales around its centre; not clamped to the origin.
void MyQwtPlotMagnifier::compressStep(int x, float f)
{
    const float g = std::fabs(1.0f / f);
    QwtPlot* plt = stepPlot(x, g);
    if (!plt)
        return;
    const QwtInterval before = plt->axisInterval(QwtPlot::xBottom);
    QwtPlotMagnifier::rescale(g);
    const QwtInterval after = plt->axisInterval(QwtPlot::xBottom);
    if (after.maxValue() - after.minValue() <= narrowestWindowMs) {
        plt->setAxisScale(QwtPlot::xBottom, before.minValue(), before.maxValue());
        plt->replot();
        return;
    }
    const PlotTime::Origin origin = timeOrigin();
    emit zoomChanged(PlotTime::toTime(after.minValue(), origin), PlotTime::toTime(after.maxValue(), origin));
    lastX = x;
}

// ---------------------------------------------------------------- panner

MyQwtPlotPanner::MyQwtPlotPanner(QWidget* canvas)
    : QwtPlotPanner(canvas)
{
}

void MyQwtPlotPanner::widgetMouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return;
    QwtPlot* plt = plot();
    if (plt && isAxisEnabled(QwtPlot::xBottom)) {
        plt->updateAxes();
        const QwtInterval window = plt->axisInterval(QwtPlot::xBottom);
        emit panning(window.minValue(), window.maxValue());
    }
}

// ---------------------------------------------------------------- scale draw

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

// ---------------------------------------------------------------- plot

DataPlot::DataPlot(QVector<QDateTime>* timeVector, QList<QVector<float>*>* dataVectors, QWidget* parent)
    : QwtPlot(parent)
    , time_vec(timeVector)
    , data_vecs(dataVectors)
    , dateScaleDraw(nullptr)
    , viewPoints(new ViewPoints)
{
    construct();
}

DataPlot::DataPlot(QSharedPointer<SharedViewData> view, QWidget* parent)
    : QwtPlot(parent)
    , time_vec(view ? &view->viewTimes : nullptr)
    , data_vecs(view ? &view->viewValues : nullptr)
    , dateScaleDraw(nullptr)
    , sharedView(view)
    , viewPoints(new ViewPoints)
{
    construct();
}

DataPlot::~DataPlot()
{
    if (dateScaleDrawOwned)
        delete dateScaleDraw;
    // The plot deletes the items attached to it; a curve beyond the channel
    // count, detached by init, is the plot's to delete here.
    for (int i = 0; i < maxCurves; ++i) {
        if (curveCreated[i] && curves[i]->plot() != this)
            delete curves[i];
    }
}

void DataPlot::construct()
{
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: DataPlot() constructor";
    qRegisterMetaType<Properties>("Properties");
    qRegisterMetaType<Settings>("Settings");
    hide();
    setAutoReplot(false);
    move(10, 30);
    enableAxis(QwtPlot::yLeft, true);
    enableAxis(QwtPlot::xBottom, true);
    plotLayout()->setCanvasMargin(45, QwtPlot::yRight);
    setStyleSheet(QStringLiteral(
        "background-color: #DDDBD1;QLabel{ font-family: Arial; font-size: 10px;font-weight: bold;}"));
    setAutoFillBackground(true);
    dateScaleDraw = new PlotDateScaleDraw;
    replot();
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: DataPlot() constructor concluded!";
}

PlotTime::Origin DataPlot::timeOrigin() const
{
    if (magnifier)
        return magnifier->timeOrigin();
    return PlotTime::Origin::current(false, pendingT0.isValid() ? pendingT0 : QDateTime::currentDateTime());
}

void DataPlot::init(const Properties& properties, const Settings& settings)
{
    if (postedToOwnThread([this, properties, settings] { init(properties, settings); }))
        return;
    stateChanged = true;
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: Initializing,  thread = " << QThread::currentThread();
    // The plot's own copy: the header completion never reaches the caller's record.
    Settings own = settings;
    completeHeaders(own);

    // Every curve made so far; configureCurves attaches those in use again.
    for (int i = 0; i < maxCurves; ++i) {
        if (curveCreated[i])
            curves[i]->detach();
    }
    set_abs_time(own.absoluteTime);

    if (!legend || !magnifier) {
        build();
        // The time format of the settings, now that the magnifier holds it.
        set_abs_time(own.absoluteTime);
    }

    configureCurves(own.adcSetting.numChan);
    reservePoints();
    // The worker handles live samples once the plot can show them.
    if (sharedView)
        sharedView->plotReady = true;
    const QList<QString>& headers = own.adcSetting.tableHeaders;
    setAxisTitles(headers.at(0), headers.at(1));
    setLegendTitles(headers);

    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, plotWindow);
    setPalette(windowPalette);
    setAutoFillBackground(true);
}

// The point buffers sized for a full view and their pages touched here, once:
// grown at the first draw of a full view instead, they would hold the store's
// mutex for the allocation and the first touch of every page (about 6 MB for
// 131072 points of 5 channels).
void DataPlot::reservePoints()
{
    const int capacity = sharedView ? sharedView->viewCapacity.load() : 0;
    ViewPoints& points = *viewPoints;
    const auto prepare = [capacity](QVector<double>& buffer) {
        if (buffer.capacity() >= capacity)
            return;
        const int size = buffer.size();
        buffer.resize(capacity);
        buffer.resize(size);   // keeps the capacity
    };
    prepare(points.x);
    for (int c = 0; c < numCurves; ++c)
        prepare(points.y[c]);
}

// The tools, the grid and the legend: made once.
void DataPlot::build()
{
    setYRange(-10.0f, 10.0f);
    replot();
    setAxisScale(QwtPlot::yLeft, -1000.0, 1000.0);

    setAxisScaleDraw(QwtPlot::xBottom, dateScaleDraw);
    dateScaleDrawOwned = false;
    dateScaleEngine = new QwtDateScaleEngine(Qt::LocalTime);
    setAxisScaleEngine(QwtPlot::xBottom, dateScaleEngine);
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    setAxisScale(QwtPlot::xBottom, now, now + firstWindowMs);
    for (int type = QwtDate::Millisecond; type <= QwtDate::Year; ++type)
        dateScaleDraw->setDateFormat(QwtDate::IntervalType(type), QLatin1String(timeFormat));

    canvas = new QwtPlotCanvas;
    canvas->setPaintAttribute(QwtPlotCanvas::BackingStore, false);
    setCanvas(canvas);
    setCanvasBackground(QBrush(Qt::black, Qt::SolidPattern));
    setStyleSheet(QStringLiteral("QDockWidget { border: 1px; background: black; }"));

    panner = new QwtPlotPanner(canvas);
    panner->setMouseButton(Qt::RightButton, Qt::NoModifier);
    connect(panner, &QwtPanner::panned, this, &DataPlot::onPan);

    magnifier = new MyQwtPlotMagnifier(canvas);
    magnifier->factor = 0.95f;
    magnifier->setMouseFactor(0.95);
    magnifier->setWheelModifiers(Qt::ShiftModifier);
    magnifier->setAxisEnabled(QwtPlot::yLeft, false);
    if (pendingT0.isValid())
        magnifier->t0 = pendingT0;
    connect(magnifier, &MyQwtPlotMagnifier::zoomChanged, this, &DataPlot::zoomChanged);

    yMagnifier = new QwtPlotMagnifier(canvas);
    yMagnifier->setMouseButton(Qt::LeftButton, Qt::NoModifier);
    yMagnifier->setMouseFactor(1.0 / 0.95);
    yMagnifier->setWheelFactor(1.0 / 0.9);
    yMagnifier->setAxisEnabled(QwtPlot::yLeft, true);
    yMagnifier->setAxisEnabled(QwtPlot::xBottom, false);
    // The y zoom sees a press before the x zoom and switches tracking on; the
    // x zoom, last to restore it, must know the state from before.
    magnifier->watchPressesFirst();

    setScrollMode(quint8(scrollMode));

    grid = new QwtPlotGrid;
    grid->setMajorPen(Qt::gray, 0.5, Qt::SolidLine);
    grid->setMinorPen(Qt::darkGray, 0.2, Qt::SolidLine);
    grid->enableXMin(true);
    grid->enableYMin(true);
    grid->attach(this);

    setToolTip(QStringLiteral("Left-click and drag to magnify, Right-click and drag to pan"));

    legend = new QwtLegend;
    legend->setDefaultItemMode(QwtLegendData::Checkable);
    insertLegend(legend, QwtPlot::RightLegend);
    legend->setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette legendPalette = legend->palette();
    legendPalette.setColor(QPalette::Window, legendBackground);
    legendPalette.setColor(QPalette::Base, legendBackground);
    legendPalette.setColor(QPalette::WindowText, Qt::white);
    legendPalette.setColor(QPalette::Text, Qt::white);
    legend->setPalette(legendPalette);
    legend->setAutoFillBackground(true);
    legend->setToolTip(QStringLiteral("Hide/Show Data Channel"));
    connect(legend, &QwtLegend::checked, this, &DataPlot::setActiveAxis);
}

void DataPlot::applySettings(const Settings& settings)
{
    if (postedToOwnThread([this, settings] { applySettings(settings); }))
        return;
    stateChanged = true;
    Settings own = settings;
    completeHeaders(own);
    configureCurves(own.adcSetting.numChan);
    const QList<QString>& headers = own.adcSetting.tableHeaders;
    setAxisTitles(headers.at(0), headers.at(1));
    setLegendTitles(headers);
}

void DataPlot::configureCurves(quint8 count)
{
    stateChanged = true;
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: configureCurves()";
    // A range may name more channels than the plot has curves for.
    numCurves = quint8(qMin<int>(count, maxCurves));
    for (int i = 0; i < numCurves; ++i) {
        if (curveCreated[i])
            continue;
        auto* curve = new Curve1(QwtText(QStringLiteral("Axis ") + QString::number(i)));
        curve->setPen(QPen(ChannelColors::forChannel(i), 1.0, Qt::SolidLine));
        curve->setStyle(QwtPlotCurve::Lines);
        curves[i] = curve;
        curveCreated[i] = true;
    }
    for (int i = 0; i < numCurves; ++i)
        curves[i]->attach(this);
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: end of configureCurves()";
}

void DataPlot::setAxisTitles(QString xTitle, QString yTitle)
{
    stateChanged = true;
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: setAxisTitles()";
    if (yTitle.contains(QLatin1String("gauss")) || yTitle.contains(QLatin1String("Gauss")))
        yTitle = QStringLiteral("Field (gauss)");
    if (yTitle.contains(QLatin1String("Ions")))
        yTitle = yTitle.mid(yTitle.indexOf(QLatin1Char('I')));
    setAxisTitle(QwtPlot::yLeft, yTitle);
    setAxisTitle(QwtPlot::xBottom, xTitle);
}

bool DataPlot::legendEntryChecked(const Curve1* curve) const
{
    if (!legend || !curve->testItemAttribute(QwtPlotItem::Legend) || curve->plot() != this)
        return false;
    const auto* label = qobject_cast<const QwtLegendLabel*>(legend->legendWidget(itemToInfo(const_cast<Curve1*>(curve))));
    return label && label->isChecked();
}

void DataPlot::setLegendTitles(const QList<QString>& headers)
{
    stateChanged = true;
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: Setting legend titles, thread = " << QThread::currentThread();
    int k = 0;
    for (const QString& header : headers) {
        if (header.contains(QLatin1String("time"), Qt::CaseInsensitive))
            continue;
        // Only curves that exist and carry a channel in use get a title.
        if (k >= numCurves || !curveCreated[k])
            break;
        Curve1* curve = curves[k];
        // A channel the user hid keeps its checked entry; one that comes
        // (back) into the legend gets an unchecked entry, so it is shown.
        const bool hidden = legendEntryChecked(curve);
        QwtText title(QStringLiteral(" ") + header, QwtText::PlainText);
        title.setFont(QFont(QStringLiteral("Arial"), 10));
        title.setColor(Qt::white);
        title.setBackgroundBrush(QBrush(legendTitleBackground));
        title.setBorderRadius(5);
        curve->setTitle(title);
        curve->setItemAttribute(QwtPlotItem::Legend, true);
        curve->setVisible(!hidden);
        ++k;
    }
    titledCurves = k;
    for (; k < maxCurves; ++k) {
        if (!curveCreated[k])
            continue;
        curves[k]->setItemAttribute(QwtPlotItem::Legend, false);
        curves[k]->setVisible(false);
    }
    replot();
    updateLegend();
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: end of setLegendTitles()";
}

void DataPlot::applyTimeSpec(const PlotTime::Origin& origin, bool force)
{
    if (!dateScaleEngine)
        return;
    const Qt::TimeSpec spec = origin.absolute ? Qt::LocalTime : Qt::OffsetFromUTC;
    const int offset = origin.absolute ? 0 : int(origin.epochOffsetMs / 1000);
    if (!force && dateScaleEngine->timeSpec() == spec && dateScaleEngine->utcOffset() == offset)
        return;
    // Ticks fall on whole units of the time the labels read.
    dateScaleEngine->setTimeSpec(spec);
    dateScaleEngine->setUtcOffset(offset);
    dateScaleDraw->setTimeOrigin(origin);
    const QwtInterval window = xWindow();
    setAxisScale(QwtPlot::xBottom, window.minValue(), window.maxValue());
}

void DataPlot::set_abs_time(bool absolute)
{
    if (postedToOwnThread([this, absolute] { set_abs_time(absolute); }))
        return;
    stateChanged = true;
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: set_abs_time()";
    if (!magnifier) {
        UI_TRACE(lcPlot) << "ERROR/DATAPLOT: Plot Magnifier not initialized";
        return;
    }
    magnifier->absoluteTime = absolute;
    const QString time = QLatin1String(timeFormat);
    const QString dated = absolute ? QLatin1String(datedTimeFormat) : time;
    for (QwtDate::IntervalType type : { QwtDate::Millisecond, QwtDate::Second, QwtDate::Minute, QwtDate::Hour })
        dateScaleDraw->setDateFormat(type, time);
    for (QwtDate::IntervalType type : { QwtDate::Day, QwtDate::Week, QwtDate::Month, QwtDate::Year })
        dateScaleDraw->setDateFormat(type, dated);
    applyTimeSpec(magnifier->timeOrigin(), true);
    fitTimeTicks();
    replot();
}

void DataPlot::updateLayout()
{
    stateChanged = true;
    QwtPlot::updateLayout();
    fitTimeTicks();
}

// The scale engine makes its steps at least the window over the tick count:
// with a count of the axis's length over the widest label and two digits'
// gap, neighbouring labels never meet, at any span, width or kind of time.
void DataPlot::fitTimeTicks()
{
    if (!dateScaleEngine)
        return;
    const QwtScaleWidget* axis = axisWidget(QwtPlot::xBottom);
    const int gap = 2 * QFontMetrics(axis->font()).horizontalAdvance(QLatin1Char('0'));
    const int ticks = qMax(1, int(axis->scaleDraw()->length()) / (widestTimeLabel() + gap));
    if (ticks == axisMaxMajor(QwtPlot::xBottom))
        return;
    setAxisMaxMajor(QwtPlot::xBottom, ticks);
    // The axis and the grid follow at once, without a replot of the curves.
    updateAxes();
    if (canvas)
        canvas->update();
}

int DataPlot::widestTimeLabel()
{
    const QFont font = axisWidget(QwtPlot::xBottom)->font();
    QStringList formats;
    for (int type = QwtDate::Millisecond; type <= QwtDate::Year; ++type)
        formats.append(dateScaleDraw->dateFormat(QwtDate::IntervalType(type)));
    formats.removeDuplicates();
    const QString key = font.key() + QLatin1Char('|') + formats.join(QLatin1Char('|'));
    if (key == measuredLabels)
        return measuredLabelWidth;
    // Late hours and eights for the digits, and every month's name.
    const QFontMetrics metrics(font);
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        const QDateTime sample(QDate(2088, month, 28), QTime(23, 58, 58, 888));
        for (const QString& format : qAsConst(formats)) {
            for (const QString& line : QwtDate::toString(sample, format, QwtDate::FirstThursday).split(QLatin1Char('\n')))
                widest = qMax(widest, metrics.horizontalAdvance(line));
        }
    }
    measuredLabels = key;
    measuredLabelWidth = widest;
    return widest;
}

void DataPlot::setT0(QDateTime newT0)
{
    if (postedToOwnThread([this, newT0] { setT0(newT0); }))
        return;
    stateChanged = true;
    UI_TRACE(lcPlot) << "setT0()";
    if (magnifier)
        magnifier->t0 = newT0;
    else
        pendingT0 = newT0;
    UI_TRACE(lcPlot) << "t0 UTC offset = " << newT0.offsetFromUtc() << " s";
    UI_TRACE(lcPlot) << "t0 set";
}

void DataPlot::setScrollMode(quint8 index)
{
    if (postedToOwnThread([this, index] { setScrollMode(index); }))
        return;
    stateChanged = true;
    const bool zoom = index != 0;
    const bool pan = index > 1;
    scrollMode = index > 1 ? 2 : index;
    if (magnifier) {
        magnifier->setAxisEnabled(QwtPlot::xBottom, zoom);
        magnifier->scrollMode = scrollMode;
    }
    if (panner)
        panner->setAxisEnabled(QwtPlot::xBottom, pan);
}

void DataPlot::setYRange(float min, float max)
{
    stateChanged = true;
    setAxisScale(QwtPlot::yLeft, double(min) - 10.0, double(max) + 10.0);
}

void DataPlot::emitImage(bool saveAs)
{
    // Grabbed here, in the GUI thread: only the image may cross threads.
    emit readySaveImg(grab().toImage(), saveAs);
}

void DataPlot::saveImgAs(bool)
{
    if (postedToOwnThread([this] { saveImgAs(true); }))
        return;
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: saveImgAs()";
    emitImage(true);
}

void DataPlot::saveImg(bool)
{
    if (postedToOwnThread([this] { saveImg(true); }))
        return;
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: saveImg()";
    emitImage(false);
}

void DataPlot::zoomChanged(QDateTime minIndex, QDateTime maxIndex)
{
    stateChanged = true;
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: zoomChanged()";
    replot();
    emit onZoomChanged(minIndex, maxIndex, true);
}

void DataPlot::onPan()
{
    stateChanged = true;
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: onPan()";
    const PlotTime::Origin origin = timeOrigin();
    const QwtInterval window = xWindow();
    const QDateTime lower = PlotTime::toTime(window.minValue(), origin);
    const QDateTime upper = PlotTime::toTime(window.maxValue(), origin);
    replot();
    emit onZoomChanged(lower, upper, false);
}

void DataPlot::clear()
{
    if (postedToOwnThread([this] { clear(); }))
        return;
    stateChanged = true;
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: clear()";
    if (!magnifier)
        return;
    for (int i = 0; i < maxCurves; ++i) {
        if (curveCreated[i])
            curves[i]->setSamples(QVector<double> { 0.0 }, QVector<double> { 0.0 });
    }
    firstX = -1;
    lastX = -1;
    hasDrawn = false;
    const PlotTime::Origin origin = timeOrigin();
    applyTimeSpec(origin);
    const double x0 = origin.absolute ? double(QDateTime::currentMSecsSinceEpoch()) : PlotTime::originX(origin);
    setAxisScale(QwtPlot::xBottom, x0, x0 + clearedWindowMs);
    replot();
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: Cleared";
}

QwtInterval DataPlot::xWindow()
{
    // A scale set since the last replot reaches the axis only with the update.
    updateAxes();
    return axisInterval(QwtPlot::xBottom);
}

void DataPlot::setXWindow(double lower, double upper)
{
    if (!(upper > lower))
        upper = lower + minimalSpanMs;
    setAxisScale(QwtPlot::xBottom, lower, upper);
}

bool DataPlot::copyView(SharedViewData::Copied* copied, int channels)
{
    ViewPoints& points = *viewPoints;
    *copied = sharedView ? sharedView->copyView(points.x, points.y, channels)
                         : SharedViewData::copyPoints(*time_vec, *data_vecs, points.x, points.y, channels);
    if (copied->points <= 0)
        return false;
    ++points.generation;
    return true;
}

bool DataPlot::sameAsDrawn(const PlotTime::Origin& origin)
{
    if (stateChanged || !drawn.valid || !sharedView || sharedView->viewChanges() != drawn.changes)
        return false;
    const PlotTime::Origin& before = drawn.origin;
    if (origin.absolute != before.absolute || origin.t0Msecs != before.t0Msecs
        || origin.epochOffsetMs != before.epochOffsetMs)
        return false;
    const QwtInterval x = xWindow();
    return x == drawn.x && axisInterval(QwtPlot::yLeft) == drawn.y && (!canvas || canvas->size() == drawn.canvas);
}

void DataPlot::noteDrawn(const PlotTime::Origin& origin, quint64 changes)
{
    drawn.valid = true;
    drawn.changes = changes;
    drawn.origin = origin;
    drawn.x = xWindow();
    drawn.y = axisInterval(QwtPlot::yLeft);
    drawn.canvas = canvas ? canvas->size() : QSize();
    stateChanged = false;
}

void DataPlot::onReadyPlot()
{
    if (postedToOwnThread([this] { onReadyPlot(); }))
        return;
    UI_TRACE(lcPlotRefresh) << "STATUS/DATAPLOT: onReadyPlot()";
    if (!time_vec || !data_vecs || !magnifier)
        return;
    const PlotTime::Origin origin = timeOrigin();
    // Nothing moved since the latest refresh: it would draw the same again.
    if (sameAsDrawn(origin))
        return;
    applyTimeSpec(origin);
    SharedViewData::Copied copied;
    if (copyView(&copied, numCurves))
        drawView(origin, copied.points);
    noteDrawn(origin, copied.changes);
}

// The view copied into the points (times as ms since the epoch) made the
// curves' points and drawn, the time axis following in Scrolling and Free mode.
void DataPlot::drawView(const PlotTime::Origin& origin, int n)
{
    ViewPoints& points = *viewPoints;
    double* x = points.x.data();
    for (int h = 0; h < n; ++h)
        x[h] = PlotTime::toX(qint64(x[h]), origin);

    const double x0 = points.x.first();
    const double xLast = points.x.last();
    const double previousLast = lastX;
    const bool drewBefore = hasDrawn;
    firstX = x0;
    lastX = xLast;
    hasDrawn = true;

    for (int c = 0; c < numCurves; ++c) {
        const auto* series = dynamic_cast<const ViewSeries*>(curves[c]->data());
        if (series && series->points == viewPoints && series->channel == c)
            curves[c]->itemChanged();
        else
            curves[c]->setData(new ViewSeries(viewPoints, c));
    }

    if (scrollMode == 1) {
        const QwtInterval window = xWindow();
        if (xLast >= window.maxValue()) {
            // Follows the newest point by the time since the previous draw;
            // the first draw after a clear has none to follow.
            double lower = window.minValue() + (drewBefore ? xLast - previousLast : 0.0);
            if (x0 > lower)
                lower = x0;
            else if (n > 7)
                lower = qMin(lower, points.x.at(n - 8));
            if (lower >= xLast)
                lower = x0 < xLast ? x0 : xLast - minimalSpanMs;
            setAxisScale(QwtPlot::xBottom, lower, xLast);
        }
    } else if (scrollMode == 0) {
        setXWindow(x0, xLast);
    }
    replot();
}

void DataPlot::plotAll()
{
    if (postedToOwnThread([this] { plotAll(); }))
        return;
    stateChanged = true;
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: Plotting All, thread = " << QThread::currentThread();
    if (!time_vec || !data_vecs)
        return;
    // One copy of the view serves the ranges and the drawing.
    // The y range: channels 1 to 4 (the fifth and sixth take no part).
    static const char* const emptyTraces[] = { "Empty", "2Empty", "3Empty", "4Empty" };
    constexpr int rangeChannels = 4;
    const int scanned = qBound(1, int(numCurves), rangeChannels);
    SharedViewData::Copied copied;
    copyView(&copied, qMax(int(numCurves), scanned));
    if (copied.times == 0)
        return;
    for (int c = 0; c < scanned; ++c) {
        if (copied.channelPoints[c] == 0) {
            UI_TRACE(lcPlot) << emptyTraces[c];
            return;
        }
    }
    const int n = copied.points;
    if (n <= 0)
        return;
    double m = 0.0;
    for (int c = 0; c < scanned; ++c) {
        const double* v = viewPoints->y[c].constData();
        for (int h = 0; h < n; ++h) {
            if (std::fabs(v[h]) > std::fabs(m))
                m = v[h];
        }
    }
    float maxY = 1.2f * std::fabs(float(m));
    float minY = -maxY;
    if (maxY == 0.0f && minY == 0.0f)
        maxY = 0.001f;

    const PlotTime::Origin origin = timeOrigin();
    const double last = PlotTime::toX(qint64(viewPoints->x.at(n - 1)), origin);
    const double first =
        origin.absolute ? PlotTime::toX(qint64(viewPoints->x.at(0)), origin) : PlotTime::originX(origin);
    setXWindow(first, last);
    setAxisScale(QwtPlot::yLeft, double(minY), double(maxY));
    if (magnifier) {
        UI_TRACE(lcPlotRefresh) << "STATUS/DATAPLOT: onReadyPlot()";
        applyTimeSpec(origin);
        drawView(origin, n);
        noteDrawn(origin, copied.changes);
    }
    UI_TRACE(lcPlot) << "STATUS/PLOT ALL: Complete, min_y = " << minY << ", max_y = " << maxY;
}

void DataPlot::setActiveAxis(const QVariant& itemInfo, bool on, int)
{
    stateChanged = true;
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: setActiveAxis()";
    if (QwtPlotItem* item = infoToItem(itemInfo))
        item->setVisible(!on);
    replot();
    updateLegend();
}

void DataPlot::showAllDataLines()
{
    if (postedToOwnThread([this] { showAllDataLines(); }))
        return;
    stateChanged = true;
    UI_TRACE(lcPlot) << "showAllDataLines()";
    if (legend) {
        const bool blocked = legend->blockSignals(true);
        for (int i = 0; i < maxCurves; ++i) {
            if (!curveCreated[i])
                continue;
            if (auto* label = qobject_cast<QwtLegendLabel*>(legend->legendWidget(itemToInfo(curves[i]))))
                label->setChecked(false);
        }
        legend->blockSignals(blocked);
    }
    // The curves in use; those beyond stay hidden.
    for (int i = 0; i < titledCurves; ++i)
        curves[i]->setVisible(true);
    replot();
}

void DataPlot::onReadyPlay(bool)
{
    UI_TRACE(lcPlot) << "onReadyPlay() thread=" << QThread::currentThread();
}
