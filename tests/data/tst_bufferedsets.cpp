/*
 * Tests the buffer-folder operations of MeterDataBuffer. They cover checking a kept download by
 * its size, resolving a set name to its ".buf" or text file, comparing a kept binary set with the
 * records in the view, removing files by card listing, by prefix or all at once, keeping a ".part"
 * download under the set's name only when whole, combining kept files into one destination, and
 * refusing names that lead out of the folder. Each test starts from freshStart() and builds a
 * store with makeStore or downloadedSet. It then checks return values, the folder listing from
 * bufferFiles() and the trace lines a TraceRecorder collects. TimeLimit bounds the combine calls
 * in time and in file size.
 */
#include "data/FileControl.h"
#include "support/TestMain.h"

#include "StoreFixture.h"
#include "support/TraceRecorder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

using namespace StoreFixture;

namespace {
// Joins the name unchanged, so names holding ".." or "/" reach outside the folder;
// hostileNamesStayInTheFolder relies on that to place its target files.
QString inBuffer(const QString& name)
{
    return bufferFolder() + QLatin1Char('/') + name;
}

// Replaces any earlier content. QVERIFY inside a void helper only returns from the helper, so a
// failed open is recorded while the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The open result is not checked: a missing file gives an empty array, and the caller's compare
// then fails.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Sorted by name, regular files only; hidden entries are left out unless QDir::Hidden is given,
// which is why allBufferFilesDeleted lists the folder with wider filters.
QStringList bufferFiles()
{
    return QDir(bufferFolder()).entryList(QDir::Files, QDir::Name);
}


// A memory set as a download leaves it: its ".buf" file, and the same
// records in the view.
std::unique_ptr<MeterDataBuffer> downloadedSet(const QString& name, int records, int channels = 2)
{
    // The write buffer holds 64 records, so every record of these small sets reaches the file only
    // when stopBufferingHDD(true) flushes it.
    auto store = makeStore(64, channels);
    // One format entry for the time column plus one per channel, e.g. three entries of 2 for two
    // channels; compareWithBufferFile refuses a shorter list.
    QList<quint32> format;
    for (int c = 0; c <= channels; ++c)
        format.append(2);
    store->setDecPos(format, format);
    // The plain name resolves to "<name>.buf" in the buffer folder, which compareWithTheKeptSet
    // checks.
    store->setBuffFilename(name, records);
    store->startBufferingHDD();
    for (int i = 0; i < records; ++i)
        store->appendDataPoints(at(i * 10), recordRow(i, channels));
    store->stopBufferingHDD(true);
    return store;
}

// Ends the test program when a call does not come back: a combine that never
// ends would otherwise fill the disk until the suite's time-out.
extern "C" void timeLimitReached(int)
{
    // The handler calls only write and _Exit, which may be called from a signal handler; sizeof
    // text - 1 leaves out the terminating zero.
    const char text[] = "FAIL: time limit reached\n";
    (void)!write(STDERR_FILENO, text, sizeof text - 1);
    std::_Exit(EXIT_FAILURE);
}

// While an object lives, a call that hangs ends the program after the given seconds, and file
// writes past 16 MiB fail instead of growing without bound.
class TimeLimit
{
public:
    explicit TimeLimit(unsigned seconds)
    {
        std::signal(SIGALRM, timeLimitReached);
        // With SIGXFSZ ignored, a write past the size limit returns an error; left at its default
        // the signal would end the process.
        std::signal(SIGXFSZ, SIG_IGN);
        // The old limit is saved so the destructor can restore it for the tests that follow.
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = 16 * 1024 * 1024;
        setrlimit(RLIMIT_FSIZE, &limited);
        alarm(seconds);
    }
    ~TimeLimit()
    {
        // Cancels the pending alarm, so a combine that finished in time cannot end the program
        // later during another test.
        alarm(0);
        setrlimit(RLIMIT_FSIZE, &saved);
    }
    // Copies are deleted because each copy's destructor would cancel the alarm and restore the
    // limit again.
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

private:
    rlimit saved {};
};
} // namespace

class BufferedSetsTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, so the per-sample and per-record categories stay filtered for the whole run.
    void initTestCase() { quietSampleTraces(); }
    // Runs before each test function; the folder listings below expect each test to begin with an
    // empty buffer folder.
    void init() { freshStart(); }

    void keptSizeAgainstTheExpected_data()
    {
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("valid");
        // A copy is kept under the set's name only when whole: any other size
        // is a set that changed on the meter since.
        QTest::newRow("exact") << qint64(1000) << 1000 << true;
        QTest::newRow("a byte short") << qint64(1000) << 999 << false;
        QTest::newRow("a byte over") << qint64(1000) << 1001 << false;
        QTest::newRow("a tenth short") << qint64(1000) << 900 << false;
        QTest::newRow("a tenth over: a log that grew") << qint64(1000) << 1100 << false;
        // With nothing expected any size is refused; 5 bytes is not 0, so the within-target text
        // is the one traced.
        QTest::newRow("nothing expected") << qint64(0) << 5 << false;
        // An empty kept file is refused with the size-0 text rather than the within-target one.
        QTest::newRow("empty file") << qint64(1000) << 0 << false;
    }
    void keptSizeAgainstTheExpected()
    {
        QFETCH(qint64, expected);
        QFETCH(int, kept);
        QFETCH(bool, valid);
        auto store = makeStore(16, 1);
        writeFile(inBuffer("LOG1.CSV"), QByteArray(kept, 'x'));
        TraceRecorder trace;
        QCOMPARE(store->compareFileNameWithBufferedFiles(QStringLiteral("LOG1.CSV"), expected), valid);
        // A refused copy is also removed, so the file exists afterwards exactly when the compare
        // succeeded.
        QCOMPARE(QFile::exists(inBuffer("LOG1.CSV")), valid);
        QVERIFY(trace.contains("STATUS/METERDATABUFFER: compareFileNameWithBufferedFiles()"));
        // Chosen by case: expected 1000 with kept 999 is neither valid nor empty, so the
        // within-target text is required.
        const char* said = valid ? "STATUS/METERDATABUFFER: file matches. Buffer is valid.LOG1.CSV"
            : kept == 0          ? "STATUS/METERDATABUFFER: file size is 0. No data... LOG1.CSV"
                                 : "STATUS/METERDATABUFFER: file size is not within target. Some data missing or "
                                   "invalid... LOG1.CSV";
        QVERIFY(trace.contains(said));
    }

    void namesResolveByType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kept");
        // A name without a text extension is kept as "<name>.buf", blanks included; .csv and .tsv
        // names are kept as given, in either case.
        QTest::newRow("memory set") << "quenmark meter_3" << "quenmark meter_3.buf";
        QTest::newRow("SD file, upper case") << "LOG1.CSV" << "LOG1.CSV";
        QTest::newRow("SD file, tab separated") << "run.tsv" << "run.tsv";
    }
    void namesResolveByType()
    {
        QFETCH(QString, name);
        QFETCH(QString, kept);
        auto store = makeStore(16, 1);
        writeFile(inBuffer(kept), QByteArray(100, 'x'));
        QVERIFY(store->compareFileNameWithBufferedFiles(name, 100));
        QVERIFY(store->deleteBufferedDataSet(name));
        QVERIFY(!QFile::exists(inBuffer(kept)));
        // Started after the first delete, so it holds only what the second compare and delete
        // trace.
        TraceRecorder trace;
        QVERIFY(!store->compareFileNameWithBufferedFiles(name, 100));
        QVERIFY(!store->deleteBufferedDataSet(name));
        QVERIFY(trace.contains("ERROR/BUFF DELETE: File does NOT exist!"));
    }

    void compareWithTheKeptSet()
    {
        auto store = downloadedSet(QStringLiteral("ktr_1"), 10);
        // Set beforehand so the test can show that a found match clears the recording flag.
        StoreFlags::recording = true;
        TraceRecorder trace;
        QVERIFY(store->compareWithBufferFile(QStringLiteral("ktr_1"), 10, 0));
        QVERIFY(trace.contains("STATUS/BUFFER/COMPARE: Finished found a match"));
        QVERIFY(!StoreFlags::recording);
        // After the compare, the store's buffer file points at the kept copy and is closed again.
        QCOMPARE(store->buff_file->getFilePath(), inBuffer("ktr_1.buf"));
        QVERIFY(!store->buff_file->isOpen());
        // A count below the set's size compares only the first three records and still matches.
        QVERIFY(store->compareWithBufferFile(QStringLiteral("ktr_1"), 3, 0));
    }

    void compareFindsAnyDifference_data()
    {
        QTest::addColumn<int>("byteOffset");   // a value byte to change, -1 for none
        QTest::addColumn<bool>("extraInView");   // the view holds one record more than the file
        QTest::addColumn<uint>("count");
        QTest::addColumn<uint>("startIndex");
        // 20 header bytes, plus record 4 at 16 bytes each (an 8-byte time and two 4-byte values),
        // plus 12, reaches the first byte of channel 1's value in record 4.
        QTest::newRow("value of record 4") << 20 + 4 * 16 + 12 << false << 10u << 0u;
        // With startIndex 1 the records no longer line up with the file's, which begin at record
        // 0.
        QTest::newRow("view starts later") << -1 << false << 5u << 1u;
        // The view holds records 0 to 9, so index 10 lies past its end.
        QTest::newRow("start past the view") << -1 << false << 1u << 10u;
        // File and view both hold ten records; 11 asks for one more than the view has.
        QTest::newRow("more than the view") << -1 << false << 11u << 0u;
        // The view gets an eleventh record while the file keeps ten, so 11 runs past the file.
        QTest::newRow("more than the file") << -1 << true << 11u << 0u;
    }
    void compareFindsAnyDifference()
    {
        QFETCH(int, byteOffset);
        QFETCH(bool, extraInView);
        QFETCH(uint, count);
        QFETCH(uint, startIndex);
        auto store = downloadedSet(QStringLiteral("ktr_2"), 10);
        if (extraInView)
            store->appendDataPoints(at(100), recordRow(10, 2));
        if (byteOffset >= 0) {
            QByteArray bytes = fileBytes(inBuffer("ktr_2.buf"));
            // XOR with 0x01 flips the lowest bit, so the byte differs whatever its value.
            bytes[byteOffset] = char(bytes.at(byteOffset) ^ 0x01);
            writeFile(inBuffer("ktr_2.buf"), bytes);
        }
        QVERIFY(!store->compareWithBufferFile(QStringLiteral("ktr_2"), count, startIndex));
        // A failed compare closes the file as well.
        QVERIFY(!store->buff_file->isOpen());
    }

    void notANumberMatchesNothing()
    {
        auto store = makeStore(64, 1);
        store->setDecPos({ 2, 2 }, { 2, 2 });
        store->setBuffFilename(QStringLiteral("ktr_3"), 1);
        store->startBufferingHDD();
        // A single NaN value: the compare fails even against the copy just written from this same
        // record.
        store->appendDataPoints(at(0), { qQNaN() });
        store->stopBufferingHDD(true);
        QVERIFY(!store->compareWithBufferFile(QStringLiteral("ktr_3"), 1, 0));
    }

    void countZeroMatchesWithoutReading()
    {
        auto store = makeStore(16, 2);
        store->setDecPos({ 2, 2, 2 }, { 2, 2, 2 });
        // 18 bytes, shorter than the 20-byte header, so nothing in it can be read as records.
        writeFile(inBuffer("ktr_4.buf"), QByteArray("not records at all"));
        TraceRecorder trace;
        // A count of 0 matches without looking at the content; a count of 1 needs a record and
        // fails.
        QVERIFY(store->compareWithBufferFile(QStringLiteral("ktr_4"), 0, 0));
        QVERIFY(trace.contains("STATUS/BUFFER/COMPARE: Finished found a match"));
        QVERIFY(!store->compareWithBufferFile(QStringLiteral("ktr_4"), 1, 0));
    }

    void compareNeedsTheFileAndTheFormat()
    {
        auto store = makeStore(16, 2);
        TraceRecorder trace;
        // No "ktr_5.buf" exists yet; the error names the full path that was tried.
        QVERIFY(!store->compareWithBufferFile(QStringLiteral("ktr_5"), 0, 0));
        QVERIFY(trace.contains("ERROR/BUFFER: Unable to open buffer file while comparing (may not exist), "
                               "filename = "
                               + inBuffer("ktr_5.buf")));
        // Twenty zero bytes now exist, so the refusal that follows comes from the store having no
        // decPos or intPos.
        writeFile(inBuffer("ktr_5.buf"), QByteArray(20, '\0'));
        QVERIFY(!store->compareWithBufferFile(QStringLiteral("ktr_5"), 0, 0));
        QVERIFY(trace.contains("ERROR/LOAD DATASET: No decPos or intPos"));

        // One entry per channel is not enough: the time column comes first.
        auto formatted = downloadedSet(QStringLiteral("ktr_6"), 4, 2);
        // Two entries for a two-channel set, one fewer than the three that the time column needs.
        formatted->decPos = { 3, 2 };
        formatted->intPos = { 8, 4 };
        TraceRecorder shortFormat;
        QVERIFY(!formatted->compareWithBufferFile(QStringLiteral("ktr_6"), 0, 0));
        QVERIFY(shortFormat.contains("ERROR/LOAD DATASET: No decPos or intPos"));
    }

    void compareChecksTheChannelCount()
    {
        auto store = downloadedSet(QStringLiteral("ktr_6"), 10, 3);
        // The store now claims 2 channels against the 3 in the file header, as the trace text
        // below shows.
        store->setADCSetting(2, 0);
        TraceRecorder trace;
        QVERIFY(!store->compareWithBufferFile(QStringLiteral("ktr_6"), 10, 0));
        QVERIFY(trace.contains("ERROR/BUFFER/COMPARE: Buffer file channel count = 3, store channel count = 2"));
    }

    void unlistedCardFilesAreRemoved()
    {
        auto store = makeStore(16, 1);
        const QStringList kept = { "LOG1.CSV", "keep.buf", "log2.tsv", "notes.txt" };
        // "gone.csv" and "GONE2.TSV" are the card files missing from the list passed below.
        for (const QString& name : kept + QStringList { "gone.csv", "GONE2.TSV" })
            writeFile(inBuffer(name), "x");
        // Entries are "name,size" or a bare name, matched regardless of case; only .csv and .tsv
        // files are removed, so ".buf" and ".txt" stay.
        store->removeUnlistedBufferFiles({ "log1.csv,1234", "LOG2.TSV,55", "other.csv" });
        QCOMPARE(bufferFiles(), QStringList({ "LOG1.CSV", "keep.buf", "log2.tsv", "notes.txt" }));
        // An empty list removes every .csv and .tsv file.
        store->removeUnlistedBufferFiles({});
        QCOMPARE(bufferFiles(), QStringList({ "keep.buf", "notes.txt" }));

        // Names as the card lists them stay kept, whatever their bytes.
        const QString latin = QString::fromLatin1("\xe4.csv");
        writeFile(inBuffer(latin), "x");
        writeFile(inBuffer("LOG3.CSV"), "x");
        // The 12-byte entry has a 0x00 after "LOG3.CSV"; the name ends there, so the bytes after
        // it are ignored.
        store->removeUnlistedBufferFiles({ "\xe4.csv,1", QByteArray("LOG3.CSV\0x,5", 12) });
        QCOMPARE(bufferFiles(), QStringList({ "LOG3.CSV", "keep.buf", "notes.txt", latin }));
    }

    void directoryListMatching_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<QByteArray>>("entries");
        QTest::addColumn<bool>("listed");
        QTest::newRow("case differs") << "log1.csv" << QList<QByteArray> { "LOG1.CSV,100" } << true;
        QTest::newRow("no size") << "LOG1.CSV" << QList<QByteArray> { "x.csv,1", "LOG1.CSV" } << true;
        // The comma and size are cut from the entry, not from the name, so a name carrying ",100"
        // matches nothing.
        QTest::newRow("size is not the name") << "LOG1.CSV,100" << QList<QByteArray> { "LOG1.CSV,100" } << false;
        // Names match whole: "LOG11.CSV" does not list "LOG1.CSV".
        QTest::newRow("other name") << "LOG1.CSV" << QList<QByteArray> { "LOG11.CSV,1" } << false;
        QTest::newRow("empty list") << "LOG1.CSV" << QList<QByteArray>() << false;
        // Entries are the bytes the card sends: Latin-1, a name ending at a 0x00.
        QTest::newRow("a name of bytes from 0x80 up") << QString::fromLatin1("\xe4\xdf\xff.csv")
                                                      << QList<QByteArray> { "\xe4\xdf\xff.csv,1" } << true;
        // 14 bytes: the 8-byte name, a 0x00, then "old,7"; only "LOG2.CSV" counts.
        QTest::newRow("a 0x00 before the comma") << "LOG2.CSV" << QList<QByteArray> { QByteArray("LOG2.CSV\0old,7", 14) }
                                                 << true;
        QTest::newRow("no comma, a 0x00") << "LOG2.CSV" << QList<QByteArray> { QByteArray("LOG2.CSV\0", 9) } << true;
    }
    void directoryListMatching()
    {
        QFETCH(QString, name);
        QFETCH(QList<QByteArray>, entries);
        QFETCH(bool, listed);
        // isInDirectoryList is static, so no store is needed.
        QCOMPARE(MeterDataBuffer::isInDirectoryList(name, entries), listed);
    }

    void binaryBufferFilesCleared()
    {
        auto store = makeStore(16, 1);
        // ".buf" files go in either case, and other files stay.
        for (const char* name : { "a.buf", "B.BUF", "LOG1.CSV" })
            writeFile(inBuffer(name), "x");
        TraceRecorder trace;
        store->clearBinaryBufferFiles();
        QCOMPARE(bufferFiles(), QStringList { "LOG1.CSV" });
        QVERIFY(trace.contains("clearBinaryBufferFiles()"));
        QVERIFY(trace.contains("DELETED FILE: " + inBuffer("a.buf")));
    }

    void unusedBuffersOneAtATime()
    {
        auto store = makeStore(16, 1);
        // Only "meter_<number>.buf" files are candidates, so meter_x and other_4 are never
        // removed.
        for (const char* name : { "meter_1.buf", "meter_2.buf", "meter_3.buf", "meter_x.buf", "other_4.buf" })
            writeFile(inBuffer(name), "x");
        TraceRecorder trace;
        // Removes meter_2.buf, the one candidate not in the used list {1, 3}.
        QVERIFY(store->deleteUnusedBuffers(QStringLiteral("meter"), { 1, 3 }));
        QVERIFY(trace.contains("STATUS/BUFFER: File removed =meter_2.buf"));
        // Nothing is left to remove: the call still returns true and traces the end.
        QVERIFY(store->deleteUnusedBuffers(QStringLiteral("meter"), { 1, 3 }));
        QVERIFY(trace.contains("STATUS/BUFFER: end of Deleting Unused Buffers"));
        QCOMPARE(bufferFiles(), QStringList({ "meter_1.buf", "meter_3.buf", "meter_x.buf", "other_4.buf" }));
        // With nothing in use, one file goes per call: meter_1.buf goes and meter_3.buf waits for
        // another call.
        QVERIFY(store->deleteUnusedBuffers(QStringLiteral("meter"), {}));
        QCOMPARE(bufferFiles(), QStringList({ "meter_3.buf", "meter_x.buf", "other_4.buf" }));
    }

    // Every entry goes without being opened: a symbolic link is removed and
    // its target outside the folder keeps its bytes.
    void allBufferFilesDeleted()
    {
        auto store = makeStore(16, 1);
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("keep.csv"));
        writeFile(target, "outside line\n");
        writeFile(inBuffer("pw7_1.buf"), "x");
        writeFile(inBuffer(".hidden.csv"), "y");
        // The link inside the folder points at a file outside it.
        QVERIFY(QFile::link(target, inBuffer("link.csv")));
        TraceRecorder trace;
        // The result counts entries that could not be removed: 0 here.
        QCOMPARE(store->deleteAllBufferFiles(), 0);
        // Hidden and system entries are listed too, so the hidden file and the link are shown
        // gone.
        QCOMPARE(QDir(bufferFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(fileBytes(target), QByteArray("outside line\n"));
        QVERIFY(trace.contains("STATUS/BUFFER: File removed =\"pw7_1.buf\""));
    }

    void undeletableBufferFilesCounted()
    {
        // root can remove entries from a folder without write permission, so the failure this test
        // needs would not occur.
        if (geteuid() == 0)
            QSKIP("root removes files from a read-only folder");
        auto store = makeStore(16, 1);
        writeFile(inBuffer("a.buf"), "x");
        writeFile(inBuffer("b.buf"), "y");
        // Without write permission on the folder, no entry in it can be removed.
        QFile::setPermissions(bufferFolder(), QFile::ReadOwner | QFile::ExeOwner);
        TraceRecorder trace;
        const int failures = store->deleteAllBufferFiles();
        // Restored before any check: a failing QCOMPARE returns at once and would leave the folder
        // read-only for the next test's freshStart().
        QFile::setPermissions(bufferFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Each failed removal counts once: two files, two failures.
        QCOMPARE(failures, 2);
        QCOMPARE(bufferFiles(), QStringList({ "a.buf", "b.buf" }));
        QCOMPARE(fileBytes(inBuffer("a.buf")), QByteArray("x"));
        QVERIFY(trace.contains("ERROR/BUFFER: Unable to Delete Buffer File \"a.buf\""));
    }

    void memorySetCopiesOfTheMeterGo()
    {
        auto store = makeStore(16, 1);
        // Only "PW7_<digits>.buf" matches: PW7_1 and PW7_12 go; PW7_3x, PW7_2.csv, PW70_4 and
        // LOG_1 stay.
        for (const char* name : { "PW7_1.buf", "PW7_12.buf", "PW7_3x.buf", "PW7_2.csv", "PW70_4.buf", "LOG_1.buf" })
            writeFile(inBuffer(name), "x");
        QCOMPARE(store->deleteMemorySetCopies(QStringLiteral("PW7")), 2);
        QCOMPARE(bufferFiles(), QStringList({ "LOG_1.buf", "PW70_4.buf", "PW7_2.csv", "PW7_3x.buf" }));
    }

    // A download writes a file of its own; the set's name is given to it
    // only when it holds what the set holds. What an interrupted download
    // left is replaced by the next one, and goes when the folder is cleaned.
    void downloadsTakeTheSetsNameOnlyWhole_data()
    {
        QTest::addColumn<int>("records");   // of the 20 the set holds
        QTest::newRow("whole") << 20;
        QTest::newRow("cut off in the last tenth") << 19;
        QTest::newRow("one record too many") << 21;
    }
    void downloadsTakeTheSetsNameOnlyWhole()
    {
        QFETCH(int, records);
        auto store = makeStore(8, 2);   // records reach the file at each full write buffer
        const QString copy = inBuffer("ktr_5.buf");
        const QString download = copy + QStringLiteral(".part");
        writeFile(download, QByteArray(5000, 'x'));   // left by an earlier download
        // The download opens "ktr_5.buf.part" rather than the set's own name, and starts
        // buffering.
        QVERIFY(store->setDownloadFilename(QStringLiteral("ktr_5")));
        QVERIFY(StoreFlags::bufferingHDD);
        QCOMPARE(store->buff_file->getFilePath(), download);
        // The 5000 stale bytes are truncated to a fresh 20-byte header.
        QCOMPARE(QFileInfo(download).size(), qint64(20));
        for (int i = 0; i < records; ++i)
            store->appendDataPoints(at(i * 10), recordRow(i, 2));
        // Until the download is kept, no file carries the set's own name.
        QVERIFY(!QFile::exists(copy));
        store->stopBufferingHDD(true);
        const bool whole = records == 20;
        // 20 + 20 * 16 = 340 bytes are expected; 19 records give 324 and 21 give 356, and either
        // is refused with the part removed.
        QCOMPARE(store->keepDownload(QStringLiteral("ktr_5"), 20 + 20 * 16), whole);
        QCOMPARE(bufferFiles(), whole ? QStringList({ "ktr_5.buf" }) : QStringList());
        if (whole) {
            // A kept download leaves the store's buffer file pointing at the renamed copy.
            QCOMPARE(store->buff_file->getFilePath(), copy);
            QCOMPARE(fileBytes(copy).size(), 20 + 20 * 16);
        }
    }

    void setsTakenFromTheirCopyAreKept()
    {
        auto store = makeStore(8, 2);
        writeFile(inBuffer("ktr_6.buf"), QByteArray(52, 'x'));
        // With no ".part" present, the existing copy stays and is reported kept, though its 52
        // bytes differ from 1000.
        QVERIFY(store->keepDownload(QStringLiteral("ktr_6"), 1000));
        QCOMPARE(bufferFiles(), QStringList({ "ktr_6.buf" }));
    }

    void unfinishedDownloadsGoWithTheFolder_data()
    {
        QTest::addColumn<int>("cleaning");
        QTest::newRow("the meter's memory erased") << 0;
        QTest::newRow("the card's directory arrives") << 1;
        QTest::newRow("every buffer file deleted") << 2;
        QTest::newRow("a probe's file dropped") << 3;
    }
    void unfinishedDownloadsGoWithTheFolder()
    {
        QFETCH(int, cleaning);
        auto store = makeStore(8, 1);
        // Each kept file has an unfinished ".part" beside it.
        for (const char* name : { "PW7_1.buf", "PW7_1.buf.part", "LOG1.CSV", "LOG1.CSV.part" })
            writeFile(inBuffer(name), "x");
        switch (cleaning) {
        case 0:
            // Erasing the meter's memory removes PW7_1.buf and its part; the text file and its
            // part stay.
            store->deleteMemorySetCopies(QStringLiteral("PW7"));
            QCOMPARE(bufferFiles(), QStringList({ "LOG1.CSV", "LOG1.CSV.part" }));
            break;
        case 1:
            // LOG1.CSV stays listed and its part goes, while the memory-set files are left alone.
            store->removeUnlistedBufferFiles({ "LOG1.CSV,1" });
            QCOMPARE(bufferFiles(), QStringList({ "LOG1.CSV", "PW7_1.buf", "PW7_1.buf.part" }));
            break;
        case 2:
            QCOMPARE(store->deleteAllBufferFiles(), 0);
            QCOMPARE(bufferFiles(), QStringList());
            break;
        case 3:
            // Each call removes only the part of the name given: "PW7_1.buf.part" for a plain
            // name, "LOG1.CSV.part" for a text name.
            store->discardDownload(QStringLiteral("PW7_1"));
            store->discardDownload(QStringLiteral("LOG1.CSV"));
            QCOMPARE(bufferFiles(), QStringList({ "LOG1.CSV", "PW7_1.buf" }));
            break;
        }
    }

    void beforeInitTheFolderIsNotTouched()
    {
        // Built without makeStore, so no buffer folder is set; every call must leave the
        // filesystem alone.
        MeterDataBuffer store;
        // -1 tells that no folder was searched, as distinct from a count of failures.
        QCOMPARE(store.deleteAllBufferFiles(), -1);
        QCOMPARE(store.deleteMemorySetCopies(QStringLiteral("x")), 0);
        QVERIFY(!store.deleteUnusedBuffers(QStringLiteral("x"), {}));
        store.clearBinaryBufferFiles();
        store.removeUnlistedBufferFiles({});
        QVERIFY(!store.deleteBufferedDataSet(QStringLiteral("a.csv")));
    }

    void hostileNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("climbing") << "../../x";
        QTest::newRow("sub folder") << "a/b";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("climbing csv") << "../x.csv";
    }
    void hostileNamesStayInTheFolder()
    {
        QFETCH(QString, name);
        auto store = makeStore(16, 2);
        store->setDecPos({ 2, 2, 2 }, { 2, 2, 2 });
        // Where each name would lead: files that must be neither read nor changed.
        QVERIFY(QDir().mkpath(inBuffer("a")));
        // Where each name leads with and without ".buf" appended; ".." plus ".buf" gives "...buf".
        const QStringList targets = { inBuffer("../../x"), inBuffer("../../x.buf"), inBuffer("a/b"),
                                      inBuffer("a/b.buf"), inBuffer("../x.csv"), inBuffer("...buf") };
        for (const QString& path : targets)
            writeFile(path, "outside line\n");
        FileControl dest(inBuffer("combined.csv"));
        // Counts finish signals to show that a refused combine never reports an end.
        QSignalSpy finished(store.get(), &MeterDataBuffer::data_save_finished);

        TraceRecorder trace;
        QVERIFY(!store->compareFileNameWithBufferedFiles(name, 0));
        QVERIFY(!store->deleteBufferedDataSet(name));
        QVERIFY(!store->compareWithBufferFile(name, 0, 0));
        QVERIFY(!store->appendToCombineFile(&dest, name, 10));
        store->removeUnlistedBufferFiles({ name.toLatin1() + ",13" });
        // Exactly four traces of the rejection are expected from these five calls.
        QCOMPARE(trace.countContaining("ERROR/FILENAME: Unsafe file name rejected = \"" + name + "\""), 4);

        for (const QString& path : targets)
            QCOMPARE(fileBytes(path), QByteArray("outside line\n"));
        QVERIFY(!QFile::exists(dest.getFilePath()));
        QCOMPARE(finished.count(), 0);
        // No rejected name leaves the store with a buffer file object.
        QVERIFY(!store->buff_file);   // not pointed anywhere
        // Some targets lie outside the buffer folder, so they are removed here.
        for (const QString& path : targets)
            QFile::remove(path);
    }

    void combineOfAnUpperCaseCsvEnds_data()
    {
        QTest::addColumn<uint>("step");
        QTest::addColumn<int>("progressSteps");
        QTest::newRow("step 2") << 2u << 4;
        // A step of 0 is taken as 1: the first report carries 1, and more reports are sent.
        QTest::newRow("step 0 counts as 1") << 0u << 9;
    }
    void combineOfAnUpperCaseCsvEnds()
    {
        QFETCH(uint, step);
        QFETCH(int, progressSteps);
        auto store = makeStore(16, 2);
        // CRLF line ends, and a last line without one.
        writeFile(inBuffer("LOG1.CSV"), "a,b\r\n1,2\r\n3,4");
        writeFile(inBuffer("combined.csv"), "head\n");   // what the caller wrote before
        FileControl dest(inBuffer("combined.csv"));
        QSignalSpy progress(store.get(), &MeterDataBuffer::recordsDownloaded);
        QSignalSpy restarts(store.get(), &MeterDataBuffer::restartTimeout);
        QSignalSpy finished(store.get(), &MeterDataBuffer::data_save_finished);
        {
            // In its own scope, so the alarm and the size limit end before the checks.
            TimeLimit limit(10);
            QVERIFY(store->appendToCombineFile(&dest, QStringLiteral("LOG1.CSV"), step));
        }
        QVERIFY(!dest.isOpen());
        // Appended after "head\n": LF line ends, a line end added to the last line, then two empty
        // lines.
        QCOMPARE(fileBytes(dest.getFilePath()), QByteArray("head\na,b\n1,2\n3,4\n\n\n"));
        QCOMPARE(progress.count(), progressSteps);
        // The first report carries the step, taken as at least 1.
        QCOMPARE(progress.first().first().toUInt(), qMax(step, 1u));
        // Each progress report comes with a timeout restart.
        QCOMPARE(restarts.count(), progressSteps);
        QCOMPARE(finished.count(), 1);

        // A second file appends to what the first left, reopening the destination.
        writeFile(inBuffer("LOG2.CSV"), "5,6\n");
        // The destination was closed by the first combine and is reopened for appending.
        QVERIFY(store->appendToCombineFile(&dest, QStringLiteral("LOG2.CSV"), 10));
        QCOMPARE(fileBytes(dest.getFilePath()), QByteArray("head\na,b\n1,2\n3,4\n\n\n5,6\n\n\n"));
    }

    void combineOfABinarySetEnds()
    {
        auto store = downloadedSet(QStringLiteral("ktr_7"), 4);
        FileControl dest(inBuffer("combined.csv"));
        TimeLimit limit(10);
        // From a binary set, only the two closing empty lines reach the destination.
        QVERIFY(store->appendToCombineFile(&dest, QStringLiteral("ktr_7"), 10));
        QCOMPARE(fileBytes(dest.getFilePath()), QByteArray("\n\n"));
    }

    void combineNeedsTheSource()
    {
        auto store = makeStore(16, 2);
        FileControl dest(inBuffer("combined.csv"));
        // The destination is opened before the source is looked for, so a missing source returns
        // false and leaves it open.
        QVERIFY(!store->appendToCombineFile(&dest, QStringLiteral("MISSING.CSV"), 10));
        QVERIFY(dest.isOpen());   // opened first, left for the caller
        // A null destination is refused.
        QVERIFY(!store->appendToCombineFile(nullptr, QStringLiteral("LOG1.CSV"), 10));
    }
};

TARNWICK_TEST_MAIN(BufferedSetsTest)
#include "tst_bufferedsets.moc"
