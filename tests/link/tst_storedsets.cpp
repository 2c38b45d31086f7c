/*
 * Tests reading a meter's stored data over a real pty into the sample store. Covered are the
 * memory and SD directories, memory data sets, SD files, deletions and erasing, plus replies the
 * link must ignore. init resets the store flags, deletes the buffer folder and builds a three-axis
 * model and a fresh MeterDataBuffer. It then starts the link on that store and gives MeterStorage
 * the emulated meter, so stored sets and files answer the link's requests. Tests shape the meter's
 * replies by cutting them into pieces, replacing, delaying or ignoring them, or by answering the
 * sync run with stray frames. They then check signals, traces, store rows, buffer files and the
 * commands on the wire. cleanup stops the link before releasing storage and store, since both
 * serve the link.
 */
#include "data/FileControl.h"
#include "data/MeterDataBuffer.h"
#include "data/StoreFlags.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "link/PtyLinkTest.h"
#include "support/DirEntryBytes.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStorage.h"
#include "support/MeterStream.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "support/WireBytes.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QStandardPaths>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {
// Upper bound for every wait on a reply. Passing tests return as soon as the condition holds.
constexpr int replyTimeoutMs = 8000;

QString bufferFolder()
{
    // The SD download writes its file into this folder, and init deletes it so a file from an
    // earlier test is never read back.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/buffer");
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so a content comparison fails instead of
    // the test stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A text of n bytes that holds neither 0x07 nor anything the link reads.
QByteArray csvBytes(int n)
{
    // Builds lines of the form 00:00:SS.000,N,1.5 with CRLF, where the seconds are the line number
    // modulo 60. Lines are added until n bytes are reached and the text is then cut to exactly n,
    // so the last line may be partial: n = 10 gives 00:00:00.0.
    QByteArray text;
    for (int line = 0; text.size() < n; ++line)
        text += "00:00:" + QByteArray::number(line % 60).rightJustified(2, '0') + ".000," + QByteArray::number(line)
            + ",1.5\r\n";
    return text.left(n);
}

// A cut list of count equal pieces. For example, pieces(100, 13) splits a 1300-byte reply into
// thirteen 100-byte reads.
QList<int> pieces(int size, int count)
{
    QList<int> out;
    for (int i = 0; i < count; ++i)
        out.append(size);
    return out;
}

QList<uint> uintArguments(const QSignalSpy& spy)
{
    // Takes the first argument of each emission as uint, in emission order, for comparing progress
    // steps.
    QList<uint> out;
    for (const QList<QVariant>& emission : spy)
        out.append(emission.first().toUInt());
    return out;
}
} // namespace

// The stored data sets of a meter over a real pty: both directories, memory
// sets and SD files into the sample store, deletions and erasing, and the
// replies that must not be taken from what the meter sent before a command.
class StoredSetsTest : public PtyLinkTest
{
    Q_OBJECT

    MeterModel model;
    // The meter's stored sets and files, which answer the link's directory, download and delete
    // requests.
    std::unique_ptr<MeterStorage> storage;
    // The sample store the link writes downloaded records and SD files into.
    std::unique_ptr<MeterDataBuffer> store;

    void openLink()
    {
        // Opens only when the port is still closed, so a test can call this after a request has
        // already opened it.
        QVERIFY(link->port->isOpen() || link->port->open(QIODevice::ReadWrite));
    }

    // The meter answers every sync run with the tail of a stream frame, as a
    // meter does that was streaming a moment ago: it begins with 0x08. The
    // bytes go out as the sync run does, before the request, however late
    // the meter's thread.
    std::unique_ptr<SyncRunAnswer> answerSyncWithStrayFrame()
    {
        // The same eight bytes as a stream frame tail, beginning with 0x08 and sent as soon as the
        // meter reads a sync run.
        return std::make_unique<SyncRunAnswer>(*meter, bytes({ 0x08, 0x00, 0x01, 0x00, 0x00, 0x12, 0x34, 0x08 }));
    }

    QList<float> storedRow(int row) const
    {
        QList<float> values;
        // One value per store channel at the given row, in channel order.
        for (int c = 0; c < store->numChan; ++c)
            values.append(store->write_data_vecs[c]->at(row));
        return values;
    }

    QList<float> predictedRow(int setNumber, int record) const
    {
        QList<float> values;
        for (int c = 0; c < model.channels(); ++c)
            values.append(float(MeterStream::value(MeterStorage::sample(setNumber, record), c,
                                                   model.streamDecimals.at(c + 1))));
        return values;
    }

    // The store's buffer file for an SD file, created open, as the download expects it.
    void prepareTextFile(const QString& name, int size)
    {
        // The SD download expects a named, sized buffer file already open; without one its bytes
        // reach no file, as sdBytesWrittenNowhereFail shows.
        store->clearBuffers();
        store->setBuffFilename(name, size);
        store->startBufferingHDD();
        QVERIFY(store->buff_file && store->buff_file->isOpen());
    }

private slots:
    void initTestCase()
    {
        // Turns off the data logging categories so their output does not bury the test log.
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.data.*=false"));
        // Lets QSignalSpy hold the QList<quint32> argument of overRangeChanged as a QVariant.
        qRegisterMetaType<QList<quint32>>();
    }

    void init()
    {
        StoreFlags::reset();
        // Removes buffer files from earlier tests so a readback can only see this test's download.
        QDir(bufferFolder()).removeRecursively();
        model = MeterModels::threeAxisGaussmeter();
        store = std::make_unique<MeterDataBuffer>();
        store->init(0, 4096, QStringLiteral("KTR"));
        // The store gets the model's channel count, while the link below gets one more than that.
        store->setADCSetting(model.channels(), 1);
        QVERIFY(startLink(store.get()));
        storage = std::make_unique<MeterStorage>(*meter, model);
        link->setNumChan(model.channels() + 1);
        // Only four over-range limits are given; undecodableRecords depends on a fifth decimal
        // position having none.
        link->overRangeList = { 19999.0f, 1999.9f, 199.99f, 19.999f };
    }

    void cleanup()
    {
        stopLink();
        // Storage holds the meter, so it is released only after the link has stopped.
        storage.reset();
        store.reset();
    }

    // --- the meter-memory directory ---

