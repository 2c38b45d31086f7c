/*
 * Checks SafeFileName with data tables. Names a meter or SD card may use must pass isSafeName and
 * be joined to an absolute folder unchanged, with or without a trailing slash and an extension.
 * Names that are empty, dot-only, or hold separators, a drive colon, control characters or lone
 * surrogates are refused with a traced error, and the output path is left untouched. Relative
 * folders are refused, and a returned path has its "." segments collapsed.
 */
#include "data/SafeFileName.h"
#include "support/TestMain.h"

#include "support/TraceRecorder.h"

class SafeFileNameTest : public QObject
{
    Q_OBJECT

    const QString folder = QStringLiteral("/home/user/.local/share/tarnwick/buffer");

private slots:
    void realNamesPassUnchanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("short meter name") << "KTR";
        QTest::newRow("default meter name") << "Quenmark Meter";
        QTest::newRow("lower case with blank") << "quenmark meter";
        QTest::newRow("blanks as underscores") << "quenmark_meter";
        QTest::newRow("with a dash") << "USB-KQ4";
        QTest::newRow("memory set") << "usb-kq4_12";
        QTest::newRow("FAT 8.3 name") << "LOG1.CSV";
        // Dots are refused only as the whole name: "a..b" and ".hidden" pass here, while "." and
        // ".." fail in the hostile table.
        QTest::newRow("dots inside") << "a..b";
        QTest::newRow("leading dot") << ".hidden";
        // A non-ASCII letter must pass as it is, so the check cannot be limited to ASCII.
        QTest::newRow("non-ASCII") << QString::fromUtf8("Messger\xc3\xa4t");
    }
    void realNamesPassUnchanged()
    {
        QFETCH(QString, name);
        QVERIFY(SafeFileName::isSafeName(name));
        QString path;
        QVERIFY(SafeFileName::pathInFolder(folder, name, &path));
        QCOMPARE(path, folder + "/" + name);
        // A trailing slash on the folder gives no doubled separator, and the extension is appended
        // right after the name.
        QVERIFY(SafeFileName::pathInFolder(folder + "/", name, &path, ".buf"));
        QCOMPARE(path, folder + "/" + name + ".buf");
    }

    void hostileNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("climbing") << "../../x";
        QTest::newRow("sub folder") << "a/b";
        QTest::newRow("absolute") << "/etc/passwd";
        QTest::newRow("backslash") << "..\\x";
        QTest::newRow("drive colon") << "c:x";
        QTest::newRow("line feed") << "a\nb";
        QTest::newRow("tab") << "a\tb";
        QTest::newRow("NUL") << QString(QChar(0)) + "x";
        QTest::newRow("DEL") << QString("x") + QChar(0x7F);
        // Encoded for the file system these become other names ("\uDC00" the folder itself).
        QTest::newRow("lone low surrogate") << QString(QChar(0xDC00));
        // A lone surrogate is refused even when it sits between ordinary letters.
        QTest::newRow("lone high surrogate") << QString("a") + QChar(0xD800) + "b";
    }
    void hostileNamesAreRefused()
    {
        QFETCH(QString, name);
        QVERIFY(!SafeFileName::isSafeName(name));
        TraceRecorder trace;
        // Seeded with a marker so the test can see that a refusal writes nothing to the output.
        QString path = QStringLiteral("untouched");
        QVERIFY(!SafeFileName::pathInFolder(folder, name, &path, ".buf"));
        QCOMPARE(path, QStringLiteral("untouched"));
        QVERIFY(trace.containsText("ERROR/FILENAME: Unsafe file name rejected = "));
    }

    void controlCharactersAreShownEscaped()
    {
        TraceRecorder trace;
        QString path;
        QVERIFY(!SafeFileName::pathInFolder(folder, "a\nb", &path));
        // The traced name is quoted with the line feed shown as \x0a, so the trace stays on one
        // line.
        QVERIFY(trace.containsText("\"a\\x0ab\""));
    }

    void relativeFolderIsRefused()
    {
        QString path;
        QVERIFY(!SafeFileName::pathInFolder(".", "ktr", &path));
        QVERIFY(!SafeFileName::pathInFolder("buffer", "ktr", &path));
        QVERIFY(!SafeFileName::pathInFolder("", "ktr", &path));
        // Each refusal leaves the out-path as it was, and this one started as a default, empty
        // QString.
        QVERIFY(path.isEmpty());
    }

    void pathIsCleanAndInsideTheFolder()
    {
        QString path;
        QVERIFY(SafeFileName::pathInFolder("/data/./buffer/", "ktr", &path, ".buf"));
        // "/./" collapses and the trailing slash goes: "/data/./buffer/" + "ktr" + ".buf" gives
        // "/data/buffer/ktr.buf".
        QCOMPARE(path, QStringLiteral("/data/buffer/ktr.buf"));
        QVERIFY(SafeFileName::pathInFolder("/", "ktr", &path));
        // The root folder gives "/ktr", not "//ktr".
        QCOMPARE(path, QStringLiteral("/ktr"));
    }
};

TARNWICK_TEST_MAIN(SafeFileNameTest)
#include "tst_safefilename.moc"
