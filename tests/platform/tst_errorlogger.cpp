/*
 * Tests ErrorLogger by relaunching this same executable with a --child argument, so each logging
 * run starts in a process whose logger has not been set up yet. The parent then reads the log the
 * child left under the home folder's Documents/Tarnwick/logs. Helpers split that log into session
 * banners and timestamped lines and match them against regular expressions. Before each test, init
 * deletes Documents, so every case begins with no log folder or backup. main picks child mode or
 * the test run from the first argument.
 */
#include "platform/ErrorLogger.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <thread>

namespace {
QString logFolder()
{
    // Built from QDir::homePath at each call, so it follows whatever home the process has at that
    // moment.
    return QDir::homePath() + QStringLiteral("/Documents/Tarnwick/logs");
}
QString logPath()
{
    return logFolder() + QStringLiteral("/app_log.txt");
}
QString backupPath()
{
    return logFolder() + QStringLiteral("/app_log_backup.txt");
}
QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}
// Anchored at both ends, so a banner piece must be exactly the "\n\r"-framed start line with a
// millisecond timestamp followed by the fixed version line.
const QRegularExpression bannerPattern(QStringLiteral(
    "^\\n\\r======== Log Session Started: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ========\\n\\r"
    "Unknown Windows version\\n\\r$"));
// "." does not match a newline, so this matches a single timestamped line and captures the text
// between "] " and the final newline.
const QRegularExpression linePattern(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] (.*)\\n$"));

// One log line in a process of its own: its ErrorLogger starts uninitialised.
void logInChildProcess(const QString& message)
{
    QProcess child;
    // The child runs this executable; main sees the --child argument and calls childMain instead
    // of the tests.
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child-log"), message });
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitCode(), 0);
}

// Splits a log into its session banners and lines.
QList<QByteArray> pieces(const QByteArray& log)
{
    QList<QByteArray> out;
    int at = 0;
    while (at < log.size()) {
        // A piece starting with "\n\r" is a banner running through "version\n\r"; anything else is
        // a line up to and including its '\n'. A banner followed by "[…] x\n" gives two pieces.
        if (log.mid(at, 2) == "\n\r") {
            const int versionEnd = log.indexOf("version\n\r", at);
            const int end = versionEnd + int(strlen("version\n\r"));
            out.append(log.mid(at, end - at));
            at = end;
        } else {
            const int end = log.indexOf('\n', at) + 1;
            out.append(log.mid(at, end - at));
            at = end;
        }
    }
    return out;
}
} // namespace

