/*
 * Drives the plot canvas with synthetic mouse and wheel events through the fixture's press, moveTo
 * and release helpers. It checks how the x-axis window changes in each scroll mode, judged by the
 * test names: mode 0 leaves it alone, mode 1 moves only the left edge and stops at the origin, and
 * mode 2 scales about the centre. Windows are set in ms after the origin through p.x. The tests
 * then inspect the magnifier's zoomChanged and the plot's onZoomChanged for the times reported.
 * Mouse-tracking restoration, the wheel, right-drag panning and MyQwtPlotPanner's release signal
 * are covered too.
 */
#include "PlotFixture.h"
#include "support/TestMain.h"
#include "support/ZoneSwitch.h"

#include <QSignalSpy>
#include <QWheelEvent>

#include <cmath>

using namespace PlotFixture;

namespace {

// Signal arguments arrive as QVariant holding a QDateTime; this yields its ms since the epoch.
qint64 msOf(const QVariant& time)
{
    return time.toDateTime().toMSecsSinceEpoch();
}
} // namespace

// The time axis's drag zoom (and its panner), in each scroll mode.
class PlotZoomTest : public QObject
{
    Q_OBJECT
    ZoneSwitch timeZone;

    // The mode is set before the scale, and replot applies the new scale so the canvas maps match
    // it before any event arrives.
    static void showWindow(Plot& p, int mode, qint64 fromMs, qint64 toMs)
    {
        p.plot->setScrollMode(quint8(mode));
        p.plot->setAxisScale(QwtPlot::xBottom, p.x(fromMs), p.x(toMs));
        p.plot->replot();
    }

    // A window of 60 s that starts 10 s after the origin.
    static void sixtySeconds(Plot& p, int mode) { showWindow(p, mode, 10000, 70000); }

private slots:
    void initTestCase() { quietTraces(); }
    void cleanup() { timeZone.restore(); }

    void scrollingMovesTheLeftEdgeByOnePercent_data()
    {
        zoneAndTimeRows();
    }

    void scrollingMovesTheLeftEdgeByOnePercent()
    {
        QFETCH(QByteArray, zone);
        QFETCH(bool, absolute);
        timeZone.set(zone);
        Plot p(1, absolute);
        // A 60000 ms window: a one-pixel move left shifts the left edge right by 1 % of the width,
        // 600 ms, giving 10600.
        sixtySeconds(p, 1);
        QSignalSpy zoom(p.plot->magnifier, &MyQwtPlotMagnifier::zoomChanged);
        QSignalSpy reported(p.plot.get(), &DataPlot::onZoomChanged);
        press(p.canvas(), 300);
        moveTo(p.canvas(), 299);
        QCOMPARE(p.window().minValue(), p.x(10600));
        QCOMPARE(p.window().maxValue(), p.x(70000));
        QCOMPARE(zoom.count(), 1);
        QCOMPARE(msOf(zoom.at(0).at(0)), start + 10600);
        QCOMPARE(msOf(zoom.at(0).at(1)), start + 70000);
        QCOMPARE(reported.count(), 1);
        // The third argument is true for a drag zoom; panningReportsTheWindow sees false for a
        // pan.
        QCOMPARE(reported.at(0).at(2).toBool(), true);
        // The press point stays: another event left of it is another step,
        // 1 % of the narrower window.
        moveTo(p.canvas(), 299);
        // The second step takes 1 % of the now 59400 ms width, which is 594 ms.
        QCOMPARE(p.window().minValue(), p.x(10600 + 594));
        QCOMPARE(zoom.count(), 2);
        // In Scrolling mode lastX stays at the press point, so each event is measured against
        // pixel 300.
        QCOMPARE(p.plot->magnifier->lastX, 300);
        // Right of it widens.
        moveTo(p.canvas(), 305);
        QCOMPARE(p.window().minValue(), p.x(10600 + 594) - 0.01 * (p.x(70000) - p.x(10600 + 594)));
        release(p.canvas(), 305);
        QVERIFY(!p.plot->magnifier->mousePressed);
        // After the release, moving the mouse no longer zooms: the count stays at 3.
        moveTo(p.canvas(), 250);
        QCOMPARE(zoom.count(), 3);
    }

    // Never before the origin: 0:00:00.000 in relative time, T0 in absolute.
    void scrollingStopsAtTheOrigin_data()
    {
        zoneAndTimeRows();
    }

