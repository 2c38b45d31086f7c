// Sample store figures: the append path, and block flushing to a buffer file
// next to one raw QFile::write of the same bytes. Run a Release build; tracing
// is switched off here. Usage: bench_store [samples]
#include "BenchEnvironment.h"
#include "data/MeterDataBuffer.h"

#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {
using Clock = std::chrono::steady_clock;

// Elapsed nanoseconds since from, as a double, so it can be summed and divided directly.
double nsSince(Clock::time_point from)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - from).count());
}

const qint64 firstSampleMs = 1700000000000LL;
// The rows are reused cyclically as i % rowPool, so the setup cost does not grow with the sample
// count.
const int rowPool = 1024;

// Times are 1 ms apart; spec decides whether each QDateTime is UTC or local time.
QVector<QDateTime> makeTimes(qint64 count, Qt::TimeSpec spec)
{
    QVector<QDateTime> times;
    times.reserve(int(count));
    for (qint64 i = 0; i < count; ++i)
        times.append(QDateTime::fromMSecsSinceEpoch(firstSampleMs + i, spec));
    return times;
}

// Row r holds r * 0.5 + c in channel c; for example, row 3 channel 2 is 3.5.
QVector<QList<double>> makeRows(int channels)
{
    QVector<QList<double>> rows;
    for (int r = 0; r < rowPool; ++r) {
        QList<double> row;
        for (int c = 0; c < channels; ++c)
            row.append(r * 0.5 + c);
        rows.append(row);
    }
    return rows;
}

// The over-range limits are ±1e6 per channel, far above the largest generated value (1023 * 0.5 +
// 5 = 516.5), so no sample is over range.
std::unique_ptr<MeterDataBuffer> makeStore(uint capacity, int channels)
{
    auto store = std::make_unique<MeterDataBuffer>();
    store->init(0, capacity, QStringLiteral("Bench Meter"));
    store->setADCSetting(channels, 0);
    store->setOverRanges(QList<float>(QVector<float>(channels, 1.0e6f).toList()),
                         QList<float>(QVector<float>(channels, -1.0e6f).toList()));
    return store;
}

void benchAppend(const QVector<QDateTime>& times, const char* spec, int channels, uint capacity)
{
    auto store = makeStore(capacity, channels);
    const QVector<QList<double>> rows = makeRows(channels);
    int flushes = 0;
    double flushNs = 0.0;
    double longestFlushNs = 0.0;
    const auto begin = Clock::now();
    for (int i = 0; i < times.size(); ++i) {
        // When the write buffer already holds maxLen entries, this append is counted as a flush
        // and timed by itself.
        if (store->write_time_vector->size() >= store->maxLen) {
            // The whole append holds the store's mutex, so this is the hold.
            const auto flushBegin = Clock::now();
            store->appendDataPoints(times.at(i), rows.at(i % rowPool));
            const double ns = nsSince(flushBegin);
            ++flushes;
            flushNs += ns;
            longestFlushNs = std::max(longestFlushNs, ns);
        } else {
            store->appendDataPoints(times.at(i), rows.at(i % rowPool));
        }
    }
    const double totalNs = nsSince(begin);
    // Average over the appends that did not flush: flush time and flush count are subtracted from
    // the totals.
    const double plainNs = (totalNs - flushNs) / double(times.size() - flushes);
    // Per record, 8 bytes plus 4 per channel, the same layout the file-size check in benchFlush
    // expects; with 3 channels and capacity 4096 this is 81,920 bytes, or 0.08192 MB.
    const double blockMB = double(capacity) * double(8 + 4 * channels) / 1.0e6;
    // Flush rate is all flushed blocks over the total flush time; with no flush it prints 0.
    std::printf("append  %-5s %d ch  capacity %6u : %7.1f ns/append (no flush)  %7.1f ns/append (all)  "
                "%3d flushes, longest mutex hold %8.3f ms, flush %7.1f MB/s\n",
                spec, channels, capacity, plainNs, totalNs / double(times.size()), flushes,
                longestFlushNs / 1.0e6, flushes ? blockMB * flushes / (flushNs / 1.0e9) : 0.0);
    // Each run leaves its own buffer file, removed here.
    QFile::remove(store->bufferFilePath);
}

