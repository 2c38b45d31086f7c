#include "data/FileControl.h"
#include "data/TextDataFormat.h"
#include "protocol/LegacyProtocol.h"
#include "support/FileSizeLimit.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include "TextFixture.h"

#include <QSignalSpy>

#include <cerrno>

using namespace StoreFixture;
using namespace TextFixture;

namespace {
bool startRecording(MeterDataBuffer& store, const QString& path)
{
    return store.initRecordFile(path, 1000, decimals, upper, lower, labels);
}

int headerLines(const QString& path)
{
    return readFile(path).count("#Time");
}

const QByteArray headerLine("#Time,Field,Temp\n");

// The line of sample i (appendSamples) in a CSV record file whose first
// sample was sample 0.
QByteArray lineOf(int i)
{
    static const std::unique_ptr<MeterDataBuffer> reference = [] {
        auto store = makeTextStore();
        store->appendDataPoints(StoreFixture::at(0), { 0.0, 0.0 });
        return store;
    }();
    return reference->getTableString(StoreFixture::at(i * 10), { float(i * 0.25 - 10.0), float(i * 0.5) }, 0, false)
        .toLatin1();
}

QByteArray linesOf(int first, int count)
{
    QByteArray lines;
    for (int i = first; i < first + count; ++i)
        lines += lineOf(i);
    return lines;
}
} // namespace

class RecordingTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { quietLineTraces(); }
    void init() { freshStart(); }

    void everyRecordedSampleIsOneLine()
    {
        auto store = makeTextStore(64);
        const QString path = inDocuments(QStringLiteral("rec.csv"));
        QVERIFY(startRecording(*store, path));
        QVERIFY(StoreFlags::recording);
        appendSamples(*store, 0, 150);   // two write-buffer flushes, 22 samples left over
        QVERIFY(store->stopRecording());
        QVERIFY(!StoreFlags::recording);
        QVERIFY(!store->recordFile);

        const QByteArray bytes = readFile(path);
        QVERIFY(bytes.startsWith("#Time,Field,Temp\n00:00:00.000, -10.00,     0.0\r\n"));
        QVERIFY(bytes.endsWith("00:00:01.490,  27.25,   74.5\r\n"));
        const QStringList lines = dataLines(path);
        QCOMPARE(lines.size(), 150);
        QCOMPARE(lines.at(64), QStringLiteral("00:00:00.640,   6.00,   32.0"));
        QCOMPARE(bytes.count("\r\n"), 150);
    }

    void tsvRecordingWithAbsoluteTimes()
    {
        auto store = makeTextStore(64);
        store->absoluteTime = true;
        const QString path = inDocuments(QStringLiteral("rec.tsv"));
        QVERIFY(startRecording(*store, path));
        appendSamples(*store, 0, 3);
        QVERIFY(store->stopRecording());
        const QByteArray bytes = readFile(path);
        QVERIFY(bytes.startsWith("#Time\tField\tTemp\n"));
        const QStringList lines = dataLines(path);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(2), TextDataFormat::absoluteTimeText(at(20)) + QStringLiteral("\t  -9.50\t    1.0"));
    }

    void txtIsCreatedEmptyAndRefused()
    {
        auto store = makeTextStore();
        TraceRecorder trace;
        const QString path = inDocuments(QStringLiteral("rec.txt"));
        QVERIFY(!startRecording(*store, path));
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFileInfo(path).size(), qint64(0));
        QVERIFY(!StoreFlags::recording);
        QVERIFY(trace.contains("ERROR/DATA_BUFFER/RECORD: Invalid file type selected = 2"));
        QVERIFY(!store->resumeRecording());   // nothing to resume into
    }

    void refusedRecordFiles()
    {
        auto store = makeTextStore();
        TraceRecorder trace;
        QVERIFY(!startRecording(*store, documents() + QStringLiteral("/no/such/folder/rec.csv")));
        QVERIFY(trace.contains("ERROR/RECORD: Unable to Open Record File"));
        QVERIFY(!StoreFlags::recording);

        // A decimals list without an entry for every channel would lose every line.
        trace.clear();
        QVERIFY(!store->initRecordFile(inDocuments(QStringLiteral("short.csv")), 1000, { 3, 2 }, upper, lower, labels));
        QVERIFY(trace.contains("ERROR/BUFFER: Invalid decPos set"));
        QVERIFY(!StoreFlags::recording);
    }

    void initTakesLimitsAndDecimals()
    {
        auto store = makeTextStore();
        QVERIFY(store->initRecordFile(inDocuments(QStringLiteral("rec.csv")), 1000, { 3, 1, 0 }, { 5.0f, 50.0f }, { -5.0f, -50.0f },
                                      labels));
        QCOMPARE(store->decPos, QList<quint32>({ 3, 1, 0 }));
        QCOMPARE(store->maxRanges[1], 50.0f);
        QCOMPARE(store->minRanges[0], -5.0f);
        QVERIFY(StoreFlags::headerWritten);
    }

    void pauseAndResumeAppendWithoutSecondHeader()
    {
        auto store = makeTextStore(64);
        const QString path = inDocuments(QStringLiteral("rec.csv"));
        QVERIFY(startRecording(*store, path));
        appendSamples(*store, 0, 10);
        QVERIFY(store->pauseRecording());
        QVERIFY(!StoreFlags::recording);
        QVERIFY(!store->recordFile->isOpen());
        QCOMPARE(dataLines(path).size(), 10);

        appendSamples(*store, 10, 5);   // not recorded
        {
            QFile file(path);   // the file grew meanwhile: the next lines go after it
            QVERIFY(file.open(QIODevice::Append));
            file.write("#note\n");
        }
        QVERIFY(store->resumeRecording());
        QVERIFY(StoreFlags::recording);
        appendSamples(*store, 15, 10);
        QVERIFY(store->stopRecording());

        QCOMPARE(headerLines(path), 1);
        const QStringList lines = dataLines(path);
        QCOMPARE(lines.size(), 20);
        QVERIFY(lines.at(10).startsWith(QStringLiteral("00:00:00.150,")));
        QVERIFY(readFile(path).contains("00:00:00.090,  -7.75,    4.5\r\n#note\n00:00:00.150,"));
    }

    void recordDataFailures()
    {
        auto store = makeTextStore();
        TraceRecorder trace;
        QVERIFY(!store->recordData());   // no record file
        QVERIFY(startRecording(*store, inDocuments(QStringLiteral("rec.csv"))));
        QVERIFY(!store->recordData());
        QVERIFY(trace.contains("ERROR/RECORD: Nothing in RecordBuff"));

        appendSamples(*store, 0, 3);
        store->recordFile->close();
        QVERIFY(!store->recordData());
        QVERIFY(trace.contains("ERROR/DATA_BUFFER/RECORD: record file has been closed"));
        QCOMPARE(store->record_time_vector->size(), 3);   // kept
    }

    // Whatever takes the store away from recording writes the record buffer first.
    void recordingLosesNothing_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("stop") << 0;
        QTest::newRow("pause") << 1;
        QTest::newRow("download start") << 2;
        QTest::newRow("save") << 3;
        QTest::newRow("read vectors") << 4;
        QTest::newRow("load a data set") << 5;
        QTest::newRow("load a file") << 6;
        QTest::newRow("store deleted") << 7;
        QTest::newRow("a new record file") << 8;
    }
    void recordingLosesNothing()
    {
        QFETCH(int, operation);
        auto store = makeTextStore(64);
        const QString path = inDocuments(QStringLiteral("rec.csv"));
        QVERIFY(startRecording(*store, path));
        appendSamples(*store, 0, 100);
        FileControl target(inDocuments(QStringLiteral("target.csv")));
        QVector<float>* vectors[6] = {};
        switch (operation) {
        case 0: store->stopRecording(); break;
        case 1: store->pauseRecording(); break;
        case 2: store->startBufferingHDD(); break;
        case 3: store->saveBufferData(&target, 2, false); break;
        case 4: store->getVector(0, 1, vectors); break;
        case 5: store->loadDataSetBuffer(QStringLiteral("missing"), nullptr, nullptr, 1, true, true, nullptr); break;
        case 6: store->loadDelimitedDataSet(inDocuments(QStringLiteral("missing.csv")), nullptr, nullptr); break;
        case 7: store.reset(); break;
        case 8: startRecording(*store, inDocuments(QStringLiteral("next.csv"))); break;
        }
        QVERIFY(!StoreFlags::recording || operation == 8);
        if (store && store->recordFile)
            store->recordFile->close();
        QCOMPARE(dataLines(path).size(), 100);
    }

    // Read through a handle of its own while the recording runs, the file
    // holds the header at once and every sample a second older than the
    // newest; a second after the stream went quiet, every sample.
    void recordingReachesTheFileWithinASecond()
    {
        auto store = makeTextStore(4096);   // no write-buffer flush in this run
        const QString path = inDocuments(QStringLiteral("rec.csv"));
        QVERIFY(startRecording(*store, path));
        QCOMPARE(readFile(path), headerLine);
        constexpr int samples = 250;   // 2.5 s
        const QByteArray whole = headerLine + linesOf(0, samples);
        for (int i = 0; i < samples; ++i) {
            appendSamples(*store, i, 1);
            const QByteArray bytes = readFile(path);
            QVERIFY2(dataLines(path).size() >= i - 99, qPrintable(QString::number(i)));
            QCOMPARE(bytes, whole.left(bytes.size()));
        }
        QVERIFY(dataLines(path).size() < samples);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(path), whole, 10000);
        QVERIFY(store->stopRecording());
        QCOMPARE(readFile(path), whole);
    }

    // The lines written early are neither written again nor left out by a
    // pause, a resume or the stop: the file is the one written at those alone.
    void earlyLinesGoOnce_data()
    {
        QTest::addColumn<int>("pauseAfter");   // samples recorded before the pause
        QTest::addColumn<int>("stopAfter");    // samples recorded after the resume
        QTest::newRow("pause after an early write") << 150 << 140;
        QTest::newRow("nothing left for the pause or the stop") << 101 << 101;
        QTest::newRow("pause before any") << 40 << 10;
    }
    void earlyLinesGoOnce()
    {
        QFETCH(int, pauseAfter);
        QFETCH(int, stopAfter);
        auto store = makeTextStore(4096);
        const QString path = inDocuments(QStringLiteral("rec.csv"));
        QVERIFY(startRecording(*store, path));
        appendSamples(*store, 0, pauseAfter);
        QVERIFY(store->pauseRecording());
        appendSamples(*store, pauseAfter, 10);   // not recorded
        QVERIFY(store->resumeRecording());
        appendSamples(*store, pauseAfter + 10, stopAfter);
        QVERIFY(store->stopRecording());
        QCOMPARE(readFile(path), headerLine + linesOf(0, pauseAfter) + linesOf(pauseAfter + 10, stopAfter));
    }

    // A write that fails (the disk full part-way through a line, or at its
    // first byte) ends the recording as a pause does and says why; the file
    // keeps the header and the whole lines that reached it. Recording goes on
    // once the disk has room: resumed into the file, or into a new one.
    void failedWriteStopsTheRecording_data()
    {
        QTest::addColumn<int>("room");   // bytes the disk has after the header
        QTest::addColumn<int>("wholeLines");
        const int line = lineOf(0).size();
        QTest::newRow("full in the fourth line") << 3 * line + line / 2 << 3;
        QTest::newRow("full after the header") << 0 << 0;
    }
    void failedWriteStopsTheRecording()
    {
        QFETCH(int, room);
        QFETCH(int, wholeLines);
        auto store = makeTextStore(4096);
        const QString path = inDocuments(QStringLiteral("full.csv"));
        QVERIFY(startRecording(*store, path));
        QSignalSpy failed(store.get(), &MeterDataBuffer::recordWriteFailed);
        TraceRecorder trace;
        {
            FileSizeLimit full(headerLine.size() + room);
            QVERIFY(full.isActive());
            appendSamples(*store, 0, 150);   // the early write at sample 100 fails
        }
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(0).toString(), path);
        QCOMPARE(failed.first().at(1).toString(), qt_error_string(EFBIG));
        QVERIFY(trace.containsText("ERROR/RECORD: Unable to write record file"));
        QVERIFY(!StoreFlags::recording);
        QVERIFY(store->recordFile);
        QVERIFY(!store->recordFile->isOpen());
        QCOMPARE(readFile(path), headerLine + linesOf(0, wholeLines));

        // Nothing is recorded meanwhile, nor tried again.
        appendSamples(*store, 150, 10);
        QVERIFY(!store->pauseRecording());
        QCOMPARE(failed.count(), 1);
        QCOMPARE(readFile(path), headerLine + linesOf(0, wholeLines));

        QVERIFY(store->resumeRecording());
        appendSamples(*store, 160, 5);
        QVERIFY(store->stopRecording());
        QCOMPARE(readFile(path), headerLine + linesOf(0, wholeLines) + linesOf(160, 5));

        const QString next = inDocuments(QStringLiteral("next.csv"));
        QVERIFY(startRecording(*store, next));
        appendSamples(*store, 0, 5);
        QVERIFY(store->stopRecording());
        QCOMPARE(readFile(next), headerLine + linesOf(0, 5));
        QCOMPARE(failed.count(), 1);
    }

    // A meter without ranges changes its decimals or limits within a stream:
    // the lines still waiting for the file keep the format in force when
    // their samples arrived, the later ones take the new one.
    void waitingLinesKeepTheirFormat_data()
    {
        QTest::addColumn<bool>("decimalsChange");   // else the limit changes
        QTest::addColumn<QStringList>("written");
        QTest::newRow("decimals 3 to 2") << true << QStringList { "9.876", "9.996", "10.010", "10.02" };
        // 10.02 arrives beyond the new limit, and is kept as over range.
        QTest::newRow("limit 100 to 10") << false
                                         << QStringList { "9.876", "9.996", "10.010",
                                                          LegacyProtocol::formatDisplayValue(11.0f, 3, 3, 10.0f).trimmed() };
    }
    void waitingLinesKeepTheirFormat()
    {
        QFETCH(bool, decimalsChange);
        QFETCH(QStringList, written);
        auto store = makeStore(4096, 1);
        store->setDecPos({ 3, 3 }, { 8, 3 });
        const QString path = inDocuments(QStringLiteral("change.csv"));
        QVERIFY(store->initRecordFile(path, 1000, { 3, 3 }, { 100.0f }, { -100.0f }, { "Time", "Field" }));
        const double before[] = { 9.876, 9.996, 10.01 };
        for (int i = 0; i < 3; ++i)
            store->appendDataPoints(at(i * 10), { before[i] });
        if (decimalsChange)
            store->setDecPos({ 3, 2 }, { 8, 3 });
        else
            store->setOverRanges({ 10.0f }, { -10.0f });
        store->appendDataPoints(at(30), { 10.02 });
        QVERIFY(store->stopRecording());
        QStringList values;
        for (const QString& line : dataLines(path))
            values.append(line.section(QLatin1Char(','), 1).trimmed());
        QCOMPARE(values, written);
    }

    // A file that takes no byte cannot be recorded into: refused at the start.
    void unwritableRecordFileIsRefused()
    {
        auto store = makeTextStore();
        const QString path = inDocuments(QStringLiteral("device.csv"));
        QFile::remove(path);
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
        TraceRecorder trace;
        QVERIFY(!startRecording(*store, path));
        QVERIFY(!StoreFlags::recording);
        QVERIFY(trace.containsText(qt_error_string(ENOSPC)));
        QVERIFY(!store->resumeRecording());
    }
};

TARNWICK_TEST_MAIN(RecordingTest)
#include "tst_recording.moc"
