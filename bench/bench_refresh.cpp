// Display refresh figures: MeterGui::refreshdisp of a fast stream with a full
// view (131072 points x 5 channels, made by the store's append path), drawn
// offscreen on a visible plot, with the newest texts rewritten every tick.
// Reports the first tick (the whole view drawn at once); the median and the
// longest of steady ticks after each of which the view changed (counted as a
// new sample is, so the plot copies and draws it again), with the paint that
// follows; the same for ticks over an unchanged view, which draw nothing; and
// the longest time a probe thread waited for the store's mutex, an upper
// bound of the longest hold. Bars: a tick < 16 ms; an unchanged tick, paint
// included, under 5 % of one that replots.
// Usage: bench_refresh [ticks]
#include "BenchEnvironment.h"
#include "data/MeterDataBuffer.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "ui/DataPlot.h"
#include "ui/DataPlotWidget.h"
#include "ui/DataTable.h"
#include "ui/MeterGui.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

constexpr int channels = 5;
constexpr int viewPoints = 131072;
constexpr qint64 samplePeriodMs = 10;

double msSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

const QString headers = QStringLiteral("Time,Bx (gauss),By (gauss),Bz (gauss),Magnitude (gauss),T (C)");

// Waits for the mutex again and again; the longest wait is the longest hold.
class MutexProbe : public QThread
{
public:
    explicit MutexProbe(const SharedViewData* view)
        : view(view)
    {
    }
    std::atomic<bool> running { true };

    // The longest wait since the last call, read from another thread.
    double takeLongestWaitMs() { return longestWaitMs.exchange(0.0); }

protected:
    void run() override
    {
        while (running) {
            const auto begin = Clock::now();
            view->waitForMutex();
            const double waited = msSince(begin);
            // A take in between fails the exchange, which then retries against 0.
            double longest = longestWaitMs.load();
            while (waited > longest && !longestWaitMs.compare_exchange_weak(longest, waited)) {
            }
            QThread::usleep(200);
        }
    }

private:
    const SharedViewData* view;
    std::atomic<double> longestWaitMs { 0.0 };
};

struct TickFigures
{
    std::vector<double> calls;     // refreshdisp
    std::vector<double> painted;   // refreshdisp and the events after it
    std::vector<double> textCalls;

    void sort()
    {
        std::sort(calls.begin(), calls.end());
        std::sort(painted.begin(), painted.end());
        std::sort(textCalls.begin(), textCalls.end());
    }
    static double median(const std::vector<double>& v) { return v.empty() ? 0.0 : v.at(v.size() / 2); }
};