// Flushes the same full write buffer as blocks, one writeHDD each, until about
// totalMB went to the file; then writes that many bytes raw with one call.
void benchFlush(int channels, uint capacity, double totalMB, const QString& folder)
{
    // The write buffer is filled to capacity once, so that every later writeHDD call has a full
    // block to write.
    auto store = makeStore(capacity, channels);
    const QVector<QDateTime> times = makeTimes(capacity, Qt::UTC);
    const QList<double> row = makeRows(channels).first();
    for (const QDateTime& t : times)
        store->appendDataPoints(t, row);

    const qint64 blockBytes = qint64(capacity) * (8 + 4 * channels);
    // 128 MB with 3 channels at capacity 4096: 128e6 / 81,920 = 1562.5, so 1562 blocks; at least
    // one block is always written.
    const int blocks = std::max(1, int(totalMB * 1.0e6 / double(blockBytes)));
    // The expected file size: a 20-byte part plus every block; checked after each round.
    const qint64 bytes = 20 + blockBytes * blocks;
    const QByteArray raw(int(bytes), 'x');
    const QString rawPath = folder + QStringLiteral("/raw.bin");

    double bestFlushNs = 1e300;
    double bestRawNs = 1e300;
    // Five rounds; the best flush time and the best raw time are kept.
    for (int round = 0; round < 5; ++round) {
        QFile::remove(store->bufferFilePath);
        store->clearBuffers();   // the next flush creates the file afresh
        // The buffer emptied by clearBuffers is refilled before the timed flush.
        for (const QDateTime& t : times)
            store->appendDataPoints(t, row);
        const auto flushBegin = Clock::now();
        // The same buffer is written blocks times; the size check below expects each call to add
        // one block.
        for (int b = 0; b < blocks; ++b)
            store->writeHDD(0);
        bestFlushNs = std::min(bestFlushNs, nsSince(flushBegin));
        // A wrong size is only printed; the figures are still reported.
        if (QFileInfo(store->bufferFilePath).size() != bytes)
            std::printf("flush: unexpected file size %lld\n", static_cast<long long>(QFileInfo(store->bufferFilePath).size()));

        // The raw write is timed in seconds and converted to nanoseconds to match the flush time.
        bestRawNs = std::min(bestRawNs, rawWriteSeconds(rawPath, raw) * 1.0e9);
    }
    QFile::remove(rawPath);
    QFile::remove(store->bufferFilePath);

    const double flushMBps = double(bytes) / 1.0e6 / (bestFlushNs / 1.0e9);
    const double rawMBps = double(bytes) / 1.0e6 / (bestRawNs / 1.0e9);
    std::printf("flush   %d ch  capacity %6u : %4d blocks, %7.1f MB: flush %8.1f MB/s, raw write %8.1f MB/s, "
                "ratio %.2f (target >= 0.5)\n",
                channels, capacity, blocks, double(bytes) / 1.0e6, flushMBps, rawMBps, flushMBps / rawMBps);
}
} // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment(argc, argv);
    // Defaults to 1,000,000 samples; text that is not a number gives 0.
    const qint64 samples = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    // TZ is printed because converting local times depends on the time zone.
    std::printf("%lld samples per append run, TZ %s\n", static_cast<long long>(samples),
                qEnvironmentVariableIsSet("TZ") ? qgetenv("TZ").constData() : "unset");

    {
        // Scoped, so the UTC times are freed before the local ones are built.
        const QVector<QDateTime> utc = makeTimes(samples, Qt::UTC);
        // Every combination of 3 and 6 channels with capacities 4096 and 131072, each in a new
        // store.
        for (int channels : { 3, 6 }) {
            for (uint capacity : { 4096u, 131072u })
                benchAppend(utc, "UTC", channels, capacity);
        }
    }
    {
        // Sample times as the link makes them: local time, converted once per append.
        const QVector<QDateTime> local = makeTimes(samples, Qt::LocalTime);
        for (int channels : { 3, 6 }) {
            for (uint capacity : { 4096u, 131072u })
                benchAppend(local, "local", channels, capacity);
        }
    }

    // Each flush bench writes about 128 MB into the environment's home folder.
    for (int channels : { 3, 6 }) {
        for (uint capacity : { 4096u, 131072u })
            benchFlush(channels, capacity, 128.0, environment.homePath());
    }
    return 0;
}
