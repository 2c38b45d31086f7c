#ifndef TARNWICK_BENCH_BENCHENVIRONMENT_H
#define TARNWICK_BENCH_BENCHENVIRONMENT_H

#include "platform/LocalTimeZone.h"
#include "ui/FontSubstitutions.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

// What every benchmark program sets up first: a throw-away HOME (the store
// writes under the application-data folder, which must not be the real one),
// the application object (with widgets where the benchmark needs them,
// offscreen), tracing off, and the local zone pinned as the application does
// at start-up, so local-time conversions read the zone file once, not once
// per sample.
class BenchEnvironment
{
public:
    enum Kind { Core, Widgets };

    BenchEnvironment(int& argc, char** argv, Kind kind = Core)
        : home(QDir::tempPath() + QStringLiteral("/tarnwick-bench-XXXXXX"))
    {
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_DATA_HOME");
        LocalTimeZone::pinSystemZone();
        if (kind == Widgets) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            app = std::make_unique<QApplication>(argc, argv);
            FontSubstitutions::install();
        } else {
            app = std::make_unique<QCoreApplication>(argc, argv);
        }
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false"));
    }
    BenchEnvironment(const BenchEnvironment&) = delete;
    BenchEnvironment& operator=(const BenchEnvironment&) = delete;

    QString homePath() const { return home.path(); }

private:
    QTemporaryDir home;
    std::unique_ptr<QCoreApplication> app;
};

// The yardstick of the file benchmarks: the bytes written to a fresh file
// with one QFile::write. Seconds, from open to close.
inline double rawWriteSeconds(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    const auto begin = std::chrono::steady_clock::now();
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    file.close();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

#endif
