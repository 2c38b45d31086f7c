/*
 * Drives LegacyProtocol::parseLegacySamples, which cuts a byte block into 6-byte values, groups
 * them into records of numCols columns and writes each record into a MeterDataBuffer as one
 * sample. Tests build blocks with value() and record(), then read the stored rows back with
 * rows(). They check record counts, channel values with offsets subtracted, rejected blocks and
 * their traces, and how a time column becomes a local timestamp in several zones. Each slot gets a
 * fresh two-channel store from init(). ZoneSwitch changes the process time zone for one test, and
 * cleanup() puts it back.
 */
#include "data/MeterDataBuffer.h"
#include "data/StoreFlags.h"
#include "protocol/LegacyProtocol.h"
#include "link/SampleRecords.h"
#include "support/MeterStream.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "support/ZoneSwitch.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <memory>

namespace {
QByteArray value(qint64 counts, int decimals)
{
    // counts is scaled by decimals, so value(35, 1) reads as 3.5 and value(12345, 3) as 12.345.
    return MeterStream::valueBytes(0x00, counts, decimals);
}

// A record of a time column (tenths of a second) and channels at 1 decimal.
QByteArray record(qint64 tenths, std::initializer_list<qint64> channelTenths)
{
    // The time comes first, then each channel, all at one decimal: record(10, { 100, -250 }) is
    // 1.0 s with channel values 10.0 and -25.0.
    QByteArray bytes = value(tenths, 1);
    for (qint64 counts : channelTenths)
        bytes += value(counts, 1);
    return bytes;
}

// One zero per column, time column included, for the usual three columns.
const QList<float> noOffsets = { 0.0f, 0.0f, 0.0f };

struct Row
{
    QDateTime time;
    QList<float> values;
};

QList<Row> rows(const MeterDataBuffer& store)
{
    QList<Row> out;
    // Reads up to and including writeIndex, which is therefore the index of the last written row.
    for (int r = 0; r <= store.writeIndex; ++r) {
        Row row;
        row.time = store.write_time_vector->at(r);
        for (int c = 0; c < store.numChan; ++c)
            row.values.append(store.write_data_vecs[c]->at(r));
        out.append(row);
    }
    return out;
}
} // namespace

// Sample records into the sample store: block checks, offsets, time columns.
class SampleRecordsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MeterDataBuffer> store;
    ZoneSwitch timeZone;