    void memoryDirectory_data()
    {
        // Each entry is 16 bytes, so the size signal carries entries times 16. The expected reply
        // length is in 512-byte pages: 0 or 3 entries (48 bytes) expect 512. 32 entries fill
        // exactly 512 bytes and expect 1024.
        QTest::addColumn<QList<int>>("setNumbers");
        QTest::addColumn<QList<int>>("cuts");
        QTest::addColumn<int>("expectedBytes");
        QTest::newRow("empty") << QList<int>() << QList<int>() << 512;
        QTest::newRow("3 entries") << QList<int>({ 3, 600, 1100 }) << QList<int>() << 512;
        // The size word cut after its first byte, then an entry cut in two.
        QTest::newRow("3 entries in 1, 17 and the rest") << QList<int>({ 3, 600, 1100 }) << QList<int>({ 1, 17 })
                                                         << 512;
        // Set numbers 0, 257, 514 and so on, so entries differ in number, record count and field
        // type.
        QList<int> many;
        for (int i = 0; i < 32; ++i)
            many.append(i * 257);
        QTest::newRow("32 entries, one page more than they fill") << many << QList<int>() << 1024;
        QTest::newRow("32 entries in pieces") << many << pieces(100, 10) << 1024;
    }

    void memoryDirectory()
    {
        QFETCH(QList<int>, setNumbers);
        QFETCH(QList<int>, cuts);
        QFETCH(int, expectedBytes);
        QByteArray entries;
        for (int number : setNumbers) {
            // Records are 10 plus number mod 7 and the field type is number mod 3: set 600 has 15
            // records and field type 0.
            const MeterStorage::DataSet set = storage->addDataSet(number, 10 + number % 7, number % 3);
            entries += directoryEntry(set.number, set.fieldType, set.page, set.records, set.adcIndex);
        }
        // The next reply is delivered in reads of these sizes; an empty list sends it whole.
        storage->cutNextReply(cuts);
        TraceRecorder traces;
        QSignalSpy sizes(link.get(), &SerialInterface::dirSizeRcvd);
        QSignalSpy complete(link.get(), &SerialInterface::directoryComplete);
        QSignalSpy errors(link.get(), &SerialInterface::downloadError);

        // The link opens the port itself. The meter must then go quiet, and a further 50 ms must
        // pass, so a second completion would show up in the count.
        link->getDirectory();
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, replyTimeoutMs);
        QVERIFY(meter->waitForQuiet(150, replyTimeoutMs));
        QTest::qWait(50);

