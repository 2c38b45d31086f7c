#ifndef TARNWICK_UI_DATAPLOT_H
#define TARNWICK_UI_DATAPLOT_H

#include "data/SharedViewData.h"
#include "ui/ChannelColors.h"
#include "ui/PlotTime.h"

#include <qwt_date_scale_draw.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_magnifier.h>
#include <qwt_plot_panner.h>

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QSharedPointer>
#include <QString>
#include <QThread>
#include <QVariant>
#include <QVector>

class QMouseEvent;
class QwtDateScaleEngine;
class QwtLegend;
class QwtPlotCanvas;
class QwtPlotGrid;
struct Properties;
struct Settings;

// A channel curve. points() gives a test figure of the curve's own; the plot
// feeds its curves through the sample setter only.
class Curve : public QwtPlotCurve
{
public:
    explicit Curve(const QwtText& title = QwtText());
    virtual QPolygonF points(float phase) const = 0;
};

// The curve of every channel. A view holds far more points than the canvas
// has pixel columns, so it draws, per column, only the first, lowest, highest
// and last point, in time order (PixelColumns): with a 1-pixel pen the
// pixels of the whole polyline (but, rarely, a run's end pixel, which the
// pen's joins take or leave), at a cost bounded by the canvas's width.
class Curve1 : public Curve
{
public:
    explicit Curve1(const QwtText& title = QwtText());
    QPolygonF points(float phase) const override;

protected:
    void drawLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap, const QRectF& canvasRect,
                   int from, int to) const override;
};

// The drag zoom of the time axis. In Scrolling mode a drag moves the left
// edge by 1 % of the window per move event (never before the time origin);
// in Compressing mode it scales the window around its centre; in Free mode
// the time axis is not enabled for it. Every window it makes is reported as
// two date-times. Wheel and key zoom stay the base class's own.
class MyQwtPlotMagnifier : public QwtPlotMagnifier
{
    Q_OBJECT
public:
    explicit MyQwtPlotMagnifier(QWidget* canvas);

    // The x mapping in force, with the local zone's offset as it is now.
    PlotTime::Origin timeOrigin() const { return PlotTime::Origin::current(absoluteTime, t0); }

    // Once the canvas's other tools exist: a left press is seen before any of
    // them sees it, so that the drag restores the canvas's mouse tracking as
    // it was before, whichever tool switched it on first.
    void watchPressesFirst();

    bool absoluteTime = false;
    qint32 scrollMode = 0;        // 0 Free, 1 Scrolling, 2 Compressing
    bool mousePressed = false;
    qint32 lastX = 0;             // pixel x of the press (Scrolling keeps it)
    float factor = 0.95f;
    bool hadMouseTracking = false;
    QDateTime t0;                 // origin of relative time

signals:
    void zoomChanged(QDateTime minIndex, QDateTime maxIndex);
    void panning(QDateTime min, QDateTime max);   // not emitted

protected:
    void widgetMousePressEvent(QMouseEvent* event) override;
    void widgetMouseReleaseEvent(QMouseEvent* event) override;
    void widgetMouseMoveEvent(QMouseEvent* event) override;

private:
    class PressWatch;

    // The plot, when a step by g of the time axis is to be made: auto replot
    // off, the axis enabled (else lastX follows the pointer) and up to date.
    QwtPlot* stepPlot(int x, float g);
    void scrollStep(int x, float f);
    void compressStep(int x, float f);

    PressWatch* pressWatch = nullptr;
    // The canvas's tracking as the watch found it at the latest left press.
    bool trackingBeforePress = false;
    bool pressWatched = false;
};

// A panner that reports the time window on release. Nothing creates one: the
// plot pans with a plain QwtPlotPanner.
class MyQwtPlotPanner : public QwtPlotPanner
{
    Q_OBJECT
public:
    explicit MyQwtPlotPanner(QWidget* canvas);

signals:
    void panning(double min, double max);

protected:
    void widgetMouseReleaseEvent(QMouseEvent* event) override;
};

// The x axis's labels. Absolute time reads as local date and time; relative
// time as the time of day of x + E in UTC, which is the elapsed time in every
// zone (a local-time reading would give dates before 1970 the zone's standard
// offset, which need not be E).
class PlotDateScaleDraw : public QwtDateScaleDraw
{
public:
    PlotDateScaleDraw();
    void setTimeOrigin(const PlotTime::Origin& origin);
};

// The time plot of one meter: one curve per channel from the store's view,
// against absolute or relative time, with grid, checkable legend (a checked
// entry hides its channel), drag zoom, y zoom, pan, three scroll modes and
// image export. Lives in the GUI thread; the slots that the worker calls are
// posted to it when called from another thread. The view is copied out
// through the store's shared items, and only when it or the plot changed
// since the latest refresh: an unchanged plot is not drawn again.
class DataPlot : public QwtPlot
{
    Q_OBJECT
public:
    static constexpr int maxCurves = ChannelColors::count;
    // The window of a plot that has a single point to show.
    static constexpr double minimalSpanMs = 1000.0;

