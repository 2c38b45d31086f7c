/*
 * Tests HelpCollectionCopy::bringUpToDate, which makes or keeps a per-user copy of an installed
 * help collection. Before each test, init rebuilds a program folder holding every file of the
 * built help folder and aims the copy several folders deep in an empty user folder, so the
 * function must create those folders. Tests write a custom "edition" number into the copy or the
 * installed collection and shift the installed file's modification time, then read the number back
 * to tell whether the copy was kept or replaced. Refused cases must return false and leave no copy
 * behind.
 */
#include "app/HelpCollectionCopy.h"
#include "app/HelpMenu.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEngineCore>
#include <QStandardPaths>
#include <QTemporaryDir>

// The build places a collection and its documentation in "help" beside this
// program; each test installs a copy of them in a folder of its own, which it
// may then change as a new install would.
namespace {

// Key under which the tests store a number among a collection's custom values.
const QString editionKey = QStringLiteral("edition");

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file is opened read-write before setting its time; a failure in either step gives false.
bool setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// A value written into a collection, as a program using it writes its own.
bool setEdition(const QString& collection, int edition)
{
    QHelpEngineCore engine(collection);
    // setupData must succeed before a value can be written; a failure in either step gives false.
    return engine.setupData() && engine.setCustomValue(editionKey, edition);
}

int editionOf(const QString& collection)
{
    QHelpEngineCore engine(collection);
    // Gives -1 when the collection cannot be opened and 0 when no edition was set, both distinct
    // from the editions 2 and 7 the tests write.
    return engine.setupData() ? engine.customValue(editionKey, 0).toInt() : -1;
}

} // namespace

class HelpCollectionCopyTest : public QObject
{
    Q_OBJECT

    QTemporaryDir program;
    QTemporaryDir user;
    QString installed;
    QString copy;
    // The documentation's name is the host of the start page URL, the only entry the copy is
    // expected to register.
    const QString documentation = HelpMenu::startPage().host();

private slots:
    void init()
    {
        // The temporary folders live as long as the test object and are emptied before each test,
        // so every test starts with no copy and a fresh install.
        QVERIFY(program.isValid() && user.isValid());
        const QString built = HelpCollectionCopy::installedPath();
        // The built collection's folder supplies every file copied below, including the
        // documentation the collection refers to.
        QVERIFY2(QFileInfo(built).isFile(), qPrintable(built));
        // removeRecursively deletes the folders themselves; mkpath recreates only the help folder,
        // and the copy's folders are left for bringUpToDate to create.
        QDir(program.path()).removeRecursively();
        QDir(user.path()).removeRecursively();
        const QString helpDir = program.filePath(QStringLiteral("help"));
        QVERIFY(QDir().mkpath(helpDir));
        for (const QString& name : QDir(QFileInfo(built).path()).entryList(QDir::Files))
            QVERIFY(QFile::copy(QFileInfo(built).path() + QLatin1Char('/') + name, helpDir + QLatin1Char('/') + name));
        installed = helpDir + QStringLiteral("/index.qhc");
        copy = user.filePath(QStringLiteral("several/levels/help/index.qhc"));
    }