        QCOMPARE(complete.count(), 1);
        QCOMPARE(complete.first().first().toInt(), setNumbers.size());
        QCOMPARE(errors.count(), 0);
        // The buffer holds only the announced entries, not the page padding after them.
        QCOMPARE(link->getDirectoryBuffer(), entries);
        QCOMPARE(link->dirEntryCount, setNumbers.size());
        QCOMPARE(serialLinkState().dirExpectedBytes, qint64(expectedBytes));
        // The received count is the pages plus the two-byte size word, e.g. 512 + 2 = 514.
        QCOMPARE(serialLinkState().dirBytesReceived, uint(expectedBytes + 2));
        QCOMPARE(sizes.count(), 1);
        QCOMPARE(sizes.first().at(0).toUInt(), uint(setNumbers.size() * 16));
        QCOMPARE(sizes.first().at(1).toString(),
                 QStringLiteral("Downloading Directory Size= %1B").arg(setNumbers.size() * 16));
        QVERIFY(traces.contains(QStringLiteral("STATUS/GETDIR: Sending directory request")));
        QVERIFY(traces.contains(QStringLiteral("STATUS/SERIAL: All dir bytes rcvd = %1").arg(expectedBytes + 2)));
        // A first piece of one byte splits the size word, which the link traces before waiting for
        // the second byte.
        if (!cuts.isEmpty() && cuts.first() == 1)
            QVERIFY(traces.contains(QStringLiteral("ERROR/GETDIR: Directory size bytes=1")));
        // A stream is stopped first, then the meter once more; the reply state
        // stays until Meter ends the exchange.
        QCOMPARE(commandBytes(meter->commands()),
                 QList<QByteArray>({ six(0xFF), six(0x14), six(0x14), six(0xFF), six(0x05) }));
        QCOMPARE(link->readState, int(SerialInterface::READ_DIRECTORY));
        // A read buffer size of 0 means the port keeps every byte it reads, with no limit.
        QCOMPARE(link->port->readBufferSize(), qint64(0));
        link->terminateDownload();
        // terminateDownload frees the directory buffer entirely, so it is null and not merely
        // empty.
        QVERIFY(link->getDirectoryBuffer().isNull());
    }

    // Unused slots are skipped; nothing but the announced entries is read,
    // whatever the filler of the page holds.
    void unusedEntriesAndFillerAreNotListed_data()
    {
        QTest::addColumn<char>("filler");
        QTest::newRow("filler 0x00") << char(0x00);
        QTest::newRow("filler 0x48") << char(0x48);
    }

    void unusedEntriesAndFillerAreNotListed()
    {
        QFETCH(char, filler);
        // The filler fills the rest of the page after the entries; both rows must list the same
        // two entries.
        storage->setFiller(filler);
        const MeterStorage::DataSet first = storage->addDataSet(7, 20);
        // An unused slot between the two sets is skipped, so completion reports 2 and not 3.
        storage->addUnusedEntry();
        const MeterStorage::DataSet second = storage->addDataSet(8191, 20, 2);
        QSignalSpy complete(link.get(), &SerialInterface::directoryComplete);
        link->getDirectory();
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, replyTimeoutMs);
        QCOMPARE(complete.first().first().toInt(), 2);
        QCOMPARE(link->getDirectoryBuffer(),
                 directoryEntry(7, 0, first.page, 20, first.adcIndex)
                     + directoryEntry(8191, 2, second.page, 20, second.adcIndex));
    }

    // "No valid directory" is dropped; the next bytes start the reply afresh.
    void invalidSizeWordIsDropped()
    {
        storage->addDataSet(5, 3);
        // The meter does not answer the first GETDIR, so the test can send its own bytes. It sends
        // an invalid size word of 0xFF 0xFF, then the real reply once the link has traced the
        // rejection.
        storage->ignoreNext(EmulatedMeter::GETDIR, 1);
        TraceRecorder traces;
        QSignalSpy complete(link.get(), &SerialInterface::directoryComplete);
        link->getDirectory();
        meter->send(bytes({ 0xFF, 0xFF }));
        QTRY_VERIFY_WITH_TIMEOUT(traces.contains(QStringLiteral("size invalid")), replyTimeoutMs);
        meter->send(storage->directoryReply());
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, replyTimeoutMs);
        // Completion counts only the set in the good reply, so nothing of the invalid word was
        // kept.
        QCOMPARE(complete.first().first().toInt(), 1);
    }

    // About 230 progress reports per directory, the size word not counted.
    void directoryProgress()
    {
        // 40 entries of 16 bytes make 640 directory bytes, sent in small pieces so progress is
        // reported many times.
        for (int i = 0; i < 40; ++i)
            storage->addDataSet(i, 5);
        QSignalSpy progress(link.get(), &SerialInterface::recordsDownloaded);
        QSignalSpy complete(link.get(), &SerialInterface::directoryComplete);
        storage->cutNextReply(pieces(2, 100), 1);
        link->getDirectory();
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, replyTimeoutMs);
        // 640 directory bytes: a report every 2 bytes or more, until the last page is in.
        uint counted = 0;
        for (uint step : uintArguments(progress)) {
            // 640 / 230 is 2 in integer division, so each report covers at least two bytes.
            QVERIFY(step >= 640 / 230);
            counted += step;
        }
        // The steps add up to the 1024-byte page total, or one short of it.
        QVERIFY(counted == 1023 || counted == 1024);
    }

    // --- the SD-card directory ---

    void sdDirectory_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<int>>("cuts");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QByteArray>("entries");
        // Three header bytes, of which the third is the file count here, then name,size pairs each
        // ended by ';'. The buffer keeps the pairs without the final ';'.
        QTest::newRow("two files") << QByteArray("\x00\x00\x02" "a.csv,10;b.csv,20;", 21) << QList<int>() << 2
                                   << QByteArray("a.csv,10;b.csv,20");
        QTest::newRow("two files in pieces") << QByteArray("\x00\x00\x02" "a.csv,10;b.csv,20;", 21)
                                             << QList<int>({ 1, 1, 1, 4, 9 }) << 2
                                             << QByteArray("a.csv,10;b.csv,20");
        // An empty card reports 0 files and lists nothing.
        QTest::newRow("empty card") << QByteArray("\x00\x00\x00", 3) << QList<int>() << 0 << QByteArray();
        // 0x07 followed by a code is an error and completes with the negated code: 0x02 gives -2
        // and 0x09 gives -9.
        QTest::newRow("no file") << bytes({ 0x07, 0x02 }) << QList<int>() << -2 << QByteArray();
        QTest::newRow("no card") << bytes({ 0x07, 0x09 }) << QList<int>() << -9 << QByteArray();
        // The code of an error cut off from its 0x07 is waited for.
        QTest::newRow("no card, code apart") << bytes({ 0x07, 0x09 }) << QList<int>({ 1 }) << -9 << QByteArray();
        // A reply not starting with 0x00 completes with 0 files and sends no size report.
        QTest::newRow("no header") << bytes({ 0x01, 0x00, 0x02 }) << QList<int>() << 0 << QByteArray();
        // Every code is an error, however large: none is a count of files.
        QTest::newRow("code 0x80") << bytes({ 0x07, 0x80 }) << QList<int>() << -128 << QByteArray();
        QTest::newRow("code 0xFF") << bytes({ 0x07, 0xFF }) << QList<int>() << -255 << QByteArray();
        // A first read of one byte ends with the 0x07; the code byte arrives only in the next
        // read.
        QTest::newRow("code 0x80 after a chunk ending in 0x07") << bytes({ 0x07, 0x80 }) << QList<int>({ 1 }) << -128
                                                               << QByteArray();
        // Bytes after the error code do not turn the reply into a listing.
        QTest::newRow("code 0xFF, more after it") << bytes({ 0x07, 0xFF, 0x00, 0x02 }) << QList<int>() << -255
                                                  << QByteArray();
    }

    void sdDirectory()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QList<int>, cuts);
        QFETCH(int, expected);
        QFETCH(QByteArray, entries);
        // The meter's next SD directory answer is replaced with the row's bytes, then cut as
        // listed.
        storage->replaceNextReply(EmulatedMeter::GET_SD_DIR, reply);
        storage->cutNextReply(cuts);
        TraceRecorder traces;
        WriteClock clock;
        QSignalSpy sizes(link.get(), &SerialInterface::dirSizeRcvd);
        QSignalSpy progress(link.get(), &SerialInterface::recordsDownloaded);
        QSignalSpy complete(link.get(), &SerialInterface::directoryComplete);

        link->getSDDirectory();
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, replyTimeoutMs);
        QVERIFY(meter->waitForQuiet(150, replyTimeoutMs));
        QTest::qWait(50);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(complete.first().first().toInt(), expected);
        QCOMPARE(commandBytes(meter->commands()),
                 QList<QByteArray>({ six(0xFF), six(0x14), six(0x14), six(0xFF), six(0x26) }));
        // Writes 3 and 4 are the second sync run and the SD directory request, which must be at
        // least 200 ms apart.
        QVERIFY(clock.msBetween(3, 4) >= 200);
        QVERIFY(traces.contains(QStringLiteral("STATUS/GETDIR: Sending SD directory request")));
        // A size report comes only for a listing that starts with 0x00. Its number is the file
        // count, e.g. 2 for the two-file rows.
        if (expected >= 0 && reply.at(0) == 0) {
            QCOMPARE(sizes.count(), 1);
            QCOMPARE(sizes.first().at(0).toUInt(), uint(expected));
            QCOMPARE(sizes.first().at(1).toString(), QStringLiteral("Downloading Directory Size = %1B").arg(expected));
        } else {
            QCOMPARE(sizes.count(), 0);
        }
        if (expected > 0) {
            // A listing gives one progress report carrying the file count.
            QCOMPARE(uintArguments(progress), QList<uint>({ uint(expected) }));
            QCOMPARE(link->getDirectoryBuffer(), entries);
            QVERIFY(traces.contains(QStringLiteral("STATUS/SERIAL: All SD dir files rcvd = %1").arg(expected)));
        }
        if (expected < 0)
            QVERIFY(traces.contains(QStringLiteral("ERROR/GET_SD_DIR: Error detected = ") + reply.toHex()));
    }

    // The text of the announced files is bounded by the longest entry a card
    // can list (a 255-byte name, ',', ten digits, ';'): beyond it the reply
    // is garbled and fails; up to it, it is read.
    void sdDirectoryIsBounded_data()
    {
        // The longest entry is 255 + 1 + 10 + 1 = 267 bytes, so two such entries are 534 bytes of
        // text. Filler of 534 pushes the text past that bound, and 5000 bytes with no ';' never
        // end an entry.
        QTest::addColumn<int>("nameBytes");
        QTest::addColumn<int>("filler");
        QTest::addColumn<bool>("garbled");
        QTest::newRow("two of the longest entries") << 255 << 0 << false;
        QTest::newRow("bytes beyond two of the longest entries") << 255 << 2 * 267 << true;
        QTest::newRow("no entry end at all") << 0 << 5000 << true;
    }

    void sdDirectoryIsBounded()
    {
        QFETCH(int, nameBytes);
        QFETCH(int, filler);
        QFETCH(bool, garbled);
        const QByteArray name(nameBytes, 'n');
        QByteArray reply = bytes({ 0x00, 0x00, 0x02 });
        reply += QByteArray(filler, 'x');
        // 4294967295 is the ten-digit largest 32-bit unsigned value, the widest size an entry can
        // carry.
        reply += name + ",4294967295;" + name + ",4294967295;";
        storage->replaceNextReply(EmulatedMeter::GET_SD_DIR, reply);
        // The reply goes out in 100-byte pieces, reply.size() / 100 of them.
        storage->cutNextReply(pieces(100, reply.size() / 100), 1);
        TraceRecorder traces;
        QSignalSpy complete(link.get(), &SerialInterface::directoryComplete);
        QSignalSpy errors(link.get(), &SerialInterface::downloadError);
        link->getSDDirectory();
        QVERIFY(meter->waitForQuiet(150, replyTimeoutMs));
        // The reply must end in exactly one outcome, completion or error, never both.
        QTRY_COMPARE_WITH_TIMEOUT(complete.count() + errors.count(), 1, replyTimeoutMs);
        QTest::qWait(50);
        QCOMPARE(errors.count(), garbled ? 1 : 0);
        QCOMPARE(complete.count(), garbled ? 0 : 1);
        if (garbled) {
            QVERIFY(traces.containsText(QStringLiteral("ERROR/GET_SD_DIR: Garbled directory")));
            // A garbled reply is cut off before the link keeps more than two longest entries of
            // bytes.
            QVERIFY(link->byteBuffer.size() <= 2 * 267);
        } else {
            QCOMPARE(complete.first().first().toInt(), 2);
        }
    }

    void sdDirectoryFromTheCard()
    {
        // A file of zero bytes is still listed, as E.CSV,0. The listing follows the order the
        // files were added.
        storage->addFile("E.CSV", QByteArray());
        storage->addFile("b.csv", csvBytes(999));
        QSignalSpy complete(link.get(), &SerialInterface::directoryComplete);
        link->getSDDirectory();
        QTRY_COMPARE_WITH_TIMEOUT(complete.count(), 1, replyTimeoutMs);
        QCOMPARE(complete.first().first().toInt(), 2);
        QCOMPARE(link->getDirectoryBuffer(), QByteArray("E.CSV,0;b.csv,999"));
    }

    void sdErrorCodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Codes 1 to 6 index this list at code - 1. qMin makes codes 6, 8 and 9 all trace
        // FILE_DELETE.
        const QStringList names = { "BAD_FILE", "NO_FILE", "FILE_OPEN", "FILE_READ", "FILE_CLOSE", "FILE_DELETE" };
        for (int code = 1; code <= 9; ++code) {
            // Code 7 is itself a 0x07, the last of the bytes, with nothing after it.
            const QString text = code == 7 ? QString() : "ERROR/SERIAL: parseSDReadError() - SD_ERROR_" + names.at(qMin(code, 6) - 1);
            // Each row puts a stray 0x41 before the 0x07 so the error pair is not at the start.
            QTest::addRow("code %d", code) << bytes({ 0x41, 0x07, code }) << text;
        }
        // Code 0 and code 10 are outside the listed codes and trace nothing, and a 0x07 with
        // nothing after it traces nothing either.
        QTest::newRow("code 0") << bytes({ 0x07, 0x00 }) << QString();
        QTest::newRow("0x07 at the end") << bytes({ 0x07, 0x01, 0x07 }) << QString();
        QTest::newRow("code 10") << bytes({ 0x07, 0x0A }) << QString();
        // With two 0x07 bytes the last one is read, so 0x05 gives FILE_CLOSE.
        QTest::newRow("the last 0x07 counts") << bytes({ 0x07, 0x01, 0x07, 0x05 })
                                              << "ERROR/SERIAL: parseSDReadError() - SD_ERROR_FILE_CLOSE";
        QTest::newRow("no 0x07") << bytes({ 0x01, 0x02 }) << QString();
    }

    void sdErrorCodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        TraceRecorder traces;
        SerialInterface::parseSDReadError(bytes);
        // A row traces exactly one parse error, or none when its text is empty.
        QCOMPARE(traces.countStartingWith(QStringLiteral("ERROR/SERIAL: parseSDReadError()")), text.isEmpty() ? 0 : 1);
        if (!text.isEmpty())
            QVERIFY(traces.contains(text));
    }

    // --- memory sets ---

    void memorySetDownload_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("seed");
        QTest::newRow("1 record") << 1 << 0;
        QTest::newRow("5 records") << 5 << 0;
        QTest::newRow("300 records") << 300 << 0;
        // A non-zero seed makes the meter cut its replies into pieces chosen from that seed.
        QTest::newRow("40 records in pieces") << 40 << 11;
    }

    void memorySetDownload()
    {
        QFETCH(int, records);
        QFETCH(int, seed);
        // Set 600 with field type 1 is stored at page 2, which shows in the request below as 0x00
        // 0x02.
        const MeterStorage::DataSet set = storage->addDataSet(600, records, 1, 2);
        if (seed != 0)
            meter->setChunking(true, quint32(seed), 7);
        TraceRecorder traces;
        QSignalSpy progress(link.get(), &SerialInterface::recordsDownloaded);
        QSignalSpy done(link.get(), &SerialInterface::fileDownloadComplete);
        QSignalSpy formats(link.get(), &SerialInterface::overRangeChanged);
        QSignalSpy errors(link.get(), &SerialInterface::downloadError);

        // The call returns at once; it sets the dataset state and 24-byte records before any reply
        // arrives.
        QVERIFY(link->downloadDataSet(set.page, records));
        QCOMPARE(link->readState, int(SerialInterface::READ_DATASET));
        QCOMPARE(link->frameSize, 24);
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, replyTimeoutMs);
        QVERIFY(meter->waitForQuiet(150, replyTimeoutMs));

        QCOMPARE(done.first().first().toLongLong(), qlonglong(records));
        QCOMPARE(errors.count(), 0);
        // One progress report of 1 per record after the first: 5 records give four reports.
        QCOMPARE(uintArguments(progress), QList<uint>() << QVector<uint>(records - 1, 1).toList());
        // writeIndex is the last written row, so 1 record leaves it at 0.
        QCOMPARE(int(store->writeIndex + 1), records);
        for (int r = 0; r < records; ++r)
            QCOMPARE(storedRow(r), predictedRow(600, r));
        // The time column: tenths of a second since the set began.
        const QDateTime first = store->write_time_vector->at(0);
        // Records are a tenth of a second apart and start at midnight, so 300 records span 29900
        // ms.
        QCOMPARE(first.msecsTo(store->write_time_vector->at(records - 1)), qint64(records - 1) * 100);
        QCOMPARE(first.time().msecsSinceStartOfDay(), 0);
        QCOMPARE(link->lastSampleIndex, 0); // the closing stop resets it
        QCOMPARE(link->readState, int(SerialInterface::READ_IDLE));
        QCOMPARE(link->fieldType, -1);
        QCOMPARE(formats.count(), 1);
        // One format change is emitted per download; this is the list the three-axis model's
        // records produce.
        QCOMPARE(formats.first().first().value<QList<quint32>>(), QList<quint32>({ 1, 1, 1, 1, 0, 0 }));

        // Two stops and a sync run, the request, then the closing stops.
        QCOMPARE(commandBytes(meter->commands()),
                 QList<QByteArray>({ six(0x14), six(0x14), six(0xFF), bytes({ 0x0B, 0x00, 0x02, 0x00, records >> 8, records & 0xFF }),
                                     six(0x14), six(0xFF), six(0xFF), six(0x14) }));
        QVERIFY(traces.contains(QStringLiteral("Download command sent size= %1").arg(records)));
        QVERIFY(traces.contains(QStringLiteral("STATUS/GET_DATASET/SERIAL: download complete bufferCounter=%1 "
                                               "recordsToDownload=%1")
                                    .arg(records)));
    }

    // A compare probe asks for the first records only.
    void probeAsksForTheFirstRecords()
    {
        // The set holds 5000 records, but only the first 10 are asked for and stored.
        const MeterStorage::DataSet set = storage->addDataSet(12, 5000);
        QSignalSpy done(link.get(), &SerialInterface::fileDownloadComplete);
        QVERIFY(link->downloadDataSet(set.page, 10));
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, replyTimeoutMs);
        QCOMPARE(done.first().first().toLongLong(), qlonglong(10));
        QCOMPARE(int(store->writeIndex + 1), 10);
    }

    void refusedDownloads_data()
    {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        // Negative values are refused first, with both numbers in the trace. After that, a page
        // must fit 16 bits and a size 24 bits, so 0x10000 and 0x1000000 are each one past the
        // limit.
        QTest::newRow("negative page") << qint64(-1) << qint64(5)
                                       << "ERROR/DOWNLOAD: Page Number = -1, size = 5";
        QTest::newRow("negative size") << qint64(3) << qint64(-1)
                                       << "ERROR/DOWNLOAD: Page Number = 3, size = -1";
        QTest::newRow("page 0x10000") << qint64(0x10000) << qint64(5)
                                      << "ERROR/DOWNLOAD: Requested page number out of bounds";
        QTest::newRow("size 0x1000000") << qint64(2) << qint64(0x1000000)
                                        << "ERROR/DOWNLOAD: Requested dataset size out of bounds";
    }

    void refusedDownloads()
    {
        QFETCH(qint64, page);
        QFETCH(qint64, size);
        QFETCH(QString, text);
        TraceRecorder traces;
        // A refused request returns false before anything is written, and the link stays idle.
        QVERIFY(!link->downloadDataSet(page, size));
        QVERIFY(traces.contains(text));
        QTest::qWait(100);
        QVERIFY(meter->received().isEmpty());
        QCOMPARE(link->readState, int(SerialInterface::READ_IDLE));
    }

    void undecodableRecords_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error");
        // A record of all 0xFF bytes is traced in hex and skipped, without a download error.
        QTest::newRow("no record") << QByteArray(24, char(0xFF))
                                   << "ERROR/SERIAL DATA: Data = " + QString::fromLatin1(QByteArray(24, char(0xFF)).toHex())
                                   << false;
        // Decimals 5 on a channel, and only four over-range limits.
        QByteArray noLimit = MeterStream::valueBytes(0x08, 1, 1);
        for (int c = 0; c < 3; ++c)
            noLimit += MeterStream::valueBytes(0x00, 100, c == 1 ? 5 : 1);
        QTest::newRow("decimals without a limit")
            << noLimit << "ERROR/SERIAL DOWNLOAD: No overrange specified for decPos received" << true;
    }

    void undecodableRecords()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, text);
        QFETCH(bool, error);
        // The meter ignores the request so the test can send the single record itself.
        storage->ignoreNext(EmulatedMeter::GET_DATASET, 1);
        TraceRecorder traces;
        QSignalSpy errors(link.get(), &SerialInterface::downloadError);
        QSignalSpy done(link.get(), &SerialInterface::fileDownloadComplete);
        QVERIFY(link->downloadDataSet(1, 3));
        meter->send(record);
        QTRY_VERIFY_WITH_TIMEOUT(traces.contains(text), replyTimeoutMs);
        QCOMPARE(errors.count(), error ? 1 : 0);
        QCOMPARE(done.count(), 0);
    }

    void bytesBeforeTheRequestAreNotRecords_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::newRow("a prompt meter") << 0;
        // Its thread kept off the line at the sync run, as on a busy machine.
        QTest::newRow("a meter late to read on") << 300;
    }

    // A meter that streamed a moment ago: what it sends before the request
    // is neither a record nor the start of one.
    void bytesBeforeTheRequestAreNotRecords()
    {
        QFETCH(int, lateMs);
        // Holds the meter's thread on each sync run for the row's delay before it reads further.
        meter->addHandler([lateMs](const EmulatedMeter::Command& command) {
            if (command.code == EmulatedMeter::SYNC)
                std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
        });
        const std::unique_ptr<SyncRunAnswer> strayFrames = answerSyncWithStrayFrame();
        const MeterStorage::DataSet set = storage->addDataSet(44, 30);
        QSignalSpy done(link.get(), &SerialInterface::fileDownloadComplete);
        QVERIFY(link->downloadDataSet(set.page, 30));
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, replyTimeoutMs);
        // Stray frames did reach the link, yet all 30 stored rows match the set.
        QVERIFY(strayFrames->answered() > 0);
        QCOMPARE(int(store->writeIndex + 1), 30);
        for (int r = 0; r < 30; ++r)
            QCOMPARE(storedRow(r), predictedRow(44, r));
    }

    // A six-channel range has seven value groups; decimals are followed for
    // those the link keeps a position for.
    void sevenGroupRecords()
    {
        // Seven decimal entries describe the six-channel model; entry 0 belongs to the first
        // group.
        model.streamDecimals = { 0, 1, 2, 1, 2, 1, 2 };
        storage = std::make_unique<MeterStorage>(*meter, model);
        store->setADCSetting(6, 1);
        // The link is told seven groups, matching setNumChan(channels + 1) in init.
        link->setNumChan(7);
        const MeterStorage::DataSet set = storage->addDataSet(2, 4);
        QSignalSpy done(link.get(), &SerialInterface::fileDownloadComplete);
        QSignalSpy errors(link.get(), &SerialInterface::downloadError);
        QVERIFY(link->downloadDataSet(set.page, 4));
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, replyTimeoutMs);
        QCOMPARE(errors.count(), 0);
        // The link tracks six decimal positions even though there are seven groups.
        QCOMPARE(serialLinkState().decPosList, QList<quint32>({ 1, 1, 2, 1, 2, 1 }));
        QCOMPARE(storedRow(3), predictedRow(2, 3));
    }

    // --- SD-card files ---

    void sdFileDownload_data()
    {
        // Uncut writes go out as one block. Cut into 100-byte pieces, 1300 bytes land as 600, 600
        // and 100. Extra bytes after the file are dropped and never written.
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("cuts");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QList<uint>>("blocks");
        QTest::newRow("1300 bytes in 100-byte pieces") << 1300 << pieces(100, 13) << QByteArray()
                                                       << QList<uint>({ 600, 600, 100 });
        QTest::newRow("1300 bytes and 5 more") << 1300 << pieces(100, 13) << QByteArray("ABCDE")
                                               << QList<uint>({ 600, 600, 100 });
        QTest::newRow("1300 bytes and 5 more in one piece") << 1300 << QList<int>() << QByteArray("ABCDE")
                                                            << QList<uint>({ 1300 });
        QTest::newRow("999 bytes") << 999 << QList<int>() << QByteArray() << QList<uint>({ 999 });
        QTest::newRow("10 bytes") << 10 << QList<int>() << QByteArray() << QList<uint>({ 10 });
    }

    void sdFileDownload()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, cuts);
        QFETCH(QByteArray, extra);
        QFETCH(QList<uint>, blocks);
        const QByteArray content = csvBytes(size);
        storage->addFile("b.csv", content);
        storage->setBytesAfterFile(extra);
        storage->cutNextReply(cuts, 30);
        // The buffer file must already be named, sized and open when downloadFile is called.
        prepareTextFile(QStringLiteral("b.csv"), size);
        TraceRecorder traces;
        WriteClock clock;
        QSignalSpy progress(link.get(), &SerialInterface::recordsDownloaded);
        QSignalSpy done(link.get(), &SerialInterface::fileDownloadComplete);
        QSignalSpy errors(link.get(), &SerialInterface::downloadError);

        QVERIFY(link->downloadFile(QStringLiteral("b.csv"), size));
        QCOMPARE(link->readState, int(SerialInterface::READ_SD_FILE));
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, replyTimeoutMs);
        QVERIFY(meter->waitForQuiet(150, replyTimeoutMs));
        QTest::qWait(100);

        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().first().toLongLong(), qlonglong(size));
        QCOMPARE(errors.count(), 0);
        // Written in blocks of at least 512 bytes, the rest at the end.
        const QList<uint> written = uintArguments(progress);
        uint total = 0;
        for (int i = 0; i < written.size(); ++i) {
            // Every block except the last is at least 512 bytes, and the blocks add up to the file
            // size.
            QVERIFY(i + 1 == written.size() || written[i] >= 512);
            total += written[i];
        }
        QCOMPARE(total, uint(size));
        // Cut reads may group differently, so exact blocks are compared only when uncut or when
        // three blocks came.
        if (cuts.isEmpty() || written.size() == 3)
            QCOMPARE(written, blocks);
        // Completion does not move the link out of the SD file state.
        QCOMPARE(link->readState, int(SerialInterface::READ_SD_FILE));
        // Buffering is stopped before the file is read back.
        store->stopBufferingHDD(false);
        QCOMPARE(readFile(bufferFolder() + QStringLiteral("/b.csv")), content);
        if (!extra.isEmpty())
            QVERIFY(traces.containsText(QStringLiteral("ERROR/SERIAL: Bytes after the end of the SD file dropped")));
        QVERIFY(traces.contains(QStringLiteral("STATUS/DOWNLOAD: Set successfully in ram")));

        // A single sync run precedes the request, which is six 0x27 bytes, the file name and a
        // terminating zero byte.
        QCOMPARE(commandBytes(meter->commands()), QList<QByteArray>({ six(0xFF), six(0x27) + "b.csv" + '\0' }));
        // At least 250 ms separate the sync run from the file request.
        QVERIFY(clock.msBetween(0, 1) >= 250);
        QVERIFY(traces.contains(QStringLiteral("STATUS/SERIAL: downloadFile() sent size =%1     filename =b.csv")
                                    .arg(size)));
    }

    // A name is sent back as the bytes the directory held.
    void sdNamesGoBackAsTheyCame_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("wire");
        // Latin-1 characters go out as their single bytes, and a name with ../ is sent as it
        // stands.
        QTest::newRow("Latin-1") << QString::fromLatin1("MESSUNG_\xe9\xfc.CSV") << QByteArray("MESSUNG_\xe9\xfc.CSV");
        QTest::newRow("a name that climbs") << QStringLiteral("../evil.csv") << QByteArray("../evil.csv");
    }

    void sdNamesGoBackAsTheyCame()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, wire);
        // No buffer file is prepared; only the name bytes on the wire are checked.
        QVERIFY(link->downloadFile(name, 10));
        QVERIFY(meter->waitForCommands(EmulatedMeter::GET_FILE, 1, replyTimeoutMs));
        QCOMPARE(meter->commands(EmulatedMeter::GET_FILE).first().name, wire);
    }

    void refusedSdNames_data()
    {
        // An empty name, a control byte, a line end and a character outside Latin-1 are each
        // refused.
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("a control byte") << QStringLiteral("a\x01.csv");
        QTest::newRow("a line end") << QStringLiteral("a.csv\n");
        QTest::newRow("not from a Latin-1 directory") << QString::fromUtf8("\xe2\x82\xac.csv");
    }

    void refusedSdNames()
    {
        QFETCH(QString, name);
        TraceRecorder traces;
        // Both download and delete refuse the name and trace it once each. Nothing reaches the
        // meter, and the port is never opened.
        QVERIFY(!link->downloadFile(name, 10));
        link->deleteFile(name);
        QCOMPARE(traces.countStartingWith(QStringLiteral("ERROR/SERIAL: downloadFile() file name refused = ")), 1);
        QCOMPARE(traces.countStartingWith(QStringLiteral("ERROR/SERIAL: deleteFile() file name refused = ")), 1);
        QTest::qWait(100);
        QVERIFY(meter->received().isEmpty());
        QVERIFY(!link->port->isOpen());
    }

    void sdFileErrors_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // The row's code is what the meter answers with; the rows pair 0 with NO_FILE, 4 with
        // FILE_READ and 3 with FILE_OPEN.
        QTest::newRow("missing file") << 0 << "ERROR/SERIAL: parseSDReadError() - SD_ERROR_NO_FILE";
        QTest::newRow("read error") << 4 << "ERROR/SERIAL: parseSDReadError() - SD_ERROR_FILE_READ";
        QTest::newRow("open error") << 3 << "ERROR/SERIAL: parseSDReadError() - SD_ERROR_FILE_OPEN";
    }

    void sdFileErrors()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        storage->setSdError(EmulatedMeter::GET_FILE, code);
        prepareTextFile(QStringLiteral("a.csv"), 10);
        TraceRecorder traces;
        QSignalSpy errors(link.get(), &SerialInterface::downloadError);
        QSignalSpy done(link.get(), &SerialInterface::fileDownloadComplete);
        QVERIFY(link->downloadFile(QStringLiteral("a.csv"), 10));
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, replyTimeoutMs);
        // An SD error ends the download with one downloadError and no completion.
        QVERIFY(traces.contains(QStringLiteral("ERROR/SERIAL: SD data file request triggered TERMINATION")));
        QVERIFY(traces.contains(text));
        QCOMPARE(done.count(), 0);
    }

    // Bytes that reach no file are a failed download, not a finished one.
    void sdBytesWrittenNowhereFail()
    {
        // No buffer file is prepared, so the file's 100 bytes have nowhere to go.
        storage->addFile("LOG.CSV", csvBytes(100));
        QSignalSpy errors(link.get(), &SerialInterface::downloadError);
        QSignalSpy done(link.get(), &SerialInterface::fileDownloadComplete);
        QVERIFY(link->downloadFile(QStringLiteral("LOG.CSV"), 100));
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, replyTimeoutMs);
        QCOMPARE(done.count(), 0);
    }

    // --- deleting and erasing ---

    void deletions_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("afterStream");
        QTest::addColumn<QList<QByteArray>>("wire");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("readBuffer");
        QTest::addColumn<int>("pauseMs"); // between the sync run and the command
        // Deleting set page 0x11 of 20 records sends 0x0C, the page as two bytes, then the size as
        // three bytes: 20 gives 0x00 0x00 0x14.
        const QByteArray set = bytes({ 0x0C, 0x00, 0x11, 0x00, 0x00, 0x14 });
        // A file deletion is six 0x28 bytes, the name and a zero byte.
        const QByteArray file = six(0x28) + "b.csv" + '\0';
        // The last two columns are the port read buffer size the request sets (2, 0 or 1) and the
        // least gap between sync run and command. Erasing on a quiet line waits its full 1000 ms.
        // After a stream no gap is required for erasing, while deleteFile keeps its 1000 ms either
        // way.
        QTest::newRow("deleteDataSet") << "deleteDataSet" << false << QList<QByteArray>({ six(0xFF), set })
                                       << int(SerialInterface::READ_DELETE_SET) << 2 << 0;
        QTest::newRow("deleteFile") << "deleteFile" << false << QList<QByteArray>({ six(0xFF), file })
                                    << int(SerialInterface::READ_DELETE_FILE) << 0 << 1000;
        QTest::newRow("deleteFile after a stream") << "deleteFile" << true << QList<QByteArray>({ six(0xFF), file })
                                                   << int(SerialInterface::READ_DELETE_FILE) << 0 << 1000;
        // A quiet line: the read wait takes its whole time.
        QTest::newRow("deleteAll") << "deleteAll" << false << QList<QByteArray>({ six(0xFF), six(0x13) })
                                   << int(SerialInterface::READ_ERASE) << 1 << 1000;
        QTest::newRow("deleteAll after a stream") << "deleteAll" << true << QList<QByteArray>({ six(0xFF), six(0x13) })
                                                  << int(SerialInterface::READ_ERASE) << 1 << 0;
        QTest::newRow("deleteAllSD") << "deleteAllSD" << false << QList<QByteArray>({ six(0xFF), six(0x29) })
                                     << int(SerialInterface::READ_ERASE_SD) << 1 << 1000;
        QTest::newRow("deleteAllSD after a stream") << "deleteAllSD" << true
                                                    << QList<QByteArray>({ six(0xFF), six(0x29) })
                                                    << int(SerialInterface::READ_ERASE_SD) << 1 << 0;
    }

    // Each request drops what the meter sent after its sync run, so only the
    // acknowledgement of its own command completes it.
    void deletions()
    {
        QFETCH(QString, request);
        QFETCH(bool, afterStream);
        QFETCH(QList<QByteArray>, wire);
        QFETCH(int, state);
        QFETCH(int, readBuffer);
        QFETCH(int, pauseMs);
        storage->addDataSet(4, 20, 0, 0x11);
        storage->addFile("b.csv", "x");
        // The meter holds each acknowledgement for 300 ms, so an early completion can only have
        // come from other bytes.
        storage->setAcknowledgeDelay(300);
        // Rows without a stream send no stray frames.
        const std::unique_ptr<SyncRunAnswer> strayFrames = afterStream ? answerSyncWithStrayFrame() : nullptr;
        openLink();
        QSignalSpy deleted(link.get(), &SerialInterface::deleteComplete);
        qint64 completedAtNs = 0;
        // Records when the completion signal fires, to compare against the command's arrival time.
        connect(link.get(), &SerialInterface::deleteComplete, this,
                [&completedAtNs] { completedAtNs = EmulatedMeter::nowNs(); });
        WriteClock clock;
        const QMap<QString, std::function<void()>> requests = {
            { "deleteDataSet", [&] { link->deleteDataSet(0x11, 20); } },
            { "deleteFile", [&] { link->deleteFile(QStringLiteral("b.csv")); } },
            { "deleteAll", [&] { link->deleteAll(); } },
            { "deleteAllSD", [&] { link->deleteAllSD(); } },
        };
        requests.value(request)();
        // The state is set before the call returns and is the same after completion below.
        QCOMPARE(link->readState, state);
        QCOMPARE(link->port->readBufferSize(), qint64(readBuffer));
        QTRY_COMPARE_WITH_TIMEOUT(deleted.count(), 1, replyTimeoutMs);
        QVERIFY(meter->waitForQuiet(150, replyTimeoutMs));
        QTest::qWait(50);
        QCOMPARE(deleted.count(), 1);
        QCOMPARE(commandBytes(meter->commands()), wire);
        // Completion comes at least 250 ms after the meter read the command, so it followed the
        // delayed acknowledgement.
        QVERIFY(completedAtNs - meter->commands().last().atNs >= 250 * 1000000LL);
        QVERIFY(clock.msBetween(0, 1) >= pauseMs);
        QCOMPARE(link->readState, state);
    }

    void refusedSetDeletions_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("text");
        // Page -1 with size -1 stands for a cleared entry and is traced with both values.
        QTest::newRow("cleared entry") << -1 << -1 << "ERROR/DELETE: Page Number = -1, size = -1";
        QTest::newRow("page 0x10000") << 0x10000 << 5 << "ERROR/DELETE: Requested page number out of bounds";
        QTest::newRow("size 0x1000000") << 2 << 0x1000000 << "ERROR/DELETE: Requested dataset size out of bounds";
    }

    void refusedSetDeletions()
    {
        QFETCH(int, page);
        QFETCH(int, size);
        QFETCH(QString, text);
        // The port is open, so silence on the meter shows the refusal and not a closed line.
        openLink();
        TraceRecorder traces;
        link->deleteDataSet(page, size);
        QVERIFY(traces.contains(text));
        QTest::qWait(100);
        QVERIFY(meter->received().isEmpty());
    }

    // A deletion the meter refuses is not acknowledged.
    void refusedAcknowledgement()
    {
        // The meter answers the SD erase with error code 6, and deleteComplete must never fire.
        storage->setSdError(EmulatedMeter::ERASE_SD, 6);
        QSignalSpy deleted(link.get(), &SerialInterface::deleteComplete);
        link->deleteAllSD();
        QVERIFY(meter->waitForCommands(EmulatedMeter::ERASE_SD, 1, replyTimeoutMs));
        QVERIFY(meter->waitForQuiet(150, replyTimeoutMs));
        QTest::qWait(100);
        QCOMPARE(deleted.count(), 0);
    }

    // The meter's storage follows the deletions.
    void theMeterForgetsDeletedSets()
    {
        // Set 1 is at page 0x20 and set 2 at page 0x30, so deleting page 0x20 leaves set 2.
        storage->addDataSet(1, 5, 0, 0x20);
        storage->addDataSet(2, 5, 0, 0x30);
        storage->addFile("a.csv", "1");
        storage->addFile("b.csv", "2");
        openLink();
        QSignalSpy deleted(link.get(), &SerialInterface::deleteComplete);
        link->deleteDataSet(0x20, 5);
        QTRY_COMPARE_WITH_TIMEOUT(deleted.count(), 1, replyTimeoutMs);
        QCOMPARE(storage->dataSets().size(), 1);
        QCOMPARE(storage->dataSets().first().number, 2);
        link->deleteFile(QStringLiteral("b.csv"));
        QTRY_COMPARE_WITH_TIMEOUT(deleted.count(), 2, replyTimeoutMs);
        // Deleting b.csv leaves a.csv as the only file.
        QCOMPARE(storage->files().size(), 1);
        link->deleteAll();
        QTRY_COMPARE_WITH_TIMEOUT(deleted.count(), 3, replyTimeoutMs);
        // deleteAll empties the memory sets; the SD file is not checked here.
        QVERIFY(storage->dataSets().isEmpty());
    }
};

// Expands to the test program's main for this class. The .moc include below is needed because a
// Q_OBJECT class is declared in a .cpp file.
TARNWICK_TEST_MAIN(StoredSetsTest)
#include "tst_storedsets.moc"
