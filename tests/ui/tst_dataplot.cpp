#include "PlotFixture.h"
#include "protocol/AdcSetting.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "support/ZoneSwitch.h"
#include "ui/ChannelColors.h"

#include <qwt_date_scale_draw.h>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>
#include <utility>

using namespace PlotFixture;

namespace {

QString label(const DataPlot& plot, double x)
{
    return plot.dateScaleDraw->label(x).text();
}

int visibleCurves(const DataPlot& plot)
{
    int visible = 0;
    for (const QwtPlotItem* item : plot.itemList(QwtPlotItem::Rtti_PlotCurve))
        visible += item->isVisible() ? 1 : 0;
    return visible;
}

QwtLegendLabel* legendLabel(DataPlot& plot, int curve)
{
    return qobject_cast<QwtLegendLabel*>(plot.legend->legendWidget(plot.itemToInfo(plot.curves[curve])));
}
} // namespace

// The data plot: axes, scroll modes, y range, curves and legend, threads.
// Counts the plot's layouts.
class CountingLayout : public QwtPlotLayout
{
public:
    int count = 0;
    void activate(const QwtPlot* plot, const QRectF& rect, Options options) override
    {
        ++count;
        QwtPlotLayout::activate(plot, rect, options);
    }
};

// Counts the paints of a plot's canvas.
class CanvasPaints : public QObject
{
public:
    explicit CanvasPaints(QWidget* canvas) { canvas->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Counts the labels a date scale draw makes.
class CountingDateDraw : public PlotDateScaleDraw
{
public:
    mutable int made = 0;
    QString dateFormatOfDate(const QDateTime& time, QwtDate::IntervalType type) const override
    {
        ++made;
        return PlotDateScaleDraw::dateFormatOfDate(time, type);
    }
    // Second ticks from..to, as a stream's window moves.
    void showSeconds(int from, int to)
    {
        QList<double> ticks;
        for (int s = from; s <= to; ++s)
            ticks.append(s * 1000.0);
        setScaleDiv(QwtScaleDiv(from * 1000.0, to * 1000.0, QList<double>(), QList<double>(), ticks));
    }
    QStringList labels(int from, int to) const
    {
        QStringList texts;
        for (int s = from; s <= to; ++s)
            texts.append(label(s * 1000.0).text());
        return texts;
    }
    // The labels as Qwt makes them, anew.
    QStringList qwtLabels(int from, int to) const
    {
        const int kept = made;
        QStringList texts;
        for (int s = from; s <= to; ++s)
            texts.append(QwtDateScaleDraw::label(s * 1000.0).text());
        made = kept;
        return texts;
    }
};

// Calls a function with every event an object receives, before the object.
class EventHook : public QObject
{
public:
    EventHook(QObject* watched, std::function<void(QEvent*)> hook)
        : hook(std::move(hook))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        hook(event);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QEvent*)> hook;
};

class DataPlotTest : public QObject
{
    Q_OBJECT
    ZoneSwitch timeZone;

private slots:
    void initTestCase() { quietTraces(); }
    void cleanup() { timeZone.restore(); }

    void beforeInitOnlyTraces()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.ui.plot*=true"));
        QSharedPointer<SharedViewData> view(new SharedViewData);
        view->viewTimes.append(QDateTime::fromMSecsSinceEpoch(start, Qt::UTC));
        view->viewValues[0]->append(1.0f);
        DataPlot plot(view);
        const QwtInterval before = plot.axisInterval(QwtPlot::xBottom);
        TraceRecorder trace;
        plot.onReadyPlot();
        plot.clear();
        plot.set_abs_time(true);
        plot.plotAll();
        plot.setT0(QDateTime::fromMSecsSinceEpoch(start));
        QVERIFY(trace.contains(QStringLiteral("ERROR/DATAPLOT: Plot Magnifier not initialized")));
        QVERIFY(trace.contains(QStringLiteral("STATUS/DATAPLOT: onReadyPlot()")));
        QVERIFY(!trace.contains(QStringLiteral("STATUS/DATAPLOT: Cleared")));
        QCOMPARE(plot.axisInterval(QwtPlot::xBottom), before);
        // The origin set early is the one the plot uses once it is built.
        plot.init(Properties(), settingsFor(headers(1)));
        QCOMPARE(plot.magnifier->t0.toMSecsSinceEpoch(), start);
        quietTraces();
    }