    void userCopyIsInTheApplicationDataFolder()
    {
        QCOMPARE(HelpCollectionCopy::userPath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/help/index.qhc"));
    }

    // The documentation stays registered where it is installed.
    void copyFindsTheInstalledDocumentation()
    {
        const QByteArray bytes = readFile(installed);
        const QDateTime modified = QFileInfo(installed).lastModified();
        // Making the copy must not touch the installed collection, neither its bytes nor its time,
        // because later tests change exactly those to stand for another install.
        QVERIFY(HelpCollectionCopy::bringUpToDate(installed, copy));
        QVERIFY(readFile(installed) == bytes);
        QCOMPARE(QFileInfo(installed).lastModified(), modified);

        QHelpEngineCore engine(copy);
        QVERIFY(engine.setupData());
        QCOMPARE(engine.registeredDocumentations(), QStringList({ documentation }));
        // Canonical paths are compared so that relative paths or links do not matter; the copy
        // must point at the documentation inside the install.
        QCOMPARE(QFileInfo(engine.documentationFileName(documentation)).canonicalFilePath(),
                 QFileInfo(program.filePath(QStringLiteral("help/tarnwick.qch"))).canonicalFilePath());
        QVERIFY(engine.customFilters().contains(QStringLiteral("PW7")));
        QVERIFY(engine.fileData(HelpMenu::startPage()).contains("<title>Tarnwick Help</title>"));
    }

    // What the engine wrote into its copy stays while the installed
    // collection is the one the copy was made from.
    void keptForTheSameInstall()
    {
        QVERIFY(HelpCollectionCopy::bringUpToDate(installed, copy));
        // Edition 7 exists only in the copy, so reading 7 after the second call proves it was
        // kept.
        QVERIFY(setEdition(copy, 7));
        QVERIFY(HelpCollectionCopy::bringUpToDate(installed, copy));
        QCOMPARE(editionOf(copy), 7);
    }

    // A new install, and an older one put back, replace the copy.
    void replacedForAnotherInstall_data()
    {
        QTest::addColumn<int>("shiftSeconds"); // of the new install's time
        QTest::newRow("newer install") << 60;
        QTest::newRow("older install put back") << -3600;
    }
    void replacedForAnotherInstall()
    {
        QFETCH(int, shiftSeconds);
        QVERIFY(HelpCollectionCopy::bringUpToDate(installed, copy));
        QVERIFY(setEdition(copy, 7));
        const QDateTime modified = QFileInfo(installed).lastModified();
        // Writing the edition rewrites the installed file, so its time is set afterwards: 60
        // seconds later or 3600 seconds earlier than before; reading 2 from the copy then proves
        // it was made anew from the install.
        QVERIFY(setEdition(installed, 2));
        QVERIFY(setModified(installed, modified.addSecs(shiftSeconds)));

        QVERIFY(HelpCollectionCopy::bringUpToDate(installed, copy));
        QCOMPARE(editionOf(copy), 2);
        QHelpEngineCore engine(copy);
        QVERIFY(engine.setupData());
        QCOMPARE(engine.registeredDocumentations(), QStringList({ documentation }));
    }

    // No copy is left where it cannot be made from a collection.
    void refused_data()
    {
        QTest::addColumn<bool>("removeInstalled");
        QTest::addColumn<QByteArray>("installedBytes"); // empty: as built
        QTest::addColumn<bool>("copyFolderIsAFile");
        QTest::newRow("not installed") << true << QByteArray() << false;
        QTest::newRow("not a collection") << false << QByteArray("not a help collection\n") << false;
        QTest::newRow("no folder for the copy") << false << QByteArray() << true;
    }
    void refused()
    {
        QFETCH(bool, removeInstalled);
        QFETCH(QByteArray, installedBytes);
        QFETCH(bool, copyFolderIsAFile);
        // Row "not installed": the collection is removed from the install.
        if (removeInstalled)
            QVERIFY(QFile::remove(installed));
        // Row "not a collection": the collection is overwritten with plain text that the engine
        // cannot open.
        if (!installedBytes.isEmpty()) {
            QFile file(installed);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(installedBytes);
        }
        // Row "no folder for the copy": a plain file named help stands where the copy's folder
        // must be created.
        if (copyFolderIsAFile) {
            QVERIFY(QDir().mkpath(user.filePath(QStringLiteral("several/levels"))));
            QFile blocker(user.filePath(QStringLiteral("several/levels/help")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QVERIFY(!HelpCollectionCopy::bringUpToDate(installed, copy));
        QVERIFY(!QFileInfo::exists(copy));
        // An empty destination path is refused as well.
        QVERIFY(!HelpCollectionCopy::bringUpToDate(installed, QString()));
    }
};

TARNWICK_TEST_MAIN(HelpCollectionCopyTest)
#include "tst_helpcollectioncopy.moc"
