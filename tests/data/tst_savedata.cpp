/*
 * Exercises a text-format MeterDataBuffer's save paths. saveBufferData converts the binary buffer
 * file's records into CSV or TSV lines on a FileControl that the caller keeps. saveKeptSetData
 * does the same for a kept set's own .buf copy without changing the store. keptSetLayout and
 * bufferFileLayout report a file's header and its count of whole records. Further tests cover
 * flushForSave, raw SD byte writes, readAllData, saveAllData and getVector. Each test begins with
 * freshStart(), and most build on streamedStore().
 */
#include "data/FileControl.h"
#include "data/TextDataFormat.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include "TextFixture.h"

using namespace StoreFixture;
using namespace TextFixture;

namespace {
// A store that streamed 130 samples: 128 in its live buffer file, 2 in the write buffer.
std::unique_ptr<MeterDataBuffer> streamedStore()
{
    // The 64 caps the view vectors, and getVector later reports maxLen=64 for this store.
    auto store = makeTextStore(64);
    appendSamples(*store, 0, 130);
    return store;
}

// The kept copy of a downloaded set: count records from sample first on.
void keepSet(const QString& name, int first, int count)
{
    auto store = makeTextStore(64);
    // Naming the buffer file before startBufferingHDD sends the records to "<name>.buf".
    // stopBufferingHDD(true) then ends buffering and leaves that file in the buffer folder as the
    // set's kept copy.
    store->setBuffFilename(name, 0);
    store->startBufferingHDD();
    appendSamples(*store, first, count);
    store->stopBufferingHDD(true);
}

QString keptPath(const QString& name)
{
    // This is where keepSet's file lands, and the layout tests read and rewrite it at this path.
    return bufferFolder() + QLatin1Char('/') + name + QStringLiteral(".buf");
}
} // namespace

class SaveDataTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { quietLineTraces(); }
    void init() { freshStart(); }

    void savesEveryRecordOfTheBufferFile()
    {
        auto store = streamedStore();
        const QString path = inDocuments(QStringLiteral("save.csv"));
        FileControl target(path);
        // saveBufferData is handed a target that is already open, after writeColumnHeaders has put
        // the "#" header line first.
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        store->writeColumnHeaders(&target, labels);
        QVERIFY(store->saveBufferData(&target, 2, false));
        QVERIFY(target.isOpen());   // left to the caller
        target.close();

        const QByteArray bytes = readFile(path);
        QVERIFY(bytes.startsWith("#Time,Field,Temp\n00:00:00.000, -10.00,     0.0\r\n"));
        // The last saved line is sample 127, at 1.270 s: 127*0.25-10 = 21.75 and 127*0.5 = 63.5.
        QVERIFY(bytes.endsWith("00:00:01.270,  21.75,   63.5\r\n"));   // the write buffer is not saved
        QCOMPARE(dataLines(path).size(), 128);
    }

    void savesTsvWithAbsoluteTimes()
    {
        auto store = streamedStore();
        const QString path = inDocuments(QStringLiteral("save.tsv"));
        FileControl target(path);   // opened here, as there is something to write
        // Passing true selects absolute times, and the .tsv target gives tab separators.
        QVERIFY(store->saveBufferData(&target, 2, true));
        target.close();
        const QStringList lines = dataLines(path);
        QCOMPARE(lines.size(), 128);
        QCOMPARE(lines.at(4), TextDataFormat::absoluteTimeText(at(40)) + QStringLiteral("\t  -9.00\t    2.0"));
    }

    void nothingToSaveLeavesTheFileAlone()
    {
        auto store = makeTextStore(64);
        // A buffer file holding only its header, so there is no record to convert.
        QVERIFY(store->createBuffFile(store->bufferFilePath, FileControl::Buf, 0));   // a header, no record
        store->buff_file->close();
        const QString path = writeFile(inDocuments(QStringLiteral("keep.csv")), "#mine\n1,2,3\r\n");
        FileControl target(path);
        QVERIFY(store->saveBufferData(&target, 2, false));
        // With no record to write, the target is never opened, and the existing file keeps its
        // bytes.
        QVERIFY(!target.isOpen());
        QCOMPARE(readFile(path), QByteArray("#mine\n1,2,3\r\n"));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bufferFile");   // 0 the live ".buf", 1 none, 2 a text set's file
        QTest::addColumn<bool>("openableTarget");
        QTest::addColumn<QString>("traceText");
        QTest::newRow("no channel") << 0 << 0 << true << "ERROR/SAVE: NumChan < 1";
        QTest::newRow("7 channels") << 7 << 0 << true << "ERROR/SAVE: No column format for channels = 7";
        // The fixture's column format covers two value columns, so 3 channels are refused just as
        // 7 are.
        QTest::newRow("beyond the format") << 3 << 0 << true << "ERROR/SAVE: No column format for channels = 3";
        QTest::newRow("no buffer file") << 2 << 1 << true << "ERROR/SAVE: Buffer file is not a binary buffer file";
        QTest::newRow("a text set's file") << 2 << 2 << true << "ERROR/SAVE: Buffer file is not a binary buffer file";
        QTest::newRow("target cannot be opened") << 2 << 0 << false
                                                 << "ERROR/METERDATABUFFER/COMBINE: Unable to open file";
    }
    void refusals()
    {
        QFETCH(int, channels);
        QFETCH(int, bufferFile);
        QFETCH(bool, openableTarget);
        QFETCH(QString, traceText);
        auto store = streamedStore();
        if (bufferFile == 1) {
            // clearBuffers leaves the store without a buffer file.
            store->clearBuffers();
        } else if (bufferFile == 2) {
            // Loading a text set makes the store's buffer file a CSV, which saveBufferData will
            // not convert.
            writeFile(bufferFolder() + QStringLiteral("/LOG1.CSV"), "#h\n00:00:01.000,1.5,2.5\n");
            QVERIFY(store->loadDataSetBuffer(QStringLiteral("LOG1.CSV"), nullptr, nullptr, 10, true, true, nullptr));
        }
        // For the unopenable case the target is the documents folder itself, which cannot be
        // opened as a file.
        FileControl target(openableTarget ? inDocuments(QStringLiteral("out.csv")) : documents());
        TraceRecorder trace;
        bool saved = true;
        {
            Watchdog limit("a refused save", 5000);
            saved = store->saveBufferData(&target, channels, false);
        }
        QVERIFY(!saved);
        // If the check fails, all recorded trace lines are printed, to show which message came
        // instead.
        QVERIFY2(trace.containsText(traceText), qPrintable(trace.lines().join(QLatin1Char('\n'))));
        // No refusal creates the target file.
        QVERIFY(!QFile::exists(inDocuments(QStringLiteral("out.csv"))));
    }

    void truncatedBufferFileSavesWholeRecords()
    {
        auto store = streamedStore();
        // Cutting 7 bytes tears the last record, so only whole records are converted and 128
        // become 127.
        QVERIFY(QFile::resize(store->bufferFilePath, QFileInfo(store->bufferFilePath).size() - 7));
        const QString path = inDocuments(QStringLiteral("cut.csv"));
        FileControl target(path);
        QVERIFY(store->saveBufferData(&target, 2, false));
        target.close();
        QCOMPARE(dataLines(path).size(), 127);
    }

    // A set's own kept copy is converted, whatever the store shows; the
    // store's buffer file, view and records stay as they were.
    void keptSetSaveReadsItsOwnCopy()
    {
        // Samples 300 to 319. The first line holds 300*0.25-10 = 65.00 and 300*0.5 = 150.0, and
        // the last holds 319*0.25-10 = 69.75 and 159.5.
        keepSet(QStringLiteral("Test Meter_3"), 300, 20);
        auto store = streamedStore();
        const QString ownFile = store->buff_file->getFilePath();
        const qint64 records = store->getNumRecords();
        const QString path = inDocuments(QStringLiteral("set3.csv"));
        FileControl target(path);
        QVERIFY(store->saveKeptSetData(&target, QStringLiteral("Test Meter_3"), 2, false));
        target.close();
        const QStringList lines = dataLines(path);
        QCOMPARE(lines.size(), 20);
        QCOMPARE(lines.first(), QStringLiteral("00:00:00.000,  65.00,  150.0"));
        QCOMPARE(lines.last(), QStringLiteral("00:00:00.190,  69.75,  159.5"));
        QCOMPARE(store->buff_file->getFilePath(), ownFile);
        QCOMPARE(store->getNumRecords(), records);

        // No copy: nothing is created.
        FileControl missing(inDocuments(QStringLiteral("set4.csv")));
        QVERIFY(!store->saveKeptSetData(&missing, QStringLiteral("Test Meter_4"), 2, false));
        QVERIFY(!QFile::exists(inDocuments(QStringLiteral("set4.csv"))));
        // A failed save does not create a kept copy as a side effect.
        QVERIFY(!QFile::exists(keptPath(QStringLiteral("Test Meter_4"))));
    }

    void layouts_data()
    {
        QTest::addColumn<QByteArray>("header");   // empty: the kept set as made
        QTest::addColumn<int>("tail");            // bytes after the records
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("records");
        QTest::newRow("as kept") << QByteArray() << 0 << true << 20;
        // Five stray bytes after the last record are not counted as a record, so the count stays
        // 20.
        QTest::newRow("torn last record") << QByteArray() << 5 << true << 20;
        QTest::newRow("nine channels") << QByteArray::fromHex("00000040" "0000000000000000" "00000009" "00000000") << 0
                                       << false << 0;
        QTest::newRow("no channel") << QByteArray::fromHex("00000040" "0000000000000000" "00000000" "00000000") << 0
                                    << false << 0;
        QTest::newRow("cut header") << QByteArray::fromHex("000000400000") << -1 << false << 0;
    }
    void layouts()
    {
        QFETCH(QByteArray, header);
        QFETCH(int, tail);
        QFETCH(bool, valid);
        QFETCH(int, records);
        const QString name = QStringLiteral("Test Meter_7");
        keepSet(name, 0, 20);
        QByteArray bytes = readFile(keptPath(name));
        // Only the first 20 bytes, the header that keepSet wrote, are replaced, and the records
        // after them stay.
        if (!header.isEmpty())
            bytes.replace(0, 20, header);
        // A negative tail makes the whole file just the given header bytes.
        if (tail < 0)
            bytes = header;
        // qMax turns the -1 tail into no added bytes.
        bytes += QByteArray(qMax(0, tail), '\x01');
        writeFile(keptPath(name), bytes);

        auto store = makeTextStore(64);
        BufferFileHeader read;
        qint64 count = -1;
        QCOMPARE(store->keptSetLayout(name, &read, &count), valid);
        if (valid) {
            QCOMPARE(read.numChan, 2);
            QCOMPARE(count, qint64(records));
        }
        // The same file as the store's own buffer file.
        QVERIFY(store->loadDataSetBuffer(name, nullptr, nullptr, 10, true, false, nullptr) || !valid);
        QCOMPARE(store->bufferFileLayout(&read, &count), valid);
    }

    void layoutsOfOtherFiles()
    {
        auto store = makeTextStore(64);
        BufferFileHeader header;
        qint64 records = 0;
        // A fresh store has no buffer file, so there is no layout.
        QVERIFY(!store->bufferFileLayout(&header, &records));   // none yet
        QVERIFY(!store->keptSetLayout(QStringLiteral("Test Meter_9"), &header, &records));
        writeFile(bufferFolder() + QStringLiteral("/LOG1.CSV"), "#h\n00:00:01.000,1.5,2.5\n");
        // A text file in the buffer folder is not read as a binary set.
        QVERIFY(!store->keptSetLayout(QStringLiteral("LOG1.CSV"), &header, &records));
        // A name that climbs out of the folder is refused.
        QVERIFY(!store->keptSetLayout(QStringLiteral("../Test Meter_9"), &header, &records));
    }

    // Before a save the write buffer goes to the file; a live store counts
    // the records as stored, so later samples and the zoom carry on from them.
    void flushForSave_data()
    {
        QTest::addColumn<int>("kind");   // 0 live, 1 download, 2 loaded set
        QTest::addColumn<qint64>("inFile");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("live") << 0 << qint64(50) << qint64(50);
        // A download writes its 50 records to the file, yet the store counts none as stored.
        QTest::newRow("download") << 1 << qint64(50) << qint64(0);
        QTest::newRow("loaded set") << 2 << qint64(20) << qint64(20);
    }
    void flushForSave()
    {
        QFETCH(int, kind);
        QFETCH(qint64, inFile);
        QFETCH(qint64, stored);
        auto store = makeTextStore(256);
        if (kind == 2) {
            keepSet(QStringLiteral("Test Meter_2"), 0, 20);
            QVERIFY(store->loadDataSetBuffer(QStringLiteral("Test Meter_2"), nullptr, nullptr, 10, true, false, nullptr));
        } else {
            if (kind == 1) {
                store->setBuffFilename(QStringLiteral("Test Meter_1"), 0);
                store->startBufferingHDD();
            }
            appendSamples(*store, 0, 50);
        }
        QVERIFY(store->flushForSave());
        // Every kind ends with hard-disk buffering off.
        QVERIFY(!StoreFlags::bufferingHDD);
        BufferFileHeader header;
        qint64 records = 0;
        QVERIFY(store->bufferFileLayout(&header, &records));
        QCOMPARE(records, inFile);
        QCOMPARE(store->getNumRecords(), stored);
        if (kind != 0)
            return;

        // The stream goes on: 30 more, and a zoom over the whole run shows each sample once.
        appendSamples(*store, 50, 30);
        QCOMPARE(store->getNumRecords(), qint64(80));
        // The zoom spans 0 to 790 ms, which covers all 80 samples at 10 ms steps.
        QVERIFY(store->zoom(at(0), at(79 * 10), false));
        QCOMPARE(store->view_time_vector->size(), 80);
        for (int i = 0; i < 80; ++i) {
            QCOMPARE(store->view_time_vector->at(i).toMSecsSinceEpoch(), start + i * 10);
            // Sample i holds i*0.25-10, so sample 79 gives 9.75.
            QCOMPARE(store->data_vecs->at(0)->at(i), float(i * 0.25 - 10.0));
        }
    }

    void rawSdBytesAreKeptAsTheyAre()
    {
        auto store = makeTextStore();
        // An SD name ending in .CSV opens a text buffer file that takes raw bytes.
        store->setBuffFilename(QStringLiteral("LOG2.CSV"), 100);
        QVERIFY(store->buff_file->isOpen());
        const QByteArray first("#Quenmark \xff\xfe log\r\n00:00:01.000,1.5,2.5\r\n");
        const QByteArray second("00:00:02.000,\xc3\x28,2.5\n");   // not UTF-8 either
        QVERIFY(store->writeRawData(first));
        QVERIFY(store->writeRawData(second));
        // The byte count equals the bytes passed in, with the invalid sequences left as they are.
        QCOMPARE(store->buff_file->getByteCount(), qint64(first.size() + second.size()));
        store->stopBufferingHDD(false);
        QCOMPARE(readFile(bufferFolder() + QStringLiteral("/LOG2.CSV")), first + second);

        // Closed, or a binary set: nothing is written, and the caller is told.
        QVERIFY(!store->writeRawData(first));
        QCOMPARE(readFile(bufferFolder() + QStringLiteral("/LOG2.CSV")), first + second);
        store->setBuffFilename(QStringLiteral("set_1"), 100);
        QVERIFY(!store->writeRawData(first));
        // set_1.buf holds only its 20-byte header, and the raw bytes were not appended.
        QCOMPARE(QFileInfo(bufferFolder() + QStringLiteral("/set_1.buf")).size(), qint64(20));
    }

    void readAllDataReadsFileThenWriteBuffer()
    {
        auto store = streamedStore();
        QVector<float> values[6];
        QVector<QDateTime> times;
        // The 128 records from the file come first, then the 2 still in the write buffer, 130 in
        // all.
        QCOMPARE(store->readAllData(values, &times), 130);
        QCOMPARE(times.size(), 130);
        for (int i = 0; i < 130; ++i) {
            QCOMPARE(times.at(i).toMSecsSinceEpoch(), start + i * 10);
            QCOMPARE(values[0].at(i), float(i * 0.25 - 10.0));
            QCOMPARE(values[1].at(i), float(i * 0.5));
        }
        QCOMPARE(store->write_time_vector->size(), 2);   // left as it was
    }

    void saveAllDataWritesEverything()
    {
        auto store = streamedStore();
        const QString path = inDocuments(QStringLiteral("all.csv"));
        QVERIFY(store->saveAllData(path, 0, false, labels));
        // headerWritten is false afterwards, whereas writeColumnHeaders on a CSV file sets it.
        QVERIFY(!StoreFlags::headerWritten);
        QStringList lines = dataLines(path);
        QCOMPARE(lines.size(), 130);
        // Sample 129, at 1.290 s: 129*0.25-10 = 22.25 and 129*0.5 = 64.5.
        QCOMPARE(lines.last(), QStringLiteral("00:00:01.290,  22.25,   64.5"));
        QVERIFY(readFile(path).startsWith("#Time,Field,Temp\n"));

        QVERIFY(store->saveAllData(path, 0, true, labels));   // appended, no second header
        QCOMPARE(dataLines(path).size(), 260);
        QCOMPARE(readFile(path).count("#Time"), 1);

        TraceRecorder trace;
        QVERIFY(!store->saveAllData(QString(), 0, false, labels));
        // An empty file name is refused and traced.
        QVERIFY(trace.contains("filename empty"));
        store->clearBuffers();
        // After clearBuffers there is nothing to save, and the earlier file keeps its 260 lines.
        QVERIFY(!store->saveAllData(path, 0, false, labels));
        QCOMPARE(dataLines(path).size(), 260);
    }

    void getVectorReadsARange()
    {
        auto store = streamedStore();
        QVector<float>* vectors[6] = {};
        // Indexes 10 to 19 are read, end excluded, into the vectors that getVector allocates in
        // place of the null pointers.
        QVERIFY(store->getVector(10, 20, vectors));
        QCOMPARE(vectors[0]->size(), 10);
        QCOMPARE(vectors[0]->first(), float(10 * 0.25 - 10.0));
        QCOMPARE(vectors[1]->last(), float(19 * 0.5));

        TraceRecorder trace;
        QVERIFY(!store->getVector(0, 65, vectors));
        // An end of 65 is past the 64 maxLen set by makeTextStore(64).
        QVERIFY(trace.contains("ERROR/VIEW: Indexes too large endIndex=65 start index=0 maxLen=64"));
    }

    // Records are read with the store's channel count: a file of another one is not read.
    void getVectorChecksTheChannelCount()
    {
        auto store = streamedStore();
        // The store now expects 4 channels, while the buffer file was written with 2.
        store->setADCSetting(4, 2);
        QVector<float>* vectors[6] = {};
        TraceRecorder trace;
        QVERIFY(!store->getVector(10, 20, vectors));
        QVERIFY(trace.containsText("ERROR/GET VEC: Buffer file channel count = 2, store channel count = 4"));
        // The refused read leaves the buffer file closed.
        QVERIFY(!store->buff_file->isOpen());
    }
};

TARNWICK_TEST_MAIN(SaveDataTest)
#include "tst_savedata.moc"
