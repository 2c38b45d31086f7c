// Download throughput of a memory data set: a set of 10^5 records from an
// emulated gaussmeter over a pty into the store's buffer file, as Meter
// prepares it. Tracing is switched off. Usage: bench_download [records] [repetitions]
//
// The link's own pacing before the request is three 100 ms sleeps (after two
// stops and a sync run), and after the last record two stops; a pty carries
// the bytes as fast as the link reads them. On a real line at 115200 baud a
// record of 4 value groups (24 bytes, 10 bits a byte) takes 2.08 ms, which
// caps a download at 480 records/s whatever the link does.
#include "BenchEnvironment.h"
#include "data/BufferFileHeader.h"
#include "data/MeterDataBuffer.h"
#include "link/LinkTiming.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStorage.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {
constexpr int lineBaud = 115200;
constexpr int bitsPerByte = 10;

struct Run
{
    double totalMs = 0;     // from the call to the completion signal
    double beforeMs = 0;    // from the call to the meter's receipt of the request
    double transferMs = 0;  // from the request to the completion signal (closing stops included)
    bool complete = false;  // every record reached the buffer file
};

// Runs the event loop until the flag is set (or the time-out).
bool waitFor(const bool& flag, int timeoutMs)
{
    if (flag)
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (flag)
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return flag;
}

Run downloadOnce(int records)
{
    resetSerialLinkState();
    const MeterModel model = MeterModels::threeAxisGaussmeter();
    EmulatedMeter meter;
    MeterStorage storage(meter, model);
    const MeterStorage::DataSet set = storage.addDataSet(1, records);
    MeterDataBuffer store;
    store.init(0, 4096, QStringLiteral("KTR"));
    store.setADCSetting(model.channels(), 1);
    SerialInterface link;
    link.init(meter.portPath(), &store);
    link.setNumChan(model.channels() + 1);
    link.overRangeList = { 19999.0f, 1999.9f, 199.99f, 19.999f };
    bool done = false;
    qint64 doneNs = 0;
    QObject::connect(&link, &SerialInterface::fileDownloadComplete, [&](qlonglong) {
        doneNs = EmulatedMeter::nowNs();
        done = true;
    });

    // As Meter sets up a download: a fresh file for the set, buffering on.
    store.clearBuffers();
    const QString name = QStringLiteral("KTR_1");
    store.deleteBufferedDataSet(name);
    store.setDownloadFilename(name);
    store.startBufferingHDD();
    const qint64 startNs = EmulatedMeter::nowNs();
    Run run;
    if (!link.downloadDataSet(set.page, records) || !waitFor(done, 600000))
        return run;
    store.stopBufferingHDD(true);

    const QList<EmulatedMeter::Command> requests = meter.commands(EmulatedMeter::GET_DATASET);
    const qint64 requestNs = requests.isEmpty() ? startNs : requests.first().atNs;
    run.totalMs = double(doneNs - startNs) / 1e6;
    run.beforeMs = double(requestNs - startNs) / 1e6;
    run.transferMs = double(doneNs - requestNs) / 1e6;
    QString path;
    int type = 0;
    store.getBufferFilePath(name, path, type);
    run.complete = store.keepDownload(
        name, BufferFileFormat::headerBytes + qint64(records) * BufferFileFormat::recordBytes(model.channels()));
    QFile::remove(path);
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment(argc, argv);
    const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    std::vector<double> total, before, transfer;
    int complete = 0;
    for (int i = 0; i < reps; ++i) {
        const Run run = downloadOnce(records);
        if (run.totalMs <= 0) {
            std::fprintf(stderr, "download %d did not complete\n", i);
            continue;
        }
        total.push_back(run.totalMs);
        before.push_back(run.beforeMs);
        transfer.push_back(run.transferMs);
        complete += run.complete ? 1 : 0;
    }
    if (total.empty())
        return 1;

    const int recordBytes = 4 * SerialInterface::valueGroupBytes;
    // The protocol's own pacing: three sleeps before the request, and a quiet
    // line after each of the two stops before it and the two after the last record.
    const double floorMs = 3.0 * LinkTiming::downloadStepPause + 4.0 * LinkTiming::lineQuiet;
    const double lineRate = double(lineBaud) / bitsPerByte / recordBytes;
    const double lineMs = records / lineRate * 1000.0;
    const double totalMs = median(total);
    std::printf("memory set of %d records of %d bytes, %d downloads (medians)\n", records, recordBytes, reps);
    std::printf("  call to request on the wire   %9.1f ms\n", median(before));
    std::printf("  request to completion         %9.1f ms   %9.0f records/s\n", median(transfer),
                records / median(transfer) * 1000.0);
    std::printf("  call to completion            %9.1f ms   %9.0f records/s\n", totalMs, records / totalMs * 1000.0);
    std::printf("  the protocol's sleeps, quiet  %9.1f ms   (%.0f %% of the whole)\n", floorMs,
                floorMs / totalMs * 100.0);
    std::printf("  at 115200 baud (line + above) %9.1f ms   %9.0f records/s, the link's own time %.2f %% of it\n",
                lineMs + floorMs, records / (lineMs + floorMs) * 1000.0, (totalMs - floorMs) / lineMs * 100.0);
    std::printf("  buffer file complete          %d of %d\n", complete, int(total.size()));
    return 0;
}
