/*
 * Tests MeterDataBuffer's zoom, which rebuilds the plotted view from the buffer file and then the
 * in-memory write buffer at a chosen decimation factor, holding at most one block of points. The
 * helpers fill a store with records whose time and values both come from the record index.
 * viewRecords can then turn every view point back into its index, and each test compares whole
 * index sequences built by strided. The cases cover where the window starts, skipping the write
 * buffer, refusals that must leave the view untouched, damaged files, the view-change counter, and
 * a zoom racing a worker thread that keeps appending.
 */
#include "data/FileControl.h"
#include "support/TestMain.h"

#include "StoreFixture.h"
#include "support/TraceRecorder.h"

#include <QFile>
#include <QMutexLocker>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

using namespace StoreFixture;

namespace {
// Records per block, and also the view capacity that the tests expect, since no view is allowed to
// grow past this many points.
constexpr int block = 4096;

// Records i = first .. first + count - 1, stepMs apart.
void appendRun(MeterDataBuffer& store, qint64 first, qint64 count, qint64 stepMs = 10)
{
    // Time and values both depend on i alone, so viewRecords can recover i from a point and check
    // that its values agree.
    for (qint64 i = first; i < first + count; ++i)
        store.appendDataPoints(at(i * stepMs), recordRow(i, store.numChan));
}

// The record index of each view point, read back from its time; -1 where the
// values do not belong to that record.
QVector<qint64> viewRecords(const MeterDataBuffer& store, qint64 stepMs = 10)
{
    QVector<qint64> records;
    for (int p = 0; p < store.view_time_vector->size(); ++p) {
        // Reverses appendRun's spacing: a point 50000 ms after start, with stepMs 10, gives record
        // 5000.
        const qint64 i = (store.view_time_vector->at(p).toMSecsSinceEpoch() - start) / stepMs;
        const QList<double> values = recordRow(i, store.numChan);
        bool valuesMatch = true;
        for (int c = 0; c < store.numChan; ++c)
            valuesMatch = valuesMatch && store.data_vecs->at(c)->value(p, -1.0f) == float(values.at(c));
        records.append(valuesMatch ? i : -1);
    }
    return records;
}

// Gives first, first + stride, … for count entries; strided(5000, 2, 3) is {5000, 5002, 5004}.
QVector<qint64> strided(qint64 first, qint64 stride, qint64 count)
{
    QVector<qint64> records;
    for (qint64 k = 0; k < count; ++k)
        records.append(first + k * stride);
    return records;
}

// Three blocks in the live file and extra records in the write buffer.
std::unique_ptr<MeterDataBuffer> threeBlockStore(qint64 extra, int channels = 3)
{
    auto store = makeStore(block, channels);
    // With extra 100 this appends records 0..12387, 10 ms apart.
    appendRun(*store, 0, 3 * block + extra);
    return store;
}
} // namespace

