// Loading a recording back.
// Usage: bench_load [--no-app] [--app-only] [--no-progress] [lines ...]
//
//   text loader   for each line count (default 100000 and 1000000) a 3-channel
//                 CSV written by the store's recording, as the program writes
//                 its record files (relative time, one sample every 0.1 s),
//                 loaded by loadDelimitedDataSet in a worker thread into a
//                 shown "Data Table" of this (GUI) thread, wired as the meter
//                 wires them, progress bar included (--no-progress: without
//                 it, which shows what the per-line progress signals of a
//                 Load Data File cost). Figures: lines per second of the
//                 loader (goal >= 10^5); the table's hand-overs and the
//                 longest one (goal < 5 ms); the longest stall of the GUI
//                 thread (the longest gap of a 2 ms timer, less its interval,
//                 with the time the thread ran in it) and the 16 ms refresh
//                 ticks that came against those due; the time until the
//                 table shows the file's newest lines.
//   application   the running application (main window, meter manager and
//                 worker thread, an emulated three-axis gaussmeter) loads a
//                 25-minute recording at 0.1 s (15032 lines) through Home >
//                 Load Data File: from Open in the dialog to the status "Data
//                 Set Loaded" (goal < 2 s), and to the table holding every line.
//
// Tracing is off; run a RelWithDebInfo or Release build.
#include "BenchEnvironment.h"
#include "app/AppShell.h"
#include "app/MainWindow.h"
#include "control/Meter.h"
#include "data/MeterDataBuffer.h"
#include "data/StoreFlags.h"
#include "link/PortEnumerator.h"
#include "link/SerialLinkState.h"
#include "protocol/Settings.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataTable.h"
#include "ui/MeterGui.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include <time.h>

namespace {
constexpr int channels = 3;
constexpr qint64 sampleMs = 100;
constexpr int appLines = 15032;
const QList<quint32> decimals { 3, 2, 2, 2 };
const QList<quint32> integers { 8, 4, 4, 4 };
const QList<float> upper { 1999.9f, 1999.9f, 1999.9f };
const QList<float> lower { -1999.9f, -1999.9f, -1999.9f };
const QList<QString> labels { QStringLiteral("Time"), QStringLiteral("Bx (gauss)"), QStringLiteral("By (gauss)"),
                              QStringLiteral("Bz (gauss)") };

double msSince(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1.0e6;
}

// Runs the GUI thread's event loop until done() or the limit.
bool runUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// A 3-axis field of a few hundred gauss that drifts: texts of "-123.45" width.
QList<double> sample(qint64 i)
{
    const double t = double(i) / 50.0;
    return { 400.0 * std::sin(t), 300.0 * std::cos(t * 0.7) - 50.0, 150.0 * std::sin(t * 1.3) + 20.0 };
}

// Records lines samples into path as the program records a gaussmeter.
void writeRecording(const QString& path, int lines)
{
    QFile::remove(path);
    MeterDataBuffer recorder;
    recorder.init(0, 4096, QStringLiteral("Bench Load"));
    recorder.setADCSetting(channels, 1);
    recorder.setOverRanges(upper, lower);
    recorder.setDecPos(decimals, integers);
    recorder.absoluteTime = false;
    recorder.initRecordFile(path, 1000, decimals, upper, lower, labels);
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC);
    for (int i = 0; i < lines; ++i)
        recorder.appendDataPoints(first.addMSecs(i * sampleMs), sample(i));
    recorder.stopRecording();
}

// The time text the table shows for the last of lines samples.
QString lastTimeText(int lines)
{
    return QTime(0, 0).addMSecs(int((lines - 1) * sampleMs)).toString(QStringLiteral("h:mm:ss.zzz"));
}

QPlainTextEdit* textArea(DataTable* table)
{
    return table->findChild<QPlainTextEdit*>(QStringLiteral("dataTextBox"));
}

QString lastTableLine(DataTable* table)
{
    return textArea(table)->document()->lastBlock().text();
}

