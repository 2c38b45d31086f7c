/*
 * Tests the binary buffer file and the store's write and read path. The file has a 20-byte
 * big-endian header (records per block, an 8-byte block count, channel count, ADC index) followed
 * by records of an 8-byte millisecond time and a 4-byte float per channel. A block is written each
 * time the in-memory buffer fills, and readHDD reads the whole records back. Other tests cover
 * download buffering through setBuffFilename, startBufferingHDD and stopBufferingHDD, text sets,
 * name-to-path resolution, refused names, and failed or partial writes. Each test starts from
 * freshStart() and checks file sizes, raw header bytes, store counters and traces.
 */
#include "data/FileControl.h"
#include "support/TestMain.h"

#include "StoreFixture.h"
#include "support/TraceRecorder.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>

using namespace StoreFixture;

namespace {
// Channel c of sample i holds i + c / 4, exact in single precision.
QList<double> row(qint64 i, int channels)
{
    QList<double> values;
    for (int c = 0; c < channels; ++c)
        values.append(double(i) + c / 4.0);
    return values;
}

// Sample i is appended at at(i * 10) with row(i) values, so it sits at start + 10i ms.
void appendRun(MeterDataBuffer& store, qint64 first, qint64 count)
{
    for (qint64 i = first; i < first + count; ++i)
        store.appendDataPoints(at(i * 10), row(i, store.numChan));
}

// The open result is not checked: a missing file reads as empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

qint64 fileSize(const QString& path)
{
    // QFileInfo gives 0 for a missing file.
    return QFileInfo(path).size();
}

// Checks that records first .. first + count - 1 read back are the appended ones.
bool readBackEqual(const QVector<float> values[6], const QVector<QDateTime>& times, int channels, qint64 count)
{
    // Exactly count records must come back, no more.
    if (times.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        // start is the fixture's time of at(0); each record must be 10 ms after the one before.
        if (times.at(i).toMSecsSinceEpoch() != start + i * 10)
            return false;
        for (int c = 0; c < channels; ++c) {
            // The file holds single precision, so the expected double is narrowed the same way
            // before comparing.
            if (values[c].at(i) != float(row(i, channels).at(c)))
                return false;
        }
    }
    return true;
}
} // namespace

class BufferFileTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { quietSampleTraces(); }
    void init() { freshStart(); }

    void oneBlockHeaderAndRecordBytes()
    {
        // Gives a header of 4096 records per block, 3 channels and ADC index 2, as the hex below
        // shows.
        auto store = makeStore(4096, 3, 2);
        store->appendDataPoints(at(0), { 1.0, -2.5, 0.5 });
        appendRun(*store, 1, 4096);   // the last one flushes the first 4096

        const QByteArray bytes = fileBytes(store->bufferFilePath);
        // 20 header bytes plus 4096 records of 20 bytes (8-byte time, three floats) = 81940; the
        // 4097th sample stays in memory.
        QCOMPARE(bytes.size(), 81940);
        // Big-endian fields: 0x1000 = 4096 records per block, an 8-byte block count of 0, 3
        // channels and ADC index 2.
        QCOMPARE(bytes.left(20).toHex(), QByteArray("00001000" "0000000000000000" "00000003" "00000002"));
        // Record 0: at(0) in milliseconds, then 1.0, -2.5 and 0.5 in IEEE single precision.
        QCOMPARE(bytes.mid(20, 20).toHex(), QByteArray("0000018bcfe56800" "3f800000" "c0200000" "3f000000"));
        // Record 1: 10 ms later, values 1, 1.25, 1.5.
        QCOMPARE(bytes.mid(40, 20).toHex(), QByteArray("0000018bcfe5680a" "3f800000" "3fa00000" "3fc00000"));
        // The store counts one block written, while the header's count field above still reads 0.
        QCOMPARE(store->blockCount, qint64(1));
    }

    void secondBlockRewritesTheHeaderInPlace()
    {
        auto store = makeStore(4096, 3);
        appendRun(*store, 0, 2 * 4096 + 1);
        const QByteArray bytes = fileBytes(store->bufferFilePath);
        // Two blocks of 4096 records of 20 bytes each; the last sample is still in memory.
        QCOMPARE(bytes.size(), 20 + 2 * 4096 * 20);
        // The count field at bytes 4 to 11 now reads 1, rewritten in its place.
        QCOMPARE(bytes.mid(4, 8).toHex(), QByteArray("0000000000000001"));
        // Block 2 follows block 1 directly: no stray header between them.
        const qint64 time4096 = start + 4096 * 10;
        QCOMPARE(bytes.mid(20 + 4096 * 20, 8).toHex(), QByteArray::number(time4096, 16).rightJustified(16, '0'));
        // Index of the last record on disk: 2 * 4096 - 1.
        QCOMPARE(store->hddIndex, qint64(8191));
    }

    void threeBlocksReadBackEqual()
    {
        auto store = makeStore(4096, 3);
        appendRun(*store, 0, 3 * 4096 + 1);
        QVector<float> values[6];
        QVector<QDateTime> times;
        TraceRecorder trace;
        // Reads every whole record in the file: the 3 * 4096 flushed ones, without the sample
        // still in memory.
        QVERIFY(store->readHDD(0, values, &times));
        QVERIFY(trace.containsText("Done zooming"));
        QVERIFY(readBackEqual(values, times, 3, 3 * 4096));
        // With only three channels, the fourth vector stays empty.
        QVERIFY(values[3].isEmpty());
        QVERIFY(!store->buff_file->isOpen());
    }

    void recordSizeFollowsTheChannels_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("recordBytes");
        // An 8-byte time plus 4 bytes per channel: 12 for one channel, 32 for six.
        QTest::newRow("1 channel") << 1 << 12;
        QTest::newRow("6 channels") << 6 << 32;
    }
    void recordSizeFollowsTheChannels()
    {
        QFETCH(int, channels);
        QFETCH(int, recordBytes);
        auto store = makeStore(16, channels);
        // 17 samples fill the 16-record buffer once, so 16 reach the file.
        appendRun(*store, 0, 17);
        QCOMPARE(fileSize(store->bufferFilePath), qint64(20 + 16 * recordBytes));
        QVector<float> values[6];
        QVector<QDateTime> times;
        QVERIFY(store->readHDD(0, values, &times));
        QVERIFY(readBackEqual(values, times, channels, 16));
    }

    void truncatedFileStopsAtTheLastWholeRecord()
    {
        auto store = makeStore(4096, 3);
        appendRun(*store, 0, 2 * 4096 + 1);
        // Cutting 7 bytes leaves the last record with 13 of its 20.
        QVERIFY(QFile::resize(store->bufferFilePath, fileSize(store->bufferFilePath) - 7));
        QVector<float> values[6];
        QVector<QDateTime> times;
        TraceRecorder trace;
        QVERIFY(store->readHDD(0, values, &times));
        // 2 * 4096 - 1 = 8191 whole records are read back.
        QVERIFY(readBackEqual(values, times, 3, 2 * 4096 - 1));
        QVERIFY(trace.containsText("STATUS/READ_HDD: Incomplete last record ignored, bytes = 13"));
    }

    void readHDDChecksTheChannelCount()
    {
        auto store = makeStore(16, 3);
        appendRun(*store, 0, 17);
        QVector<float> values[6];
        // The store now has 4 channels against the 3 in the header, and no values are filled.
        store->setADCSetting(4, 2);
        TraceRecorder trace;
        QVERIFY(!store->readHDD(0, values));
        QVERIFY(trace.containsText("ERROR/READ_HDD: Buffer file channel count = 3, store channel count = 4"));
        QVERIFY(values[0].isEmpty());

        // A header that claims 7 channels is refused even by a store of 7 (held as 6).
        QByteArray bytes = fileBytes(store->bufferFilePath);
        // Bytes 12 to 15 hold the channel count.
        bytes.replace(12, 4, QByteArray::fromHex("00000007"));
        QFile file(store->bufferFilePath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        store->setADCSetting(7, 2);
        QVERIFY(!store->readHDD(0, values));
    }

    void channelCountChangedWhileTheBufferFilled()
    {
        auto store = makeStore(16, 2);
        appendRun(*store, 0, 8);
        store->setADCSetting(3, 2);
        // Samples 8 to 16 are appended with three channels; the first 16 are flushed as 20-byte
        // records.
        appendRun(*store, 8, 9);
        QCOMPARE(fileSize(store->bufferFilePath), qint64(20 + 16 * 20));
        QVector<float> values[6];
        QVector<QDateTime> times;
        QVERIFY(store->readHDD(0, values, &times));
        QCOMPARE(times.size(), 16);
        QCOMPARE(times.at(3).toMSecsSinceEpoch(), start + 30);
        QCOMPARE(values[1].at(3), 3.25f);
        // Sample 3 was taken with two channels, so channel 2 reads 0, not 3.5.
        QCOMPARE(values[2].at(3), 0.0f);   // no value was taken for it
        // Sample 12 came after the change: 12 + 2 / 4 = 12.5.
        QCOMPARE(values[2].at(12), 12.5f);
    }

    void readHDDWithoutFileRecords()
    {
        auto store = makeStore(16, 3);
        // Five samples stay in the 16-record buffer, so readHDD succeeds with nothing read.
        appendRun(*store, 0, 5);
        QVector<float> values[6];
        QVERIFY(store->readHDD(0, values));
        QVERIFY(values[0].isEmpty());
    }

    void readBinaryHeaderGivesTheFields()
    {
        auto store = makeStore(4096, 3, 5);
        appendRun(*store, 0, 2 * 4096 + 1);
        // readBinaryHeader reads from a file that is already open, so the test opens and closes
        // it.
        QVERIFY(store->buff_file->open(QIODevice::ReadOnly));
        BufferFileHeader header;
        QVERIFY(store->readBinaryHeader(&header));
        QCOMPARE(header.recordsPerBlock, 4096);
        // After two blocks the header's count reads 1.
        QCOMPARE(header.blockCount, qint64(1));
        QCOMPARE(header.numChan, 3);
        QCOMPARE(header.adcIndex, 5);
        store->buff_file->close();
    }

    void liveFileStartsAfreshAfterClear()
    {
        auto store = makeStore(16, 1);
        // 33 samples with 16 per block: 32 records of 12 bytes are on disk.
        appendRun(*store, 0, 2 * 16 + 1);
        QCOMPARE(fileSize(store->bufferFilePath), qint64(20 + 32 * 12));
        // The next block after the clear replaces the earlier content of the live file.
        store->clearBuffers();
        appendRun(*store, 100, 17);
        const QByteArray bytes = fileBytes(store->bufferFilePath);
        QCOMPARE(bytes.size(), 20 + 16 * 12);
        // The block count is carried over the clear: this file says 2.
        QCOMPARE(bytes.mid(4, 8).toHex(), QByteArray("0000000000000002"));
        // The first record after the clear is sample 100, at start + 1000 ms.
        QCOMPARE(bytes.mid(20, 8).toHex(), QByteArray::number(start + 1000, 16).rightJustified(16, '0'));
    }

    void downloadFlushesTheWholeBufferAndKeepsTheSample()
    {
        auto store = makeStore(16, 2);
        // startBufferingHDD writes only the 20-byte header to "ktr_1.buf".
        store->setBuffFilename(QStringLiteral("ktr_1"), 17);
        store->startBufferingHDD();
        const QString path = bufferFolder() + "/ktr_1.buf";
        QCOMPARE(fileSize(path), qint64(20));
        appendRun(*store, 0, 17);
        // The 17th sample flushes the 16 before it, each 16 bytes for two channels.
        QCOMPARE(fileSize(path), qint64(20 + 16 * 16));
        QCOMPARE(store->writeIndex, qint64(0));
        // The 17th sample, at 160 ms, waits at write index 0.
        QCOMPARE(store->write_time_vector->at(0), at(160));
        // Writing the download file leaves the live counters unchanged.
        QCOMPARE(store->hddIndex, qint64(-1));
        QCOMPARE(store->blockCount, qint64(0));

        // Flushing the one remaining sample gives 17 records and empties the write buffer (index
        // -1).
        store->stopBufferingHDD(true);
        QVERIFY(!StoreFlags::bufferingHDD);
        QCOMPARE(fileSize(path), qint64(20 + 17 * 16));
        QCOMPARE(store->writeIndex, qint64(-1));

        // Another download of the same set appends to the file it finds.
        store->clearBuffers();
        // Five more records go after the 17 already in the file, with no second header: 20 + 22 *
        // 16.
        store->setBuffFilename(QStringLiteral("ktr_1"), 5);
        store->startBufferingHDD();
        appendRun(*store, 17, 5);
        store->stopBufferingHDD(true);
        QCOMPARE(fileSize(path), qint64(20 + 22 * 16));
        // Record 17 is sample 17, at start + 170 ms.
        QCOMPARE(fileBytes(path).mid(20 + 17 * 16, 8).toHex(), QByteArray::number(start + 170, 16).rightJustified(16, '0'));
    }

    void stopBufferingWithNothingToFlush()
    {
        auto store = makeStore(16, 2);
        // Zero records expected; stopping with no samples traces two errors and still stops.
        store->setBuffFilename(QStringLiteral("ktr_2"), 0);
        store->startBufferingHDD();
        TraceRecorder trace;
        store->stopBufferingHDD(true);
        QVERIFY(trace.containsText("ERROR/BUFFER: Time vector length is zero"));
        QVERIFY(trace.containsText("ERROR/BUFFER: stopBufferingHDD() Failed"));
        QVERIFY(trace.containsText("STATUS/METERDATABUFFER: Buffering Stopped"));
        // Only the header remains, and the file is closed.
        QCOMPARE(fileSize(bufferFolder() + "/ktr_2.buf"), qint64(20));
        QVERIFY(!store->buff_file->isOpen());
    }

    void loadedRecordsAreNotAppendedAgain()
    {
        auto store = makeStore(16, 2);
        store->setBuffFilename(QStringLiteral("ktr_3"), 5);
        appendRun(*store, 0, 5);
        // Buffering was never started, so stop writes none of the five samples held: the file
        // keeps its 20-byte header and writeIndex stays 4.
        store->writeBufferInFile = true;
        store->stopBufferingHDD(true);
        QCOMPARE(fileSize(bufferFolder() + "/ktr_3.buf"), qint64(20));
        QCOMPARE(store->writeIndex, qint64(4));
    }

    void textSetKeepsItsNameAndStaysOpen()
    {
        auto store = makeStore(16, 2);
        // A text name starts buffering at once, keeps its name, gets type 0, and its file is open
        // with no header.
        store->setBuffFilename(QStringLiteral("LOG1.CSV"), 100);
        QVERIFY(StoreFlags::bufferingHDD);
        QCOMPARE(store->buff_file->getFilePath(), bufferFolder() + "/LOG1.CSV");
        QCOMPARE(store->buff_file->getType(), 0u);
        QVERIFY(store->buff_file->isOpen());
        QCOMPARE(fileSize(bufferFolder() + "/LOG1.CSV"), qint64(0));   // text: no header
    }

    void bufferFilePathsOfNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("type");
        // Type 0 is CSV, 1 TSV, 2 txt and 3 binary, matched in any case; only the binary type gets
        // ".buf".
        QTest::newRow("memory set") << "ktr_3" << "ktr_3.buf" << 3;
        QTest::newRow("upper-case CSV") << "LOG1.CSV" << "LOG1.CSV" << 0;
        QTest::newRow("TSV") << "a.TSV" << "a.TSV" << 1;
        QTest::newRow("txt") << "notes.txt" << "notes.txt" << 2;
        // The last extension decides the type.
        QTest::newRow("csv before tsv") << "x.tsv.csv" << "x.tsv.csv" << 0;
        QTest::newRow("blank kept") << "quenmark meter_1" << "quenmark meter_1.buf" << 3;
        // Unsafe and empty names return false and leave the path untouched.
        QTest::newRow("climbing") << "../../x" << "" << -1;
        QTest::newRow("sub folder") << "a/b" << "" << -1;
        QTest::newRow("dot dot") << ".." << "" << -1;
        QTest::newRow("empty") << "" << "" << -1;
    }
    void bufferFilePathsOfNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QFETCH(int, type);
        auto store = makeStore(16, 1);
        // A marker that shows the path is not written on refusal.
        QString path = QStringLiteral("untouched");
        int gotType = -1;
        QCOMPARE(store->getBufferFilePath(name, path, gotType), type >= 0);
        QCOMPARE(gotType, type);
        QCOMPARE(path, type >= 0 ? bufferFolder() + "/" + fileName : QStringLiteral("untouched"));
    }

    void beforeInitNoPathIsGiven()
    {
        // Without makeStore no folder is set, so no path is given.
        MeterDataBuffer store;
        QString path;
        int type = -1;
        QVERIFY(!store.getBufferFilePath(QStringLiteral("ktr_1"), path, type));
    }

    void hostileSetNameCreatesNothing()
    {
        auto store = makeStore(16, 1);
        TraceRecorder trace;
        // The rejected name leaves the store without a path, and the later writes find no file to
        // open.
        store->setBuffFilename(QStringLiteral("../evil"), 10);
        store->startBufferingHDD();
        appendRun(*store, 0, 17);
        store->stopBufferingHDD(true);
        QVERIFY(trace.containsText("ERROR/FILENAME: Unsafe file name rejected = \"../evil\""));
        QVERIFY(trace.containsText("ERROR/BUFFER: Unable To Open File"));
        // Nothing was created in the folder or beside it.
        QCOMPARE(QDir(bufferFolder()).entryList(QDir::Files), QStringList());
        QVERIFY(!QFile::exists(bufferFolder() + "/../evil.buf"));
        QVERIFY(store->buff_file->getFilePath().isEmpty());
    }

    void failedCreationLosesTheBlockButNotTheCount()
    {
        auto store = makeStore(16, 1);
        // A folder at the file's path makes creating the file fail.
        QVERIFY(QDir().mkpath(store->bufferFilePath));   // a folder where the file should go
        TraceRecorder trace;
        appendRun(*store, 0, 17);
        QVERIFY(trace.containsText("ERROR/BUFFER: Unable to create buffer file"));
        QVERIFY(trace.containsText("ERROR/BUFFER: Unable To Create New File"));
        // The block of 16 is lost: nothing is on disk and no block is counted; only the 17th
        // sample remains, at write index 0.
        QCOMPARE(store->hddIndex, qint64(-1));
        QCOMPARE(store->writeIndex, qint64(0));
        QCOMPARE(store->blockCount, qint64(0));
        QCOMPARE(store->getNumRecords(), qint64(1));
    }

    void partlyWrittenBlockKeepsItsWholeRecords()
    {
        auto store = makeStore(4096, 3);
        appendRun(*store, 0, 4096);
        // Writes a fresh header with ADC index 2, then closes it so the next block reopens the
        // file.
        QVERIFY(store->createBuffFile(store->bufferFilePath, 3, 2));
        store->buff_file->close();

        // The file may not grow past 30010 bytes: the block stops in record 1499.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit limited = saved;
        // 20 + 1499 records of 20 bytes = 30000 bytes; the 1500th record would need 30020.
        limited.rlim_cur = 30010;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        TraceRecorder trace;
        store->appendDataPoints(at(4096 * 10), row(4096, 3));
        // Restored at once, so later writes and tests are not limited.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);

        // 4096 - 1499 = 2597 records lost.
        QVERIFY(trace.containsText("ERROR/BUFFER: Block not fully written, records lost = 2597"));
        QCOMPARE(fileSize(store->bufferFilePath), qint64(20 + 1499 * 20));
        // The last whole record, index 1498, marks the end on disk, and the partial block is not
        // counted.
        QCOMPARE(store->hddIndex, qint64(1498));
        QCOMPARE(store->blockCount, qint64(0));
        QCOMPARE(store->writeIndex, qint64(0));
        QVector<float> values[6];
        QVector<QDateTime> times;
        QVERIFY(store->readHDD(0, values, &times));
        QVERIFY(readBackEqual(values, times, 3, 1499));
    }

    void createBuffFileTruncates()
    {
        auto store = makeStore(16, 2, 4);
        appendRun(*store, 0, 17);
        // Truncates the 16-record file to a new header (16 per block, count 1, 2 channels, ADC
        // index 1), and the store takes ADC index 1.
        QVERIFY(store->createBuffFile(store->bufferFilePath, 3, 1));
        QVERIFY(store->buff_file->isOpen());
        store->buff_file->close();
        QCOMPARE(fileBytes(store->bufferFilePath).toHex(),
                 QByteArray("00000010" "0000000000000001" "00000002" "00000001"));
        QCOMPARE(store->adcIndex, 1);
    }

    void deleteBuffFileOnlyWhenThere()
    {
        auto store = makeStore(16, 1);
        TraceRecorder trace;
        // No file exists yet, because the 16-record buffer has not been flushed.
        QVERIFY(!store->deleteBuffFile());
        QVERIFY(trace.containsText("ERROR/DELETEBUFFFILE: Buffer file doesn't exist"));
        appendRun(*store, 0, 17);
        QVERIFY(QFile::exists(store->bufferFilePath));
        QVERIFY(store->deleteBuffFile());
        QVERIFY(!QFile::exists(store->bufferFilePath));
        // A second delete fails because the file is already gone.
        QVERIFY(!store->deleteBuffFile());
    }
};

TARNWICK_TEST_MAIN(BufferFileTest)
#include "tst_bufferfile.moc"