private slots:
    void initTestCase()
    {
        // Turns off the data logging categories so that filling the store prints nothing.
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.data.*=false"));
    }

    void init()
    {
        StoreFlags::reset();
        store = std::make_unique<MeterDataBuffer>();
        // Room for 4096 records; the period-grid test re-inits with its own size.
        store->init(0, 4096, QStringLiteral("Records Meter"));
        // The store gets two channels, matching the two channel values in every record().
        store->setADCSetting(2, 0);
    }

    void cleanup()
    {
        store.reset();
        // Restores the time zone a test may have switched.
        timeZone.restore();
    }

    void blocks_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("numCols");
        QTest::addColumn<QList<float>>("offsets");
        QTest::addColumn<int>("records");
        QTest::addColumn<QList<float>>("lastRow");
        QTest::addColumn<QString>("trace");
        // Two records of three 6-byte values make 36 bytes; 25 bytes is not a multiple of 6, so
        // that block is refused whole.
        const QByteArray two = record(10, { 100, -250 }) + record(20, { 101, 5 });
        QTest::newRow("not whole values: 25 bytes") << two.left(25) << 3 << noOffsets << 0 << QList<float>()
                                                    << "ERROR/LEGACY: Samples bytes len isn't a multiple of 6, len = 25";
        QTest::newRow("36 bytes, 3 columns: 2 records") << two << 3 << noOffsets << 2 << QList<float>({ 10.1f, 0.5f })
                                                        << "";
        // 42 bytes hold seven values: two full records, with the seventh value left over and
        // ignored. The last row is 101/10 = 10.1 and 5/10 = 0.5.
        QTest::newRow("42 bytes: the last value ignored") << two + value(7, 0) << 3 << noOffsets << 2
                                                          << QList<float>({ 10.1f, 0.5f }) << "";
        // 10.0 - 1.5 = 8.5 and 10.0 - (-2.0) = 12.0; the 99 in entry 0 belongs to the time column
        // and is never applied.
        QTest::newRow("offsets subtracted, entry 0 unused")
            << record(10, { 100, 100 }) << 3 << QList<float>({ 99.0f, 1.5f, -2.0f }) << 1
            << QList<float>({ 8.5f, 12.0f }) << "";
        // Two offsets for three columns is too few, so no record is stored.
        QTest::newRow("too few offsets") << two << 3 << QList<float>({ 0.0f, 0.0f }) << 0 << QList<float>()
                                         << "LEGACY/ERROR: No offset. numChan = 3";
        QTest::newRow("no columns") << two << 0 << noOffsets << 0 << QList<float>() << "";
        QTest::newRow("empty block") << QByteArray() << 3 << noOffsets << 0 << QList<float>() << "";
    }

    void blocks()
    {
        QFETCH(QByteArray, block);
        QFETCH(int, numCols);
        QFETCH(QList<float>, offsets);
        QFETCH(int, records);
        QFETCH(QList<float>, lastRow);
        QFETCH(QString, trace);
        TraceRecorder traces;
        const QByteArray original = block;

        QCOMPARE(LegacyProtocol::parseLegacySamples(block, store.get(), quint8(numCols), offsets, true), records);

        // The block is compared with its copy to show the parser leaves its input unchanged.
        QCOMPARE(block, original);
        QCOMPARE(store->getNumRecords(), qint64(records));
        if (records > 0)
            QCOMPARE(rows(*store).last().values, lastRow);
        if (!trace.isEmpty())
            QVERIFY2(traces.contains(trace), qPrintable(traces.lines().join('\n')));
    }

    // Each record is its own sample, with its own values.
    void twoRecordsTwoSamples()
    {
        const QByteArray block = record(35, { 12, -34 }) + record(36, { 56, 78 });
        QCOMPARE(LegacyProtocol::parseLegacySamples(block, store.get(), 3, noOffsets, true), 2);
        const QList<Row> stored = rows(*store);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0].values, QList<float>({ 1.2f, -3.4f }));
        QCOMPARE(stored[1].values, QList<float>({ 5.6f, 7.8f }));
        // Times of 3.5 s and 3.6 s lie 100 ms apart.
        QCOMPARE(stored[1].time.toMSecsSinceEpoch() - stored[0].time.toMSecsSinceEpoch(), qint64(100));
    }

    void withoutTimeColumnTheTimeIsNow()
    {
        const QDateTime before = QDateTime::currentDateTime();
        // With the time-column flag false, the stamp is the current local time, whatever the first
        // value holds.
        QCOMPARE(LegacyProtocol::parseLegacySamples(record(999999, { 1, 2 }), store.get(), 3, noOffsets, false), 1);
        const QDateTime after = QDateTime::currentDateTime();
        const QDateTime time = rows(*store).first().time;
        QCOMPARE(time.timeSpec(), Qt::LocalTime);
        QVERIFY(time >= before && time <= after);
    }

    // Elapsed seconds read as a local time since 00:00:00, in any zone: the
    // epoch is moved back by the zone's offset there.
    void timeColumnReadsAsElapsedLocalTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("time");
        QTest::addColumn<QString>("reading");
        QTest::addColumn<int>("utcOffset");
        const QByteArray threeAndAHalf = value(35, 1);
        // Zones use POSIX TZ strings, whose sign is the reverse of the UTC offset: XST-1 is one
        // hour east, +3600 s. EST5EDT on 1 January 1970 is on standard time, -18000 s.
        QTest::newRow("3.5 s, UTC") << QByteArray("UTC0") << threeAndAHalf << "0:00:03.500" << 0;
        QTest::newRow("3.5 s, one hour east") << QByteArray("XST-1") << threeAndAHalf << "0:00:03.500" << 3600;
        QTest::newRow("3.5 s, five and a half east") << QByteArray("<+0530>-5:30") << threeAndAHalf
                                                     << "0:00:03.500" << 19800;
        QTest::newRow("3.5 s, five hours west") << QByteArray("EST5EDT,M3.2.0,M11.1.0") << threeAndAHalf
                                                << "0:00:03.500" << -18000;
        // Single precision: 2.3 s is 2.29999995 s, and so is its product.
        QTest::newRow("2.3 s") << QByteArray("XST-1") << value(23, 1) << "0:00:02.300" << 3600;
        // 12345 at three decimals is 12.345 s.
        QTest::newRow("12.345 s") << QByteArray("UTC0") << value(12345, 3) << "0:00:12.345" << 0;
        // 36615 tenths is 3661.5 s, which is 1 h 1 min 1.5 s.
        QTest::newRow("an hour and a bit") << QByteArray("XST-1") << value(36615, 1) << "1:01:01.500" << 3600;
    }

    void timeColumnReadsAsElapsedLocalTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, time);
        QFETCH(QString, reading);
        QFETCH(int, utcOffset);
        timeZone.set(zone);
        const QByteArray block = time + value(1, 0) + value(2, 0);
        QCOMPARE(LegacyProtocol::parseLegacySamples(block, store.get(), 3, noOffsets, true), 1);
        const QDateTime stored = rows(*store).first().time;
        QCOMPARE(stored.timeSpec(), Qt::LocalTime);
        QCOMPARE(stored.date(), QDate(1970, 1, 1));
        QCOMPARE(stored.time().toString(QStringLiteral("H:mm:ss.zzz")), reading);
        QCOMPARE(stored.offsetFromUtc(), utcOffset);
    }

    // The meter's time group is an exact decimal: long runs keep their
    // milliseconds (in single precision 100000.123 s would read 100000.128).
    void timeColumnKeepsTheMetersMilliseconds()
    {
        timeZone.set("UTC0");
        // 100000123 at three decimals is 100000.123 s, so in UTC the stamp is exactly 100000123 ms
        // after the epoch.
        const QByteArray block = value(100000123, 3) + value(1, 0) + value(2, 0);
        QCOMPARE(LegacyProtocol::parseLegacySamples(block, store.get(), 3, noOffsets, true), 1);
        QCOMPARE(rows(*store).first().time.toMSecsSinceEpoch(), qint64(100000123));
    }

    // A set's times lie on the meter's period grid, whatever its length:
    // record r of a set at 0.1 s is r x 100 ms after the start, in any zone.
    void setTimesFallOnThePeriodGrid_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("UTC") << QByteArray("UTC0");
        QTest::newRow("five and a half east") << QByteArray("<+0530>-5:30");
    }

    void setTimesFallOnThePeriodGrid()
    {
        QFETCH(QByteArray, zone);
        timeZone.set(zone);
        // 40000 records at 0.1 s steps run from 0 to 3999.9 s, and the store is sized to hold them
        // all.
        constexpr int records = 40000;
        store->init(0, records, QStringLiteral("Records Meter"));
        store->setADCSetting(2, 0);
        QByteArray block;
        for (int r = 0; r < records; ++r)
            block += record(r, { 1, 2 });
        QCOMPARE(LegacyProtocol::parseLegacySamples(block, store.get(), 3, noOffsets, true), records);
        QCOMPARE(store->write_time_vector->size(), records);
        const QDateTime start = store->write_time_vector->first();
        QCOMPARE(start.time().msecsSinceStartOfDay(), 0);
        QList<int> offGrid;
        for (int r = 0; r < records; ++r) {
            // Collects every record whose offset from the first is not exactly r * 100 ms, so a
            // failure lists all records off the grid.
            if (start.msecsTo(store->write_time_vector->at(r)) != qint64(r) * 100)
                offGrid.append(r);
        }
        QCOMPARE(offGrid, QList<int>());
    }

    void withoutStoreNothingIsRead()
    {
        // With a null store the parser stores nothing and returns 0.
        QCOMPARE(LegacyProtocol::parseLegacySamples(record(1, { 2, 3 }), nullptr, 3, noOffsets, true), 0);
    }
};

TARNWICK_TEST_MAIN(SampleRecordsTest)
#include "tst_samplerecords.moc"
