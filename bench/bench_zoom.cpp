// Zoom figures: the view rebuilt for a window in the middle of live buffer
// files of 10^6 and 10^7 records (and 10^8 when asked; 3 channels, blocks of
// 4096), the time a zoom call takes, and the longest time a zoom holds the
// store's mutex in one go (from taking it to letting it go, inside the zoom,
// as the store's hold probe reports it). The files are made by streaming the
// samples through the store, as a live stream does. Run a Release build;
// tracing is switched off here.
// Usage: bench_zoom [zooms per window] [largest store as a power of ten, 7 or 8]
#include "BenchEnvironment.h"
#include "data/MeterDataBuffer.h"
#include "data/ZoomHoldProbe.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

const qint64 firstSampleMs = 1700000000000LL;
const qint64 samplePeriodMs = 1;
const int channels = 3;
const uint capacity = 4096;

double msSince(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

std::unique_ptr<MeterDataBuffer> streamedStore(qint64 records)
{
    auto store = std::make_unique<MeterDataBuffer>();
    store->init(0, capacity, QStringLiteral("Bench Meter"));
    store->setADCSetting(channels, 0);
    QList<double> row;
    for (int c = 0; c < channels; ++c)
        row.append(0.0);
    for (qint64 i = 0; i < records; ++i) {
        for (int c = 0; c < channels; ++c)
            row[c] = double(i % 100000) + c;
        // Local times, as the serial link stamps them.
        store->appendDataPoints(QDateTime::fromMSecsSinceEpoch(firstSampleMs + i * samplePeriodMs), row);
    }
    return store;
}

struct Figures
{
    double medianMs = 0.0;
    double longestMs = 0.0;
    double longestHoldMs = 0.0;
    double medianHoldMs = 0.0;
    quint64 factor = 0;
    int points = 0;
};

// Zooms into windows of spanRecords around the middle of the store, each moved
// by a little, so no two zooms read the same records; a span of the whole
// store is the window from the first to the newest sample.
Figures zoomFigures(MeterDataBuffer& store, qint64 spanRecords, int zooms)
{
    std::mt19937_64 random(42);
    const qint64 records = store.getNumRecords();
    const qint64 most = spanRecords >= records ? 0 : records / 100;
    std::uniform_int_distribution<qint64> shift(-most, most);
    std::vector<double> times;
    std::vector<double> holds;
    Figures figures;
    for (int z = 0; z < zooms; ++z) {
        const qint64 first = records / 2 - spanRecords / 2 + shift(random);
        const QDateTime from = QDateTime::fromMSecsSinceEpoch(firstSampleMs + first * samplePeriodMs);
        const QDateTime to = from.addMSecs(spanRecords * samplePeriodMs);
        ZoomHoldProbe::reset();
        const auto begin = Clock::now();
        const bool zoomed = store.zoom(from, to, false);
        times.push_back(msSince(begin));
        holds.push_back(double(ZoomHoldProbe::longestNs.load()) / 1.0e6);
        if (!zoomed)
            std::printf("zoom failed at window %d\n", z);
    }
    std::sort(times.begin(), times.end());
    std::sort(holds.begin(), holds.end());
    figures.medianHoldMs = holds.at(holds.size() / 2);
    figures.longestHoldMs = holds.back();
    figures.medianMs = times.at(times.size() / 2);
    figures.longestMs = times.back();
    figures.factor = store.resFactor;
    figures.points = store.view_time_vector->size();
    return figures;
}

void printRow(const char* window, qint64 records, const Figures& f)
{
    std::printf("  %-22s %9lld records: r %4llu, %4d points, %7.3f ms per zoom (median), longest %7.3f ms, "
                "mutex held %6.3f ms (median), %6.3f ms at most\n",
                window, static_cast<long long>(records), static_cast<unsigned long long>(f.factor), f.points,
                f.medianMs, f.longestMs, f.medianHoldMs, f.longestHoldMs);
}
} // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment(argc, argv);
    const int zooms = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 200;
    const int largestPower = argc > 2 && QByteArray(argv[2]).toInt() >= 8 ? 8 : 7;
    const qint64 fixedSpan = 100000;   // records in the fixed window (100 s at 1 kHz)
    std::vector<qint64> sizes { 1000000, 10000000 };
    if (largestPower == 8)
        sizes.push_back(100000000);
    const size_t count = sizes.size();
    std::vector<Figures> fixed(count);
    std::vector<Figures> tenth(count);
    std::vector<Figures> whole(count);
    double longestCall = 0.0;
    double longestHold = 0.0;
    for (size_t s = 0; s < count; ++s) {
        const auto build = Clock::now();
        auto store = streamedStore(sizes[s]);
        const double buildMs = msSince(build);
        std::printf("%lld records streamed into the store in %.0f ms, live file %.1f MB\n",
                    static_cast<long long>(sizes[s]), buildMs,
                    double(QFileInfo(store->bufferFilePath).size()) / 1.0e6);
        fixed[s] = zoomFigures(*store, fixedSpan, zooms);
        tenth[s] = zoomFigures(*store, sizes[s] / 10, zooms);
        whole[s] = zoomFigures(*store, sizes[s], zooms);
        printRow("window of 100000", sizes[s], fixed[s]);
        printRow("window of a tenth", sizes[s], tenth[s]);
        printRow("whole store", sizes[s], whole[s]);
        longestCall = std::max({ longestCall, fixed[s].longestMs, tenth[s].longestMs, whole[s].longestMs });
        longestHold =
            std::max({ longestHold, fixed[s].longestHoldMs, tenth[s].longestHoldMs, whole[s].longestHoldMs });
        const QString file = store->bufferFilePath;
        store.reset();
        QFile::remove(file);
    }
    std::printf("ratio 10^7 / 10^6, same window (100000 records): %.2f (goal near 1, bar <= 1.5)\n",
                fixed[1].medianMs / fixed[0].medianMs);
    std::printf("ratio 10^7 / 10^6, a tenth of the store each:     %.2f\n", tenth[1].medianMs / tenth[0].medianMs);
    std::printf("ratio 10^7 / 10^6, the whole store each:          %.2f\n", whole[1].medianMs / whole[0].medianMs);
    std::printf("longest zoom call: %.3f ms\n", longestCall);
    std::printf("longest hold of the store's mutex during zoom: %.3f ms\n", longestHold);
    return 0;
}