// Each private slot is a Qt Test function; a slot with a _data twin runs once per row of that
// table and reads the columns with QFETCH.
class ZoomTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { quietSampleTraces(); }
    // Qt Test calls init before every test function, so each test starts from freshStart's state.
    void init() { freshStart(); }

    void decimationKeepsTheViewWithinCapacity()
    {
        auto store = makeStore(block, 3);
        int largest = 0;
        // The values repeat every 1000 records, which does not matter because only sizes and the
        // end times are checked.
        for (qint64 i = 0; i < 1000000; ++i) {
            store->appendDataPoints(at(i), recordRow(i % 1000, 3));
            largest = qMax(largest, store->view_time_vector->size());
        }
        // Reaching exactly block shows that the view fills to capacity and that no append pushes
        // it further.
        QCOMPARE(largest, block);
        QCOMPARE(store->getNumRecords(), qint64(1000000));
        for (int c = 0; c < 3; ++c)
            QCOMPARE(store->data_vecs->at(c)->size(), store->view_time_vector->size());
        QCOMPARE(store->view_time_vector->first(), at(0));
        // Decimation keeps the view near the newest data: its last point lies within two
        // decimation steps of record 999999.
        QVERIFY(store->view_time_vector->last() > at(1000000 - 2 * qint64(store->resFactor)));
    }

    void zoomIntoTheMiddle_data()
    {
        QTest::addColumn<qint64>("minOffsetMs");   // after t0
        QTest::addColumn<qint64>("spanMs");
        QTest::addColumn<quint64>("factor");
        QTest::addColumn<qint64>("firstRecord");
        // 80000 ms is 8000 records at 10 ms, more than the 4096 points, so every 2nd record is
        // kept; 50000 ms is record 5000.
        QTest::newRow("on a record, r 2") << qint64(50000) << qint64(80000) << quint64(2) << qint64(5000);
        // 5000.5 records falls back to the record at or before the window start, 5000.
        QTest::newRow("between records") << qint64(50005) << qint64(80000) << quint64(2) << qint64(5000);
        QTest::newRow("narrow, r 1, view fills") << qint64(30000) << qint64(20000) << quint64(1) << qint64(3000);
        // 10000 records over 4096 points needs a factor of 3; 1230 ms is record 123.
        QTest::newRow("wide, r 3") << qint64(1230) << qint64(100000) << quint64(3) << qint64(123);
        // Record 12287 is 3 × 4096 − 1, the last record held in the file.
        QTest::newRow("last file record") << qint64(122870) << qint64(1000) << quint64(1) << qint64(12287);
    }
    void zoomIntoTheMiddle()
    {
        QFETCH(qint64, minOffsetMs);
        QFETCH(qint64, spanMs);
        QFETCH(quint64, factor);
        QFETCH(qint64, firstRecord);
        auto store = threeBlockStore(100);
        const qint64 fileRecords = 3 * block;
        TraceRecorder trace;
        QVERIFY(store->zoom(at(minOffsetMs), at(minOffsetMs + spanMs), false));
        QCOMPARE(store->resFactor, factor);
        QCOMPARE(store->zoomStartIndex, firstRecord);
        QVERIFY(trace.containsText(QStringLiteral("STATUS/ZOOM: Window starts at record %1").arg(firstRecord)));

        // Every r-th file record from the window start, then the write buffer from its entry 0.
        const qint64 stride = qint64(factor);
        // For "on a record": (12287 − 5000) / 2 + 1 = 3644 file points. That leaves 452 slots, of
        // which (100 + 1) / 2 = 50 go to entries 12288, 12290, …, because the stride restarts at
        // write buffer entry 0.
        const qint64 fromFile = qMin<qint64>(block, (fileRecords - 1 - firstRecord) / stride + 1);
        QVector<qint64> expected = strided(firstRecord, stride, fromFile);
        const qint64 fromWriteBuffer = qMin<qint64>(block - fromFile, (100 + stride - 1) / stride);
        expected += strided(fileRecords, stride, fromWriteBuffer);
        QCOMPARE(viewRecords(*store), expected);
        // viewIndex is the last filled view slot.
        QCOMPARE(store->viewIndex + 1, store->view_time_vector->size());
        QVERIFY(store->view_time_vector->size() <= block);
        QVERIFY(store->buff_file->isOpen());   // left open for reading
    }

    void windowAtTheStartNeedsNoSearch()
    {
        auto store = threeBlockStore(100);
        TraceRecorder trace;
        // The window begins before t0, so the read starts at record 0 with no search, which the
        // trace check below confirms.
        QVERIFY(store->zoom(at(-5000), at(20000), false));
        QVERIFY(!trace.containsText("STATUS/ZOOM: Window starts at record"));
        QCOMPARE(store->zoomStartIndex, qint64(0));
        // The window holds only 2500 records, yet the view fills a whole block, so the read runs
        // past the window end until the view is full.
        QCOMPARE(viewRecords(*store), strided(0, 1, block));
        QVERIFY(trace.containsText("First Time = " + QString::number(start)));
        QVERIFY(trace.containsText("STATUS/BUFFER: Reached end of view_time_vector, i = 0"));
    }

    void windowInsideTheWriteBuffer()
    {
        auto store = threeBlockStore(1000);
        TraceRecorder trace;
        // Records 12500..12600 all lie in the write buffer, which begins at 12288.
        QVERIFY(store->zoom(at(12500 * 10), at(12600 * 10), false));
        QCOMPARE(store->resFactor, quint64(1));
        // The last file record at or before the window, then all of the write buffer.
        QCOMPARE(store->zoomStartIndex, qint64(3 * block - 1));
        // Record 12287 plus entries 12288..13287 make 1001 points.
        QCOMPARE(viewRecords(*store), strided(3 * block - 1, 1, 1001));
        const QStringList lines = trace.lines();
        const int fileEnd = lines.indexOf("STATUS/ZOOM: Reached end of buff_file");
        QVERIFY(fileEnd >= 0);
        // The file pass must end before loading from the write buffer starts.
        QVERIFY(lines.indexOf("STATUS/ZOOM: Loading from write_time_vector") > fileEnd);
        QVERIFY(trace.contains("STATUS/BUFFER: Reached end of write_time_vector, i = 1000"));
    }

    void skipWriteBufferReadsTheFileOnly()
    {
        auto store = threeBlockStore(1000);
        // true skips the write buffer, so the view stops at the file's last record: 88 points from
        // 12200.
        QVERIFY(store->zoom(at(12200 * 10), at(12300 * 10), true));
        QCOMPARE(viewRecords(*store), strided(12200, 1, 3 * block - 12200));
    }

    void beforeTheFirstBlockOnlyTheWriteBuffer()
    {
        auto store = makeStore(block, 2);
        appendRun(*store, 0, 3000);
        // 3000 records are fewer than one block, so no buffer file exists yet and zoom must work
        // from the write buffer alone.
        QVERIFY(!store->buff_file);
        QVERIFY(store->zoom(at(0), at(29990), false));
        QCOMPARE(viewRecords(*store), strided(0, 1, 3000));
        QCOMPARE(store->zoomStartIndex, qint64(0));
    }

    void noRecordsLeavesTheViewAlone()
    {
        auto store = makeStore(block, 2);
        appendRun(*store, 0, 2 * block + 5);
        store->clearBuffers();
        store->view_time_vector->append(at(7));   // stands for what the GUI shows
        TraceRecorder trace;
        // clearBuffers left no records, so zoom must refuse and keep the GUI's single point.
        QVERIFY(!store->zoom(at(0), at(1000), false));
        QVERIFY(trace.containsText("ERROR/ZOOM: No records to zoom"));
        QCOMPARE(store->view_time_vector->size(), 1);
    }

    void refusedWhileTheFileIsInUse_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::newRow("loading") << true;
        QTest::newRow("downloading") << false;
    }
    void refusedWhileTheFileIsInUse()
    {
        QFETCH(bool, loading);
        auto store = threeBlockStore(10);
        const QVector<QDateTime> before = *store->view_time_vector;
        const quint64 factor = store->resFactor;
        (loading ? StoreFlags::loading : StoreFlags::bufferingHDD) = true;
        TraceRecorder trace;
        QVERIFY(!store->zoom(at(1000), at(2000), false));
        QVERIFY(trace.containsText("ERROR/ZOOM: Buffer file in use by a load or download"));
        QCOMPARE(*store->view_time_vector, before);
        QCOMPARE(store->resFactor, factor);
        // A refused zoom must not leave the buffer file open.
        QVERIFY(!store->buff_file->isOpen());
    }

    void foreignFileIsRefused()
    {
        auto store = threeBlockStore(10);
        const QVector<QDateTime> before = *store->view_time_vector;
        // The store now counts 2 channels while the file still holds 3-channel records.
        store->setADCSetting(2, 0);
        TraceRecorder trace;
        QVERIFY(!store->zoom(at(1000), at(2000), false));
        QVERIFY(trace.containsText("ERROR/ZOOM: Buffer file channel count = 3, store channel count = 2"));
        QCOMPARE(*store->view_time_vector, before);
    }

    void truncatedFileEndsTheFilePass()
    {
        auto store = threeBlockStore(10);
        // Going by the 20-byte header and 20-byte records that the size check in
        // loadedSetIsNotReadTwice uses, this keeps 10000 whole records plus 7 bytes of another.
        QVERIFY(QFile::resize(store->bufferFilePath, 20 + 10000 * 20 + 7));
        QVERIFY(store->zoom(at(99000), at(100100), false));
        QCOMPARE(store->zoomStartIndex, qint64(9900));
        // The window 9900..10010 is cut at record 9999, the last whole one, so the 7 stray bytes
        // are not read as a record and the view continues with write buffer entries 12288..12297.
        QCOMPARE(viewRecords(*store), strided(9900, 1, 100) + strided(3 * block, 1, 10));
    }

    void loadedSetIsNotReadTwice()
    {
        // A downloaded set of 2 blocks and 50 records, loaded back: the file
        // holds every record, the write buffer the last 50 once more.
        auto store = makeStore(block, 3);
        store->setBuffFilename(QStringLiteral("ktr_1"), 0);
        store->startBufferingHDD();
        appendRun(*store, 0, 2 * block + 50);
        store->stopBufferingHDD(true);
        store->clearBuffers();
        // Reopens the file written above as the store's buffer file.
        store->buff_file = new FileControl(bufferFolder() + "/ktr_1.buf", FileControl::Buf);
        StoreFlags::loading = true;
        // With loading set, the re-append fills the write buffer without writing the file again,
        // as the size check below confirms.
        appendRun(*store, 0, 2 * block + 50);
        StoreFlags::loading = false;
        QCOMPARE(store->hddIndex, qint64(2 * block - 1));
        QCOMPARE(QFileInfo(store->buff_file->getFilePath()).size(), qint64(20 + (2 * block + 50) * 20));

        QVERIFY(store->zoom(at(2 * block * 10 - 300), at(2 * block * 10 + 300), false));
        // The window covers 8162..8222, but the view runs on to record 8241 in 80 points, so
        // records 8192..8241, held by both the file and the write buffer, each appear once.
        QCOMPARE(viewRecords(*store), strided(2 * block - 30, 1, 80));
    }

    // 100000 records over 100 s in blocks of 4096.
    void partEdgeCases()
    {
        auto store = makeStore(block, 1);
        // stepMs 1, so a time offset in ms equals the record index.
        appendRun(*store, 0, 100000, 1);
        const QDateTime newest = at(99999);

        QVERIFY(store->zoom(at(40000), at(50000), false));
        // 10000 records over 4096 points needs r 3.
        QCOMPARE(store->resFactor, quint64(3));
        QCOMPARE(store->zoomStartIndex, qint64(40000));
        // 4096 points at r 3 span about 12288 records from 40000, so the read stops short of the
        // newest.
        QVERIFY(store->zoomReadIndex < 99999);

        // The full range is the coarsest zoom; it must start at record 0 and read through to the
        // newest.
        QVERIFY(store->zoom(store->t0, newest, false));
        QCOMPARE(store->resFactor, store->maxResFactor);
        QCOMPARE(store->view_time_vector->first(), at(0));
        QCOMPARE(store->zoomReadIndex, qint64(99999));

        // A window end past the newest record still stops the read at record 99999.
        QVERIFY(store->zoom(at(90000), newest.addSecs(5), false));
        QCOMPARE(store->zoomReadIndex, qint64(99999));

        // A window of no width still reads one record per point.
        QVERIFY(store->zoom(at(50000), at(50000), false));
        QCOMPARE(store->resFactor, quint64(1));
        QCOMPARE(viewRecords(*store, 1), strided(50000, 1, block));
    }

    // A damaged file's record times lie further apart than a qint64 holds.
    void farApartTimesZoomWithoutOverflow()
    {
        const qint64 far = 8070450532247928832LL;
        // Twice far is beyond the qint64 maximum, so last − first cannot be held as a plain
        // difference.
        const QDateTime first = QDateTime::fromMSecsSinceEpoch(-far, Qt::UTC);
        const QDateTime last = QDateTime::fromMSecsSinceEpoch(far, Qt::UTC);
        auto store = makeStore(block, 1);
        store->appendDataPoints(first, { 1.0 });
        store->appendDataPoints(last, { 2.0 });
        QVERIFY(store->zoom(first, last, false));
        QCOMPARE(store->view_time_vector->size(), 2);
        // The expected values fit count × (t − first) / (last − first): 2 for the last time and 0
        // for the first.
        QCOMPARE(store->getIndexAtTime(last), qint64(2));
        QCOMPARE(store->getIndexAtTime(first), qint64(0));
    }

    void indexAtTimeByTheAverageRate()
    {
        auto store = makeStore(block, 1);
        // An empty store has no rate, so the answer is -1.
        QCOMPARE(store->getIndexAtTime(at(0)), qint64(-1));
        appendRun(*store, 0, 1);
        QCOMPARE(store->getIndexAtTime(at(0)), qint64(-1));   // no span yet
        appendRun(*store, 1, 9999);
        // This fits the same rate: 10000 × 49995 / 99990 = 5000, and −10000 ms gives −1000, so
        // times before the first record map to negative indexes.
        QCOMPARE(store->getIndexAtTime(at(49995)), qint64(5000));
        QCOMPARE(store->getIndexAtTime(at(-10000)), qint64(-1000));
    }

    // Every change of the view moves the store's count, so the plot redraws
    // it; an append that does not reach the view leaves it.
    void viewChangesAreCounted_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("counted");
        QTest::newRow("append reaching the view") << "append" << true;
        QTest::newRow("append passed over (r 2)") << "append passed over" << false;
        QTest::newRow("clear view") << "clearView" << true;
        QTest::newRow("clear buffers") << "clearBuffers" << true;
        QTest::newRow("thinning") << "deres" << true;
        QTest::newRow("zoom") << "zoom" << true;
        QTest::newRow("scroll mode") << "scroll" << true;
        QTest::newRow("refused zoom") << "refused zoom" << false;
    }
    void viewChangesAreCounted()
    {
        QFETCH(QString, change);
        QFETCH(bool, counted);
        auto store = threeBlockStore(100);
        // The counter lives in the shared view data, so the test reads it the same way the plot
        // does.
        const QSharedPointer<SharedViewData> view = store->sharedViewData();
        const std::map<QString, std::function<void()>> changes {
            { "append",
              [&] {
                  // With deresCount equal to resFactor, the next append lands in the view.
                  store->deresCount = store->resFactor;
                  appendRun(*store, 3 * block + 100, 1);
              } },
            { "append passed over",
              [&] {
                  // At r 2 with deresCount 0, the append is passed over.
                  store->resFactor = 2;
                  store->deresCount = 0;
                  appendRun(*store, 3 * block + 100, 1);
              } },
            { "clearView", [&] { store->clearView(); } },
            { "clearBuffers", [&] { store->clearBuffers(); } },
            { "deres", [&] { store->deres(2); } },
            { "zoom", [&] { QVERIFY(store->zoom(at(0), at(10000), false)); } },
            { "scroll", [&] { store->setScrollMode(1, at(5000)); } },
            { "refused zoom",
              [&] {
                  StoreFlags::loading = true;
                  QVERIFY(!store->zoom(at(0), at(10000), false));
                  // Cleared right away so the flag applies only to this one refused zoom.
                  StoreFlags::loading = false;
              } },
        };
        const quint64 before = view->viewChanges();
        // std::map::at throws for an unknown row name, so a misspelt row fails instead of silently
        // testing nothing.
        changes.at(change)();
        QCOMPARE(view->viewChanges() != before, counted);
    }

    // A zoom reads the file without the mutex while the worker appends (and
    // flushes blocks): every zoom's view still holds each record once, in
    // order, and none of the appends that came meanwhile is missing from it.
    void zoomKeepsAppendsThatCameMeanwhile()
    {
        auto store = threeBlockStore(100);
        std::atomic<bool> done { false };
        // Starts from the count threeBlockStore(100) left, 12388.
        std::atomic<qint64> appended { 3 * block + 100 };
        std::thread worker([&] {
            // Appends one record at a time up to 40 blocks, so block flushes happen while the
            // zooms run.
            for (qint64 i = appended; i < 40 * block; ++i) {
                appendRun(*store, i, 1);
                appended = i + 1;
            }
            done = true;
        });
        int zooms = 0;
        bool ordered = true;
        bool whole = true;
        qint64 widestGap = 0;
        // Runs at least 20 zooms, and keeps zooming until the worker has finished.
        while (!done || zooms < 20) {
            // The window end lies past every record the worker writes, so each zoom reads to the
            // newest record.
            QVERIFY(store->zoom(at(0), at(100 * 40 * qint64(block)), false));
            ++zooms;
            // Holding the mutex stops the worker from appending while the view is checked.
            QMutexLocker lock(store->new_data_mutex);
            const QVector<qint64> records = viewRecords(*store);
            for (int p = 0; p < records.size() && ordered; ++p) {
                // A -1, a repeated record or a backward step clears ordered and ends the check.
                ordered = records.at(p) >= 0 && (p == 0 || records.at(p) > records.at(p - 1));
                // Within the view, points are one step apart (two where the
                // samples since the zoom join it).
                if (p > 0)
                    widestGap = qMax(widestGap, records.at(p) - records.at(p - 1));
            }
            // The view reaches the newest record but for the decimation's
            // step and the samples since (the next to reach it comes at most
            // one step later).
            const qint64 newest = store->getNumRecords() - 1;
            // An empty view counts the whole store as missing.
            widestGap = qMax(widestGap, records.isEmpty() ? newest : newest - records.last());
            // widestGap is never reset, so the worst gap over all zooms decides; at r 3 it may be
            // at most 6.
            whole = whole && widestGap <= 2 * qint64(store->resFactor);
            if (!ordered || !whole)
                break;
        }
        worker.join();
        QVERIFY2(ordered, "a record twice or out of order");
        QVERIFY2(whole, qPrintable(QStringLiteral("records missing from the view: %1 in a row").arg(widestGap)));
    }
};

// The moc include that follows is needed because ZoomTest declares Q_OBJECT inside a .cpp file.
TARNWICK_TEST_MAIN(ZoomTest)
#include "tst_zoom.moc"
