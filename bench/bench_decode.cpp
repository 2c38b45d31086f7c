// Sample decoding: records per second through parseLegacySamples into a
// sample store, 3 channels, with and without the time column; one record per
// call (a live frame) and 256 per call (a downloaded chunk). The store's own
// append of the same records is measured beside it, so the decoding's share
// shows. Run a Release build; tracing is switched off here.
#include "BenchEnvironment.h"
#include "data/MeterDataBuffer.h"
#include "protocol/LegacyProtocol.h"
#include "link/SampleRecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
constexpr int channels = 3;
constexpr int columns = channels + 1;
constexpr uint storeCapacity = 4096;

void appendValue(QByteArray& bytes, quint32 magnitude, bool negative, int decimals)
{
    bytes.append(char(0x00));
    bytes.append(char((decimals & 0x07) | (negative ? 0x08 : 0x00)));
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((magnitude >> shift) & 0xFF));
}

// Records as a meter sends them: the time in tenths of a second, then the
// channels at two decimals, odd channels negative.
QByteArray makeBlock(int records)
{
    QByteArray bytes;
    for (int r = 0; r < records; ++r) {
        appendValue(bytes, quint32(r), false, 1);
        for (int c = 0; c < channels; ++c)
            appendValue(bytes, quint32(12345 + 17 * r + 1000 * c), c % 2 == 1, 2);
    }
    return bytes;
}

std::unique_ptr<MeterDataBuffer> makeStore()
{
    auto store = std::make_unique<MeterDataBuffer>();
    store->init(0, storeCapacity, QStringLiteral("Bench Decode"));
    store->setADCSetting(channels, 0);
    return store;
}

void parseSamples(benchmark::State& state)
{
    const bool timeColumn = state.range(0) != 0;
    const int recordsPerCall = int(state.range(1));
    auto store = makeStore();
    const QByteArray block = makeBlock(recordsPerCall);
    const QList<float> offsets(QVector<float>(6, 0.0f).toList());
    for (auto _ : state)
        benchmark::DoNotOptimize(LegacyProtocol::parseLegacySamples(block, store.get(), columns, offsets, timeColumn));
    state.SetItemsProcessed(state.iterations() * recordsPerCall);
    state.SetLabel(timeColumn ? "time column" : "no time column");
    QFile::remove(store->bufferFilePath);
}

// The store alone: the same records, times and values made beforehand.
void appendOnly(benchmark::State& state)
{
    const bool localTimes = state.range(0) != 0;
    auto store = makeStore();
    const QList<double> row = { 123.45, -133.45, 143.45 };
    const QDateTime time = localTimes ? QDateTime::currentDateTime()
                                      : QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC);
    for (auto _ : state)
        store->appendDataPoints(time, row);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(localTimes ? "local time" : "UTC time");
    QFile::remove(store->bufferFilePath);
}
} // namespace

BENCHMARK(parseSamples)
    ->ArgNames({ "timeColumn", "records" })
    ->Args({ 0, 1 })
    ->Args({ 1, 1 })
    ->Args({ 0, 256 })
    ->Args({ 1, 256 });
BENCHMARK(appendOnly)->ArgName("local")->Arg(1)->Arg(0);

int main(int argc, char** argv)
{
    BenchEnvironment environment(argc, argv);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