    void scrollingStopsAtTheOrigin()
    {
        QFETCH(QByteArray, zone);
        QFETCH(bool, absolute);
        timeZone.set(zone);
        Plot p(1, absolute);
        // Width 60000 from 100 ms: one step wider pulls the left edge 600 ms back to -500, which
        // is clamped to the origin at 0.
        showWindow(p, 1, 100, 60100);
        QSignalSpy zoom(p.plot->magnifier, &MyQwtPlotMagnifier::zoomChanged);
        press(p.canvas(), 300);
        moveTo(p.canvas(), 301);   // 600 ms wider: past the origin
        QCOMPARE(p.window().minValue(), p.x(0));
        QCOMPARE(zoom.count(), 1);
        QCOMPARE(msOf(zoom.at(0).at(0)), start);
        release(p.canvas(), 301);
    }

    // Scrolling leaves a window of 100 ms or less; Compressing one that would
    // become 10 ms or less.
    void narrowWindowsStay_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("width");
        QTest::addColumn<int>("x");
        QTest::newRow("Scrolling, 100 ms, narrower") << 1 << qint64(100) << 290;
        QTest::newRow("Scrolling, 100 ms, wider") << 1 << qint64(100) << 310;
        QTest::newRow("Compressing, 10 ms, narrower") << 2 << qint64(10) << 299;
    }

    void narrowWindowsStay()
    {
        QFETCH(int, mode);
        QFETCH(qint64, width);
        QFETCH(int, x);
        Plot p(1);
        showWindow(p, mode, 1000, 1000 + width);
        QSignalSpy zoom(p.plot->magnifier, &MyQwtPlotMagnifier::zoomChanged);
        press(p.canvas(), 300);
        moveTo(p.canvas(), x);
        QCOMPARE(p.window().minValue(), p.x(1000));
        QCOMPARE(p.window().maxValue(), p.x(1000 + width));
        // A window at the floor is left as it is, and no zoomChanged is emitted.
        QCOMPARE(zoom.count(), 0);
    }

    void compressingScalesAroundTheCentre()
    {
        Plot p(1);
        sixtySeconds(p, 2);
        QSignalSpy zoom(p.plot->magnifier, &MyQwtPlotMagnifier::zoomChanged);
        press(p.canvas(), 300);
        moveTo(p.canvas(), 301);
        const double centre = (p.x(10000) + p.x(70000)) / 2;
        // The factor is computed in float, as the expected value requires, so one widening step is
        // 30000 multiplied by the float value of 1/0.95 on each side.
        const double half = 30000.0 * double(1.0f / 0.95f);
        QCOMPARE(p.window().minValue(), centre - half);
        QCOMPARE(p.window().maxValue(), centre + half);
        QCOMPARE(zoom.count(), 1);
        QCOMPARE(msOf(zoom.at(0).at(0)), PlotTime::toTime(centre - half, p.plot->timeOrigin()).toMSecsSinceEpoch());
        // Unlike Scrolling, Compressing moves lastX to the pointer, so each further pixel counts
        // as a new step.
        QCOMPARE(p.plot->magnifier->lastX, 301);
        // Wider again per event; narrower to the left; not clamped to the origin.
        for (int x = 302; x < 312; ++x)
            moveTo(p.canvas(), x);
        // Ten more steps give 11 signals in all, and the window now reaches past the origin, which
        // this mode does not clamp.
        QCOMPARE(zoom.count(), 11);
        QVERIFY(p.window().minValue() < p.x(0));
        moveTo(p.canvas(), 290);
        QCOMPARE(zoom.count(), 12);
        // The bound is the width after 11 widening steps; the step to the left must have made the
        // window narrower than that.
        QVERIFY(p.window().width() < 2 * half * std::pow(double(1.0f / 0.95f), 10));
        release(p.canvas(), 290);
    }

    void freeDragChangesNothing()
    {
        Plot p(1);
        sixtySeconds(p, 0);
        const QwtInterval before = p.window();
        QSignalSpy zoom(p.plot->magnifier, &MyQwtPlotMagnifier::zoomChanged);
        press(p.canvas(), 300);
        moveTo(p.canvas(), 299);
        moveTo(p.canvas(), 250);
        release(p.canvas(), 250);
        // Mode 0 leaves the window exactly as it was, even after two moves.
        QCOMPARE(p.window(), before);
        QCOMPARE(zoom.count(), 0);
    }

    void rightButtonStartsNoDragZoom()
    {
        Plot p(1);
        sixtySeconds(p, 1);
        QSignalSpy zoom(p.plot->magnifier, &MyQwtPlotMagnifier::zoomChanged);
        press(p.canvas(), 300, Qt::RightButton);
        // A right press does not enter the drag state at all.
        QVERIFY(!p.plot->magnifier->mousePressed);
        moveTo(p.canvas(), 299, Qt::RightButton);
        release(p.canvas(), 299, Qt::RightButton);
        QCOMPARE(zoom.count(), 0);
    }

    void trackingIsRestoredOnRelease()
    {
        Plot p(1);
        sixtySeconds(p, 1);
        // Disabling the y magnifier leaves only the x magnifier toggling tracking, so its own
        // restore is what gets checked.
        p.plot->yMagnifier->setEnabled(false);   // the y zoom keeps its own record
        QVERIFY(!p.canvas()->hasMouseTracking());
        press(p.canvas(), 300);
        QVERIFY(p.canvas()->hasMouseTracking());
        release(p.canvas(), 300);
        QVERIFY(!p.canvas()->hasMouseTracking());
    }

    // Both left-button magnifiers switch tracking on for a drag; the canvas
    // gets back the state it had before, whichever switched it on first.
    void dragRestoresTheTrackingItFound_data()
    {
        QTest::addColumn<bool>("before");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void dragRestoresTheTrackingItFound()
    {
        QFETCH(bool, before);
        Plot p(1);
        sixtySeconds(p, 1);
        // Both magnifiers react to this left drag, and either may be the first to switch tracking
        // on.
        QVERIFY(p.plot->yMagnifier->isEnabled());
        p.canvas()->setMouseTracking(before);
        press(p.canvas(), 300);
        QVERIFY(p.canvas()->hasMouseTracking());
        moveTo(p.canvas(), 290, Qt::LeftButton, 90);
        QVERIFY(p.canvas()->hasMouseTracking());
        release(p.canvas(), 290);
        // After the release the canvas is back to the tracking state set before the press, on or
        // off.
        QCOMPARE(p.canvas()->hasMouseTracking(), before);
        // And again: the second drag finds what the first left.
        press(p.canvas(), 300);
        release(p.canvas(), 300);
        // A second drag must not take the first drag's temporary "on" as the state to restore.
        QCOMPARE(p.canvas()->hasMouseTracking(), before);
    }

    // The wheel with Shift zooms the time axis without a report.
    void wheelZoomReportsNothing()
    {
        Plot p(1);
        sixtySeconds(p, 1);
        QSignalSpy zoom(p.plot->magnifier, &MyQwtPlotMagnifier::zoomChanged);
        // One 120-unit notch with Shift held zooms the time axis through the wheel path.
        QWheelEvent wheel(QPointF(300, 100), p.canvas()->mapToGlobal(QPoint(300, 100)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(p.canvas(), &wheel);
        // The width moved by more than a second, yet no zoomChanged was sent.
        QVERIFY(qAbs(p.window().width() - 60000.0) > 1000.0);
        QCOMPARE(zoom.count(), 0);
    }

    // A right drag in Compressing mode pans the time axis and reports it.
    void panningReportsTheWindow()
    {
        Plot p(1);
        sixtySeconds(p, 2);
        QSignalSpy reported(p.plot.get(), &DataPlot::onZoomChanged);
        press(p.canvas(), 300, Qt::RightButton);
        moveTo(p.canvas(), 200, Qt::RightButton);
        release(p.canvas(), 200, Qt::RightButton);
        QCOMPARE(reported.count(), 1);
        QCOMPARE(reported.at(0).at(2).toBool(), false);
        // Dragging left by 100 pixels moves the window to later times; the report carries false
        // and the new left edge as its first argument.
        QVERIFY(p.window().minValue() > p.x(10000));
        QCOMPARE(msOf(reported.at(0).at(0)), PlotTime::toTime(p.window().minValue(), p.plot->timeOrigin()).toMSecsSinceEpoch());
    }

    void ownPannerReportsOnANonRightRelease()
    {
        Plot p(1);
        sixtySeconds(p, 2);
        MyQwtPlotPanner panner(p.canvas());
        QSignalSpy panning(&panner, &MyQwtPlotPanner::panning);
        // A right release alone emits nothing, while a left release emits panning with the current
        // x window; once the x axis is disabled, nothing is emitted.
        release(p.canvas(), 300, Qt::RightButton);
        QCOMPARE(panning.count(), 0);
        release(p.canvas(), 300, Qt::LeftButton);
        QCOMPARE(panning.count(), 1);
        QCOMPARE(panning.at(0).at(0).toDouble(), p.x(10000));
        QCOMPARE(panning.at(0).at(1).toDouble(), p.x(70000));
        panner.setAxisEnabled(QwtPlot::xBottom, false);
        release(p.canvas(), 300, Qt::LeftButton);
        QCOMPARE(panning.count(), 1);
    }
};

TARNWICK_TEST_MAIN(PlotZoomTest)
#include "tst_plotzoom.moc"