// ticks refreshes 16 ms apart, the view changed before each when asked.
TickFigures runTicks(MeterGui& gui, SharedViewData& view, int ticks, bool changeView)
{
    TickFigures f;
    for (int t = 0; t < ticks; ++t) {
        const QList<QString> texts { QStringLiteral("0:00:%1.000").arg(t % 60), QStringLiteral("1.0"),
                                     QStringLiteral("2.0"), QStringLiteral("3.0"), QStringLiteral("3.7"),
                                     QStringLiteral("21.5") };
        view.setNewestTexts(&texts, nullptr);
        if (changeView)
            view.changeView([](QVector<QDateTime>&, QList<QVector<float>*>&) {});
        const bool textsDue = !gui.textTimer->isActive();
        const auto begin = Clock::now();
        gui.refreshdisp();
        const double took = msSince(begin);
        gui.refreshTimer->stop();
        QCoreApplication::processEvents();
        f.painted.push_back(msSince(begin));
        f.calls.push_back(took);
        if (textsDue)
            f.textCalls.push_back(took);
        QThread::msleep(16);
    }
    f.sort();
    return f;
}
} // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment(argc, argv, BenchEnvironment::Widgets);
    const int ticks = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 300;

    MeterDataBuffer store;
    store.init(channels, viewPoints, QStringLiteral("Bench Meter"));
    store.setADCSetting(channels, 0);
    Properties properties;
    properties.meterName = QStringLiteral("BENCH");
    properties.baseFreq = 0.01f;
    properties.adcSetting.setTableHeaders(headers);
    Settings settings;
    settings.streamPeriod = 0.01f;   // a fast stream: the plot every tick
    settings.currFreq = 1;
    settings.adcSetting.setTableHeaders(headers);
    settings.adcSetting.setDecPos({ 19999.0f, 1999.9f, 199.99f, 19.999f }, { 3, 1, 1, 1, 1, 1 });

    MeterGui gui;
    gui.init(store.sharedViewData());
    gui.on_sett_rcvd(properties, settings);
    gui.refreshTimer->stop();   // the ticks are driven here, one after the other
    gui.show_data_plot();
    gui.plotDock->resize(1600, 900);
    QElapsedTimer exposing;
    exposing.start();
    while (exposing.elapsed() < 2000
           && !(gui.plotDock->windowHandle() && gui.plotDock->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();

    const qint64 first = QDateTime::currentMSecsSinceEpoch() - viewPoints * samplePeriodMs;
    QList<double> row;
    for (int c = 0; c < channels; ++c)
        row.append(0.0);
    for (int i = 0; i < viewPoints; ++i) {
        for (int c = 0; c < channels; ++c)
            row[c] = 100.0 * std::sin(double(i) / (500.0 + 100.0 * c)) + c;
        store.appendDataPoints(QDateTime::fromMSecsSinceEpoch(first + i * samplePeriodMs), row);
    }

    const QSharedPointer<SharedViewData> view = store.sharedViewData();
    std::printf("view: %d points x %d channels\n", int(view->viewTimes.size()), channels);

    // The first tick draws the full view at once: the plot's point buffers
    // grow from nothing to the whole view. Timed apart from the steady ticks.
    MutexProbe probe(view.data());
    probe.start();
    const auto firstBegin = Clock::now();
    gui.refreshdisp();
    const double firstTickMs = msSince(firstBegin);
    gui.refreshTimer->stop();
    // The canvas paints from the event loop: the events right after the tick.
    const auto paintBegin = Clock::now();
    QCoreApplication::processEvents();
    const double firstPaintMs = msSince(paintBegin);
    QThread::msleep(50);
    const double firstHoldMs = probe.takeLongestWaitMs();

    TickFigures replotting = runTicks(gui, *view, ticks, true);
    TickFigures unchanged = runTicks(gui, *view, ticks, false);
    probe.running = false;
    probe.wait();
    const double holdMs = probe.takeLongestWaitMs();

    const std::vector<double>& times = replotting.calls;
    const double longest = times.back();
    std::printf("first tick, the full view drawn at once: %.2f ms, mutex held %.2f ms; the events after it "
                "(the canvas painted) %.2f ms\n",
                firstTickMs, firstHoldMs, firstPaintMs);
    std::printf("%d ticks: median %.2f ms, 99th percentile %.2f ms, longest %.2f ms (bar < 16 ms: %s)\n", ticks,
                times.at(times.size() / 2), times.at(times.size() * 99 / 100), longest,
                longest < 16.0 ? "met" : "MISSED");
    if (!replotting.textCalls.empty())
        std::printf("  of them %d with a text update: median %.2f ms, longest %.2f ms\n",
                    int(replotting.textCalls.size()), TickFigures::median(replotting.textCalls),
                    replotting.textCalls.back());
    const double replotMs = TickFigures::median(replotting.painted);
    const double unchangedMs = TickFigures::median(unchanged.painted);
    std::printf("tick that replots, the paint after it included: median %.3f ms, longest %.3f ms\n", replotMs,
                replotting.painted.back());
    std::printf("tick over an unchanged view, the events after it included: median %.3f ms, longest %.3f ms "
                "(%.1f %% of a tick that replots; bar < 5 %%: %s)\n",
                unchangedMs, unchanged.painted.back(), 100.0 * unchangedMs / replotMs,
                unchangedMs < 0.05 * replotMs ? "met" : "MISSED");
    std::printf("longest hold of the store's mutex (longest wait of a probe thread): %.2f ms\n", holdMs);
    return 0;
}
