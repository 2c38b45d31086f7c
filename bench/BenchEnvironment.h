#ifndef TARNWICK_BENCH_BENCHENVIRONMENT_H
#define TARNWICK_BENCH_BENCHENVIRONMENT_H

#include "platform/LocalTimeZone.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <memory>

// What every benchmark program sets up first: a throw-away HOME (the store
// writes under the application-data folder, which must not be the real one),
// the application object, tracing off, and the local zone pinned as the
// application does at start-up, so local-time conversions read the zone file
// once, not once per sample.
class BenchEnvironment
{
public:
    BenchEnvironment(int& argc, char** argv)
        : home(QDir::tempPath() + QStringLiteral("/tarnwick-bench-XXXXXX"))
    {
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_DATA_HOME");
        app = std::make_unique<QCoreApplication>(argc, argv);
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false"));
        LocalTimeZone::pinSystemZone();
    }
    BenchEnvironment(const BenchEnvironment&) = delete;
    BenchEnvironment& operator=(const BenchEnvironment&) = delete;

    QString homePath() const { return home.path(); }

private:
    QTemporaryDir home;
    std::unique_ptr<QCoreApplication> app;
};

#endif
