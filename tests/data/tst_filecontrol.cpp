/*
 * Tests FileControl, a wrapper round one file that takes a type number and a delimiter from its
 * path, writes text through a stream and numbers and blocks with the highest byte first, keeps a
 * running byte count, and can save through a copy that replaces the file only on commit. Each test
 * makes its files in the one temporary folder through path(), drives FileControl through open,
 * write, flush, close, setFile or openForSave, and then checks the bytes with a plain QFile, the
 * byte count, the position or the trace lines. Text writes need an open file. A full disk is made
 * either by a link to /dev/full or by a FileSizeLimit scope.
 */
#include "data/FileControl.h"
#include "support/FileSizeLimit.h"
#include "support/TestMain.h"

#include "support/TraceRecorder.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <memory>

namespace {
// Reads through a plain QFile, apart from FileControl, so the checks see what reached the disk and
// not what FileControl counted.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Writes exact bytes and truncates any earlier content. QVERIFY and QCOMPARE return only from this
// helper, so a failure here marks the test failed while the caller goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}
} // namespace

class FileControlTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // All tests share this one folder, made with the test object. A name used twice sees the
    // earlier test's file unless that file is removed or truncated first.
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

private slots:
    // The rows expect a lower-case ".csv" anywhere in the path to win, even in a folder name or
    // before another extension. They expect ".txt" to match inside a longer extension such as
    // ".txtx". An upper-case or missing extension gives type 4 with a space delimiter.
    void typeFromPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("type");
        QTest::addColumn<char>("delimiter");
        QTest::newRow("csv") << "set.csv" << 0u << ',';
        QTest::newRow("tsv") << "set.tsv" << 1u << '\t';
        QTest::newRow("txt") << "set.txt" << 2u << ' ';
        QTest::newRow("buf") << "ktr.buf" << 3u << '\0';
        QTest::newRow("upper-case CSV") << "DATA.CSV" << 4u << ' ';
        QTest::newRow("no extension") << "notes" << 4u << ' ';
        QTest::newRow("csv inside a folder name") << "old.csv/ktr" << 0u << ',';
        QTest::newRow("tsv then csv") << "a.tsv.csv" << 0u << ',';
        QTest::newRow("buf then csv") << "a.buf.csv" << 0u << ',';
        QTest::newRow("txt inside a longer extension") << "a.txtx" << 2u << ' ';
    }
    // The constructor only classifies the path: nothing is opened and the byte count starts at
    // zero.
    void typeFromPath()
    {
        QFETCH(QString, name);
        QFETCH(uint, type);
        QFETCH(char, delimiter);
        FileControl file(path(name));
        QCOMPARE(file.getType(), type);
        QCOMPARE(file.getDelimiter(), delimiter);
        QCOMPARE(file.getFilePath(), path(name));
        QVERIFY(!file.isOpen());
        QCOMPARE(file.getByteCount(), qint64(0));
    }

    // Any type outside 0 to 3 gets a space, as 4 and 7 show. Type 3, the ".buf" type, gets the NUL
    // character.
    void delimiterTable()
    {
        QCOMPARE(FileControl::delimiterForType(0), ',');
        QCOMPARE(FileControl::delimiterForType(1), '\t');
        QCOMPARE(FileControl::delimiterForType(2), ' ');
        QCOMPARE(FileControl::delimiterForType(3), '\0');
        QCOMPARE(FileControl::delimiterForType(4), ' ');
        QCOMPARE(FileControl::delimiterForType(7), ' ');
    }

    // exists() asks for a plain file, so a folder named like a CSV file counts as absent. size()
    // gives the size without the file being opened.
    void existsOnlyForPlainFiles()
    {
        QVERIFY(QDir(dir.path()).mkpath("folder.csv"));
        QVERIFY(!FileControl(path("folder.csv")).exists());
        QVERIFY(!FileControl(path("missing.csv")).exists());
        writeAll(path("there.csv"), "x");
        QVERIFY(FileControl(path("there.csv")).exists());
        QCOMPARE(FileControl(path("there.csv")).size(), qint64(1));
    }

    // Text is counted only when it goes to an open file and the second argument is true. Here
    // "abc", "," and "d\n" give 3 + 1 + 2 = 6, while "not counted" reaches the disk uncounted. A
    // ".buf" file takes no QString at all: the string is neither written nor counted, so the file
    // stays empty.
    void textWritesAreCountedOnlyWhenWritten()
    {
        FileControl text(path("count.csv"));
        text.write(QStringLiteral("abc"), true);   // not open yet: ignored
        QCOMPARE(text.getByteCount(), qint64(0));
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write(QStringLiteral("abc"), true);
        text.write(',', true);
        text.write(QByteArray("d\n"), true);
        text.write(QStringLiteral("not counted"), false);
        QCOMPARE(text.getByteCount(), qint64(6));
        text.close();
        QCOMPARE(readAll(path("count.csv")), QByteArray("abc,d\nnot counted"));

        FileControl binary(path("count.buf"));
        QVERIFY(binary.open(QIODevice::WriteOnly | QIODevice::Truncate));
        binary.write(QStringLiteral("abc"), true);
        QCOMPARE(binary.getByteCount(), qint64(0));
        binary.close();
        QCOMPARE(binary.size(), qint64(0));
    }

    // A full disk: text the stream could not hand over, whether the file
    // still buffered it or wrote it at once, makes the flush fail.
    void flushReportsFailedTextWrites_data()
    {
        QTest::addColumn<int>("characters");
        QTest::addColumn<bool>("full");
        QTest::newRow("small, room") << 10 << false;
        QTest::newRow("large, room") << 200000 << false;
        QTest::newRow("small, full") << 10 << true;
        QTest::newRow("large, full") << 200000 << true;
    }
    void flushReportsFailedTextWrites()
    {
        QFETCH(int, characters);
        QFETCH(bool, full);
        const QString name = path(QStringLiteral("flush.csv"));
        // QFile::link does not replace an existing entry, so the name is cleared before the full
        // rows link it; the rows with room write a regular file.
        QFile::remove(name);
        if (full)
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), name));
        FileControl text(name);
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write(QString(characters, QLatin1Char('x')), true);
        // The failed write shows up at flush: flush returns false exactly on the full device.
        QCOMPARE(text.flush(), !full);
        text.close();
        // Opened again on a file with room, the earlier failure is gone.
        text.setFile(path(QStringLiteral("room.csv")), FileControl::Csv);
        // The new file must start without the earlier failure: if setFile or open kept it, this
        // flush would still be false.
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write(QStringLiteral("y"), true);
        QVERIFY(text.flush());
    }

    // Numbers and float lists are counted even where nothing is written. Three floats on a closed
    // CSV file count 3 × 4 = 12 bytes and create no file. On the ".buf" file the count is 4 + 8 +
    // 2 × 4 + 2 = 22, and the hex shows each value with its highest byte first.
    void binaryWritesAreBigEndianAndAlwaysCounted()
    {
        FileControl closedText(path("closed.csv"));
        closedText.write(QList<float> { 1.0f, 2.0f, 3.0f }, true);
        QCOMPARE(closedText.getByteCount(), qint64(12));
        QVERIFY(!QFile::exists(path("closed.csv")));

        FileControl file(path("values.buf"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(qint32(0x01020304), true);
        file.write(qint64(-2), true);
        file.write(QList<float> { 1.0f, -2.5f }, true);
        QVERIFY(file.writeBlock("\xaa\xbb", 2, true));
        QCOMPARE(file.getByteCount(), qint64(4 + 8 + 8 + 2));
        file.close();
        QCOMPARE(readAll(path("values.buf")).toHex(),
                 QByteArray("01020304" "fffffffffffffffe" "3f800000" "c0200000" "aabb"));
    }

    // A read of the wrong kind fails and leaves both its target and the position alone: number
    // keeps 7, and readLine still gets the first line. A type-4 file refuses readLine without
    // moving, so it is not at its end. A ".buf" file refuses readLine but reads 0x0000000a as 10
    // and is then at its end.
    void readsOfTheWrongTypeFail()
    {
        writeAll(path("lines.csv"), "first\nsecond\n");
        FileControl text(path("lines.csv"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        qint32 number = 7;
        float value = 7.0f;
        QVERIFY(!text.read(number));
        QVERIFY(!text.read(value));
        QCOMPARE(number, 7);
        QString line;
        QVERIFY(text.readLine(line));
        QCOMPARE(line, QStringLiteral("first"));

        writeAll(path("other"), "first\n");
        FileControl other(path("other"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QVERIFY(!other.readLine(line));
        QVERIFY(!other.atEnd());

        writeAll(path("b.buf"), QByteArray::fromHex("0000000a"));
        FileControl binary(path("b.buf"));
        QVERIFY(binary.open(QIODevice::ReadOnly));
        QVERIFY(!binary.readLine(line));
        QVERIFY(binary.read(number));
        QCOMPARE(number, 10);
        QVERIFY(binary.atEnd());
    }

    // Each float is the four bytes of 1.0f. readFloats(3) on 8 bytes gets two values and returns
    // false. On 12 bytes it gets exactly three with nothing left. On 16 bytes it stops after
    // three, leaving 4 bytes.
    void readFloatsAtTheEnd_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("values");
        QTest::addColumn<bool>("result");
        QTest::addColumn<qint64>("left");
        QTest::newRow("8 bytes") << 8 << 2 << false << qint64(0);
        QTest::newRow("12 bytes") << 12 << 3 << true << qint64(0);
        QTest::newRow("16 bytes") << 16 << 3 << true << qint64(4);
    }
    void readFloatsAtTheEnd()
    {
        QFETCH(int, bytes);
        QFETCH(int, values);
        QFETCH(bool, result);
        QFETCH(qint64, left);
        QByteArray data;
        for (int i = 0; i < bytes / 4; ++i)
            data += QByteArray::fromHex("3f800000");
        writeAll(path("floats.buf"), data);
        FileControl file(path("floats.buf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<float> read;
        QCOMPARE(file.readFloats(3, read), result);
        QCOMPARE(read.size(), values);
        QCOMPARE(read.first(), 1.0f);
        QCOMPARE(file.size() - file.pos(), left);
        QList<float> none;
        // A request for zero floats succeeds and adds nothing, even at the end of the file.
        QVERIFY(file.readFloats(0, none));
        QVERIFY(none.isEmpty());
    }

    // The file is written by QDataStream at version Qt_5_4. FileControl's read must follow that
    // version's QDateTime layout to give back the same instant, milliseconds included.
    void readsAQDateTimeOfTheStreamVersion()
    {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC);
        {
            QFile raw(path("time.buf"));
            QVERIFY(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QDataStream out(&raw);
            out.setVersion(QDataStream::Qt_5_4);
            out << when;
        }
        FileControl file(path("time.buf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDateTime read;
        QVERIFY(file.read(read));
        QCOMPARE(read, when);

        // The null date's day number: no valid date and time.
        writeAll(path("null.buf"), QByteArray::fromHex("8000000000000000") + QByteArray(8, '\0'));
        FileControl nullDate(path("null.buf"));
        QVERIFY(nullDate.open(QIODevice::ReadOnly));
        // The target starts as when, so the check after the failed read shows it kept its earlier
        // value.
        QDateTime untouched = when;
        QVERIFY(!nullDate.read(untouched));
        QCOMPARE(untouched, when);
    }

    // restorePosition seeks to the byte count, not to where the file was. After 100 counted bytes
    // and a reopen at 0 it moves to 100. For the text file, the next write then lands after
    // "0123456789" instead of over it.
    void restorePositionAfterReopen()
    {
        FileControl file(path("restore.buf"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray hundred(100, 'x');
        QVERIFY(file.writeBlock(hundred.constData(), hundred.size(), true));
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.pos(), qint64(0));
        file.restorePosition();
        QCOMPARE(file.pos(), qint64(100));

        FileControl text(path("restore.csv"));
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write(QStringLiteral("0123456789"), true);
        text.close();
        QVERIFY(text.open(QIODevice::ReadWrite));
        text.restorePosition();
        text.write(QStringLiteral("!"), true);
        text.close();
        QCOMPARE(readAll(path("restore.csv")), QByteArray("0123456789!"));
    }

    // Here restorePosition comes right after a text write, with the file still open. It must keep
    // the text not yet flushed and put the next line after it.
    void restorePositionKeepsTextNotYetOnDisk()
    {
        FileControl text(path("pending.csv"));
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write(QStringLiteral("first line\n"), true);
        text.restorePosition();
        text.write(QStringLiteral("second\n"), true);
        text.close();
        QCOMPARE(readAll(path("pending.csv")), QByteArray("first line\nsecond\n"));
    }

    // Both the count and the file size pass 4 GiB, so positions, seek and skip must hold 64-bit
    // values; seek and skip stop at the end of the file.
    void positionsBeyond4GiB()
    {
        // A sparse file: nothing of it is written.
        const qint64 big = (qint64(5) << 30) + 12;
        {
            QFile sparse(path("big.buf"));
            QVERIFY(sparse.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(sparse.resize(big));
        }
        FileControl file(path("big.buf"));
        const QByteArray chunk(1 << 26, '\0');
        // writeBlock on a closed file returns false but still counts. Adding 64 MiB chunks until
        // the count reaches 4 GiB + 8 takes 65 rounds, which leaves a count of 4 GiB + 64 MiB,
        // inside the 5 GiB + 12 file.
        for (qint64 counted = 0; counted < (qint64(4) << 30) + 8; counted += chunk.size())
            QVERIFY(!file.writeBlock(chunk.constData(), chunk.size(), true));   // closed: counted, not written
        QVERIFY(file.open(QIODevice::ReadOnly));
        file.restorePosition();
        QCOMPARE(file.pos(), file.getByteCount());
        QVERIFY(file.pos() > (qint64(4) << 30));

        file.seek((qint64(3) << 30) + 5);
        QCOMPARE(file.pos(), (qint64(3) << 30) + 5);
        // 3 GiB + 5 plus another 3 GiB lies past the end, so the position stops at the size, 5 GiB
        // + 12.
        file.skip(qint64(3) << 30);
        QCOMPARE(file.pos(), big);   // never past the end
        file.seek(big + 100);
        QCOMPARE(file.pos(), big);
        file.close();
        QVERIFY(QFile::remove(path("big.buf")));
    }

    // A failed open or reopen leaves the object closed, so later writes are dropped and uncounted.
    // A folder named like a CSV file and an empty path fail the same way.
    void failedOpenClearsOpened()
    {
        FileControl file(path("good.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.isOpen());
        QVERIFY(!file.reopen(path("missing/folder.csv"), 0, QIODevice::WriteOnly));
        QVERIFY(!file.isOpen());
        file.write(QStringLiteral("lost"), true);
        QCOMPARE(file.getByteCount(), qint64(0));

        QVERIFY(QDir(dir.path()).mkpath("adir.csv"));
        FileControl folder(path("adir.csv"));
        QVERIFY(!folder.open(QIODevice::WriteOnly));
        QVERIFY(!folder.isOpen());

        FileControl empty(QString(), 3);
        QVERIFY(!empty.open(QIODevice::ReadOnly));
    }

    // Deleting the file while it is open must not keep close from closing. The traces show that
    // close reports the existence check and leaves out its close response. Writes after that are
    // dropped.
    void closeAfterTheFileWasDeleted()
    {
        TraceRecorder trace;
        FileControl file(path("gone.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(QFile::remove(path("gone.csv")));
        file.close();
        QVERIFY(!file.isOpen());
        QVERIFY(trace.containsText("STATUS/FILECONTROL: Exist response "));
        QVERIFY(!trace.containsText("STATUS/FILECONTROL: Close response "));
        file.write(QStringLiteral("into a deleted file"), true);
        QCOMPARE(file.getByteCount(), qint64(0));
    }

    // Only the second close traces "File is NOT open!", and it does so once. The first close
    // traces the path and the close response.
    void closeTwiceTraces()
    {
        FileControl file(path("twice.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        TraceRecorder trace;
        file.close();
        QVERIFY(trace.containsText("STATUS/FILECONTROL: close() - " + path("twice.csv") + ", thread: "));
        QVERIFY(trace.containsText("STATUS/FILECONTROL: Close response "));
        QVERIFY(!trace.containsText("STATUS/FILECONTROL: File is NOT open!"));
        file.close();
        QCOMPARE(trace.countContaining("STATUS/FILECONTROL: File is NOT open!"), 1);
    }

    // Open traces the path and the QFile error string, which after a successful open is Qt's
    // default "Unknown error".
    void openTracesPathAndResponse()
    {
        TraceRecorder trace;
        FileControl file(path("traced.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(trace.containsText("STATUS/FILECONTROL: open() - " + path("traced.csv") + ", thread: "));
        QVERIFY(trace.containsText("STATUS/FILECONTROL: Response Unknown error"));
    }

    // setFile closes the current file first, so "kept" reaches first.csv, and it switches the type
    // and the delimiter. The byte count carries over, 4 here. remove() deletes the current file
    // and fails once it is gone.
    void setFileClosesAndRenames()
    {
        FileControl file(path("first.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("kept"), true);
        file.setFile(path("second.buf"), 3);
        QVERIFY(!file.isOpen());
        QCOMPARE(file.getType(), 3u);
        QCOMPARE(file.getDelimiter(), '\0');
        QCOMPARE(file.getByteCount(), qint64(4));   // only grows
        QCOMPARE(readAll(path("first.csv")), QByteArray("kept"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // With false the value is written but not counted, so remove deletes a file that is not
        // empty.
        file.write(qint32(1), false);
        QVERIFY(file.remove());
        QVERIFY(!QFile::exists(path("second.buf")));
        QVERIFY(!file.remove());
    }

    // A write that stops part-way (the disk fills up in it) is a failed
    // write, however large, with the system's reason; nothing follows it.
    void partWrittenTextIsAFailedWrite_data()
    {
        QTest::addColumn<int>("characters");
        QTest::newRow("into the file's buffer") << 300;
        QTest::newRow("past the file's buffer") << 100000;
    }
    void partWrittenTextIsAFailedWrite()
    {
        QFETCH(int, characters);
        const QString name = path(QStringLiteral("part.csv"));
        FileControl text(name);
        QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        {
            // Within this scope writes fail part-way with EFBIG, the reason writeError still gives
            // after the scope ends.
            FileSizeLimit full(100);
            const bool written = text.write(QString(characters, QLatin1Char('x')), true);
            // The failure is reported either by the write or, when the text was still buffered, by
            // the flush after it.
            QVERIFY(!(written && text.flush()));
            // Once a write has failed, every later write fails too, and flush still fails after
            // the scope.
            QVERIFY(!text.write(QStringLiteral("more"), true));
        }
        QCOMPARE(text.writeError(), qt_error_string(EFBIG));
        QVERIFY(!text.flush());
        text.close();
        // At most what was written before the failure: nothing after it.
        const QByteArray bytes = readAll(name);
        // Whatever reached the disk is only x's and no more than was asked for: "more" never
        // follows them.
        QVERIFY(bytes.size() <= characters);
        QCOMPARE(bytes, QByteArray(bytes.size(), 'x'));
    }

    // A save replaces the file only when committed whole; dropped, closed
    // without commit or failed, it leaves the file as it was and no file of
    // its own behind.
    void savesReplaceOnlyWhole_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("committed") << "commit";
        QTest::newRow("closed without commit") << "close";
        QTest::newRow("disk full") << "full";
    }
    void savesReplaceOnlyWhole()
    {
        QFETCH(QString, ending);
        // Each row gets a folder of its own, so the listing at the end sees only saved.csv and
        // whatever the save left behind.
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("saved.csv"));
        writeAll(name, "old");
        FileControl save(name);
        // openForSave leaves the old content in place while the save writes. isSaving stays true
        // until a commit or a close.
        QVERIFY(save.openForSave());
        QVERIFY(save.isSaving());
        QCOMPARE(readAll(name), QByteArray("old"));
        bool committed = false;
        if (ending == QLatin1String("full")) {
            FileSizeLimit full(10);
            save.write(QString(200, QLatin1Char('n')), true);
            committed = save.commit();
        } else {
            QVERIFY(save.write(QStringLiteral("new"), true));
            // writeRaw puts the CR LF bytes in as they are.
            QVERIFY(save.writeRaw("\r\n", true));
            if (ending == QLatin1String("commit"))
                committed = save.commit();
            else
                save.close();
        }
        QCOMPARE(committed, ending == QLatin1String("commit"));
        QVERIFY(!save.isOpen());
        QVERIFY(!save.isSaving());
        QCOMPARE(readAll(name), committed ? QByteArray("new\r\n") : QByteArray("old"));
        // In every row no second file is left beside saved.csv.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList({ "saved.csv" }));
        if (ending == QLatin1String("full"))
            QCOMPARE(save.writeError(), qt_error_string(EFBIG));
    }

    // A device is written to as it is, never replaced by a file.
    void saveToADevice()
    {
        // Through a link to /dev/full the save writes to the device itself. The commit fails with
        // ENOSPC, and afterwards the link is still a link, not a regular file.
        const QString name = path(QStringLiteral("device.csv"));
        QFile::remove(name);
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), name));
        FileControl save(name);
        QVERIFY(save.openForSave());
        save.write(QStringLiteral("lost"), true);
        QVERIFY(!save.commit());
        QCOMPARE(save.writeError(), qt_error_string(ENOSPC));
        QVERIFY(!QFileInfo(QStringLiteral("/dev/full")).isFile());
        QVERIFY(QFileInfo(name).isSymLink());
    }

    // A line torn by a failed write is cut off; whole lines stay.
    void tornLineCutOff_data()
    {
        // Every row starts with the 3-byte "#h\n", matching the 3 passed to cutTornLine.
        // Everything after the last line end is cut, down to those 3 bytes when no line end
        // follows them.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("torn") << QByteArray("#h\na,1\r\nb,2\r\nc,") << QByteArray("#h\na,1\r\nb,2\r\n");
        QTest::newRow("whole") << QByteArray("#h\na,1\r\n") << QByteArray("#h\na,1\r\n");
        QTest::newRow("nothing whole after the start") << QByteArray("#h\nabc") << QByteArray("#h\n");
    }
    void tornLineCutOff()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, kept);
        const QString name = path(QStringLiteral("torn.csv"));
        writeAll(name, bytes);
        FileControl text(name);
        QVERIFY(text.cutTornLine(3));
        QCOMPARE(readAll(name), kept);
    }

    void destructorCloses()
    {
        {
            // Leaving the block destroys the object without a close, which must still put the
            // pending "a\tb" on disk.
            auto file = std::make_unique<FileControl>(path("flushed.tsv"));
            QVERIFY(file->open(QIODevice::WriteOnly | QIODevice::Truncate));
            file->write(QStringLiteral("a\tb"), true);
        }
        QCOMPARE(readAll(path("flushed.tsv")), QByteArray("a\tb"));
    }
};

// A Q_OBJECT class defined in a .cpp file needs the moc output included below it in order to link.
TARNWICK_TEST_MAIN(FileControlTest)
#include "tst_filecontrol.moc"