    // The first init builds the plot before it sets the time format, so a
    // start-up writes no error line.
    void firstInitTracesNoError()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.ui.plot*=true"));
        QSharedPointer<SharedViewData> view(new SharedViewData);
        DataPlot plot(view);
        TraceRecorder trace;
        plot.init(Properties(), settingsFor(headers(1)));
        plot.init(Properties(), settingsFor(headers(2)));
        QCOMPARE(trace.countContaining(QStringLiteral("ERROR")), 0);
        QCOMPARE(trace.count(QStringLiteral("STATUS/DATAPLOT: set_abs_time()")), 2);
        quietTraces();
    }

    void clearShowsTwelveAndAHalfSecondsFromTheOrigin_data()
    {
        zoneRows();
    }

    void clearShowsTwelveAndAHalfSecondsFromTheOrigin()
    {
        QFETCH(QByteArray, zone);
        timeZone.set(zone);
        Plot p;
        const double e = double(p.plot->timeOrigin().epochOffsetMs);
        p.plot->clear();
        QCOMPARE(p.window().minValue(), -e);
        QCOMPARE(p.window().maxValue(), -e + 12500.0);
        QCOMPARE(label(*p.plot, -e), QStringLiteral("0:00:00.000"));
        QCOMPARE(label(*p.plot, -e + 12500.0), QStringLiteral("0:00:12.500"));
        QCOMPARE(p.plot->firstX, -1.0);
        QCOMPARE(p.plot->lastX, -1.0);
        // Every tick of the relative axis reads whole elapsed seconds.
        for (double tick : p.plot->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick))
            QVERIFY2(label(*p.plot, tick).endsWith(QLatin1String(".000")), qPrintable(label(*p.plot, tick)));
    }

    void absoluteClearStartsNow()
    {
        Plot p(2, true);
        const double before = double(QDateTime::currentMSecsSinceEpoch());
        p.plot->clear();
        const double after = double(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(p.window().minValue() >= before && p.window().minValue() <= after);
        QCOMPARE(p.window().width(), 12500.0);
    }

    // Relative labels read the time elapsed since T0 in every zone, past the
    // hour too (where a local-time reading of a pre-1970 date jumps in London).
    void relativeLabelsReadElapsedTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QString>("reading");
        for (const char* zone : zones) {
            QTest::addRow("%s, origin", zone) << QByteArray(zone) << qint64(0) << "0:00:00.000";
            QTest::addRow("%s, 3.5 s", zone) << QByteArray(zone) << qint64(3500) << "0:00:03.500";
            QTest::addRow("%s, an hour and a bit", zone) << QByteArray(zone) << qint64(3661500) << "1:01:01.500";
            QTest::addRow("%s, 5 h 30 min", zone) << QByteArray(zone) << qint64(19800000) << "5:30:00.000";
        }
    }

    void relativeLabelsReadElapsedTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, elapsed);
        QFETCH(QString, reading);
        timeZone.set(zone);
        Plot p;
        QCOMPARE(label(*p.plot, p.x(elapsed)), reading);
    }

    void absoluteLabelsReadLocalTime_data()
    {
        zoneRows();
    }

    void absoluteLabelsReadLocalTime()
    {
        QFETCH(QByteArray, zone);
        timeZone.set(zone);
        Plot p(1, true);
        p.append(0, 1000, 2);
        p.plot->plotAll();
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(start + 1000, Qt::LocalTime);
        QCOMPARE(p.x(1000), double(start + 1000));
        QCOMPARE(label(*p.plot, p.x(1000)), local.toString(QStringLiteral("h:mm:ss.zzz")));
        // Windows of days and more carry the date under the time.
        QCOMPARE(p.plot->dateScaleDraw->dateFormat(QwtDate::Hour), QStringLiteral("h:mm:ss.zzz"));
        QCOMPARE(p.plot->dateScaleDraw->dateFormat(QwtDate::Day), QStringLiteral("h:mm:ss.zzz\nd MMM yyyy"));
        QCOMPARE(p.plot->dateScaleDraw->dateFormat(QwtDate::Year), QStringLiteral("h:mm:ss.zzz\nd MMM yyyy"));
        p.plot->set_abs_time(false);
        QCOMPARE(p.plot->dateScaleDraw->dateFormat(QwtDate::Day), QStringLiteral("h:mm:ss.zzz"));
    }

    void plotAllSetsTheYRange_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<float>>("values");   // channel c of point i: values[c * 2 + i]
        QTest::addColumn<double>("minY");
        QTest::addColumn<double>("maxY");
        QTest::newRow("-3 and 2") << 1 << QList<float> { -3.0f, 2.0f } << -double(1.2f * 3.0f) << double(1.2f * 3.0f);
        QTest::newRow("all zero") << 2 << QList<float> { 0, 0, 0, 0 } << 0.0 << double(0.001f);
        QTest::newRow("channel 4 takes part") << 4 << QList<float> { 1, 1, 1, 1, 1, 1, 0, -10 }
                                             << -double(1.2f * 10.0f) << double(1.2f * 10.0f);
        QTest::newRow("channel 5 does not") << 5 << QList<float> { 1, 1, 1, 1, 1, 1, 1, 1, 0, 500 }
                                           << -double(1.2f) << double(1.2f);
    }

    void plotAllSetsTheYRange()
    {
        QFETCH(int, channels);
        QFETCH(QList<float>, values);
        QFETCH(double, minY);
        QFETCH(double, maxY);
        Plot p(channels);
        p.append(0, 1000, 2, [&](int i, int c) { return c < channels ? values.at(c * 2 + i) : 0.0f; });
        p.plot->plotAll();
        QCOMPARE(p.yWindow().minValue(), minY);
        QCOMPARE(p.yWindow().maxValue(), maxY);
        if (maxY == double(0.001f))
            QVERIFY(std::signbit(p.yWindow().minValue()));   // -0
    }

    void plotAllWithAnEmptyChannelStops()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.ui.plot=true"));
        Plot p(2);
        p.append(0, 1000, 3);
        p.view->viewValues[1]->clear();
        const QwtInterval y = p.yWindow();
        TraceRecorder trace;
        p.plot->plotAll();
        QVERIFY(trace.contains(QStringLiteral("2Empty")));
        QCOMPARE(p.yWindow(), y);
        quietTraces();
    }

    void plotAllShowsTheWholeView_data()
    {
        zoneAndTimeRows();
    }

    // From the origin (relative) or the first point (absolute) to the last,
    // in Compressing mode, which keeps the window plotAll sets.
    void plotAllShowsTheWholeView()
    {
        QFETCH(QByteArray, zone);
        QFETCH(bool, absolute);
        timeZone.set(zone);
        Plot p(1, absolute);
        p.plot->setScrollMode(2);
        p.append(2000, 500, 20);
        p.plot->plotAll();
        QCOMPARE(p.window().minValue(), absolute ? p.x(2000) : p.x(0));
        QCOMPARE(p.window().maxValue(), p.x(2000 + 19 * 500));
        QCOMPARE(p.plot->curves[0]->dataSize(), size_t(20));
    }

    void freeModeShowsFirstToLastPoint()
    {
        Plot p;
        p.plot->clear();
        p.append(0, 1000, 1);
        p.plot->onReadyPlot();
        // A single point gets a window of its own.
        QCOMPARE(p.window().minValue(), p.x(0));
        QCOMPARE(p.window().maxValue(), p.x(0) + DataPlot::minimalSpanMs);
        for (int tick = 1; tick <= 3; ++tick) {
            p.append(tick * 1000, 1000, 1);
            p.plot->onReadyPlot();
            QCOMPARE(p.window().minValue(), p.x(0));
            QCOMPARE(p.window().maxValue(), p.x(tick * 1000));
            QCOMPARE(p.plot->firstX, p.x(0));
            QCOMPARE(p.plot->lastX, p.x(tick * 1000));
        }
    }

    void compressingModeKeepsTheWindow()
    {
        Plot p;
        p.plot->setScrollMode(2);
        p.plot->clear();
        const QwtInterval cleared = p.window();
        p.append(0, 1000, 30);
        p.plot->onReadyPlot();
        QCOMPARE(p.window(), cleared);
        QCOMPARE(p.plot->curves[1]->dataSize(), size_t(30));
    }

    // Points a second apart: once the newest reaches the right edge, each
    // refresh moves both edges by the time since the previous one, in every
    // zone (east of UTC the relative x values are negative).
    void scrollingFollowsTheNewestPoint_data()
    {
        zoneRows();
    }

    void scrollingFollowsTheNewestPoint()
    {
        QFETCH(QByteArray, zone);
        timeZone.set(zone);
        Plot p;
        p.plot->setScrollMode(1);
        p.plot->clear();   // 0 .. 12.5 s
        const QwtInterval cleared = p.window();
        p.append(0, 1000, 12);   // 0 .. 11 s: inside the window
        p.plot->onReadyPlot();
        QCOMPARE(p.window(), cleared);
        p.append(12000, 1000, 1);   // 12 s
        p.plot->onReadyPlot();
        QCOMPARE(p.window(), cleared);
        p.append(13000, 1000, 1);   // 13 s reaches the right edge
        p.plot->onReadyPlot();
        QCOMPARE(p.window().maxValue(), p.x(13000));
        QCOMPARE(p.window().minValue(), cleared.minValue() + 1000.0);
        p.append(14000, 1000, 2);   // 15 s: two seconds later
        p.plot->onReadyPlot();
        QCOMPARE(p.window().maxValue(), p.x(15000));
        QCOMPARE(p.window().minValue(), cleared.minValue() + 3000.0);
    }

    void scrollingKeepsTheLastEightPoints()
    {
        Plot p;
        p.plot->setScrollMode(1);
        p.append(0, 1000, 10);
        p.plot->onReadyPlot();
        // A window of one second: the refresh widens it to the last eight points.
        p.plot->setAxisScale(QwtPlot::xBottom, p.x(8000), p.x(9000));
        p.append(10000, 1000, 1);
        p.plot->onReadyPlot();
        QCOMPARE(p.window().minValue(), p.x(3000));
        QCOMPARE(p.window().maxValue(), p.x(10000));
        // Never before the first view point.
        p.plot->setAxisScale(QwtPlot::xBottom, p.x(-60000), p.x(10000));
        p.append(11000, 1000, 1);
        p.plot->onReadyPlot();
        QCOMPARE(p.window().minValue(), p.x(0));
    }

    // A load: clear, then the whole view at once. The first draw after a
    // clear has no earlier draw to follow, so the window stays the right way round.
    void scrollingAfterClearShowsEveryPoint_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("points");
        for (const char* zone : zones) {
            QTest::addRow("%s, 1 point", zone) << QByteArray(zone) << 1;
            QTest::addRow("%s, 3 points", zone) << QByteArray(zone) << 3;
            QTest::addRow("%s, 20 points", zone) << QByteArray(zone) << 20;
        }
    }

    void scrollingAfterClearShowsEveryPoint()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, points);
        timeZone.set(zone);
        Plot p;
        p.plot->setScrollMode(1);
        p.plot->clear();
        p.append(0, 1000, points);
        p.plot->plotAll();
        QVERIFY2(p.window().minValue() < p.window().maxValue(),
                 qPrintable(QStringLiteral("%1 .. %2").arg(p.window().minValue()).arg(p.window().maxValue())));
        QCOMPARE(p.plot->curves[0]->dataSize(), size_t(points));
        for (int i = 0; i < points; ++i)
            QVERIFY(p.window().contains(p.x(i * 1000)));
    }

    // A store with more channels than the range, or a range with more than
    // the store fills: only what every curve in use has is drawn.
    void neverReadsPastAShorterChannel()
    {
        Plot p(3);
        p.append(0, 1000, 10);
        p.view->viewValues[2]->resize(4);
        p.plot->onReadyPlot();
        for (int c = 0; c < 3; ++c)
            QCOMPARE(p.plot->curves[c]->dataSize(), size_t(4));
        p.plot->plotAll();
        QCOMPARE(p.window().maxValue(), p.x(3000));

        // A list with fewer vectors than curves: nothing to draw, no read.
        QVector<QDateTime> times { QDateTime::fromMSecsSinceEpoch(start, Qt::UTC) };
        QVector<float> only { 1.0f };
        QList<QVector<float>*> vectors { &only };
        DataPlot plot(&times, &vectors);
        plot.init(Properties(), settingsFor(headers(3)));
        plot.onReadyPlot();
        plot.plotAll();
        QCOMPARE(plot.curves[0]->dataSize(), size_t(0));
    }

    void sixChannelsUseTheSixthColour()
    {
        Plot p(6);
        QCOMPARE(int(p.plot->numCurves), 6);
        const QList<QColor> colours = ChannelColors::defaultChannelColors();
        QCOMPARE(DataPlot::defaultChannelColors(), colours);
        for (int c = 0; c < 6; ++c) {
            QVERIFY(p.plot->curveCreated[c]);
            QCOMPARE(p.plot->curves[c]->pen().color(), colours.at(c));
            QCOMPARE(p.plot->curves[c]->title().text(), QStringLiteral(" B%1 (mT)").arg(c + 1));
        }
        QCOMPARE(colours.at(5), QColor(Qt::white));
        QCOMPARE(visibleCurves(*p.plot), 6);
        p.append(0, 1000, 5);
        p.plot->plotAll();
        QCOMPARE(p.plot->curves[5]->dataSize(), size_t(5));
    }

    // Ranges the meter describes badly: more columns than curves, no columns.
    void oddRangesDoNotCrash_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<int>("curves");
        QStringList wide { QStringLiteral("Time") };
        for (int c = 1; c < 300; ++c)
            wide << QStringLiteral("C%1").arg(c);
        QTest::newRow("300 columns") << wide.join(QLatin1Char(',')) << 6;
        QTest::newRow("7 columns") << QStringLiteral("Time,A,B,C,D,E,F") << 6;
        QTest::newRow("time only") << QStringLiteral("Time") << 0;
    }

    void oddRangesDoNotCrash()
    {
        QFETCH(QString, columns);
        QFETCH(int, curves);
        AdcSetting range;
        range.setTableHeaders(columns);
        Settings settings;
        settings.adcSetting = range;
        Plot p(1);
        p.append(0, 1000, 4);
        p.plot->init(Properties(), settings);
        p.plot->applySettings(settings);
        p.plot->onReadyPlot();
        p.plot->plotAll();
        p.plot->showAllDataLines();
        QCOMPARE(int(p.plot->numCurves), curves);
        QVERIFY(visibleCurves(*p.plot) <= 1);
        QVERIFY(!p.plot->grab().isNull());
    }

    // A range without headers gets a time and a channel name: the plot's copy
    // does, the caller's record is left as it was.
    void missingHeadersAreCompletedInThePlotsCopy()
    {
        Plot p(1);
        Settings settings;
        settings.adcSetting.numChan = 1;
        p.plot->init(Properties(), settings);
        QVERIFY(settings.adcSetting.tableHeaders.isEmpty());
        QCOMPARE(p.plot->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Time (s)"));
        QCOMPARE(p.plot->curves[0]->title().text(), QStringLiteral(" channel_name_error"));
        settings.adcSetting.numChan = 0;
        p.plot->applySettings(settings);
        QCOMPARE(visibleCurves(*p.plot), 0);
    }

    void legendTitles_data()
    {
        QTest::addColumn<QList<QString>>("columns");
        QTest::addColumn<QList<QString>>("titles");
        QTest::newRow("Time, Bx, By") << QList<QString> { "Time", "Bx", "By" } << QList<QString> { " Bx", " By" };
        QTest::newRow("a time column in lower case")
            << QList<QString> { "Time", "time stamp", "Bx", "By" } << QList<QString> { " Bx", " By" };
        QTest::newRow("fewer headers than channels")
            << QList<QString> { "Time", "Bx" } << QList<QString> { " Bx" };
    }

    void legendTitles()
    {
        QFETCH(QList<QString>, columns);
        QFETCH(QList<QString>, titles);
        Plot p(1);
        Settings settings = settingsFor(columns);
        settings.adcSetting.numChan = 3;
        p.plot->init(Properties(), settings);
        for (int c = 0; c < titles.size(); ++c) {
            QCOMPARE(p.plot->curves[c]->title().text(), titles.at(c));
            QVERIFY(p.plot->curves[c]->testItemAttribute(QwtPlotItem::Legend));
            QVERIFY(p.plot->curves[c]->isVisible());
        }
        for (int c = titles.size(); c < 3; ++c) {
            QVERIFY(!p.plot->curves[c]->testItemAttribute(QwtPlotItem::Legend));
            QVERIFY(!p.plot->curves[c]->isVisible());
        }
        QCOMPARE(p.plot->curves[0]->title().backgroundBrush().color(), QColor(0x03, 0x7D, 0xCF));
        QCOMPARE(p.plot->curves[0]->title().color(), QColor(Qt::white));
        QCOMPARE(p.plot->curves[0]->title().borderRadius(), 5.0);
    }

    void axisTitles_data()
    {
        QTest::addColumn<QString>("yTitle");
        QTest::addColumn<QString>("shown");
        QTest::newRow("gauss") << "Bx (gauss)" << "Field (gauss)";
        QTest::newRow("Gauss") << "Gauss" << "Field (gauss)";
        QTest::newRow("ions after a prefix") << "Neg. Ions (/cm3)" << "Ions (/cm3)";
        QTest::newRow("cut at the first I") << "AIR Ions" << "IR Ions";
        QTest::newRow("other") << "Bx (mT)" << "Bx (mT)";
    }

    void axisTitles()
    {
        QFETCH(QString, yTitle);
        QFETCH(QString, shown);
        Plot p(1);
        p.plot->setAxisTitles(QStringLiteral("Time (s)"), yTitle);
        QCOMPARE(p.plot->axisTitle(QwtPlot::yLeft).text(), shown);
        QCOMPARE(p.plot->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Time (s)"));
    }

    // Curves beyond the channel count stay hidden, and showing all shows the
    // curves in use only.
    void surplusCurvesStayHidden()
    {
        Plot p(3);
        p.append(0, 1000, 5);
        p.plot->plotAll();
        p.plot->applySettings(settingsFor(headers(1)));
        QCOMPARE(visibleCurves(*p.plot), 1);
        QVERIFY(!p.plot->curves[1]->testItemAttribute(QwtPlotItem::Legend));
        p.plot->showAllDataLines();
        QCOMPARE(visibleCurves(*p.plot), 1);
        p.plot->init(Properties(), settingsFor(headers(1)));
        QCOMPARE(p.plot->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 1);
        p.plot->showAllDataLines();
        QCOMPARE(visibleCurves(*p.plot), 1);
        // Back to three: the channels come back into view with their entries.
        p.plot->init(Properties(), settingsFor(headers(3)));
        QCOMPARE(visibleCurves(*p.plot), 3);
        QVERIFY(!legendLabel(*p.plot, 2)->isChecked());
    }

    void checkedLegendEntryHidesItsChannel()
    {
        Plot p(2);
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.ui.plot=true"));
        TraceRecorder trace;
        QTest::mouseClick(legendLabel(*p.plot, 1), Qt::LeftButton);
        QVERIFY(legendLabel(*p.plot, 1)->isChecked());
        QVERIFY(!p.plot->curves[1]->isVisible());
        QVERIFY(p.plot->curves[0]->isVisible());
        QCOMPARE(trace.count(QStringLiteral("STATUS/DATAPLOT: setActiveAxis()")), 1);
        // Another range keeps the user's choice.
        p.plot->applySettings(settingsFor(headers(2)));
        QVERIFY(!p.plot->curves[1]->isVisible());
        QVERIFY(legendLabel(*p.plot, 1)->isChecked());
        p.plot->showAllDataLines();
        QVERIFY(p.plot->curves[1]->isVisible());
        QVERIFY(!legendLabel(*p.plot, 1)->isChecked());
        QCOMPARE(trace.count(QStringLiteral("STATUS/DATAPLOT: setActiveAxis()")), 1);
        // init makes every entry anew, unchecked, and shows its channel.
        QTest::mouseClick(legendLabel(*p.plot, 1), Qt::LeftButton);
        QVERIFY(!p.plot->curves[1]->isVisible());
        p.plot->init(Properties(), settingsFor(headers(2)));
        QVERIFY(p.plot->curves[1]->isVisible());
        QVERIFY(!legendLabel(*p.plot, 1)->isChecked());
        quietTraces();
    }

    void scrollModeSwitchesZoomAndPan_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("zoom");
        QTest::addColumn<bool>("pan");
        QTest::newRow("Free") << 0 << 0 << false << false;
        QTest::newRow("Scrolling") << 1 << 1 << true << false;
        QTest::newRow("Compressing") << 2 << 2 << true << true;
        QTest::newRow("any other") << 7 << 2 << true << true;
    }

    void scrollModeSwitchesZoomAndPan()
    {
        QFETCH(int, index);
        QFETCH(int, mode);
        QFETCH(bool, zoom);
        QFETCH(bool, pan);
        Plot p;
        p.plot->setScrollMode(quint8(index));
        QCOMPARE(p.plot->scrollMode, mode);
        QCOMPARE(p.plot->magnifier->scrollMode, mode);
        QCOMPARE(p.plot->magnifier->isAxisEnabled(QwtPlot::xBottom), zoom);
        QCOMPARE(p.plot->panner->isAxisEnabled(QwtPlot::xBottom), pan);
        QVERIFY(!p.plot->magnifier->isAxisEnabled(QwtPlot::yLeft));
        QVERIFY(p.plot->yMagnifier->isAxisEnabled(QwtPlot::yLeft));
        QVERIFY(!p.plot->yMagnifier->isAxisEnabled(QwtPlot::xBottom));
    }

    // The reported window is exactly the drawn one.
    void panReportsTheDrawnWindow_data()
    {
        zoneRows();
    }

    void panReportsTheDrawnWindow()
    {
        QFETCH(QByteArray, zone);
        timeZone.set(zone);
        Plot p;
        QSignalSpy zoom(p.plot.get(), &DataPlot::onZoomChanged);
        p.plot->setAxisScale(QwtPlot::xBottom, p.x(1500), p.x(61500));
        p.plot->onPan();
        QCOMPARE(zoom.count(), 1);
        QCOMPARE(zoom.at(0).at(0).toDateTime().toMSecsSinceEpoch(), start + 1500);
        QCOMPARE(zoom.at(0).at(1).toDateTime().toMSecsSinceEpoch(), start + 61500);
        QCOMPARE(zoom.at(0).at(2).toBool(), false);
        const QDateTime a = QDateTime::fromMSecsSinceEpoch(start);
        p.plot->zoomChanged(a, a.addSecs(1));
        QCOMPARE(zoom.count(), 2);
        QCOMPARE(zoom.at(1).at(2).toBool(), true);
    }

    // The worker's calls are posted to the GUI thread, even while it holds the
    // store's mutex (as it does when it sets the origin of a new stream).
    void callsFromTheWorkerRunInTheGuiThread()
    {
        Plot p(1);
        p.append(0, 1000, 3);
        std::atomic<bool> done { false };
        QThread* worker = QThread::create([&] {
            p.view->changeView([&](QVector<QDateTime>&, QList<QVector<float>*>&) {
                p.plot->setT0(QDateTime::fromMSecsSinceEpoch(start + 1000, Qt::UTC));
                p.plot->set_abs_time(true);
                p.plot->setScrollMode(2);
                p.plot->applySettings(settingsFor(headers(1)));
                p.plot->clear();
                p.plot->onReadyPlot();
                p.plot->saveImg(true);
                done = true;
            });
        });
        QSignalSpy images(p.plot.get(), &DataPlot::readySaveImg);
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QVERIFY(done);
        QCOMPARE(p.plot->scrollMode, 0);   // nothing ran in the worker
        QTRY_COMPARE(images.count(), 1);
        QCOMPARE(p.plot->magnifier->t0.toMSecsSinceEpoch(), start + 1000);
        QVERIFY(p.plot->magnifier->absoluteTime);
        QCOMPARE(p.plot->scrollMode, 2);
        QCOMPARE(p.plot->curves[0]->dataSize(), size_t(3));
    }

    // A refresh reads the view only while it holds the store's mutex: one
    // that waits for a worker's change sees it whole.
    // However few seconds or many days the window spans, in either kind of
    // time and at any width, the labels at the major ticks keep apart.
    void timeLabelsNeverOverlap_data()
    {
        QTest::addColumn<qint64>("spanMs");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<int>("width");
        const struct { const char* name; qint64 ms; } spans[] = {
            { "1 s", 1000 }, { "4 s", 4000 }, { "10 min", 600000 }, { "3 h", 10800000 }, { "10 days", 864000000 }
        };
        for (const int width : { 800, 450, 1600 }) {
            for (const auto& span : spans) {
                QTest::addRow("%s relative, %d px", span.name, width) << span.ms << false << width;
                QTest::addRow("%s absolute, %d px", span.name, width) << span.ms << true << width;
            }
        }
    }
    void timeLabelsNeverOverlap()
    {
        QFETCH(qint64, spanMs);
        QFETCH(bool, absolute);
        QFETCH(int, width);
        Plot p(1, absolute);
        p.plot->resize(width, 500);
        p.plot->setAxisScale(QwtPlot::xBottom, p.x(0), p.x(spanMs));
        p.plot->replot();
        QCoreApplication::processEvents();
        const QwtScaleWidget* axis = p.plot->axisWidget(QwtPlot::xBottom);
        const QwtScaleDraw* draw = axis->scaleDraw();
        const QwtInterval window = p.window();
        QList<double> ticks;
        QList<QRect> labels;
        for (const double tick : p.plot->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick)) {
            if (!window.contains(tick))
                continue;
            ticks.append(tick);
            labels.append(draw->labelRect(axis->font(), tick).translated(draw->labelPosition(tick).toPoint()).toAlignedRect());
        }
        // A narrow plot may have room for a single label only.
        QVERIFY2(labels.size() >= (width >= 800 ? 2 : 1), qPrintable(QString::number(labels.size())));
        for (int i = 1; i < labels.size(); ++i)
            QVERIFY2(labels.at(i - 1).right() < labels.at(i).left(),
                     qPrintable(QStringLiteral("\"%1\" runs into \"%2\", %3 labels")
                                    .arg(label(*p.plot, ticks.at(i - 1)), label(*p.plot, ticks.at(i)))
                                    .arg(labels.size())));
    }

    // A label is made once per tick, while its format, kind of time and the
    // axis's font stay; changing any of them makes the labels anew.
    void timeLabelsAreMadeOncePerTick()
    {
        CountingDateDraw draw;
        draw.setLabelFont(QFont());
        draw.showSeconds(0, 10);
        QCOMPARE(draw.labels(0, 10), draw.qwtLabels(0, 10));
        QCOMPARE(draw.made, 11);
        QCOMPARE(draw.labels(0, 10), draw.qwtLabels(0, 10));
        QCOMPARE(draw.made, 11);

        draw.showSeconds(1, 11);   // the window moved a second
        QCOMPARE(draw.labels(1, 11), draw.qwtLabels(1, 11));
        QCOMPARE(draw.made, 12);
        // Measured and drawn as Qwt's own text of it, in any font.
        QwtText own(draw.labels(1, 1).first());
        own.setRenderFlags(0);
        own.setLayoutAttribute(QwtText::MinimumLayout);
        QFont larger;
        larger.setPointSize(larger.pointSize() + 6);
        for (const QFont& font : { QFont(), larger, QFont() }) {
            QCOMPARE(draw.label(1000.0).textSize(font), own.textSize(font));
            const auto drawn = [&font](const QwtText& text) {
                QImage image(200, 80, QImage::Format_ARGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                painter.setFont(font);
                text.draw(&painter, QRectF(QPointF(5, 5), text.textSize(font)));
                return image;
            };
            QCOMPARE(drawn(draw.label(1000.0)), drawn(own));
        }
        // Other texts keep Qwt's engines.
        QCOMPARE(QwtText::textEngine(own.text(), QwtText::AutoText), QwtText::textEngine(QString(), QwtText::PlainText));

        draw.setDateFormat(QwtDate::Second, QStringLiteral("ss 's'"));
        QCOMPARE(draw.labels(1, 11), draw.qwtLabels(1, 11));
        QCOMPARE(draw.labels(1, 1).first(), QStringLiteral("01 s"));
        QCOMPARE(draw.made, 23);

        draw.setTimeSpec(Qt::UTC);
        QCOMPARE(draw.labels(1, 11), draw.qwtLabels(1, 11));
        QCOMPARE(draw.made, 34);

        QFont bigger;
        bigger.setPointSize(bigger.pointSize() + 4);
        draw.setLabelFont(bigger);
        (void)draw.labels(1, 11);
        QCOMPARE(draw.made, 45);
    }

    void refreshWaitsForTheStoresMutex()
    {
        Plot p(1);
        p.append(0, 1000, 3);
        std::atomic<bool> locked { false };
        QThread* worker = QThread::create([&] {
            p.view->changeView([&](QVector<QDateTime>& times, QList<QVector<float>*>& values) {
                locked = true;
                QThread::msleep(100);
                times.append(QDateTime::fromMSecsSinceEpoch(start + 3000, Qt::UTC));
                values[0]->append(3.0f);
            });
        });
        worker->start();
        while (!locked)
            QThread::yieldCurrentThread();
        p.plot->onReadyPlot();
        QCOMPARE(p.plot->curves[0]->dataSize(), size_t(4));
        QVERIFY(worker->wait(5000));
        delete worker;
    }

    // The plot is laid out again only when what its layout is made from
    // changed: not for a frame that moves the time axis and leaves its
    // depth and its reach past the canvas as they were. Laid out or not, it
    // looks as a plot freshly made in the same state does.
    void layoutFollowsOnlyItsInputs_data()
    {
        // Whether the change lays the plot out: -1 where that depends on the
        // fonts (a title of the same size needs no new layout).
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("laidOut");
        QTest::newRow("nothing") << "nothing" << 0;
        QTest::newRow("time window moved") << "time window moved" << 0;
        QTest::newRow("size") << "size" << 1;
        QTest::newRow("wider y labels") << "wider y labels" << 1;
        QTest::newRow("axis font") << "axis font" << 1;
        QTest::newRow("time format") << "time format" << -1;
        QTest::newRow("legend titles") << "legend titles" << -1;
        QTest::newRow("axis title") << "axis title" << -1;
    }
    void layoutFollowsOnlyItsInputs()
    {
        QFETCH(QString, change);
        QFETCH(int, laidOut);
        // Both plots in Compressing mode: the window is the one set here.
        const auto prepare = [](Plot& p) {
            p.plot->setScrollMode(2);
            p.append(0, 100, 200, [](int i, int c) { return float(10 * std::sin(i / 20.0) + c); });
            p.plot->setAxisScale(QwtPlot::xBottom, p.x(2000), p.x(12000));
            p.plot->onReadyPlot();
            QCoreApplication::processEvents();
        };
        // The windows a frame moves between: the same ticks and border
        // distances, as most frames of a stream have.
        QwtInterval from(0, 0);
        QwtInterval to(0, 0);
        const std::map<QString, std::function<void(Plot&)>> changes {
            { "nothing", [](Plot& p) { QCoreApplication::postEvent(p.plot.get(), new QEvent(QEvent::LayoutRequest)); } },
            { "time window moved", [&](Plot& p) { p.plot->setAxisScale(QwtPlot::xBottom, to.minValue(), to.maxValue()); } },
            { "size", [](Plot& p) { p.plot->resize(820, 460); } },
            { "wider y labels", [](Plot& p) { p.plot->setAxisScale(QwtPlot::yLeft, -123456.0, 123456.0); } },
            { "time format", [](Plot& p) { p.plot->set_abs_time(true); } },
            { "axis font", [](Plot& p) { p.plot->setAxisFont(QwtPlot::yLeft, QFont(QStringLiteral("Arial"), 15)); } },
            { "legend titles", [](Plot& p) { p.plot->setLegendTitles({ "Time", "A much longer first channel", "B2" }); } },
            { "axis title", [](Plot& p) { p.plot->setAxisTitles(QStringLiteral("Time"), QStringLiteral("Field (gauss)")); } },
        };

        Plot p;
        prepare(p);
        if (change == QLatin1String("time window moved")) {
            const QwtScaleWidget* axis = p.plot->axisWidget(QwtPlot::xBottom);
            const auto state = [&] {
                QCoreApplication::processEvents();
                return std::make_tuple(axis->startBorderDist(), axis->endBorderDist(),
                                       p.plot->axisScaleDiv(QwtPlot::xBottom).ticks(QwtScaleDiv::MajorTick));
            };
            for (double shift = 0.0; shift < 1000.0 && from.width() == 0.0; shift += 37.0) {
                const QwtInterval a(p.x(2000) + shift, p.x(12000) + shift);
                const QwtInterval b(a.minValue() + 5.0, a.maxValue() + 5.0);
                p.plot->setAxisScale(QwtPlot::xBottom, b.minValue(), b.maxValue());
                p.plot->replot();
                const auto atB = state();
                p.plot->setAxisScale(QwtPlot::xBottom, a.minValue(), a.maxValue());
                p.plot->replot();
                if (state() == atB) {
                    from = a;
                    to = b;
                }
            }
            QVERIFY(from.width() > 0.0);
        }

        auto* layout = new CountingLayout;
        const QwtPlotLayout* own = p.plot->plotLayout();
        for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
            layout->setCanvasMargin(own->canvasMargin(axis), axis);
            layout->setAlignCanvasToScale(axis, own->alignCanvasToScale(axis));
        }
        layout->setSpacing(own->spacing());
        layout->setLegendPosition(own->legendPosition(), own->legendRatio());
        p.plot->setPlotLayout(layout);
        QCoreApplication::processEvents();
        layout->count = 0;
        changes.at(change)(p);
        p.plot->replot();
        QCoreApplication::processEvents();
        if (laidOut >= 0)
            QCOMPARE(layout->count > 0, laidOut > 0);

        Plot fresh;
        prepare(fresh);
        if (from.width() > 0.0)
            fresh.plot->setAxisScale(QwtPlot::xBottom, from.minValue(), from.maxValue());
        changes.at(change)(fresh);
        fresh.plot->replot();
        // A legend grows through layouts of its own, one after the other.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        QCOMPARE(p.plot->canvas->geometry(), fresh.plot->canvas->geometry());
        for (int axis : { QwtPlot::yLeft, QwtPlot::xBottom })
            QCOMPARE(p.plot->axisWidget(axis)->geometry(), fresh.plot->axisWidget(axis)->geometry());
        QCOMPARE(p.plot->legend->geometry(), fresh.plot->legend->geometry());
        QCOMPARE(p.plot->grab().toImage(), fresh.plot->grab().toImage());
    }

    // The canvas leaves the plot's background beneath it to Qt: it looks as
    // a canvas that paints a picture of that background itself does, in
    // each scroll mode and after a change of the plot's palette.
    void canvasLooksAsOverThePlotsBackground_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("Free") << 0;
        QTest::newRow("Scrolling") << 1;
        QTest::newRow("Compressing") << 2;
    }
    void canvasLooksAsOverThePlotsBackground()
    {
        QFETCH(int, mode);
        Plot own(3);
        Plot beneath(3);
        beneath.plot->canvas->setPaintAttribute(QwtPlotCanvas::Opaque, true);
        for (Plot* q : { &own, &beneath }) {
            q->plot->setScrollMode(quint8(mode));
            q->append(0, 100, 300, [](int i, int c) { return float(50 * std::sin(i / 9.0 + c)); });
            q->plot->setAxisScale(QwtPlot::xBottom, q->x(0), q->x(30000));
            q->plot->onReadyPlot();
            QCoreApplication::processEvents();
        }
        QCOMPARE(own.plot->canvas->grab().toImage(), beneath.plot->canvas->grab().toImage());
        QCOMPARE(own.plot->grab().toImage(), beneath.plot->grab().toImage());

        for (Plot* q : { &own, &beneath }) {
            QPalette palette = q->plot->palette();
            palette.setColor(QPalette::Window, QColor(0x40, 0x80, 0x20));
            q->plot->setPalette(palette);
        }
        QCoreApplication::processEvents();
        QCOMPARE(own.plot->canvas->grab().toImage(), beneath.plot->canvas->grab().toImage());
    }

    // The value axis's labels look as Qwt's own, at any range.
    void valueLabelsLookAsQwtsOwn_data()
    {
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::newRow("start") << -1000.0 << 1000.0;
        QTest::newRow("small") << -0.0036 << 0.0036;
        QTest::newRow("large") << -123456.0 << 123456.0;
        QTest::newRow("zero") << 0.0 << 0.001;
    }
    void valueLabelsLookAsQwtsOwn()
    {
        QFETCH(double, min);
        QFETCH(double, max);
        Plot own(3);
        Plot qwts(3);
        qwts.plot->setAxisScaleDraw(QwtPlot::yLeft, new QwtScaleDraw);
        for (Plot* q : { &own, &qwts }) {
            q->append(0, 100, 50);
            q->plot->setAxisScale(QwtPlot::yLeft, min, max);
            q->plot->onReadyPlot();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        QCOMPARE(own.plot->axisWidget(QwtPlot::yLeft)->geometry(), qwts.plot->axisWidget(QwtPlot::yLeft)->geometry());
        QCOMPARE(own.plot->grab().toImage(), qwts.plot->grab().toImage());
    }

    // Tick for tick, a stream looks as a plot that lays itself out at every
    // request does (as every plot did), whatever its own plot skipped: with
    // the time axis moving and with a resize, a y range and an axis font
    // arriving on the way.
    void streamLooksAsWhenLaidOutEveryTime_data()
    {
        QTest::addColumn<bool>("absolute");
        QTest::newRow("relative") << false;
        QTest::newRow("absolute") << true;
    }
    void streamLooksAsWhenLaidOutEveryTime()
    {
        QFETCH(bool, absolute);
        Plot p(3, absolute);
        Plot everyTime(3, absolute);
        EventHook forget(everyTime.plot.get(), [&everyTime](QEvent* event) {
            if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
                everyTime.plot->laidOutFor = PlotLayoutInputs();
        });
        const auto value = [](int i, int c) { return float(100 * std::sin(i / 7.0 + c)); };
        for (Plot* q : { &p, &everyTime }) {
            q->plot->setScrollMode(1);
            q->plot->clear();
            q->plot->setAxisScale(QwtPlot::xBottom, q->x(0), q->x(12500));
        }
        for (int frame = 0; frame < 90; ++frame) {
            for (Plot* q : { &p, &everyTime }) {
                q->append(frame * 250, 250, 1, value);
                if (frame == 30)
                    q->plot->resize(760, 420);
                if (frame == 50)
                    q->plot->setAxisScale(QwtPlot::yLeft, -12345.0, 12345.0);
                if (frame == 70)
                    q->plot->setAxisFont(QwtPlot::xBottom, QFont(QStringLiteral("Arial"), 13));
                q->plot->onReadyPlot();
                QCoreApplication::processEvents();
            }
            QVERIFY2(p.plot->grab().toImage() == everyTime.plot->grab().toImage(), qPrintable(QString::number(frame)));
        }
    }

    // A refresh over an unchanged plot draws nothing; a change of the view
    // (as its store counts it) or of the plot's own state is drawn by the
    // next refresh.
    void refreshDrawsOnlyAChangedPlot_data()
    {
        QTest::addColumn<QString>("change");
        for (const char* change :
             { "view appended", "view cleared", "view changed in place", "time format", "start time", "reset",
               "scroll mode", "size", "time window", "settings" })
            QTest::newRow(change) << QString::fromLatin1(change);
    }
    void refreshDrawsOnlyAChangedPlot()
    {
        QFETCH(QString, change);
        Plot p(2);
        CanvasPaints paints(p.plot->canvas);
        p.append(0, 1000, 10);
        const auto refresh = [&] {
            const int before = paints.count;
            p.plot->onReadyPlot();
            QCoreApplication::processEvents();
            return paints.count > before;
        };
        QVERIFY(refresh());
        QVERIFY(!refresh());
        QVERIFY(!refresh());
        QVERIFY(!p.plot->refreshDue());

        const std::map<QString, std::function<void()>> changes {
            { "view appended", [&] { p.append(10000, 1000, 1); } },
            { "view cleared", [&] { p.clearView(); } },
            { "view changed in place",
              [&] { p.view->changeView([](QVector<QDateTime>&, QList<QVector<float>*>& v) { (*v[0])[3] = 7.0f; }); } },
            { "time format", [&] { p.plot->set_abs_time(true); } },
            { "start time", [&] { p.plot->setT0(QDateTime::fromMSecsSinceEpoch(start - 5000, Qt::UTC)); } },
            { "reset", [&] { p.plot->clear(); } },
            { "scroll mode", [&] { p.plot->setScrollMode(1); } },
            { "size", [&] { p.plot->resize(700, 400); } },
            { "time window", [&] { p.plot->setAxisScale(QwtPlot::xBottom, p.x(2000), p.x(4000)); } },
            { "settings", [&] { p.plot->applySettings(settingsFor(headers(1))); } },
        };
        // The plot tells of its own changes; the store of the view's.
        QSignalSpy plotChanged(p.plot.get(), &DataPlot::changed);
        changes.at(change)();
        QCoreApplication::processEvents();
        QVERIFY(change.startsWith(QLatin1String("view")) || plotChanged.count() > 0);
        QVERIFY(p.plot->refreshDue());
        const bool drawn = refresh();
        QVERIFY2(change == QLatin1String("view cleared") || drawn, "the change is not drawn");
        QVERIFY(!p.plot->refreshDue());
        QVERIFY(!refresh());
        if (change == QLatin1String("view cleared")) {
            // Nothing to draw: the curves keep the points drawn last, until new ones come.
            p.append(0, 1000, 3);
            QVERIFY(refresh());
            QCOMPARE(p.plot->curves[0]->dataSize(), size_t(3));
        }
    }
};

TARNWICK_TEST_MAIN(DataPlotTest)
#include "tst_dataplot.moc"
