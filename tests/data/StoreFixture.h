#ifndef TARNWICK_TESTS_DATA_STOREFIXTURE_H
#define TARNWICK_TESTS_DATA_STOREFIXTURE_H

#include "data/MeterDataBuffer.h"
#include "data/StoreFlags.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QString>

#include <memory>

// What the sample-store tests share: sample times, the buffer folder, a store
// with its capacity and channels set, and a clean start for every test.
namespace StoreFixture {

constexpr qint64 start = 1700000000000LL;   // 0x0000018BCFE56800 ms

inline QDateTime at(qint64 msAfterStart)
{
    return QDateTime::fromMSecsSinceEpoch(start + msAfterStart, Qt::UTC);
}

// Channel c of record i holds i + c / 4: exact in single precision, so a
// record read back can be told by its values.
inline QList<double> recordRow(qint64 i, int channels)
{
    QList<double> values;
    for (int c = 0; c < channels; ++c)
        values.append(double(i) + c / 4.0);
    return values;
}

inline QString bufferFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/buffer");
}

inline std::unique_ptr<MeterDataBuffer> makeStore(uint capacity, int channels, uchar adcIndex = 0,
                                                  const QString& name = QStringLiteral("Test Meter"))
{
    auto store = std::make_unique<MeterDataBuffer>();
    store->init(0, capacity, name);
    store->setADCSetting(channels, adcIndex);
    return store;
}

// The flags are shared by the whole process and the buffer folder by every
// test of it: each test starts as a fresh process would.
inline void freshStart()
{
    StoreFlags::reset();
    QDir(bufferFolder()).removeRecursively();
}

} // namespace StoreFixture

// The per-sample and per-record traces would flood the test output.
inline void quietSampleTraces()
{
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.data.samples=false\n"
                                                    "tarnwick.data.bufferfile.records=false"));
}

#endif
