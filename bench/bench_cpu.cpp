// The application's processor share, streaming and stopped. Usage:
//   bench_cpu [seconds-per-phase] [period-code] [--default-traces]
//
// The whole program (main window 1600 x 1000, offscreen) with an emulated
// gaussmeter over a pty that sends a frame per period, at 0.1 s (code 1, the
// default) or another: streaming, then stopped with that period still set.
// Each phase prints the share of one core the program used (every thread but
// the emulated meter's) and its GUI thread's share, read from the kernel's
// per-thread accounting. A laptop runs the program for days: what it costs
// with nothing arriving is the figure that matters most.
//
// Its traces are off, as in every benchmark; --default-traces leaves them
// as the program has them by default. With QT_QPA_PLATFORM=xcb it runs on
// the display DISPLAY names instead (a virtual one of 1600 x 1000: Xvfb).
// Each phase's start and end go to standard error too, so that the lines the
// program writes there in a phase can be counted.
#include "BenchEnvironment.h"
#include "app/AppShell.h"
#include "app/MainWindow.h"
#include "control/Meter.h"
#include "data/StoreFlags.h"
#include "link/PortEnumerator.h"
#include "link/SerialLinkState.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

// The event loop runs as the application's does, idle when nothing comes:
// a loop that polls would be the cost it measures.
bool runUntil(const std::function<bool()>& done, int limitMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(50);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QSet<QString> threadIds()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

// User and system time of one thread, in clock ticks.
qint64 threadTicks(const QString& id)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The name field may hold spaces; the fields after it do not.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : 0;
}

struct Ticks
{
    qint64 program = 0;
    qint64 gui = 0;
};

Ticks ticksNow(const QSet<QString>& excluded)
{
    Ticks t;
    const QString gui = QString::number(getpid());
    for (const QString& id : threadIds()) {
        if (excluded.contains(id))
            continue;
        const qint64 ticks = threadTicks(id);
        t.program += ticks;
        if (id == gui)
            t.gui = ticks;
    }
    return t;
}

void phase(const char* name, int seconds, const QSet<QString>& emulator)
{
    const double perSecond = double(sysconf(_SC_CLK_TCK));
    std::fprintf(stderr, "bench_cpu: %s begins\n", name);
    const Ticks before = ticksNow(emulator);
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const Ticks after = ticksNow(emulator);
    std::fprintf(stderr, "bench_cpu: %s ends\n", name);
    const double s = double(wall.nsecsElapsed()) / 1e9;
    std::printf("%-34s program %5.2f %% of a core, GUI thread %5.2f %% (%.0f s)\n", name,
                100.0 * double(after.program - before.program) / perSecond / s,
                100.0 * double(after.gui - before.gui) / perSecond / s, s);
}

MeterModel plainGaussmeter()
{
    // Without data sets and clock: its start-up ends in "Ready" with nothing more to ask.
    MeterModel model = MeterModels::threeAxisGaussmeter();
    model.propertyText.replace(":POSS_FILE_HEAD", "");
    model.propertyText.replace(":TRACK_TIME", "");
    return model;
}

bool stream(MainWindow* window, Meter* meter, bool on)
{
    QMetaObject::invokeMethod(meter, [meter, on] { meter->onStreaming(on); });
    const QString wanted = on ? QStringLiteral("Streaming Data") : QStringLiteral("Ready");
    QStringList seen;
    const bool reached = runUntil([&] {
        const QString now = window->statusText();
        if (seen.isEmpty() || seen.last() != now)
            seen.append(now);
        return now == wanted;
    }, 20000);
    if (!reached)
        std::printf("statuses: %s\n", qPrintable(seen.join(QStringLiteral(" | "))));
    return reached;
}
} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    BenchEnvironment environment(argc, argv, BenchEnvironment::Widgets);
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 20;
    // The meter's stream-period code: 1 is 0.1 s, 10 is 1 s.
    const int periodCode = argc > 2 ? QByteArray(argv[2]).toInt() : 1;
    if (argc > 3 && QByteArray(argv[3]) == "--default-traces")
        QLoggingCategory::setFilterRules(QString());

    resetSerialLinkState();
    StoreFlags::reset();
    const QSet<QString> before = threadIds();
    EmulatedMeter em;
    const QSet<QString> emulator = threadIds() - before;
    MeterModel model = plainGaussmeter();
    model.settingsText = QStringLiteral(":CURR_FREQ=%1:VAR_ADC=1:REC_CHG=0:DC_WITH_PH=1:").arg(periodCode).toLatin1();
    model.installInto(em);
    MeterStream samples(em, model);
    // A frame per period, as the meter sends them.
    samples.setPace(periodCode * 100);
    PortEnumerator::setSource([&em] { return QList<PortCandidate> { { em.portPath(), QStringLiteral("FTDI") } }; });
    AppShell shell;
    shell.show();
    MainWindow* window = shell.window();
    window->resize(1600, 1000);
    if (!runUntil([&] { return window->meters().size() == 1 && window->statusText() == "Ready"; }, 60000)) {
        std::printf("the meter did not start up (status \"%s\")\n", qPrintable(window->statusText()));
        return 1;
    }
    Meter* meter = window->meters().first();
    if (!stream(window, meter, true)) {
        std::printf("the stream did not start (status \"%s\")\n", qPrintable(window->statusText()));
        return 1;
    }
    const QByteArray period = QByteArray::number(double(periodCode) / 10.0) + " s";
    runFor(2000);
    phase(("streaming at " + period + ":").constData(), seconds, emulator);
    stream(window, meter, false);
    runFor(1000);
    phase(("stopped after streaming at " + period + ":").constData(), seconds, emulator);
    shell.shutDown();
    PortEnumerator::setSource({});
    return 0;
}
