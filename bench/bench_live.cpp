// Live operation figures. Usage: bench_live [frames] [memory-samples]
//
//   stream rate     a recording from an emulated gaussmeter over a pty at its
//                   fastest period (0.1 s; the emulator answers every request
//                   at once), through the link, Meter::onDataRcvd and the
//                   store into a record file: samples per second against the
//                   protocol's pace of one frame per (25 ms + frame time at
//                   115200 baud); bar >= 0.95 of it. Frames sent, samples
//                   handled and record-file rows are counted: none may be lost.
//   memory          samples fed to the store and Meter::onDataRcvd without a
//                   line (a meter without an SD card: 4096-record blocks; and
//                   one with: 131072): resident size after 10^4 and after
//                   10^5 samples, next to the buffer file's size. Only the
//                   file may grow once the blocks have filled.
#include "BenchEnvironment.h"
#include "control/Meter.h"
#include "control/eventTimer.h"
#include "data/MeterDataBuffer.h"
#include "data/StoreFlags.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "protocol/CommProtocol.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStream.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {
// With the two constants below this sets the pace limit in streamRate: a byte costs 10 bits on the
// line, so a 24-byte frame takes 240 / 115200 s = 2.08 ms, and the limit is 1000 / (25 + 2.08),
// about 36.9 frames/s.
constexpr double pacingMs = 25.0;
constexpr double baud = 115200.0;
constexpr double bitsPerByte = 10.0;

// Runs a local event loop so signals and timers keep firing, and checks the predicate every 5 ms.
// If the predicate is already true, the loop never runs. The result is the predicate's value at
// exit, so a time-out returns false unless the condition came true meanwhile.
bool runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

// The second field of /proc/self/statm is the resident page count, multiplied here by the page
// size: 25600 pages of 4096 bytes give 100 MiB. An unreadable file or a short line gives 0.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0.0;
}

// Counts lines that are not blank and do not start with '#'. These are the record file's data
// rows, compared with the frames sent. An unreadable file gives -1.
int dataLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int lines = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.trimmed().isEmpty() && !line.startsWith('#'))
            ++lines;
    }
    return lines;
}

void streamRate(int frames, const QString& folder)
{
    resetSerialLinkState();
    StoreFlags::reset();
    MeterModel model = MeterModels::threeAxisGaussmeter();
    model.settingsText = ":CURR_FREQ=1:VAR_ADC=1:REC_CHG=0:DC_WITH_PH=1:";
    EmulatedMeter em;
    model.installInto(em);
    MeterStream stream(em, model);
    // The emulator sends at most `frames` frames, so the sent count and the wait below share one
    // bound.
    stream.setFrameLimit(frames);

    Meter meter(COMM_SERIAL, em.portPath());
    QString lastStatus;
    QObject::connect(&meter, &Meter::setStatus, [&](const QString& text) { lastStatus = text; });
    meter.onGuiInitComplete();
    // Recording is only started once the meter's latest status text reads "Ready". A meter that
    // never gets there within 30 s ends this case with nothing measured.
    if (!runUntil([&] { return lastStatus == QLatin1String("Ready"); }, 30000)) {
        std::printf("stream rate: the meter did not start up\n");
        return;
    }

    const QString path = folder + QStringLiteral("/bench-record.csv");
    // The file dialog request is answered by creating the record file and switching to OP_RECORD.
    // singleShot(0) defers this to the event loop, after the emitting call has returned.
    QObject::connect(&meter, &Meter::ready_open_file_dialog, &meter, [&](QString, bool) {
        QTimer::singleShot(0, &meter, [&] {
            const AdcSetting& range = meter.settings->adcSetting;
            const RangeFormat& f = range.rangeFormat;
            if (meter.dataBuffer->initRecordFile(path, 0, f.decPos, f.maxRanges, f.minRanges, range.tableHeaders))
                meter.setOperation(OP_RECORD);
        });
    });
    int samples = 0;
    qint64 firstNs = 0;
    qint64 lastNs = 0;
    // Only the first and last sample times are kept: n samples span n - 1 intervals, which is what
    // the rate divides by.
    QObject::connect(meter.serialInterface, &SerialInterface::readyDataSample, [&] {
        lastNs = EmulatedMeter::nowNs();
        if (samples++ == 0)
            firstNs = lastNs;
    });
    meter.onReadyRecord(true);
    // 60 ms per frame plus 30 s of slack, so 10000 frames may take up to 630 s.
    const int limitMs = int(double(frames) * 60.0) + 30000;
    runUntil([&] { return samples >= frames; }, limitMs);
    // The frames still on their way, then the stop that writes the file.
    runUntil([] { return false; }, 300);
    meter.onReadyStop();

    const int sent = stream.frames().size();
    const int rows = dataLines(path);
    const double frameMs = double(stream.frameSize()) * bitsPerByte / baud * 1000.0;
    const double limit = 1000.0 / (pacingMs + frameMs);
    // For example, 10000 samples with 9.5 s between the first and the last give 9999 / 9.5, about
    // 1052.5 samples/s.
    const double rate = samples > 1 ? double(samples - 1) / (double(lastNs - firstNs) / 1e9) : 0.0;
    std::printf("stream rate: %.2f samples/s over %d samples; pace limit %.2f/s (25 ms + %.2f ms frame): "
                "%.3f of it (bar >= 0.95: %s)\n",
                rate, samples, limit, frameMs, rate / limit, rate >= 0.95 * limit ? "met" : "MISSED");
    std::printf("  frames sent %d, samples handled %d, record-file rows %d: %d lost\n", sent, samples, rows,
                sent - rows);
    QFile::remove(path);
}