    // On view vectors that the caller keeps still while the plot reads them.
    DataPlot(QVector<QDateTime>* time_vec, QList<QVector<float>*>* data_vecs, QWidget* parent = nullptr);
    // On the store's shared items, which the plot then keeps alive.
    explicit DataPlot(QSharedPointer<SharedViewData> view, QWidget* parent = nullptr);
    ~DataPlot() override;

    static QList<QColor> defaultChannelColors() { return ChannelColors::defaultChannelColors(); }
    // The points of the latest refresh, which the curves read (DataPlot.cpp).
    struct ViewPoints;

    void configureCurves(quint8 count);
    void setAxisTitles(QString xTitle, QString yTitle);
    void setLegendTitles(const QList<QString>& headers);
    // The x mapping in force (relative time from the current date-time before init).
    PlotTime::Origin timeOrigin() const;

    QVector<QDateTime>* time_vec;
    QList<QVector<float>*>* data_vecs;
    QwtPlotCanvas* canvas = nullptr;
    bool curveCreated[maxCurves] = {};
    quint8 numCurves = 0;
    qint32 scrollMode = 0;                    // 0 Free, 1 Scrolling, 2 Compressing
    MyQwtPlotMagnifier* magnifier = nullptr;  // set: the plot is initialised
    double firstX = -1;
    double lastX = -1;
    QwtLegend* legend = nullptr;
    PlotDateScaleDraw* dateScaleDraw;
    QwtPlotMagnifier* yMagnifier = nullptr;
    QwtPlotPanner* panner = nullptr;
    Curve1* curves[maxCurves] = {};

public slots:
    // Builds the plot on the first call, reconfigures the curves on every call.
    void init(const Properties& properties, const Settings& settings);
    void applySettings(const Settings& settings);
    void set_abs_time(bool absolute);
    void onReadyPlay(bool checked);
    void setScrollMode(quint8 index);
    void setYRange(float min, float max);
    void saveImgAs(bool checked);
    void saveImg(bool checked);
    void zoomChanged(QDateTime minIndex, QDateTime maxIndex);
    void clear();
    void onPan();
    void plotAll();
    void setT0(QDateTime newT0);
    void showAllDataLines();
    void onReadyPlot();
    void setActiveAxis(const QVariant& itemInfo, bool on, int index);

protected:
    // Lays the plot out, then fits the time axis's ticks to its labels.
    void updateLayout() override;

signals:
    // The plot as an image, grabbed in the GUI thread (an image may cross threads).
    void readySaveImg(QImage qPix, bool saveAs);
    void onZoomChanged(QDateTime minIndex, QDateTime maxIndex, bool zooming);

private:
    void construct();
    void build();
    // The point buffers sized for the store's full view (DataPlot.cpp).
    void reservePoints();
    // Posts the call to the plot's thread when made from another one.
    template <typename Call>
    bool postedToOwnThread(Call call)
    {
        if (QThread::currentThread() == thread())
            return false;
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
        return true;
    }
    // The view into the points, times as ms since the epoch; false when it
    // has no point that all of the first `channels` channels hold.
    bool copyView(SharedViewData::Copied* copied, int channels);
    // The curves made from the n points copied, the time axis moved, replotted.
    void drawView(const PlotTime::Origin& origin, int n);
    // Whether a refresh now would draw what the latest one drew: the same
    // view, origin, axis windows and canvas, and no call that changed the plot.
    bool sameAsDrawn(const PlotTime::Origin& origin);
    void noteDrawn(const PlotTime::Origin& origin, quint64 changes);
    // The x window in force, a scale set since the last replot included.
    QwtInterval xWindow();
    // Sets the x scale, with a minimal width where lower and upper meet.
    void setXWindow(double lower, double upper);
    // The axis reads the origin's kind of time; redone when forced or changed.
    void applyTimeSpec(const PlotTime::Origin& origin, bool force = false);
    bool legendEntryChecked(const Curve1* curve) const;
    // As many major ticks on the time axis as its labels have room for.
    void fitTimeTicks();
    // The widest label the time axis's formats in force give, in its font.
    int widestTimeLabel();
    void emitImage(bool saveAs);

    QSharedPointer<SharedViewData> sharedView;
    QSharedPointer<ViewPoints> viewPoints;
    // What the latest refresh drew from.
    struct Drawn
    {
        bool valid = false;
        quint64 changes = 0;
        PlotTime::Origin origin;
        QwtInterval x;
        QwtInterval y;
        QSize canvas;
    } drawn;
    // A call changed the plot since the latest refresh.
    bool stateChanged = true;
    QwtDateScaleEngine* dateScaleEngine = nullptr;
    bool dateScaleDrawOwned = true;   // until the axis takes it
    QwtPlotGrid* grid = nullptr;
    // The origin set before the magnifier existed, handed to it when it is made.
    QDateTime pendingT0;
    // A previous draw exists: Scrolling moves the window by the time since then.
    bool hasDrawn = false;
    // Curves that carry a channel title (and take part in the legend).
    int titledCurves = 0;
    // The formats and font widestTimeLabel last measured, and their width.
    QString measuredLabels;
    int measuredLabelWidth = 0;
};

#endif