// Nanoseconds the calling thread has run on a CPU.
qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The longest gap between ticks of a timer of this thread, with the time the
// thread ran in it (a gap it did not run through was the machine's, not the
// program's), and the ticks.
struct TickWatch
{
    explicit TickWatch(int intervalMs)
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(intervalMs);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (now - lastNs > longestNs) {
                longestNs = now - lastNs;
                longestCpuNs = cpu - lastCpuNs;
            }
            longestCpuOnlyNs = std::max(longestCpuOnlyNs, cpu - lastCpuNs);
            lastNs = now;
            lastCpuNs = cpu;
            ++ticks;
        });
    }
    void start()
    {
        clock.start();
        lastNs = 0;
        lastCpuNs = threadCpuNs();
        longestNs = 0;
        longestCpuNs = 0;
        longestCpuOnlyNs = 0;
        ticks = 0;
        timer.start();
    }
    void stop() { timer.stop(); }
    // Less the timer's own interval.
    double longestMs() const { return std::max(0.0, double(longestNs) / 1.0e6 - timer.interval()); }
    double longestCpuMs() const { return double(longestCpuNs) / 1.0e6; }
    // The most the thread ran between two ticks.
    double mostCpuMs() const { return double(longestCpuOnlyNs) / 1.0e6; }
    double dueTicks() const { return double(clock.nsecsElapsed()) / 1.0e6 / timer.interval(); }
    QString stallText() const
    {
        return QString::asprintf("longest stall %.1f ms (%.1f ms of it running); most running between ticks %.1f ms",
                                 longestMs(), longestCpuMs(), mostCpuMs());
    }

    QTimer timer;
    QElapsedTimer clock;
    qint64 lastNs = 0;
    qint64 lastCpuNs = 0;
    qint64 longestNs = 0;
    qint64 longestCpuNs = 0;
    qint64 longestCpuOnlyNs = 0;
    int ticks = 0;
};

void textLoader(int lines, const QString& folder, bool withProgress)
{
    const QString path = folder + QStringLiteral("/bench-load.csv");
    writeRecording(path, lines);
    const qint64 bytes = QFileInfo(path).size();

    StoreFlags::reset();
    auto store = std::make_unique<MeterDataBuffer>();
    store->init(0, 4096, QStringLiteral("Bench Load"));
    store->setADCSetting(channels, 1);
    store->setOverRanges(upper, lower);

    DataTable table;
    table.addLabels(labels, integers, decimals);
    table.resize(500, 1060);
    table.show();
    DataManagerWidget progressPanel;
    if (withProgress)
        QObject::connect(store.get(), &MeterDataBuffer::recordsDownloaded, &progressPanel,
                         &DataManagerWidget::incrementProgress);
    // The meter's connection, with the table's time for each hand-over taken.
    int handOvers = 0;
    qint64 longestHandOverNs = 0;
    qint64 handOverNs = 0;
    QObject::connect(store.get(), &MeterDataBuffer::print_table_line, &table, [&](const QString& text) {
        QElapsedTimer clock;
        clock.start();
        table.addLine(text);
        const qint64 ns = clock.nsecsElapsed();
        longestHandOverNs = std::max(longestHandOverNs, ns);
        handOverNs += ns;
        ++handOvers;
    });
    QCoreApplication::processEvents();

    QThread worker;
    worker.start();
    store->moveToThread(&worker);
    std::atomic<bool> finished { false };
    std::atomic<bool> loaded { false };
    std::atomic<qint64> loaderNs { 0 };
    Settings settings;
    MeterDataBuffer* loader = store.get();

    TickWatch stall(2);
    TickWatch refresh(16);
    QElapsedTimer wall;
    wall.start();
    stall.start();
    refresh.start();
    QMetaObject::invokeMethod(
        loader,
        [&] {
            QElapsedTimer clock;
            clock.start();
            loaded = loader->loadDelimitedDataSet(path, &table, &settings);
            loaderNs = clock.nsecsElapsed();
            finished = true;
        },
        Qt::QueuedConnection);
    const int limitMs = 20000 + lines * 20;
    runUntil([&] { return finished.load(); }, limitMs);
    const double loaderMs = double(loaderNs.load()) / 1.0e6;
    const QString newest = lastTimeText(lines);
    const int kept = std::min(lines, DataTable::maxLines);
    if (!runUntil([&] { return textArea(&table)->blockCount() >= kept && lastTableLine(&table).contains(newest); },
                  limitMs))
        std::printf("  the table's last line \"%s\" is not the file's last (%s)\n", qPrintable(lastTableLine(&table)),
                    qPrintable(newest));
    const double shownMs = msSince(wall);
    stall.stop();
    refresh.stop();

    const qint64 records = [&] {
        qint64 n = 0;
        QMetaObject::invokeMethod(loader, [&] { n = loader->getNumRecords(); }, Qt::BlockingQueuedConnection);
        return n;
    }();
    std::printf("text loader, %d lines (%.1f MB, %.1f bytes a line)%s: %s, %lld records; loader %.0f ms = %.0f "
                "lines/s (goal >= 100000)\n",
                lines, double(bytes) / 1.0e6, double(bytes) / lines, withProgress ? "" : ", no progress bar",
                loaded ? "loaded" : "FAILED",
                static_cast<long long>(records),
                loaderMs, double(lines) / (loaderMs / 1000.0));
    std::printf("  table: %d hand-overs (%.1f lines each), longest %.2f ms (goal < 5 ms), mean %.3f ms; "
                "%d lines kept, last \"%s\"\n",
                handOvers, handOvers ? double(lines) / handOvers : 0.0, double(longestHandOverNs) / 1.0e6,
                handOvers ? double(handOverNs) / 1.0e6 / handOvers : 0.0, textArea(&table)->blockCount(),
                qPrintable(lastTableLine(&table).simplified()));
    std::printf("  GUI thread: %s; 16 ms ticks %d of %.0f due; table shows the newest lines %.0f ms after the "
                "start\n",
                qPrintable(stall.stallText()), refresh.ticks, refresh.dueTicks(), shownMs);
    worker.quit();
    worker.wait();
    QFile::remove(path);
}