// Feeds samples straight into the store and Meter::onDataRcvd, with a port path that does not
// exist, so no link traffic is involved. `capacity` is the store's block size passed to init.
void memory(uint capacity, int total)
{
    resetSerialLinkState();
    StoreFlags::reset();
    Meter meter(COMM_SERIAL, QStringLiteral("/dev/tarnwick-no-such-port"));
    Settings& s = *meter.settings;
    s.adcSetting.setTableHeaders(QStringLiteral("Time,Bx (gauss),By (gauss),Bz (gauss)"));
    s.adcSetting.setDecPos({ 1999.9f, 1999.9f, 1999.9f }, { 3, 2, 2, 2 });
    s.streamPeriod = 0.1f;
    meter.dataBuffer->init(3, capacity, QStringLiteral("Bench Live Memory"));
    meter.dataBuffer->setADCSetting(3, 1);
    const RangeFormat& f = s.adcSetting.rangeFormat;
    meter.dataBuffer->setOverRanges(f.maxRanges, f.minRanges);
    meter.dataBuffer->setDecPos(f.decPos, f.intPos);
    meter.resetPeakValues(3);
    Meter::streamPeaks = { 0.0, 0.0, 0.0 };
    meter.currentOp = OP_STREAM;

    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    QList<double> values { 0.0, 0.0, 0.0 };
    double at10k = 0.0;
    qint64 file10k = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 1; i <= total; ++i) {
        for (int c = 0; c < 3; ++c)
            values[c] = 100.0 + 0.01 * double((i * (c + 3)) % 5000);
        // Timestamps are 100 ms apart, matching the 0.1 s stream period set above.
        meter.dataBuffer->appendDataPoints(QDateTime::fromMSecsSinceEpoch(start + qint64(i) * 100), values);
        meter.onDataRcvd();
        if (i == 10000) {
            // Pending events are handled first, so the snapshot includes their work.
            QCoreApplication::processEvents();
            at10k = residentMiB();
            file10k = QFileInfo(meter.dataBuffer->bufferFilePath).size();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    QCoreApplication::processEvents();
    const double atEnd = residentMiB();
    const qint64 fileEnd = QFileInfo(meter.dataBuffer->bufferFilePath).size();
    std::printf("memory, %u-record blocks: resident %.1f MiB after 10^4, %.1f MiB after %d (%+.1f MiB); "
                "buffer file %.1f MiB -> %.1f MiB; %.1f us per sample\n",
                capacity, at10k, atEnd, total, atEnd - at10k, double(file10k) / 1048576.0, double(fileEnd) / 1048576.0,
                seconds * 1e6 / double(total));
    meter.dataBuffer->deleteBuffFile();
}
} // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment(argc, argv);
    // At least 2 frames are needed so the rate has one interval. At least 10^4 memory samples are
    // needed so that the i == 10000 snapshot is taken; otherwise it would stay at zero.
    const int frames = argc > 1 ? qMax(2, QByteArray(argv[1]).toInt()) : 10000;
    const int memorySamples = argc > 2 ? qMax(10000, QByteArray(argv[2]).toInt()) : 100000;
    // The folder for the record file is removed together with this object when main returns.
    QTemporaryDir folder;
    memory(4096, memorySamples);
    memory(131072, memorySamples);
    streamRate(frames, folder.path());
    return 0;
}
