// Display refresh figures: MeterGui::refreshdisp of a fast stream with a full
// view (131072 points x 5 channels, made by the store's append path), drawn
// offscreen on a visible plot, with the newest texts rewritten every tick.
// Reports the first tick (the whole view drawn at once), the median and the
// longest of the steady ticks, and the longest time a probe thread waited for
// the store's mutex, an upper bound of the longest hold. Bar: a tick < 16 ms.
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
#include <QMutexLocker>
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
    explicit MutexProbe(QMutex* mutex)
        : mutex(mutex)
    {
    }
    std::atomic<bool> running { true };
    double longestWaitMs = 0.0;

protected:
    void run() override
    {
        while (running) {
            const auto begin = Clock::now();
            {
                QMutexLocker lock(mutex);
            }
            longestWaitMs = std::max(longestWaitMs, msSince(begin));
            QThread::usleep(200);
        }
    }

private:
    QMutex* mutex;
};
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
    MutexProbe probe(&view->mutex);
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
    const double firstHoldMs = probe.longestWaitMs;
    probe.longestWaitMs = 0.0;

    std::vector<double> times;
    std::vector<double> textTimes;
    for (int t = 0; t < ticks; ++t) {
        {
            QMutexLocker lock(&view->mutex);
            view->newData = { QStringLiteral("0:00:%1.000").arg(t % 60), QStringLiteral("1.0"),
                              QStringLiteral("2.0"), QStringLiteral("3.0"), QStringLiteral("3.7"),
                              QStringLiteral("21.5") };
        }
        const bool textsDue = !gui.textTimer->isActive();
        const auto begin = Clock::now();
        gui.refreshdisp();
        const double took = msSince(begin);
        times.push_back(took);
        if (textsDue)
            textTimes.push_back(took);
        gui.refreshTimer->stop();
        QCoreApplication::processEvents();
        QThread::msleep(16);
    }
    probe.running = false;
    probe.wait();

    std::sort(times.begin(), times.end());
    std::sort(textTimes.begin(), textTimes.end());
    const double longest = times.back();
    std::printf("first tick, the full view drawn at once: %.2f ms, mutex held %.2f ms; the events after it "
                "(the canvas painted) %.2f ms\n",
                firstTickMs, firstHoldMs, firstPaintMs);
    std::printf("%d ticks: median %.2f ms, 99th percentile %.2f ms, longest %.2f ms (bar < 16 ms: %s)\n", ticks,
                times.at(times.size() / 2), times.at(times.size() * 99 / 100), longest,
                longest < 16.0 ? "met" : "MISSED");
    if (!textTimes.empty())
        std::printf("  of them %d with a text update: median %.2f ms, longest %.2f ms\n", int(textTimes.size()),
                    textTimes.at(textTimes.size() / 2), textTimes.back());
    std::printf("longest hold of the store's mutex (longest wait of a probe thread): %.2f ms\n", probe.longestWaitMs);
    return 0;
}