MeterModel plainGaussmeter()
{
    // Without data sets and clock: its start-up ends in "Ready" with nothing more to ask.
    MeterModel model = MeterModels::threeAxisGaussmeter();
    model.propertyText.replace(":POSS_FILE_HEAD", "");
    model.propertyText.replace(":TRACK_TIME", "");
    return model;
}

void application(const QString& folder)
{
    resetSerialLinkState();
    StoreFlags::reset();
    EmulatedMeter em;
    plainGaussmeter().installInto(em);
    PortEnumerator::setSource([&em] { return QList<PortCandidate> { { em.portPath(), QStringLiteral("FTDI") } }; });
    AppShell shell;
    shell.show();
    MainWindow* window = shell.window();
    if (!runUntil([&] { return window->meters().size() == 1 && window->statusText() == "Ready"; }, 60000)) {
        std::printf("application: the meter did not start up (status \"%s\")\n", qPrintable(window->statusText()));
        return;
    }
    const QString path = folder + QStringLiteral("/gm-25min.csv");
    writeRecording(path, appLines);
    const qint64 bytes = QFileInfo(path).size();
    DataTable* table = window->meters().first()->gui->dataTable;

    QElapsedTimer clock;
    bool opened = false;
    TickWatch stall(2);
    QTimer chooser;
    chooser.setInterval(10);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        chooser.stop();
        dialog->setDirectory(folder);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(path).fileName());
        opened = true;
        stall.start();
        clock.start();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    chooser.start();
    QTimer::singleShot(0, window, [window] {
        window->findChild<QAction*>(QStringLiteral("actionLoad_Data_File"))->trigger();
    });
    const bool done = runUntil([&] { return opened && window->statusText() == "Data Set Loaded"; }, 10 * 60 * 1000);
    const double statusMs = msSince(clock);
    runUntil([&] { return textArea(table)->blockCount() >= appLines && lastTableLine(table).contains(lastTimeText(appLines)); },
             60000);
    const double tableMs = msSince(clock);
    stall.stop();
    std::printf("application, Load Data File of %d lines (%.0f KB): \"Data Set Loaded\" %s %.0f ms after Open "
                "(goal < 2000 ms); the table holds %d lines %.0f ms after Open; GUI thread: %s\n",
                appLines, double(bytes) / 1000.0, done ? "came" : "did NOT come within the limit", statusMs,
                textArea(table)->blockCount(), tableMs, qPrintable(stall.stallText()));
    shell.shutDown();
    PortEnumerator::setSource({});
    QFile::remove(path);
}
} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    BenchEnvironment environment(argc, argv, BenchEnvironment::Widgets);
    bool runLoader = true;
    bool runApp = true;
    bool withProgress = true;
    QList<int> counts;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--no-app")
            runApp = false;
        else if (arg == "--app-only")
            runLoader = false;
        else if (arg == "--no-progress")
            withProgress = false;
        else
            counts.append(arg.toInt());
    }
    if (counts.isEmpty())
        counts = { 100000, 1000000 };
    const QString folder = environment.homePath();
    if (runLoader) {
        for (int lines : counts)
            textLoader(lines, folder, withProgress);
    }
    if (runApp)
        application(folder);
    return 0;
}
