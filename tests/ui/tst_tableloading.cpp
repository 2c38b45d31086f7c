/*
 * Checks that loading a data set through MeterDataBuffer fills a DataTable by way of the
 * print_table_line signal wired to DataTable::addLine. The store either lives in the test's own
 * thread or is moved to a started QThread. The load is always started with a queued invokeMethod
 * on the store, so the lambda runs in the store's thread. The test waits on an atomic result set
 * by that lambda, then polls the table's text box, because lines may still be queued toward it.
 * Each case stops and waits for the thread before the QThread object goes out of scope.
 */
#include "data/MeterDataBuffer.h"
#include "data/TextDataFormat.h"
#include "protocol/Settings.h"
#include "support/TestMain.h"
#include "ui/DataTable.h"

#include "data/LoadFixture.h"
#include "data/TextFixture.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

using namespace LoadFixture;
using namespace StoreFixture;
using namespace TextFixture;

// The data-set loaders filling a table: lines laid out and handed over in the
// store's thread reach the table in its own.
namespace {
// Reads back what the table shows, one entry per line of its "dataTextBox" editor.
QStringList tableLines(DataTable& table)
{
    const QString text = table.findChild<QPlainTextEdit*>(QStringLiteral("dataTextBox"))->toPlainText();
    // Splitting an empty text would give one empty string, so an empty box is turned into an empty
    // list instead.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
} // namespace

class TableLoadingTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { quietLineTraces(); }
    // Runs before every test function and every data row, so each load starts from the fixture's
    // fresh state.
    void init() { freshStart(); }

    void tableInAnotherThread_data()
    {
        QTest::addColumn<bool>("worker");
        QTest::addColumn<bool>("bufferSet");
        QTest::newRow("text file, store in a worker") << true << false;
        QTest::newRow("buffer set, store in a worker") << true << true;
        QTest::newRow("text file, one thread") << false << false;
    }
    void tableInAnotherThread()
    {
        QFETCH(bool, worker);
        QFETCH(bool, bufferSet);
        auto store = makeTextStore();
        const QString path = bufferSet ? writeFile(inBuffer(QStringLiteral("set_1.buf")), LoadFixture::bufferSet(2, 4))
                                       : writeFile(inDocuments(QStringLiteral("t.csv")),
                                                   "#h\n1 Jan 2016 10:00:00.000,1.5,2.5\n1 Jan 2016 10:00:01.000,1.5,2.5\n"
                                                   "1 Jan 2016 10:00:02.000,1.5,2.5\n1 Jan 2016 10:00:03.000,1.5,2.5\n");
        DataTable table;
        table.addLabels(labels, integers, decimals);
        // Connected while both objects share a thread; the automatic connection type is chosen per
        // emission, so once the store moves to the worker the lines are queued into the table's
        // thread.
        connect(store.get(), &MeterDataBuffer::print_table_line, &table, &DataTable::addLine);
        QThread thread;
        if (worker) {
            thread.start();
            // The move happens after start(), so the queued call below is picked up by the
            // worker's event loop; without a worker it runs when the QTRY macros spin the test's
            // own loop.
            store->moveToThread(&thread);
        }
        // Written in the store's thread and read in the test's thread; -1 means the load has not
        // finished, 1 success, 0 failure.
        std::atomic<int> result { -1 };
        Settings settings;
        MeterDataBuffer* loader = store.get();
        // The lambda captures locals by reference and runs later in the store's thread; the test
        // waits for result before those locals leave scope.
        QMetaObject::invokeMethod(
            loader,
            [&] {
                const bool ok = bufferSet
                    ? loader->loadDataSetBuffer(QStringLiteral("set_1"), &table, nullptr, 1, true, true, nullptr)
                    : loader->loadDelimitedDataSet(path, &table, &settings);
                result = ok ? 1 : 0;
            },
            Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(result != -1, loadLimitMs);
        QCOMPARE(result.load(), 1);
        // QTRY rather than a plain compare, because the four lines can still be in flight as
        // queued signals after result is set.
        QTRY_COMPARE(tableLines(table).size(), 4);
        QCOMPARE(table.textLens.at(0), bufferSet ? 14u : 28u);
        // Row 3 is the fourth record: the buffer set's time is formatted by tableTimeText, while
        // the text file's line keeps the time as written.
        QVERIFY(tableLines(table).at(3).contains(bufferSet ? TextDataFormat::tableTimeText(at(3000))
                                                           : QStringLiteral("1 Jan 2016 10:00:03.000")));
        // Quitting and waiting keeps the QThread from being destroyed while running; in the
        // one-thread row it was never started and both calls return at once.
        thread.quit();
        thread.wait();
    }

    // A few thousand lines loaded in the worker thread reach the table in far
    // fewer hand-overs than lines; the table holds every line in the file's
    // order, as the store holds every record.
    void linesReachTheTableInBatches()
    {
        const int count = 3000;
        auto store = makeTextStore();
        const QString path = writeFile(inDocuments(QStringLiteral("many.csv")), numberedLines(count));
        DataTable table;
        table.addLabels(labels, integers, decimals);
        connect(store.get(), &MeterDataBuffer::print_table_line, &table, &DataTable::addLine);
        // Each recorded emission is one hand-over, however many lines it carries.
        QSignalSpy handOvers(store.get(), &MeterDataBuffer::print_table_line);
        QThread thread;
        thread.start();
        store->moveToThread(&thread);
        std::atomic<int> result { -1 };
        MeterDataBuffer* loader = store.get();
        QMetaObject::invokeMethod(
            loader, [&] { result = loader->loadDelimitedDataSet(path, &table, nullptr) ? 1 : 0; },
            Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(result != -1, loadLimitMs);
        // The thread is stopped before the store is read from this thread, so the record count is
        // not read while the worker may still touch it.
        thread.quit();
        thread.wait();
        QCOMPARE(result.load(), 1);
        QCOMPARE(store->getNumRecords(), qint64(count));
        QTRY_COMPARE(tableLines(table).size(), count);
        // With 3000 lines this allows at most 60 emissions, which proves lines travel in batches.
        QVERIFY2(handOvers.size() <= count / 50, qPrintable(QString::number(handOvers.size())));
        const QStringList shown = tableLines(table);
        // The table's lines must equal every line carried by the spy's emissions in order, so
        // nothing is dropped or reordered between signal and slot.
        QCOMPARE(shown, handedLines(handOvers));
        for (int i = 0; i < count; ++i)
            QVERIFY2(shown.at(i).trimmed().startsWith(numberedTime(i) + QLatin1Char(',')), qPrintable(shown.at(i)));
    }
};

TARNWICK_TEST_MAIN(TableLoadingTest)
#include "tst_tableloading.moc"
