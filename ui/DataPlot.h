#ifndef TARNWICK_UI_DATAPLOT_H
#define TARNWICK_UI_DATAPLOT_H

#include "data/SharedViewData.h"
#include "ui/ChangeFlag.h"
#include "ui/ChannelColors.h"
#include "ui/PlotCurves.h"
#include "ui/PlotDateScaleDraw.h"
#include "ui/PlotLayoutInputs.h"
#include "ui/PlotMagnifier.h"
#include "ui/PlotPanner.h"
#include "ui/PlotTime.h"

#include <qwt_plot.h>
#include <qwt_plot_magnifier.h>

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QwtDateScaleEngine;
class QwtLegend;
class QwtPlotCanvas;
class QwtPlotGrid;
struct Properties;
struct Settings;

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
    // Notes that a scale was set, so that an idle refresh brings the axes
    // up to date (which costs more than the rest of its check) only then.
    void setAxisScale(int axisId, double min, double max, double stepSize = 0);
    // Replots; a window that differs from the one drawn last is a change.
    void replot() override;
    static constexpr int maxCurves = ChannelColors::count;
    // The window of a plot that has a single point to show.
    static constexpr double minimalSpanMs = 1000.0;

    // On view vectors that the caller keeps still while the plot reads them.
    DataPlot(QVector<QDateTime>* time_vec, QList<QVector<float>*>* data_vecs, QWidget* parent = nullptr);
    // On the store's shared items, which the plot then keeps alive.
    explicit DataPlot(QSharedPointer<SharedViewData> view, QWidget* parent = nullptr);
    ~DataPlot() override;

    static QList<QColor> defaultChannelColors() { return ChannelColors::defaultChannelColors(); }
    // The points of the latest refresh, which the curves read (PlotViewPoints.h).
    struct ViewPoints;

    void configureCurves(quint8 count);
    void setAxisTitles(QString xTitle, QString yTitle);
    void setLegendTitles(const QList<QString>& headers);
    // The x mapping in force (relative time from the current date-time before init).
    PlotTime::Origin timeOrigin() const;
    // Whether onReadyPlot would draw anything: the view or the plot changed
    // since the latest refresh. The plot emits changed() as it changes.
    bool refreshDue();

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
    // What the latest layout was made from: a default value lays the plot
    // out at the next request.
    PlotLayoutInputs laidOutFor;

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
    // Lays the plot out when what it is made from changed, then fits the
    // time axis's ticks to its labels.
    void updateLayout() override;

signals:
    // The plot as an image, grabbed in the GUI thread (an image may cross threads).
    void readySaveImg(QImage qPix, bool saveAs);
    void onZoomChanged(QDateTime minIndex, QDateTime maxIndex, bool zooming);
    // The plot's state changed: the next refresh draws it.
    void changed();

private:
    void construct();
    void build();
    // The point buffers sized for the store's full view (DataPlot.cpp).
    void reservePoints();
    // The view into the points, times as ms since the epoch; false when it
    // has no point that all of the first `channels` channels hold.
    bool copyView(SharedViewData::Copied* copied, int channels);
    // The curves made from the n points copied, the time axis moved, replotted.
    void drawView(const PlotTime::Origin& origin, int n);
    // Whether a refresh now would draw what the latest one drew: the same
    // view, origin, axis windows and canvas, and no call that changed the plot.
    bool sameAsDrawn(const PlotTime::Origin& origin);
    // replotted: drawView drew the refresh, the axes hold their windows.
    void noteDrawn(const PlotTime::Origin& origin, quint64 changes, bool replotted);
    // The x window in force, a scale set since the last replot included.
    QwtInterval xWindow();
    // Sets the x scale, with a minimal width where lower and upper meet.
    void setXWindow(double lower, double upper);
    // The axis reads the origin's kind of time; redone when forced or changed.
    void applyTimeSpec(const PlotTime::Origin& origin, bool force = false);
    bool legendEntryChecked(const Curve1* curve) const;
    // As many major ticks on the time axis as its labels have room for.
    void fitTimeTicks();
    void keepLabelTailsInside();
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
    ChangeFlag stateChanged { true };
    // A scale was set through the plot since the latest refresh.
    ChangeFlag scaleSet { true };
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
    QFont measuredFont;
    QStringList measuredLabels;
    int measuredLabelWidth = 0;
};

#endif