// Each test case runs ErrorLogger in fresh child processes, since its state is process-wide.
class ErrorLoggerTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QDir(QDir::homePath() + "/Documents").removeRecursively();
    }

    void firstLineCreatesFolderBannerAndLine()
    {
        QVERIFY(!QDir(logFolder()).exists());
        logInChildProcess("Serial Inferface being set up.");
        const QList<QByteArray> log = pieces(readAll(logPath()));
        QCOMPARE(log.size(), 2);
        QVERIFY2(bannerPattern.match(QString::fromLatin1(log[0])).hasMatch(), log[0].constData());
        const auto line = linePattern.match(QString::fromLatin1(log[1]));
        QVERIFY(line.hasMatch());
        QCOMPARE(line.captured(1), QString("Serial Inferface being set up."));
    }

    void secondProcessAppendsANewBanner()
    {
        logInChildProcess("first");
        logInChildProcess("second");
        const QList<QByteArray> log = pieces(readAll(logPath()));
        // Each process writes its own banner before its first line, so two runs give banner, line,
        // banner, line.
        QCOMPARE(log.size(), 4);
        QVERIFY(bannerPattern.match(QString::fromLatin1(log[0])).hasMatch());
        QVERIFY(log[1].endsWith("] first\n"));
        QVERIFY(bannerPattern.match(QString::fromLatin1(log[2])).hasMatch());
        QVERIFY(log[3].endsWith("] second\n"));
    }

    void messageWithLineBreaksIsWrittenAsIs()
    {
        logInChildProcess("one\ntwo");
        // The embedded newline stays in the file, so pieces() would split this message; the check
        // uses endsWith instead.
        QVERIFY(readAll(logPath()).endsWith("] one\ntwo\n"));
    }

    void rotationAtTheThreshold_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("rotated");
        // The rows sit on either side of the threshold: a log of exactly 10240 bytes is kept, and
        // one more byte triggers rotation.
        QTest::newRow("10240 kept") << 10240 << false;
        QTest::newRow("10241 rotated") << 10241 << true;
    }

    void rotationAtTheThreshold()
    {
        QFETCH(int, size);
        QFETCH(bool, rotated);
        // A known backup shows whether rotation replaced it.
        QVERIFY(QDir().mkpath(logFolder()));
        {
            QFile backup(backupPath());
            QVERIFY(backup.open(QIODevice::WriteOnly));
            backup.write("older backup\n");
        }
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--child-rotate"), QString::number(size) });
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);

        const QByteArray log = readAll(logPath());
        if (rotated) {
            QCOMPARE(QFileInfo(backupPath()).size(), qint64(size));
            // The anchored single-line match means that after rotation the new log holds only the
            // "after" line, with no banner.
            QVERIFY2(linePattern.match(QString::fromLatin1(log)).hasMatch(), log.constData());
            QVERIFY(log.endsWith("] after\n"));
        } else {
            QCOMPARE(readAll(backupPath()), QByteArray("older backup\n"));
            // Without rotation, "after" is appended to the resized log, so it must be larger than
            // the requested size.
            QVERIFY(log.size() > size);
            QVERIFY(log.endsWith("] after\n"));
        }
    }

    void failedRotationKeepsTheLog()
    {
        // A backup path that cannot be deleted or replaced: a folder with a file in it.
        QVERIFY(QDir().mkpath(backupPath()));
        QFile blocker(backupPath() + "/keep");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        QProcess child;
        // 10300 bytes is past the threshold, so rotation is attempted; it fails on the folder, and
        // the log must keep its content and still get the new line.
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child-rotate"), "10300" });
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        const QByteArray log = readAll(logPath());
        QVERIFY(log.size() > 10300);
        QVERIFY(log.endsWith("] after\n"));
    }

    void twoThreadsWriteWholeLines()
    {
        logInChildProcess("--threads");
        const QList<QByteArray> log = pieces(readAll(logPath()));
        // One banner plus 60 lines from each thread. Every piece must also match linePattern, so
        // no line may contain text from both threads.
        QCOMPARE(log.size(), 1 + 2 * 60);
        int a = 0, b = 0;
        for (int i = 1; i < log.size(); ++i) {
            const auto line = linePattern.match(QString::fromLatin1(log[i]));
            QVERIFY2(line.hasMatch(), log[i].constData());
            const QString text = line.captured(1);
            a += text == QString(40, 'a') ? 1 : 0;
            b += text == QString(40, 'b') ? 1 : 0;
        }
        QCOMPARE(a, 60);
        QCOMPARE(b, 60);
    }
};

namespace {
int childMain(const QStringList& args)
{
    const QString mode = args.value(1);
    // "--threads" arrives in the message position of --child-log.
    if (mode == "--child-log" && args.value(2) == "--threads") {
        // Enough lines from two threads to interleave, but under the rotation size.
        auto writer = [](char c) {
            // Each line is 26 bytes of bracketed timestamp and space, 40 letters and a newline, so
            // 67 bytes; 120 lines make 8040 bytes, below the 10240 threshold.
            for (int i = 0; i < 60; ++i)
                ErrorLogger::log(QString(40, QLatin1Char(c)));
        };
        // Clears the folder so the log holds only this process's banner and the 120 lines.
        QDir(logFolder()).removeRecursively();
        std::thread first(writer, 'a');
        std::thread second(writer, 'b');
        first.join();
        second.join();
        return 0;
    }
    if (mode == "--child-log") {
        ErrorLogger::log(args.value(2));
        return 0;
    }
    if (mode == "--child-rotate") {
        // Open the log, then give it exactly the requested size before the next line.
        ErrorLogger::log(QStringLiteral("opening"));
        if (!QFile::resize(logPath(), args.value(2).toLongLong()))
            return 2;
        ErrorLogger::log(QStringLiteral("after"));
        return 0;
    }
    // An unknown mode returns -1, which fails the parent's exit-code check.
    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    // Child runs take this branch before TestHome or QTest are set up, so they only run childMain.
    if (argc > 1 && QByteArray(argv[1]).startsWith("--child")) {
        QCoreApplication app(argc, argv);
        return childMain(app.arguments());
    }
    TestHome home;
    QCoreApplication app(argc, argv);
    ErrorLoggerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_errorlogger.moc"
