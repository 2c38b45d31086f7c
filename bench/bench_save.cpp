// Saving a ".buf" data set as CSV (saveBufferData) next to one raw QFile::write
// of a file of the same size, in the same run. Run a Release build; tracing is
// switched off here. Usage: bench_save [records]
#include "data/FileControl.h"
#include "data/MeterDataBuffer.h"
#include "platform/LocalTimeZone.h"
#include "BenchEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {
using Clock = std::chrono::steady_clock;

// Steady clock, so changes to the wall clock during a round do not distort the measured time.
double secondsSince(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Must match the three values each sample appends and the three over-range limits set below.
constexpr int channels = 3;
constexpr qint64 firstSampleMs = 1700000000000LL;
// Each figure is the best (shortest) of this many rounds.
constexpr int rounds = 3;

// A store whose live buffer file holds exactly `records` records: whole
// blocks, flushed by the sample after the last one.
std::unique_ptr<MeterDataBuffer> storeWithBufferFile(qint64 records)
{
    // Block capacity of the store in records; the buffer file only grows in whole blocks of this
    // size.
    const uint block = 100000;
    auto store = std::make_unique<MeterDataBuffer>();
    store->init(0, block, QStringLiteral("Bench Save"));
    store->setADCSetting(channels, 0);
    store->setOverRanges({ 2000.0f, 2000.0f, 2000.0f }, { -2000.0f, -2000.0f, -2000.0f });
    store->setDecPos({ 3, 3, 2, 1 }, { 8, 4, 4, 4 });
    // Records rounded down to whole blocks, never below one: 1,250,000 gives 12 blocks
    // (1,200,000), and 50,000 or 0 gives one block (100,000).
    const qint64 whole = std::max<qint64>(1, records / block) * block;
    // Runs whole + 1 times; the extra sample is the one that flushes the last full block.
    for (qint64 i = 0; i <= whole; ++i) {
        // i = 0 gives -1000.0 and i = 19999 gives 999.9; the pattern then repeats.
        const double v = double(i % 20000) / 10.0 - 1000.0;   // -1000.0 .. 999.9, some over range
        // Samples 7 ms apart in UTC, starting at firstSampleMs.
        store->appendDataPoints(QDateTime::fromMSecsSinceEpoch(firstSampleMs + i * 7, Qt::UTC),
                                { v, v * 1.5, -v * 0.25 });
    }
    return store;
}
} // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment(argc, argv);

    // A non-numeric argument converts to 0, which storeWithBufferFile raises to one block.
    const qint64 records = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    auto store = storeWithBufferFile(records);
    // Measured from the file on disk, so it includes whatever the store writes besides the
    // records.
    const qint64 bufferBytes = QFileInfo(store->bufferFilePath).size();
    std::printf("buffer file: %lld records x %d channels, %.1f MB\n", static_cast<long long>(store->hddIndex + 1),
                channels, double(bufferBytes) / 1.0e6);

    const QString csvPath = environment.homePath() + QStringLiteral("/save.csv");
    const QString rawPath = environment.homePath() + QStringLiteral("/raw.bin");
    // First pass saves with relative times, second with absolute; each pass has its own best
    // times.
    for (bool absolute : { false, true }) {
        // Any real time replaces this on the first round.
        double bestSave = 1e300;
        double bestRaw = 1e300;
        qint64 csvBytes = 0;
        for (int round = 0; round < rounds; ++round) {
            // Each save starts with no CSV file present.
            QFile::remove(csvPath);
            const auto saveBegin = Clock::now();
            {
                // Scoped and closed inside the timed region, so closing and flushing the CSV count
                // in the save time.
                FileControl target(csvPath);
                store->saveBufferData(&target, channels, absolute);
                target.close();
            }
            bestSave = std::min(bestSave, secondsSince(saveBegin));
            // Read after every round; the raw write below uses this same byte count.
            csvBytes = QFileInfo(csvPath).size();

            // Writes csvBytes bytes of 'x' to rawPath, so the save is compared with a plain write
            // of equal size.
            bestRaw = std::min(bestRaw, rawWriteSeconds(rawPath, QByteArray(int(csvBytes), 'x')));
        }
        // For example, 50 MB in 0.25 s gives 200 MB/s.
        const double saveMBps = double(csvBytes) / 1.0e6 / bestSave;
        const double rawMBps = double(csvBytes) / 1.0e6 / bestRaw;
        std::printf("saveBufferData to CSV, %s time: %.1f MB in %.3f s = %7.1f MB/s (%.0f ns/record); raw write "
                    "%7.1f MB/s; ratio %.3f (target >= 0.5)\n",
                    absolute ? "absolute" : "relative", double(csvBytes) / 1.0e6, bestSave, saveMBps,
                    bestSave * 1.0e9 / double(store->hddIndex + 1), rawMBps, saveMBps / rawMBps);
    }
    // Removes the outputs and the store's buffer file, which otherwise stays on disk.
    QFile::remove(csvPath);
    QFile::remove(rawPath);
    QFile::remove(store->bufferFilePath);
    return 0;
}
