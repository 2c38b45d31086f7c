/*
 * Checks how MeterDataBuffer stores timed samples: appendDataPoints clamps each channel value and
 * puts it in a write buffer that is flushed to a buffer file at maxLen. The same sample goes to
 * view vectors, which are thinned by deres as they fill, and to record vectors while recording.
 * Each test starts from freshStart through init(), builds a store (mostly with makeStore), feeds
 * it rows, and checks indices, vector contents, trace text and files on disk. StoreFlags are
 * shared by every store, so one store's flag changes alter how others flush. The last test checks
 * the worker/GUI split: one thread appends while the main thread reads the shared view under its
 * mutex.
 */
#include "data/FileControl.h"
#include "protocol/Settings.h"
#include "support/TestMain.h"

#include "StoreFixture.h"
#include "support/TraceRecorder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using namespace StoreFixture;

namespace {
// Builds one sample of `channels` values counting up from first; for example row(4096, 3) gives
// {4096, 4097, 4098}, which is why write_data_vecs[2] holds 4098 after sample 4096.
QList<double> row(double first, int channels)
{
    QList<double> values;
    for (int c = 0; c < channels; ++c)
        values.append(first + c);
    return values;
}

// Appends count samples 10 ms apart; channel c of sample i holds i + c.
void appendRun(MeterDataBuffer& store, qint64 first, qint64 count)
{
    // Sizing each row by store.numChan keeps every sample the right length, so none is dropped as
    // too short.
    for (qint64 i = first; i < first + count; ++i)
        store.appendDataPoints(at(i * 10), row(double(i), store.numChan));
}
} // namespace

