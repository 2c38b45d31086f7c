// The serial link at the meter's pace: how long the steps that pace the meter
// take against an emulated meter over a pty, next to the fixed sleeps they are
// made of. Tracing is switched off here. Usage: bench_link [repetitions]
//
//   stopStreaming              the stop of a quiet stream (no sleep)
//   stop while streaming       the same, with frames flowing at period 0.1 s
//   settings reply             getSettings to settingsReceived, 3 packets
//                              (sleeps 150 ms + 2 x 50 ms); also from the
//                              meter's receipt of CMD_GET_SETT
//   single sample, period 0    startStreaming, the frame, stop (sleep 50 ms)
//   detection, answering port  one port opened by the scan, a meter on it
//                              (sleeps 5 x 50 ms, 4 of them after the open)
//   detection, silent port     one port opened, nothing answers (sleeps
//                              5 x 50 ms and the reply wait)
//   stream time-out retry      the two stops of a retry and its 250 ms pause
//   streaming                  frames per second at a period other than 0,
//                              the meter answering at once (sleep 25 ms each)
#include "BenchEnvironment.h"
#include "data/MeterDataBuffer.h"
#include "link/PortEnumerator.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "platform/Pacing.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStream.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {
constexpr int signalTimeoutMs = 10000;

double msSince(qint64 startNs)
{
    return double(EmulatedMeter::nowNs() - startNs) / 1e6;
}

// Runs the event loop until the counter reaches `count` (or the time-out).
bool waitUntil(const int& counter, int count)
{
    if (counter >= count)
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (counter >= count)
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(signalTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return counter >= count;
}

struct Row
{
    const char* name;
    const char* sleeps;
    double barMs;
    std::vector<double> ms;
};

void print(const Row& row)
{
    std::vector<double> sorted = row.ms;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    std::printf("%-34s %9.1f %9.1f %9.1f   %-18s %s\n", row.name, median, sorted.empty() ? 0.0 : sorted.front(),
                sorted.empty() ? 0.0 : sorted.back(), row.sleeps,
                row.barMs <= 0 ? "" : (median < row.barMs ? "within bar" : "OVER BAR"));
}

// A connected meter's link on an emulated gaussmeter, with its store.
struct StreamRig
{
    MeterModel model = MeterModels::threeAxisGaussmeter();
    std::unique_ptr<EmulatedMeter> meter = std::make_unique<EmulatedMeter>();
    std::unique_ptr<MeterStream> stream;
    std::unique_ptr<MeterDataBuffer> store = std::make_unique<MeterDataBuffer>();
    std::unique_ptr<SerialInterface> link = std::make_unique<SerialInterface>();
    int samples = 0;
    int settings = 0;
    qint64 settingsAtNs = 0;

    StreamRig()
    {
        resetSerialLinkState();
        model.installInto(*meter);
        stream = std::make_unique<MeterStream>(*meter, model);
        store->init(0, 1 << 16, QStringLiteral("Bench Link"));
        store->setADCSetting(model.channels(), 1);
        link->init(meter->portPath(), store.get());
        link->setNumChan(model.channels() + 1);
        link->port->open(QIODevice::ReadWrite);
        QObject::connect(link.get(), &SerialInterface::readyDataSample, [this] { ++samples; });
        QObject::connect(link.get(), &SerialInterface::settingsReceived, [this](const Settings&) {
            settingsAtNs = EmulatedMeter::nowNs();
            ++settings;
        });
    }

    ~StreamRig()
    {
        const QString bufferFile = store->bufferFilePath;
        link.reset();
        stream.reset();
        meter.reset();
        store.reset();
        QFile::remove(bufferFile);
    }

    // A stream at period 0: the meter sent its one frame and is quiet.
    bool quietStream()
    {
        const int before = samples;
        link->startStreaming(meter->portPath(), 0.0f);
        return waitUntil(samples, before + 1);
    }
};

void measureStops(Row& stopRow, Row& busyStopRow, Row& retryRow, int reps)
{
    StreamRig rig;
    for (int i = 0; i < reps; ++i) {
        rig.quietStream();
        const qint64 start = EmulatedMeter::nowNs();
        rig.link->stopStreaming();
        stopRow.ms.push_back(msSince(start));
    }
    for (int i = 0; i < reps; ++i) {
        const int before = rig.samples;
        rig.link->startStreaming(rig.meter->portPath(), 0.1f);
        waitUntil(rig.samples, before + 3);
        const qint64 start = EmulatedMeter::nowNs();
        rig.link->stop();
        busyStopRow.ms.push_back(msSince(start));
    }
    for (int i = 0; i < reps; ++i) {
        rig.quietStream();
        const qint64 start = EmulatedMeter::nowNs();
        // What a stream time-out's retry does before it starts the stream again.
        rig.link->stopStreaming();
        rig.link->stop();
        Pacing::sleepMs(250);
        retryRow.ms.push_back(msSince(start));
    }
}

void measureSettings(Row& fromCall, Row& fromCommand, int reps)
{
    StreamRig rig;
    for (int i = 0; i < reps; ++i) {
        rig.meter->clearRecord();
        const int before = rig.settings;
        const qint64 start = EmulatedMeter::nowNs();
        rig.link->getSettings();
        if (!waitUntil(rig.settings, before + 1)) {
            std::fprintf(stderr, "no settings reply\n");
            continue;
        }
        fromCall.ms.push_back(double(rig.settingsAtNs - start) / 1e6);
        const QList<EmulatedMeter::Command> requests = rig.meter->commands(EmulatedMeter::GET_SETT);
        if (!requests.isEmpty())
            fromCommand.ms.push_back(double(rig.settingsAtNs - requests.last().atNs) / 1e6);
    }
}

// Frames per second of a stream that polls, the meter answering at once.
double measureStreamRate(int frames)
{
    StreamRig rig;
    rig.stream->setFrameLimit(frames + 1);
    rig.link->startStreaming(rig.meter->portPath(), 0.1f);
    waitUntil(rig.samples, 1);
    const qint64 start = EmulatedMeter::nowNs();
    waitUntil(rig.samples, frames + 1);
    const double seconds = double(EmulatedMeter::nowNs() - start) / 1e9;
    rig.link->stop();
    return rig.samples > frames ? frames / seconds : 0.0;
}

void measureSingleSample(Row& row, int reps)
{
    StreamRig rig;
    for (int i = 0; i < reps; ++i) {
        const int before = rig.samples;
        const qint64 start = EmulatedMeter::nowNs();
        rig.link->startStreaming(rig.meter->portPath(), 0.0f);
        if (!waitUntil(rig.samples, before + 1)) {
            std::fprintf(stderr, "no sample\n");
            continue;
        }
        rig.link->stop();
        row.ms.push_back(msSince(start));
    }
}

void measureDetection(Row& row, bool answering, int reps)
{
    for (int i = 0; i < reps; ++i) {
        resetSerialLinkState();
        EmulatedMeter meter;
        if (answering)
            MeterModels::threeAxisGaussmeter().installInto(meter);
        else
            meter.setSilent(true);
        const QString path = meter.portPath();
        PortEnumerator::setSource([path] { return QList<PortCandidate>({ { path, QStringLiteral("FTDI") } }); });
        SerialInterface scanner;
        scanner.detect_init();
        int detected = 0;
        QObject::connect(&scanner, &SerialInterface::serialMeterDetected, [&](int, const QByteArray&) { ++detected; });
        const qint64 start = EmulatedMeter::nowNs();
        scanner.detect();
        row.ms.push_back(msSince(start));
        if (answering != (detected == 1))
            std::fprintf(stderr, "detection result unexpected: %d reports\n", detected);
    }
    PortEnumerator::setSource({});
}
} // namespace

