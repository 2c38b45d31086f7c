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
    auto store = makeTextStore(64);
    appendSamples(*store, 0, 130);
    return store;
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
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        store->writeColumnHeaders(&target, labels);
        QVERIFY(store->saveBufferData(&target, 2, false));
        QVERIFY(target.isOpen());   // left to the caller
        target.close();

        const QByteArray bytes = readFile(path);
        QVERIFY(bytes.startsWith("#Time,Field,Temp\n00:00:00.000, -10.00,     0.0\r\n"));
        QVERIFY(bytes.endsWith("00:00:01.270,  21.75,   63.5\r\n"));   // the write buffer is not saved
        QCOMPARE(dataLines(path).size(), 128);
    }

    void savesTsvWithAbsoluteTimes()
    {
        auto store = streamedStore();
        const QString path = inDocuments(QStringLiteral("save.tsv"));
        FileControl target(path);   // opened here, as there is something to write
        QVERIFY(store->saveBufferData(&target, 2, true));
        target.close();
        const QStringList lines = dataLines(path);
        QCOMPARE(lines.size(), 128);
        QCOMPARE(lines.at(4), TextDataFormat::absoluteTimeText(at(40)) + QStringLiteral("\t  -9.00\t    2.0"));
    }

    void nothingToSaveLeavesTheFileAlone()
    {
        auto store = makeTextStore(64);
        QVERIFY(store->createBuffFile(store->bufferFilePath, FileControl::Buf, 0));   // a header, no record
        store->buff_file->close();
        const QString path = writeFile(inDocuments(QStringLiteral("keep.csv")), "#mine\n1,2,3\r\n");
        FileControl target(path);
        QVERIFY(store->saveBufferData(&target, 2, false));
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
            store->clearBuffers();
        } else if (bufferFile == 2) {
            writeFile(bufferFolder() + QStringLiteral("/LOG1.CSV"), "#h\n00:00:01.000,1.5,2.5\n");
            QVERIFY(store->loadDataSetBuffer(QStringLiteral("LOG1.CSV"), nullptr, nullptr, 10, true, true, nullptr));
        }
        FileControl target(openableTarget ? inDocuments(QStringLiteral("out.csv")) : documents());
        TraceRecorder trace;
        bool saved = true;
        {
            Watchdog limit("a refused save", 5000);
            saved = store->saveBufferData(&target, channels, false);
        }
        QVERIFY(!saved);
        QVERIFY2(trace.containsText(traceText), qPrintable(trace.lines().join(QLatin1Char('\n'))));
        QVERIFY(!QFile::exists(inDocuments(QStringLiteral("out.csv"))));
    }

    void truncatedBufferFileSavesWholeRecords()
    {
        auto store = streamedStore();
        QVERIFY(QFile::resize(store->bufferFilePath, QFileInfo(store->bufferFilePath).size() - 7));
        const QString path = inDocuments(QStringLiteral("cut.csv"));
        FileControl target(path);
        QVERIFY(store->saveBufferData(&target, 2, false));
        target.close();
        QCOMPARE(dataLines(path).size(), 127);
    }

    void rawSdBytesAreKeptAsTheyAre()
    {
        auto store = makeTextStore();
        store->setBuffFilename(QStringLiteral("LOG2.CSV"), 100);
        QVERIFY(store->buff_file->isOpen());
        const QByteArray first("#Quenmark \xff\xfe log\r\n00:00:01.000,1.5,2.5\r\n");
        const QByteArray second("00:00:02.000,\xc3\x28,2.5\n");   // not UTF-8 either
        QVERIFY(store->writeRawData(first));
        QVERIFY(store->writeRawData(second));
        QCOMPARE(store->buff_file->getByteCount(), qint64(first.size() + second.size()));
        store->stopBufferingHDD(false);
        QCOMPARE(readFile(bufferFolder() + QStringLiteral("/LOG2.CSV")), first + second);

        // Closed, or a binary set: nothing is written, and the caller is told.
        QVERIFY(!store->writeRawData(first));
        QCOMPARE(readFile(bufferFolder() + QStringLiteral("/LOG2.CSV")), first + second);
        store->setBuffFilename(QStringLiteral("set_1"), 100);
        QVERIFY(!store->writeRawData(first));
        QCOMPARE(QFileInfo(bufferFolder() + QStringLiteral("/set_1.buf")).size(), qint64(20));
    }

    void readAllDataReadsFileThenWriteBuffer()
    {
        auto store = streamedStore();
        QVector<float> values[6];
        QVector<QDateTime> times;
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
        QVERIFY(!StoreFlags::headerWritten);
        QStringList lines = dataLines(path);
        QCOMPARE(lines.size(), 130);
        QCOMPARE(lines.last(), QStringLiteral("00:00:01.290,  22.25,   64.5"));
        QVERIFY(readFile(path).startsWith("#Time,Field,Temp\n"));

        QVERIFY(store->saveAllData(path, 0, true, labels));   // appended, no second header
        QCOMPARE(dataLines(path).size(), 260);
        QCOMPARE(readFile(path).count("#Time"), 1);

        TraceRecorder trace;
        QVERIFY(!store->saveAllData(QString(), 0, false, labels));
        QVERIFY(trace.contains("filename empty"));
        store->clearBuffers();
        QVERIFY(!store->saveAllData(path, 0, false, labels));
        QCOMPARE(dataLines(path).size(), 260);
    }

    void getVectorReadsARange()
    {
        auto store = streamedStore();
        QVector<float>* vectors[6] = {};
        QVERIFY(store->getVector(10, 20, vectors));
        QCOMPARE(vectors[0]->size(), 10);
        QCOMPARE(vectors[0]->first(), float(10 * 0.25 - 10.0));
        QCOMPARE(vectors[1]->last(), float(19 * 0.5));

        TraceRecorder trace;
        QVERIFY(!store->getVector(0, 65, vectors));
        QVERIFY(trace.contains("ERROR/VIEW: Indexes too large endIndex=65 start index=0 maxLen=64"));
    }
};

TARNWICK_TEST_MAIN(SaveDataTest)
#include "tst_savedata.moc"