// QtTest runs each private slot as a test; initTestCase runs once before all of them and init
// before each one.
class MeterDataBufferTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { quietSampleTraces(); }
    void init() { freshStart(); }

    void constructionDefaults()
    {
        TraceRecorder trace;
        MeterDataBuffer store;
        QVERIFY(trace.containsText("Creating meter data buffer, thread = "));
        // Before init the store already has capacity 10000 for both the view and the write buffer.
        QCOMPARE(store.viewCapacity, 10000);
        QCOMPARE(store.maxLen, 10000);
        // An index of -1 marks an empty buffer; the first append moves it to 0.
        QCOMPARE(store.writeIndex, qint64(-1));
        QCOMPARE(store.hddIndex, qint64(-1));
        QCOMPARE(store.viewIndex, -1);
        QCOMPARE(store.deresCount, quint64(0));
        QCOMPARE(store.resFactor, quint64(1));
        QCOMPARE(store.getNumRecords(), qint64(0));
        QVERIFY(store.t0.isNull());
        QCOMPARE(store.viewStartTime.toMSecsSinceEpoch(), qint64(0));
        QVERIFY(!store.tableText.isNull() && store.tableText.isEmpty());
        // Six channel arrays are always allocated, which is why a larger channel count from
        // settings is cut to 6.
        QCOMPARE(store.data_vecs->size(), 6);
        for (QVector<float>* channel : *store.data_vecs)
            QVERIFY(channel->capacity() >= 10000);
        QVERIFY(store.new_data_mutex->isRecursive());
        // Comparing addresses shows new_stream_freq is a reference into the shared view data, not
        // a copy.
        QCOMPARE(&store.new_stream_freq, &store.sharedViewData()->streamFreq);
    }

    void initMakesTheBufferFolder()
    {
        MeterDataBuffer store;
        // The app data folder must not exist yet, so the later check proves that init creates it.
        QVERIFY(!QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).exists());
        store.init(3, 4096, QStringLiteral("Quenmark Meter"));
        QCOMPARE(store.maxLen, 4096);
        QCOMPARE(store.viewCapacity, 4096);
        QCOMPARE(store.deresCount, quint64(1));
        QVERIFY(QDir(bufferFolder()).exists());
        QCOMPARE(store.bufferDir.path(), bufferFolder());
        // The file name is the meter name in lower case plus ".buf", and the file itself appears
        // only at the first flush.
        QCOMPARE(store.bufferFilePath, bufferFolder() + "/quenmark meter.buf");
        QVERIFY(!QFile::exists(store.bufferFilePath));
        QCOMPARE(store.numChan, 0);   // the channel count comes from the settings

        // A second init with maxLen 0 keeps the earlier length and file path.
        store.init(3, 0, QStringLiteral("Other"));
        QCOMPARE(store.maxLen, 4096);
        QCOMPARE(store.bufferFilePath, bufferFolder() + "/quenmark meter.buf");
    }

    void hostileMeterNameNamesNoFile()
    {
        TraceRecorder trace;
        auto store = makeStore(16, 1);
        // A meter name with "../" is rejected, leaving bufferFilePath empty instead of pointing
        // outside the folder.
        store->init(0, 16, QStringLiteral("../../x"));
        QVERIFY(store->bufferFilePath.isEmpty());
        // Seventeen samples overflow the 16-slot write buffer, forcing a flush that has no file to
        // go to.
        appendRun(*store, 0, 17);
        QVERIFY(trace.containsText("ERROR/FILENAME: Unsafe file name rejected = "));
        QVERIFY(trace.containsText("ERROR/BUFFER: Unable to create buffer file"));
        QCOMPARE(QDir(bufferFolder()).entryList(QDir::Files), QStringList());
        // Checks that the path the name would have reached holds no file.
        QVERIFY(!QFile::exists(bufferFolder() + "/../../x.buf"));
    }

    void settingsGiveChannelsAndRange()
    {
        MeterDataBuffer store;
        Settings settings;
        settings.adcIndex = 2;
        settings.adcSetting.numChan = 4;
        store.updateSettings(nullptr, &settings);
        QCOMPARE(store.numChan, 4);
        QCOMPARE(store.adcIndex, 2);
        // A channel count of 9 is cut to the six channel arrays.
        settings.adcSetting.numChan = 9;   // garbled: never past the six channel arrays
        store.updateSettings(nullptr, &settings);
        QCOMPARE(store.numChan, 6);
        // A negative channel count gives numChan 0.
        store.setADCSetting(-1, 1);
        QCOMPARE(store.numChan, 0);
    }

    void overRangesFromShortLists()
    {
        MeterDataBuffer store;
        store.setADCSetting(3, 0);
        TraceRecorder trace;
        // With numChan 3, the two-entry max list leaves maxRanges[2] at 0 and traces an error. The
        // four-entry min list is used only up to numChan and traces nothing.
        store.setOverRanges({ 10.0f, 20.0f }, { -10.0f, -20.0f, -30.0f, -40.0f });
        QCOMPARE(store.maxRanges[0], 10.0f);
        QCOMPARE(store.maxRanges[1], 20.0f);
        QCOMPARE(store.maxRanges[2], 0.0f);
        QCOMPARE(store.minRanges[2], -30.0f);
        QCOMPARE(store.minRanges[3], 0.0f);   // beyond numChan
        QVERIFY(trace.containsText("ERROR/METERDATABUFFER: numChan(3) larger than maxRanges list (2)"));
        QVERIFY(!trace.containsText("larger than minRanges list"));
    }

    // A decimal-position list must hold one entry for the time column plus one per channel, so 4
    // with 3 channels. Longer lists are taken; one too short in either list is rejected.
    void decPosNeedsTheTimeColumnAndEveryChannel_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<int>("integers");
        QTest::addColumn<bool>("taken");
        QTest::newRow("time + 3 channels") << 4 << 4 << true;
        QTest::newRow("longer") << 5 << 6 << true;
        QTest::newRow("channels only") << 3 << 3 << false;
        QTest::newRow("short integer digits") << 4 << 3 << false;
    }
    void decPosNeedsTheTimeColumnAndEveryChannel()
    {
        QFETCH(int, decimals);
        QFETCH(int, integers);
        QFETCH(bool, taken);
        MeterDataBuffer store;
        store.setADCSetting(3, 0);
        // Valid values set first let a rejected call be seen to leave them unchanged.
        const QList<quint32> old { 3, 1, 1, 1 };
        store.setDecPos(old, old);
        QList<quint32> dec;
        QList<quint32> ints;
        for (int i = 0; i < decimals; ++i)
            dec.append(2);
        for (int i = 0; i < integers; ++i)
            ints.append(5);
        TraceRecorder trace;
        store.setDecPos(dec, ints);
        QCOMPARE(store.getDecPos(), taken ? dec : old);
        QCOMPARE(store.intPos, taken ? ints : old);
        QCOMPARE(trace.containsText("ERROR/BUFFER: Invalid decPos set"), !taken);
    }

    // A value beyond plus or minus the limit is stored as the limit plus or minus 1 (2.5 gives
    // 3.5), a value exactly at the limit is kept, and a zero limit turns clamping off.
    void valuesAreClamped_data()
    {
        QTest::addColumn<float>("limit");
        QTest::addColumn<double>("value");
        QTest::addColumn<float>("stored");
        QTest::newRow("at the limit") << 2.5f << 2.5 << 2.5f;
        QTest::newRow("above") << 2.5f << 3.0 << 3.5f;
        QTest::newRow("below minus the limit") << 2.5f << -3.0 << -3.5f;
        QTest::newRow("at minus the limit") << 2.5f << -2.5 << -2.5f;
        // A file's text of the limit reads as a double just beyond the float.
        QTest::newRow("the limit's text") << 1.9999f << 1.9999 << 1.9999f;
        QTest::newRow("minus the limit's text") << 1.9999f << -1.9999 << -1.9999f;
        // Infinity is over any nonzero limit and so is clamped like any other large value.
        QTest::newRow("infinity") << 2.5f << double(INFINITY) << 3.5f;
        QTest::newRow("no limit keeps large values") << 0.0f << 1234.5 << 1234.5f;
        QTest::newRow("no limit keeps negatives") << 0.0f << -7.25 << -7.25f;
    }
    void valuesAreClamped()
    {
        QFETCH(float, limit);
        QFETCH(double, value);
        QFETCH(float, stored);
        auto store = makeStore(16, 2);
        store->setOverRanges({ limit, 100.0f }, { -limit, -100.0f });
        // With recording on, one append must put the same clamped value into the write, view and
        // record vectors.
        StoreFlags::recording = true;
        store->appendDataPoints(at(0), { value, 1.0 });
        QCOMPARE(store->write_data_vecs[0]->at(0), stored);
        QCOMPARE(store->data_vecs->at(0)->at(0), stored);
        QCOMPARE(store->record_data_vecs[0]->at(0), stored);
        QCOMPARE(store->record_time_vector->size(), 1);
        // Channel 1 has limit 100, so its 1.0 passes unchanged.
        QCOMPARE(store->write_data_vecs[1]->at(0), 1.0f);
    }

    void notANumberIsKept()
    {
        auto store = makeStore(16, 1);
        store->setOverRanges({ 2.5f }, { -2.5f });
        // Every comparison with NaN is false, so the clamp leaves NaN as it is.
        store->appendDataPoints(at(0), { double(NAN) });
        QVERIFY(std::isnan(store->write_data_vecs[0]->at(0)));
    }

    void sampleWithTooFewValuesIsDropped()
    {
        auto store = makeStore(16, 3);
        TraceRecorder trace;
        // Two values for three channels: the whole sample is dropped, setting no index, time or
        // t0.
        store->appendDataPoints(at(0), { 1.0, 2.0 });
        QVERIFY(trace.containsText("ERROR/BUFFER: Attempting to append points, length =2"));
        QCOMPARE(store->writeIndex, qint64(-1));
        QVERIFY(store->write_time_vector->isEmpty());
        QVERIFY(store->t0.isNull());
        // Four values are accepted; the extra one is ignored even though a fourth channel array
        // exists.
        store->appendDataPoints(at(0), { 1.0, 2.0, 3.0, 4.0 });   // extra values are ignored
        QCOMPARE(store->writeIndex, qint64(0));
        QCOMPARE(store->write_data_vecs[3]->size(), 0);
    }

    // The rate is the number of records before the new sample divided by the whole seconds since
    // t0, and stays 0 while that is 0 seconds.
    void firstSampleSetsT0AndTheRateFollows()
    {
        auto store = makeStore(64, 1);
        TraceRecorder trace;
        store->appendDataPoints(at(0), { 1.0 });
        QCOMPARE(store->t0, at(0));
        QVERIFY(trace.containsText("STATUS/BUFFER: Setting t0 = "));
        QCOMPARE(store->new_stream_freq, 0.0);
        store->appendDataPoints(at(900), { 1.0 });   // 0 whole seconds: no rate yet
        QCOMPARE(store->new_stream_freq, 0.0);
        store->appendDataPoints(at(2000), { 1.0 });  // 2 records before it, 2 s
        QCOMPARE(store->new_stream_freq, 1.0);
        // 4999 ms truncates to 4 s, and 3 records over 4 s gives 0.75.
        store->appendDataPoints(at(4999), { 1.0 });  // 3 records, 4 whole seconds
        QCOMPARE(store->new_stream_freq, 0.75);
        QCOMPARE(store->t0, at(0));

        // t0 survives clearBuffers and is replaced by the first sample after it.
        store->clearBuffers();
        QCOMPARE(store->t0, at(0));   // kept until the next append
        store->appendDataPoints(at(60000), { 1.0 });
        QCOMPARE(store->t0, at(60000));
        QCOMPARE(store->getNumRecords(), qint64(1));
    }

    // Record times of a damaged file, further apart than a qint64 holds.
    void rateOverFarApartTimes()
    {
        auto store = makeStore(64, 1);
        // Twice this value exceeds the qint64 range, so the time span must not be taken as a plain
        // qint64 difference.
        const qint64 far = 8070450532247928832LL;
        store->appendDataPoints(QDateTime::fromMSecsSinceEpoch(-far, Qt::UTC), { 1.0 });
        store->appendDataPoints(QDateTime::fromMSecsSinceEpoch(far, Qt::UTC), { 1.0 });
        // 1 record before it over 2 * far ms, in whole seconds.
        const double expected = 1.0 / std::trunc(2.0 * double(far) / 1000.0);
        // A positive rate rules out a span that wrapped round to a negative number.
        QVERIFY(store->new_stream_freq > 0);
        QVERIFY(qAbs(store->new_stream_freq - expected) <= expected * 1e-12);
    }

    // View capacity is 8: the first 8 samples all enter. Sample 8 halves the view to 0, 2, 4, 6
    // and is added, and from then on every second sample is added.
    void everyRthSampleReachesTheView()
    {
        auto store = makeStore(8, 1);
        appendRun(*store, 0, 8);
        QCOMPARE(store->view_time_vector->size(), 8);   // factor 1: all of them
        appendRun(*store, 8, 7);
        // One auto deres at sample 8: from then on every second sample.
        QCOMPARE(store->resFactor, quint64(2));
        QVector<float> expected { 0, 2, 4, 6, 8, 10, 12, 14 };
        QCOMPARE(*store->data_vecs->at(0), expected);
        QCOMPARE(store->viewIndex, 7);
    }

    // A live sample's local time enters the view as the same instant in UTC,
    // which the plot maps without a zone conversion.
    void viewTimesAreTheSampleInstantsInUtc()
    {
        auto store = makeStore(8, 1);
        // A local-time sample is used so that its zone can be checked separately from its instant.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::LocalTime);
        store->appendDataPoints(local, { 1.0 });
        const QDateTime viewed = store->view_time_vector->first();
        QCOMPARE(viewed.timeSpec(), Qt::UTC);
        QCOMPARE(viewed.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
        QCOMPARE(store->write_time_vector->first().timeSpec(), Qt::LocalTime);   // the samples keep theirs
    }

    // With a full 4096-point view, the next append first halves it to 2048 points (samples 0, 2,
    // …, 4094), then adds sample 4096 as point 2048, giving 2049.
    void fullViewIsHalvedBeforeItGrows()
    {
        auto store = makeStore(4096, 2);
        appendRun(*store, 0, 4096);
        QCOMPARE(store->view_time_vector->size(), 4096);
        TraceRecorder trace;
        store->appendDataPoints(at(4096 * 10), row(4096.0, 2));
        QVERIFY(trace.containsText("STATUS/BUFFER/APPEND: Auto Deres"));
        QVERIFY(trace.containsText("STATUS/BUFFER: Deressing, z = 2"));
        QCOMPARE(store->view_time_vector->size(), 2049);
        QCOMPARE(store->data_vecs->at(1)->size(), 2049);
        QCOMPARE(store->viewIndex, 2048);
        QCOMPARE(store->resFactor, quint64(2));
        QCOMPARE(store->maxResFactor, quint64(2));
        // Point 2047 is sample 4094; channel 1 of the new sample is 4096 + 1.
        QCOMPARE(store->data_vecs->at(0)->at(2047), 4094.0f);
        QCOMPARE(store->data_vecs->at(1)->at(2048), 4097.0f);
        QCOMPARE(store->view_time_vector->at(2048), at(4096 * 10));
        QCOMPARE(store->deresCount, quint64(1));
    }

    // deres(z) keeps every zth point from index 0. From 4095 points that is 0, 2, …, 4092, 2047
    // points, so point 1 is sample 2 at 20 ms.
    void deresKeepsEveryZthPoint()
    {
        auto store = makeStore(10000, 1);
        appendRun(*store, 0, 4095);
        QVERIFY(store->deres(2));
        QCOMPARE(store->view_time_vector->size(), 2047);
        QCOMPARE(store->viewLen, 2047);
        QCOMPARE(store->viewIndex, 2046);
        QCOMPARE(store->data_vecs->at(0)->at(2046), 4092.0f);
        QCOMPARE(store->view_time_vector->at(1), at(20));
        QCOMPARE(store->resFactor, quint64(1));   // the caller changes the factor
        TraceRecorder trace;
        // A factor larger than the view keeps no point at all: the call still returns true but
        // leaves the view empty.
        QVERIFY(store->deres(5000));
        QVERIFY(trace.containsText("Deressing too high"));
        QCOMPARE(store->viewIndex, -1);
    }

    // Over 100000 samples the view never holds more than its 4096 points, yet it still spans the
    // run from the first sample to the last ones.
    void viewStaysBoundedOverALongRun()
    {
        auto store = makeStore(4096, 3);
        int largest = 0;
        for (qint64 i = 0; i < 100000; ++i) {
            store->appendDataPoints(at(i * 10), row(double(i), 3));
            largest = qMax(largest, store->view_time_vector->size());
        }
        QCOMPARE(largest, 4096);
        const int points = store->view_time_vector->size();
        for (int c = 0; c < 3; ++c)
            QCOMPARE(store->data_vecs->at(c)->size(), points);
        // viewIndex stays one less than the point count after all the halving.
        QCOMPARE(store->viewIndex + 1, points);
        QCOMPARE(store->view_time_vector->first(), at(0));   // spans the whole run
        QVERIFY(store->view_time_vector->last() > at(99000 * 10));
        // The record count covers both flushed records and those still in the write buffer.
        QCOMPARE(store->getNumRecords(), qint64(100000));
    }

    // The write buffer holds exactly maxLen samples, and the next sample flushes them all.
    // hddIndex becomes 4095 and the new sample starts a fresh block at writeIndex 0.
    void writeBufferFlushesExactlyAtMaxLen()
    {
        auto store = makeStore(4096, 3);
        appendRun(*store, 0, 4096);
        QCOMPARE(store->writeIndex, qint64(4095));
        QCOMPARE(store->hddIndex, qint64(-1));
        QVERIFY(!QFile::exists(store->bufferFilePath));
        store->appendDataPoints(at(4096 * 10), row(4096.0, 3));
        QCOMPARE(store->hddIndex, qint64(4095));
        QCOMPARE(store->writeIndex, qint64(0));
        QCOMPARE(store->write_time_vector->size(), 1);
        QCOMPARE(store->write_time_vector->at(0), at(4096 * 10));
        QCOMPARE(store->write_data_vecs[2]->at(0), 4098.0f);
        QCOMPARE(store->blocksFlushed, 1);
        QCOMPARE(store->maxResFactor, quint64(2));
        QVERIFY(QFile::exists(store->bufferFilePath));
        // 4096 flushed plus 1 in the write buffer.
        QCOMPARE(store->getNumRecords(), qint64(4097));
    }

    // Scroll mode 1 keeps the view from halving, so only flushes change maxResFactor. It doubles
    // at flushes 1, 2 and 4 and is unchanged at flushes 3 and 5.
    void flushCountsFollowThePowersOfTwo()
    {
        auto store = makeStore(16, 1);
        store->scrollMode = 1;
        QList<quint64> factors;
        for (int block = 1; block <= 5; ++block) {
            // Block 1 runs samples 0 to 16 to reach its first flush; each later block adds 16
            // consecutive samples and exactly one more flush.
            appendRun(*store, (block - 1) * 16 + (block > 1 ? 1 : 0), block == 1 ? 17 : 16);
            factors.append(store->maxResFactor);
        }
        QCOMPARE(factors, (QList<quint64> { 2, 4, 4, 8, 8 }));
        store->clearBuffers();
        // clearBuffers resets the factor, so the new run's first flush gives 2 again.
        appendRun(*store, 0, 17);   // a new run: its first flush doubles again
        QCOMPARE(store->maxResFactor, quint64(2));
    }

    // In scroll mode 2 only samples timed before viewStartTime (50 ms) are added to the view,
    // while all ten still go to the write buffer.
    void compressingModeAddsOnlyBeforeTheViewStart()
    {
        auto store = makeStore(64, 1);
        store->scrollMode = 2;
        store->viewStartTime = at(50);
        appendRun(*store, 0, 10);   // 0 .. 90 ms
        QCOMPARE(store->view_time_vector->size(), 5);   // 0, 10, 20, 30, 40
        QCOMPARE(store->view_time_vector->last(), at(40));
        QCOMPARE(store->deresCount, quint64(1));   // reset even when nothing was added
        QCOMPARE(store->write_time_vector->size(), 10);
    }

    // In scroll mode 1 the view grows past maxLen with no deres.
    void scrollingModeLetsTheViewGrow()
    {
        auto store = makeStore(16, 1);
        store->scrollMode = 1;
        appendRun(*store, 0, 40);
        QCOMPARE(store->view_time_vector->size(), 40);
        QCOMPARE(store->resFactor, quint64(1));
    }

    // Even a sample with no values takes a write slot, so the 17th sample still flushes 16 records
    // and restarts at writeIndex 0.
    void noChannelsStillResetsTheWriteIndex()
    {
        auto store = makeStore(16, 0);
        for (int i = 0; i < 17; ++i)
            store->appendDataPoints(at(i), {});
        QCOMPARE(store->writeIndex, qint64(0));
        QCOMPARE(store->write_time_vector->size(), 1);
        QCOMPARE(store->hddIndex, qint64(15));
    }

    void clearViewKeepsTheFactor()
    {
        auto store = makeStore(8, 2);
        // Twelve samples into size 8: the view has been halved once (factor 2) and the write
        // buffer has flushed once, keeping samples 8 to 11.
        appendRun(*store, 0, 12);
        TraceRecorder trace;
        // clearView empties only the view: the factor and the write buffer are kept.
        store->clearView();
        QVERIFY(trace.containsText("STATUS/BUFFER: clearView()"));
        QVERIFY(trace.containsText("STATUS/METERDATABUFFER: end of clearView()"));
        QVERIFY(store->view_time_vector->isEmpty());
        QVERIFY(store->data_vecs->at(1)->isEmpty());
        QCOMPARE(store->viewIndex, -1);
        QCOMPARE(store->viewLen, 0);
        QCOMPARE(store->resFactor, quint64(2));
        QCOMPARE(store->writeIndex, qint64(3));
    }

    void clearBuffersEmptiesEverythingButT0()
    {
        auto store = makeStore(16, 2);
        StoreFlags::recording = true;
        // Forty samples with a 16-slot buffer flush twice and leave buff_file open, so its closing
        // can be checked.
        appendRun(*store, 0, 40);
        store->zoomStartIndex = 7;
        const qint64 blocks = store->blockCount;
        QVERIFY(store->buff_file);
        TraceRecorder trace;
        store->clearBuffers();
        QVERIFY(trace.containsText("STATUS/BUFFER: Clearing all time buffers"));
        QVERIFY(trace.containsText("STATUS/BUFFER: Buffers cleared"));
        // The file handles are closed but the file on disk stays. t0, blockCount, zoomStartIndex
        // and the recording flag also survive the clear.
        QVERIFY(!store->buff_file);
        QVERIFY(!store->recordFile);
        QVERIFY(store->view_time_vector->isEmpty() && store->write_time_vector->isEmpty());
        QVERIFY(store->record_time_vector->isEmpty() && store->record_data_vecs[1]->isEmpty());
        QVERIFY(store->write_data_vecs[0]->isEmpty() && store->data_vecs->at(0)->isEmpty());
        QCOMPARE(store->writeIndex, qint64(-1));
        QCOMPARE(store->hddIndex, qint64(-1));
        QCOMPARE(store->viewIndex, -1);
        QCOMPARE(store->resFactor, quint64(1));
        QCOMPARE(store->maxResFactor, quint64(1));
        QCOMPARE(store->deresCount, quint64(1));
        QCOMPARE(store->t0, at(0));
        QCOMPARE(store->blockCount, blocks);
        QCOMPARE(store->zoomStartIndex, qint64(7));
        QVERIFY(QFile::exists(store->bufferFilePath));   // the file on disk stays
        QVERIFY(StoreFlags::recording);
    }

    void flagsAreSharedByEveryStore()
    {
        auto download = makeStore(16, 1);
        auto other = makeStore(16, 1, 0, QStringLiteral("Other Meter"));
        StoreFlags::recording = true;
        // Starting HDD buffering on one store sets bufferingHDD and turns recording off for every
        // store.
        download->startBufferingHDD();
        QVERIFY(StoreFlags::bufferingHDD);
        QVERIFY(!StoreFlags::recording);

        // The other store's full write buffer now goes whole to its file, as
        // a download's would: no block, no hddIndex.
        appendRun(*other, 0, 17);
        QCOMPARE(other->hddIndex, qint64(-1));
        QCOMPARE(other->writeIndex, qint64(0));
        QCOMPARE(other->blocksFlushed, 0);
        // The whole write buffer of 16 records went to the file, not one record fewer as in a
        // counted block.
        QCOMPARE(QFile(bufferFolder() + "/other meter.buf").size(), qint64(20 + 16 * 12));

        download->stopBufferingHDD(false);
        QVERIFY(!StoreFlags::bufferingHDD);

        // While loading, a full write buffer is counted but not written.
        StoreFlags::loading = true;
        auto loader = makeStore(16, 1);
        appendRun(*loader, 0, 17);
        QCOMPARE(loader->hddIndex, qint64(15));
        QCOMPARE(loader->writeIndex, qint64(0));
        QVERIFY(!QFile::exists(loader->bufferFilePath));

        // reset clears every flag, headerWritten too.
        StoreFlags::reset();
        QVERIFY(!StoreFlags::loading && !StoreFlags::bufferingHDD && !StoreFlags::recording);
        QVERIFY(!StoreFlags::headerWritten);
    }

    void recordingCollectsTheRecordBuffer()
    {
        auto store = makeStore(16, 2);
        // Only samples appended while recording is on reach the record buffer: samples 3 and 4,
        // whose channel 1 holds 4 and 5.
        appendRun(*store, 0, 3);
        StoreFlags::recording = true;
        appendRun(*store, 3, 2);
        QCOMPARE(store->record_time_vector->size(), 2);
        QCOMPARE(*store->record_data_vecs[1], (QVector<float> { 4.0f, 5.0f }));
    }

    void destructorStopsBufferingWithoutFlushing()
    {
        auto store = makeStore(16, 1);
        // The second argument is passed through, but only the file name is checked.
        store->setBuffFilename(QStringLiteral("unfinished_2"), 100);
        store->startBufferingHDD();
        appendRun(*store, 0, 5);
        const QString path = bufferFolder() + "/unfinished_2.buf";
        TraceRecorder trace;
        // Destroying the store ends HDD buffering, and the five buffered records are lost rather
        // than written.
        store.reset();
        QVERIFY(!StoreFlags::bufferingHDD);
        // The same size as an empty file, since no record was written.
        QCOMPARE(QFile(path).size(), qint64(20));   // the 5 records were not flushed
        QVERIFY(trace.containsText("STATUS/METERDATABUFFER: Deleting data buffer"));
        QVERIFY(trace.containsText("STATUS/METERDATABUFFER: Data buffer deleted"));
    }

    // The shared view data, the view vectors and the mutex stay usable after the store is
    // destroyed.
    void sharedItemsOutliveTheStore()
    {
        auto store = makeStore(16, 2);
        appendRun(*store, 0, 5);
        store->new_data->append(QStringLiteral("1.000"));
        const QSharedPointer<SharedViewData> gui = store->sharedViewData();
        QVector<QDateTime>* times = store->view_time_vector;
        QMutex* mutex = store->new_data_mutex;
        store.reset();
        // Locks the mutex taken from the store before it was destroyed, so this also checks that
        // the mutex still exists.
        QMutexLocker lock(mutex);
        QCOMPARE(times->size(), 5);
        // The GUI's viewValues are the store's view arrays: sample 4 of channel 1 is 4 + 1.
        QCOMPARE(gui->viewValues.at(1)->at(4), 5.0f);
        // Text appended to new_data shows up in the GUI's newData.
        QCOMPARE(gui->newData, QList<QString> { QStringLiteral("1.000") });
    }

    // The worker appends (flushing blocks and halving the view) while the GUI
    // side reads the view and empties the text lists, both under the mutex.
    void guiReaderAndWorkerWriterUnderTheMutex()
    {
        // Sample i is at(i) with values i % 1000, so each view point's time gives its expected
        // value. A time and a value split apart by an unlocked halving would fail the check.
        auto store = makeStore(4096, 3);
        const QSharedPointer<SharedViewData> gui = store->sharedViewData();
        std::atomic<bool> done { false };
        const qint64 samples = 120000;
        std::thread worker([&] {
            for (qint64 i = 0; i < samples; ++i) {
                store->appendDataPoints(at(i), row(double(i % 1000), 3));
                QMutexLocker lock(store->new_data_mutex);
                store->new_data->append(QString::number(i));
            }
            done = true;
        });

        int reads = 0;
        int texts = 0;
        bool consistent = true;
        // Reads at least once even if the worker finishes before the first read.
        while (!done || reads == 0) {
            QMutexLocker lock(&gui->mutex);
            const int points = gui->viewTimes.size();
            // The view must never be seen above its 4096-point capacity, even in the middle of a
            // halving.
            consistent = consistent && points <= 4096;
            for (int c = 0; c < 3 && consistent; ++c)
                consistent = gui->viewValues.at(c)->size() == points;
            // Checking every 97th point keeps each locked read short while still sampling the
            // whole view.
            for (int i = 0; i < points && consistent; i += 97) {
                const double expected = double((gui->viewTimes.at(i).toMSecsSinceEpoch() - start) % 1000);
                // Channel 2 holds the sample's value plus 2.
                consistent = gui->viewValues.at(2)->at(i) == float(expected + 2);
            }
            texts += gui->newData.size();
            // Emptying newData under the lock means each text is counted once; the total must
            // equal the sample count, so none is lost or seen twice.
            gui->newData.clear();
            ++reads;
        }
        worker.join();
        // Picks up texts appended after the last read in the loop.
        texts += gui->newData.size();
        QVERIFY(consistent);
        QVERIFY(reads > 1);
        QCOMPARE(texts, int(samples));
        QCOMPARE(store->getNumRecords(), samples);
    }
};

TARNWICK_TEST_MAIN(MeterDataBufferTest)
#include "tst_meterdatabuffer.moc"
