#include "ui/DataPlot.h"

#include "data/SharedViewData.h"
#include "platform/ThreadCall.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "ui/PlotValueScaleDraw.h"
#include "ui/PlotViewSeries.h"
#include "ui/UiTrace.h"

#include <qwt_date_scale_engine.h>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPalette>
#include <QtMath>
#include <QThread>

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

// A header list too short to name the time and one channel.
void completeHeaders(Settings& settings)
{
    QList<QString>& headers = settings.adcSetting.tableHeaders;
    if (headers.size() < 2)
        headers = { QLatin1String(missingHeaderTime), QLatin1String(missingHeaderChannel) };
}

} // namespace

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
    stateChanged.setListener([this] { emit changed(); });
    scaleSet.setListener([this] { emit changed(); });
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: DataPlot() constructor";
    qRegisterMetaType<Properties>("Properties");
    qRegisterMetaType<Settings>("Settings");
    hide();
    setAutoReplot(false);
    move(10, 30);
    enableAxis(QwtPlot::yLeft, true);
    enableAxis(QwtPlot::xBottom, true);
    setAxisScaleDraw(QwtPlot::yLeft, new PlotValueScaleDraw);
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
    if (ThreadCall::handOver(this, [this, properties, settings] { init(properties, settings); }))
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
    // The first call sets the time format once the magnifier that holds it
    // is built: before, it could only trace an error at every start-up.
    if (!legend || !magnifier)
        build();
    set_abs_time(own.absoluteTime);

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
    // Under the style sheet the canvas shows the plot's background, not its
    // own black: as an opaque canvas it would paint a picture of that
    // background at every paint; left to Qt, the plot paints it beneath.
    canvas->setPaintAttribute(QwtPlotCanvas::Opaque, false);
    canvas->setAttribute(Qt::WA_OpaquePaintEvent, false);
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
    if (ThreadCall::handOver(this, [this, settings] { applySettings(settings); }))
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
    // "Bx (milligauss)" holds "gauss" too: its values are a thousand times smaller.
    if (yTitle.contains(QLatin1String("milligauss")))
        yTitle = QStringLiteral("Field (milligauss)");
    else if (yTitle.contains(QLatin1String("gauss")) || yTitle.contains(QLatin1String("Gauss")))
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
    if (ThreadCall::handOver(this, [this, absolute] { set_abs_time(absolute); }))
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
    keepLabelTailsInside();
    // Most frames of a stream move the time axis's ticks and leave all that
    // the layout is made from as it was.
    dateScaleDraw->setLabelFont(axisWidget(QwtPlot::xBottom)->font());
    const PlotLayoutInputs inputs = PlotLayoutInputs::of(*this);
    if (inputs != laidOutFor) {
        laidOutFor = inputs;
        stateChanged = true;
        QwtPlot::updateLayout();
    }
    // The axis's length within its widget follows its end labels.
    fitTimeTicks();
}

// The scale sizes a label by its digits alone: the tail of a ',' below them
// ("-1,000" at the bottom of the y axis) would fall outside the axis and be
// cut, to read as "-1.000". The axis keeps room for it below the last label.
void DataPlot::keepLabelTailsInside()
{
    QwtScaleWidget* axis = axisWidget(QwtPlot::yLeft);
    const QFont font = axis->font();
    const int half = qCeil(axisScaleDraw(QwtPlot::yLeft)->labelSize(font, 0.0).height() / 2.0);
    const int bottom = half + QFontMetrics(font).descent();
    // A vertical scale's end border is its bottom one.
    int start = 0;
    int end = 0;
    axis->getMinBorderDist(start, end);
    if (end != bottom)
        axis->setMinBorderDist(start, bottom);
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
    if (font == measuredFont && formats == measuredLabels)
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
    measuredFont = font;
    measuredLabels = formats;
    measuredLabelWidth = widest;
    return widest;
}

void DataPlot::setT0(QDateTime newT0)
{
    if (ThreadCall::handOver(this, [this, newT0] { setT0(newT0); }))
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
    if (ThreadCall::handOver(this, [this, index] { setScrollMode(index); }))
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
    if (ThreadCall::handOver(this, [this] { saveImgAs(true); }))
        return;
    UI_TRACE(lcPlot) << "STATUS/DATAPLOT: saveImgAs()";
    emitImage(true);
}

void DataPlot::saveImg(bool)
{
    if (ThreadCall::handOver(this, [this] { saveImg(true); }))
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
    if (ThreadCall::handOver(this, [this] { clear(); }))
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
    // Without a scale set since, the axis holds the window of the latest
    // replot: the magnifier and the panner replot as they set it.
    const QwtInterval x = scaleSet ? xWindow() : axisInterval(QwtPlot::xBottom);
    return x == drawn.x && axisInterval(QwtPlot::yLeft) == drawn.y && (!canvas || canvas->size() == drawn.canvas);
}

bool DataPlot::refreshDue()
{
    return time_vec && data_vecs && magnifier && !sameAsDrawn(timeOrigin());
}

void DataPlot::noteDrawn(const PlotTime::Origin& origin, quint64 changes, bool replotted)
{
    drawn.valid = true;
    drawn.changes = changes;
    drawn.origin = origin;
    // drawView replotted, which brought every scale set to its axis.
    drawn.x = replotted ? axisInterval(QwtPlot::xBottom) : xWindow();
    drawn.y = axisInterval(QwtPlot::yLeft);
    drawn.canvas = canvas ? canvas->size() : QSize();
    stateChanged = false;
    scaleSet = false;
}

void DataPlot::setAxisScale(int axisId, double min, double max, double stepSize)
{
    scaleSet = true;
    QwtPlot::setAxisScale(axisId, min, max, stepSize);
}

void DataPlot::replot()
{
    QwtPlot::replot();
    // A layout can change what the axes need (their end labels, their tick
    // count) and so ask for another one: done now, the frame is painted once,
    // laid out as it ends, not a second time on the next pass.
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    // Qwt's own zoom and pan set a scale and replot without a word to the
    // plot: the next refresh follows the new window.
    if (drawn.valid && !stateChanged
        && (axisInterval(QwtPlot::xBottom) != drawn.x || axisInterval(QwtPlot::yLeft) != drawn.y))
        stateChanged = true;
}

void DataPlot::onReadyPlot()
{
    if (ThreadCall::handOver(this, [this] { onReadyPlot(); }))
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
    const bool drew = copyView(&copied, numCurves);
    if (drew)
        drawView(origin, copied.points);
    noteDrawn(origin, copied.changes, drew);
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
        // The axis holds the window of the latest replot unless a scale was set since.
        const QwtInterval window = scaleSet ? xWindow() : axisInterval(QwtPlot::xBottom);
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
    if (ThreadCall::handOver(this, [this] { plotAll(); }))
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
        noteDrawn(origin, copied.changes, true);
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
    if (ThreadCall::handOver(this, [this] { showAllDataLines(); }))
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
