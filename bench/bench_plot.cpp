// One plot refresh of a full view: 131072 points on 5 channels, the view
// filled through the append path (live samples with local times, as the
// stream handler makes them), offscreen. Reported per refresh: the
// onReadyPlot call, the longest wait of another thread for the store's mutex
// meanwhile (the worker's appends wait that long), and with "painted" the
// paint of the whole plot (grab()). The refresh timer ticks every 16 ms.
// For comparison: the same refresh on view times kept as local date-times
// (each a time-zone conversion), and Qwt's own curves painting every point.
#include "BenchEnvironment.h"
#include "data/MeterDataBuffer.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "ui/DataPlot.h"

#include <qwt_plot_curve.h>

#include <QApplication>
#include <QDateTime>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>

namespace {
constexpr int viewPoints = 131072;
constexpr int channels = 5;
constexpr qint64 firstSample = 1700000000000LL;
const QSize plotSize(1200, 600);

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

Settings fiveChannels()
{
    Settings settings;
    settings.adcSetting.tableHeaders = { QStringLiteral("Time"), QStringLiteral("Bx"), QStringLiteral("By"),
                                         QStringLiteral("Bz"), QStringLiteral("B"), QStringLiteral("T") };
    settings.adcSetting.numChan = channels;
    return settings;
}

// A store whose view holds viewPoints samples, 10 ms apart, appended as a
// live stream appends them.
std::unique_ptr<MeterDataBuffer> fullStore()
{
    auto store = std::make_unique<MeterDataBuffer>();
    store->init(0, viewPoints, QStringLiteral("Bench Plot"));
    store->setADCSetting(channels, 0);
    QList<double> values;
    for (int i = 0; i < viewPoints; ++i) {
        values.clear();
        for (int c = 0; c < channels; ++c)
            values.append(20.0 * std::sin(i * 0.001 * (c + 1)) + 3.0 * std::sin(i * 0.37 * (c + 2)));
        store->appendDataPoints(QDateTime::fromMSecsSinceEpoch(firstSample + qint64(i) * 10, Qt::LocalTime), values);
    }
    return store;
}

// The longest a thread waited for the mutex while it kept asking for it.
class MutexProbe
{
public:
    explicit MutexProbe(const SharedViewData* view)
        : view(view)
        , thread(QThread::create([this] { run(); }))
    {
        thread->start();
    }
    ~MutexProbe()
    {
        stop = true;
        thread->wait();
    }
    double takeLongestMs() { return double(longestNs.exchange(0)) / 1e6; }

private:
    void run()
    {
        while (!stop) {
            const auto begin = Clock::now();
            view->waitForMutex();
            const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin).count();
            qint64 longest = longestNs.load();
            while (waited > longest && !longestNs.compare_exchange_weak(longest, waited)) {
            }
            QThread::usleep(20);
        }
    }

    const SharedViewData* view;
    std::atomic<bool> stop { false };
    std::atomic<qint64> longestNs { 0 };
    std::unique_ptr<QThread> thread;
};

struct Fixture
{
    std::unique_ptr<MeterDataBuffer> store = fullStore();
    QSharedPointer<SharedViewData> view = store->sharedViewData();
    std::unique_ptr<DataPlot> plot;

    explicit Fixture(bool localTimes)
    {
        if (localTimes) {
            view->changeView([](QVector<QDateTime>& times, QList<QVector<float>*>&) {
                for (QDateTime& time : times)
                    time = time.toLocalTime();
            });
        }
        plot = std::make_unique<DataPlot>(view);
        plot->resize(plotSize);
        plot->init(Properties(), fiveChannels());
        plot->setT0(store->t0);
        plot->setAttribute(Qt::WA_DontShowOnScreen);
        plot->show();
        plot->plotAll();
        QCoreApplication::processEvents();
    }
};

// range(0): 1 when painted; range(1): 1 for view times kept as local date-times.
void BM_OnReadyPlot(benchmark::State& state)
{
    const bool painted = state.range(0) != 0;
    Fixture f(state.range(1) != 0);
    if (f.view->viewTimes.size() != viewPoints) {
        state.SkipWithError("the view is not full");
        return;
    }
    MutexProbe probe(f.view.data());
    double callMs = 0;
    double paintMs = 0;

    double longestHoldMs = 0;
    for (auto _ : state) {
        probe.takeLongestMs();
        // Counted as a new sample would be: an unchanged view is not drawn again.
        f.view->changeView([](QVector<QDateTime>&, QList<QVector<float>*>&) {});
        const auto begin = Clock::now();
        f.plot->onReadyPlot();
        callMs += msSince(begin);
        // The probe asks every 20 us: let it take the mutex before the next
        // call (a mutex is not fair), so one wait spans one call at most.
        QThread::msleep(2);
        longestHoldMs = qMax(longestHoldMs, probe.takeLongestMs());
        if (painted) {
            const auto paintBegin = Clock::now();
            const QPixmap picture = f.plot->grab();
            benchmark::DoNotOptimize(picture.cacheKey());
            paintMs += msSince(paintBegin);
        }
    }
    const double n = double(state.iterations());
    state.counters["call_ms"] = callMs / n;
    state.counters["paint_ms"] = paintMs / n;
    state.counters["longest_mutex_wait_ms"] = longestHoldMs;
    state.counters["points"] = double(f.plot->curves[0]->dataSize());
}
BENCHMARK(BM_OnReadyPlot)
    ->ArgNames({ "painted", "local_times" })
    ->Args({ 0, 0 })
    ->Args({ 1, 0 })
    ->Args({ 0, 1 })
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

// Qwt's own curves on the same points: every point painted.
void BM_QwtCurvesPaintEveryPoint(benchmark::State& state)
{
    Fixture f(false);
    QwtPlot plot;
    plot.resize(plotSize);
    plot.setAttribute(Qt::WA_DontShowOnScreen);
    QVector<double> xs;
    for (const QDateTime& time : f.view->viewTimes)
        xs.append(double(time.toMSecsSinceEpoch()));
    for (int c = 0; c < channels; ++c) {
        QVector<double> ys;
        for (float v : *f.view->viewValues.at(c))
            ys.append(double(v));
        auto* curve = new QwtPlotCurve;
        curve->setSamples(xs, ys);
        curve->attach(&plot);
    }
    plot.show();
    plot.replot();
    for (auto _ : state) {
        const QPixmap picture = plot.grab();
        benchmark::DoNotOptimize(picture.cacheKey());
    }
}
BENCHMARK(BM_QwtCurvesPaintEveryPoint)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment(argc, argv, BenchEnvironment::Widgets);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