int main(int argc, char** argv)
{
    BenchEnvironment environment(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    Row stopRow { "stopStreaming", "none", 100, {} };
    Row busyStopRow { "stop while streaming (0.1 s)", "none", 100, {} };
    Row settingsRow { "settings reply, from the call", "150 + 2 x 50", 400, {} };
    Row settingsCommandRow { "settings reply, from CMD_GET_SETT", "2 x 50", 0, {} };
    Row sampleRow { "single sample, period 0", "50", 200, {} };
    Row detectRow { "detection, answering port", "5 x 50", 400, {} };
    Row silentRow { "detection, silent port", "5 x 50 + reply", 1400, {} };
    Row retryRow { "stream time-out retry (two stops)", "250", 350, {} };

    measureStops(stopRow, busyStopRow, retryRow, reps);
    measureSettings(settingsRow, settingsCommandRow, reps);
    measureSingleSample(sampleRow, reps);
    measureDetection(detectRow, true, reps);
    measureDetection(silentRow, false, reps);

    std::printf("%d repetitions; milliseconds\n", reps);
    std::printf("%-34s %9s %9s %9s   %-18s\n", "step", "median", "min", "max", "sleeps (ms)");
    for (const Row* row :
         { &stopRow, &busyStopRow, &settingsRow, &settingsCommandRow, &sampleRow, &detectRow, &silentRow, &retryRow })
        print(*row);
    std::vector<double> sorted = sampleRow.ms;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty())
        std::printf("single samples at period 0: %.2f samples/s\n", 1000.0 / sorted[sorted.size() / 2]);
    std::printf("streaming, meter answering at once: %.1f frames/s\n", measureStreamRate(100));
    return 0;
}
