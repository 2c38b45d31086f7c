#ifndef TARNWICK_TESTS_DATA_TEXTFIXTURE_H
#define TARNWICK_TESTS_DATA_TEXTFIXTURE_H

#include "StoreFixture.h"
#include "platform/LocalTimeZone.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// What the text-file tests share: a store with a two-channel column format,
// files written and read whole, and a time bound for code that must not hang.
namespace TextFixture {

// Time, then channel 1 (limit 100, 2 decimals) and channel 2 (limit 1000, 1 decimal).
const QList<quint32> decimals { 3, 2, 1 };
const QList<quint32> integers { 8, 3, 4 };
const QList<float> upper { 100.0f, 1000.0f };
const QList<float> lower { -100.0f, -1000.0f };
const QList<QString> labels { QStringLiteral("Time"), QStringLiteral("Field"), QStringLiteral("Temp") };

inline std::unique_ptr<MeterDataBuffer> makeTextStore(uint capacity = 256)
{
    auto store = StoreFixture::makeStore(capacity, 2);
    store->setOverRanges(upper, lower);
    store->setDecPos(decimals, integers);
    return store;
}

// The user's Documents folder of the throw-away HOME, made when missing.
inline QString documents()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(path);
    return path;
}

inline QString inDocuments(const QString& name)
{
    return documents() + QLatin1Char('/') + name;
}

// Sample i: 10 ms apart, channel 1 = i / 4 - 10, channel 2 = i / 2 (exact in the formats).
inline void appendSamples(MeterDataBuffer& store, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        store.appendDataPoints(StoreFixture::at(i * 10), { i * 0.25 - 10.0, i * 0.5 });
}

inline QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fixture %s", qPrintable(path));
    file.write(bytes);
    return path;
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The data lines of a file (every line that is not a '#' line), without CR LF.
inline QStringList dataLines(const QString& path)
{
    QStringList lines;
    for (const QByteArray& line : readFile(path).split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            lines.append(QString::fromLatin1(line).remove(QLatin1Char('\r')));
    }
    return lines;
}

// A time of day read from a file: an elapsed time, at the zone's offset at the epoch.
inline QDateTime elapsedTimeOfDay(const QTime& time)
{
    return QDateTime(QDate(1900, 1, 1), time, Qt::OffsetFromUTC, int(LocalTimeZone::epochOffsetMs() / 1000));
}

// Instants that Qt 5's own local time puts an hour off (summer time before
// 1970 and after 2037), with their zone and the text of the zone's clock.
inline void instantsQtPutsAnHourOff()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("text");
    QTest::newRow("Berlin, summer time of 2044") << QByteArray("Europe/Berlin")
                                                 << QDateTime(QDate(2044, 3, 29), QTime(0, 53, 48, 674), Qt::UTC)
                                                 << "29 Mar 2044 02:53:48.674";
    QTest::newRow("New York, summer time of 1969") << QByteArray("America/New_York")
                                                   << QDateTime(QDate(1969, 7, 1), QTime(16, 0), Qt::UTC)
                                                   << "1 Jul 1969 12:00:00.000";
}

inline void quietLineTraces()
{
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.data.samples=false\n"
                                                    "tarnwick.data.bufferfile.records=false\n"
                                                    "tarnwick.data.textfiles.lines=false\n"
                                                    "tarnwick.data.table=false\n"
                                                    "tarnwick.data.file=false"));
}

// Ends the test program when the guarded code runs longer than its limit:
// a hang fails the test instead of stalling the suite.
class Watchdog
{
public:
    Watchdog(const char* what, int limitMs)
        : thread([this, what, limitMs] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!done.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return finished; }))
                qFatal("%s did not end within %d ms", what, limitMs);
        })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        done.notify_one();
        thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

} // namespace TextFixture

#endif
