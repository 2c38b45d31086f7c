/*
 * Tests AppConfig against its XML file in temporary folders. It covers the defaults written on a
 * first start, a round trip of written values, how attributes are read from any element, and what
 * a broken or unopenable file leaves behind. It also covers when onUpdatePref and onExit pass the
 * record on or store it. Each test watches loadPref, updateMeterSettings or okToExit through
 * QSignalSpy and compares the file's bytes with configText, so the expected text has to follow the
 * writer's layout exactly. TraceRecorder checks that a broken file is reported once.
 */
#include "app/AppConfig.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
// The name the config file takes inside its folder. The tests build paths with it, so it has to
// match what configFilePath gives.
const char* const fileName = "orvel_config.xml";

// A file that cannot be opened reads as an empty array, so a missing file compares equal to empty
// content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when every byte went out. Truncate drops whatever longer content the file held
    // before.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The file as written for these values.
QByteArray configText(bool absoluteTime, bool skipWarning, const QString& folder, int interval)
{
    // Built byte for byte: the declaration, the comment line, the attribute order, flags as "1" or
    // "0" and the closing newline must match the writer. The folder goes in unescaped, so a caller
    // with markup characters escapes them first.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!--Orvel App configuration-->\n"
                      "<Orvel_App_Config Record_Absolute_Time=\"")
        + (absoluteTime ? "1" : "0") + "\" Show_Exit_Warning=\"" + (skipWarning ? "1" : "0")
        + "\" Backup_Directory=\"" + folder.toUtf8() + "\" Backup_Interval=\"" + QByteArray::number(interval)
        + "\"/>\n";
}

// Restores the current directory when it goes.
class CurrentDirectory
{
public:
    // The path is taken at construction and put back on destruction, so a QVERIFY that returns
    // early still restores the directory for the tests after it.
    CurrentDirectory() : saved(QDir::currentPath()) {}
    ~CurrentDirectory() { QDir::setCurrent(saved); }

private:
    QString saved;
};
} // namespace

class AppConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void firstStartWritesTheDefaults()
    {
        QTemporaryDir dir;
        // A fresh folder, so there is no file yet when readConfig runs.
        AppConfig config(dir.path());
        QSignalSpy loaded(&config, &AppConfig::loadPref);
        QSignalSpy sent(&config, &AppConfig::updateMeterSettings);

        config.readConfig();

        QCOMPARE(config.configFilePath(), dir.path() + "/orvel_config.xml");
        // With no file, readConfig writes the defaults at once: both flags 0, the config's own
        // folder as the backup folder, and interval 0.
        QCOMPARE(readAll(config.configFilePath()), configText(false, false, dir.path(), 0));
        QCOMPARE(loaded.count(), 1);
        // loadPref carries the config's own record, not a copy.
        QCOMPARE(loaded.at(0).at(0).value<AppProperties*>(), config.appProp());
        // Reading sends nothing to the meter manager.
        QCOMPARE(sent.count(), 0);
        const AppProperties* record = config.appProp();
        QVERIFY(!record->recordAbsoluteTime);
        QVERIFY(!record->skipExitWarning);
        QCOMPARE(record->backupDirectory.absolutePath(), dir.path());
        QCOMPARE(record->backupInterval, 0);
    }

    // The path is fixed once: moving the current directory later moves nothing.
    void pathFixedAtConstruction()
    {
        QTemporaryDir start;
        QTemporaryDir later;
        CurrentDirectory restore;
        QVERIFY(QDir::setCurrent(start.path()));
        // Built without a folder, it takes the current directory at this point, which is start.
        AppConfig config;
        QVERIFY(QDir::setCurrent(later.path()));

        config.readConfig();
        // This write must land in start, the directory taken at construction, and never in later.
        config.onUpdatePref(config.appProp());

        QCOMPARE(config.configFilePath(), QDir(start.path()).absoluteFilePath(fileName));
        QVERIFY(QFile::exists(QDir(start.path()).absoluteFilePath(fileName)));
        QVERIFY(!QFile::exists(QDir(later.path()).absoluteFilePath(fileName)));
        QCOMPARE(config.appProp()->backupDirectory.absolutePath(), QDir(start.path()).absolutePath());
    }

    void writeAndReadBack_data()
    {
        QTest::addColumn<bool>("absoluteTime");
        QTest::addColumn<bool>("skipWarning");
        QTest::addColumn<QString>("subFolder");
        QTest::addColumn<int>("interval");
        QTest::newRow("defaults") << false << false << QString() << 0;
        QTest::newRow("absolute time") << true << false << QString() << 0;
        QTest::newRow("skip warning") << false << true << QString() << 0;
        QTest::newRow("both, interval") << true << true << QString() << 15;
        QTest::newRow("negative interval") << false << false << QString() << -3;
        // A folder with characters that XML must escape, written escaped and read back plain.
        QTest::newRow("folder with blanks and markup") << true << false << QString("a b & <c> \"d\"") << 7;
        // Non-ASCII text must reach the file as UTF-8 and come back unchanged.
        QTest::newRow("non-ASCII folder") << false << true << QString::fromUtf8("Messger\xc3\xa4t") << 1;
    }
    void writeAndReadBack()
    {
        QFETCH(bool, absoluteTime);
        QFETCH(bool, skipWarning);
        QFETCH(QString, subFolder);
        QFETCH(int, interval);
        QTemporaryDir dir;
        // An empty subFolder means the temporary folder itself. The subfolder need not exist,
        // because only its path is written and compared.
        const QString folder = subFolder.isEmpty() ? dir.path() : dir.path() + "/" + subFolder;

        AppConfig writer(dir.path());
        AppProperties* record = writer.appProp();
        record->recordAbsoluteTime = absoluteTime;
        record->skipExitWarning = skipWarning;
        record->backupDirectory = QDir(folder);
        record->backupInterval = interval;
        QVERIFY(writer.writeConfig());
        QString written = folder;
        // '&' is replaced first, so the '&' brought in by the later replacements is not escaped a
        // second time.
        written.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\"", "&quot;");
        QCOMPARE(readAll(writer.configFilePath()), configText(absoluteTime, skipWarning, written, interval));

        // A second config on the same folder must read back exactly what the first wrote, folder
        // included.
        AppConfig reader(dir.path());
        QSignalSpy loaded(&reader, &AppConfig::loadPref);
        reader.readConfig();
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(reader.appProp()->recordAbsoluteTime, absoluteTime);
        QCOMPARE(reader.appProp()->skipExitWarning, skipWarning);
        QCOMPARE(reader.appProp()->backupDirectory.absolutePath(), folder);
        QCOMPARE(reader.appProp()->backupInterval, interval);
    }

    // Each start element, whatever its name, sets the flags from its own
    // attributes; the folder and the interval only where they are given.
    void readAttributes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("absoluteTime");
        QTest::addColumn<bool>("skipWarning");
        QTest::addColumn<QString>("folder"); // relative to the start folder; empty: the start folder
        QTest::addColumn<int>("interval");
        QTest::newRow("all set")
            << QByteArray("<Orvel_App_Config Record_Absolute_Time=\"1\" Show_Exit_Warning=\"1\" "
                          "Backup_Directory=\"/tmp\" Backup_Interval=\"9\"/>")
            << true << true << "/tmp" << 9;
        // Only the exact text 1 sets a flag: "true", and " 1" in the next row, leave it false.
        QTest::newRow("flag 'true' is not 1")
            << QByteArray("<Orvel_App_Config Record_Absolute_Time=\"true\" Show_Exit_Warning=\"true\"/>") << false
            << false << QString() << 0;
        QTest::newRow("flag with blank") << QByteArray("<x Show_Exit_Warning=\" 1\"/>") << false << false << QString()
                                         << 0;
        QTest::newRow("absolute time missing") << QByteArray("<x Show_Exit_Warning=\"1\"/>") << false << true
                                               << QString() << 0;
        QTest::newRow("another element name")
            << QByteArray("<Other Record_Absolute_Time=\"1\" Backup_Interval=\"4\"/>") << true << false << QString()
            << 4;
        // The inner element has no flag attributes and so resets both flags, while the interval
        // given by the outer one stays 5.
        QTest::newRow("inner element clears the flags")
            << QByteArray("<a Record_Absolute_Time=\"1\" Show_Exit_Warning=\"1\" Backup_Interval=\"5\"><b/></a>")
            << false << false << QString() << 5;
        QTest::newRow("inner element sets the flags")
            << QByteArray("<a><b Record_Absolute_Time=\"1\"/></a>") << true << false << QString() << 0;
        QTest::newRow("interval not a number") << QByteArray("<x Backup_Interval=\"often\"/>") << false << false
                                               << QString() << 0;
        // A value beyond the int range gives 0, as a non-number does.
        QTest::newRow("interval too large") << QByteArray("<x Backup_Interval=\"99999999999\"/>") << false << false
                                            << QString() << 0;
        QTest::newRow("relative folder") << QByteArray("<x Backup_Directory=\"sub/dir\"/>") << false << false
                                         << "sub/dir" << 0;
        // An empty folder resolves to the config folder itself.
        QTest::newRow("empty folder") << QByteArray("<x Backup_Directory=\"\"/>") << false << false << QString()
                                      << 0;
    }
    void readAttributes()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, absoluteTime);
        QFETCH(bool, skipWarning);
        QFETCH(QString, folder);
        QFETCH(int, interval);
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + fileName;
        // The file holds only the declaration and the content, without the comment line the writer
        // adds.
        QVERIFY(writeAll(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + content + "\n"));

        AppConfig config(dir.path());
        QSignalSpy loaded(&config, &AppConfig::loadPref);
        config.readConfig();

        QCOMPARE(loaded.count(), 1);
        QCOMPARE(config.appProp()->recordAbsoluteTime, absoluteTime);
        QCOMPARE(config.appProp()->skipExitWarning, skipWarning);
        // The expected folder is resolved against the config folder and cleaned, so "sub/dir"
        // gives that folder's sub/dir and "/tmp" stays /tmp.
        QCOMPARE(config.appProp()->backupDirectory.absolutePath(),
                 QDir::cleanPath(QDir(dir.path()).absoluteFilePath(folder)));
        QCOMPARE(config.appProp()->backupInterval, interval);
    }

    // A broken file keeps what was read before the error, the rest default;
    // it is left as it is until the next change rewrites it whole.
    void malformedFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("absoluteTime");
        QTest::addColumn<bool>("skipWarning");
        QTest::addColumn<int>("interval");
        QTest::newRow("empty") << QByteArray() << false << false << 0;
        QTest::newRow("blank lines") << QByteArray("\n\n  \n") << false << false << 0;
        QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") << false
                                          << false << 0;
        QTest::newRow("comment only") << QByteArray("<!--Orvel App configuration-->\n") << false << false << 0;
        // The start element is cut before it ends, so its Record_Absolute_Time is never taken.
        QTest::newRow("cut inside the element")
            << QByteArray("<?xml version=\"1.0\"?>\n<Orvel_App_Config Record_Absolute_Time=\"1\" Show_Exit_W")
            << false << false << 0;
        QTest::newRow("cut inside a value") << QByteArray("<Orvel_App_Config Record_Absolute_Time=\"1") << false
                                            << false << 0;
        QTest::newRow("unknown entity") << QByteArray("<Orvel_App_Config Record_Absolute_Time=\"1\" "
                                                      "Backup_Directory=\"&nope;\"/>")
                                        << false << false << 0;
        // A repeated attribute makes its own element the error, so the flag it carries is lost.
        QTest::newRow("attribute twice") << QByteArray("<x Record_Absolute_Time=\"1\" Record_Absolute_Time=\"1\"/>")
                                         << false << false << 0;
        // The element is complete before the stray '<', so all of its values stay.
        QTest::newRow("garbage after the element")
            << QByteArray("<Orvel_App_Config Record_Absolute_Time=\"1\" Show_Exit_Warning=\"1\" "
                          "Backup_Interval=\"7\"/><")
            << true << true << 7;
        // The first root's flag stays. The second root is where the error lies, so its flag is
        // dropped.
        QTest::newRow("second root element")
            << QByteArray("<a Record_Absolute_Time=\"1\"/>\n<b Show_Exit_Warning=\"1\"/>") << true << false << 0;
        // The outer element's values stay, while the inner one breaks before it is complete.
        QTest::newRow("broken inner element")
            << QByteArray("<a Record_Absolute_Time=\"1\" Backup_Interval=\"2\"><b Show_Exit_Warning=\"1\" </a>")
            << true << false << 2;
        // An unclosed root is an error only at the end, after its flag was already taken.
        QTest::newRow("unclosed root") << QByteArray("<a Show_Exit_Warning=\"1\">") << false << true << 0;
        // The start element is read before the wrong end tag, so interval 3 stays.
        QTest::newRow("mismatched end tag") << QByteArray("<a Backup_Interval=\"3\"></b>") << false << false << 3;
        QTest::newRow("plain text") << QByteArray("Show_Exit_Warning=1") << false << false << 0;
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe<\x01\x02>\x7f", 9) << false << false << 0;
        // Bad UTF-8 in one value makes the whole element an error, so its flag is lost as well.
        QTest::newRow("bad UTF-8 in a value") << QByteArray("<x Record_Absolute_Time=\"1\" Backup_Directory=\"\xc3\x28\"/>")
                                              << false << false << 0;
    }
    void malformedFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, absoluteTime);
        QFETCH(bool, skipWarning);
        QFETCH(int, interval);
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + fileName;
        QVERIFY(writeAll(path, content));

        AppConfig config(dir.path());
        QSignalSpy loaded(&config, &AppConfig::loadPref);
        QSignalSpy sent(&config, &AppConfig::updateMeterSettings);
        TraceRecorder traces;
        config.readConfig();

        QCOMPARE(loaded.count(), 1);
        QCOMPARE(sent.count(), 0);
        QCOMPARE(config.appProp()->recordAbsoluteTime, absoluteTime);
        QCOMPARE(config.appProp()->skipExitWarning, skipWarning);
        // No row gives a usable Backup_Directory before its error, so the folder is always the
        // default.
        QCOMPARE(config.appProp()->backupDirectory.absolutePath(), dir.path());
        QCOMPARE(config.appProp()->backupInterval, interval);
        // Checked by prefix, because the rest of the message is not compared.
        QCOMPARE(traces.countStartingWith("ERROR/APPCONFIG: Configuration file not read to its end"), 1);
        QCOMPARE(readAll(path), content);

        // The next change writes a whole file from what was kept.
        config.onUpdatePref(config.appProp());
        // The rewritten file holds the kept flags and interval with the default folder.
        QCOMPARE(readAll(path), configText(absoluteTime, skipWarning, dir.path(), interval));
    }

    // A path that cannot be opened at all gives the defaults; nothing breaks.
    void unusablePath()
    {
        QTemporaryDir dir;
        // A directory with the file's name makes the path unusable for reading and for writing.
        QVERIFY(QDir(dir.path()).mkdir(fileName));
        AppConfig config(dir.path());
        QSignalSpy loaded(&config, &AppConfig::loadPref);

        config.readConfig();
        QCOMPARE(loaded.count(), 1);
        QVERIFY(!config.appProp()->skipExitWarning);
        // writeConfig reports false when the file cannot be written.
        QVERIFY(!config.writeConfig());

        config.appProp()->recordAbsoluteTime = true;
        QSignalSpy sent(&config, &AppConfig::updateMeterSettings);
        config.onUpdatePref(config.appProp());
        // The change still reaches the meter manager and stays in the record, although the file
        // cannot be written.
        QCOMPARE(sent.count(), 1);
        QVERIFY(config.appProp()->recordAbsoluteTime);
        QVERIFY(QFileInfo(dir.path() + "/" + fileName).isDir());
    }

    // Only an absolute-time change reaches the meter manager, which stops the
    // meter and clears its samples; the file is rewritten on every change.
    void resentOnlyWhenAbsoluteTimeChanges()
    {
        QTemporaryDir dir;
        AppConfig config(dir.path());
        config.readConfig();
        AppProperties* record = config.appProp();
        // The spy starts after readConfig, so only the changes below are counted.
        QSignalSpy sent(&config, &AppConfig::updateMeterSettings);
        const QString path = config.configFilePath();

        record->skipExitWarning = true;
        config.onUpdatePref(record);
        QCOMPARE(readAll(path), configText(false, true, dir.path(), 0));
        QCOMPARE(sent.count(), 0);

        record->backupDirectory = QDir("/tmp");
        config.onUpdatePref(record);
        QCOMPARE(readAll(path), configText(false, true, "/tmp", 0));
        QCOMPARE(sent.count(), 0);

        record->recordAbsoluteTime = true;
        config.onUpdatePref(record);
        QCOMPARE(readAll(path), configText(true, true, "/tmp", 0));
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).value<AppProperties*>(), record);

        // A file removed between changes is written again by the next one. With no absolute-time
        // change, nothing is sent.
        QFile::remove(path);
        config.onUpdatePref(record);
        QCOMPARE(readAll(path), configText(true, true, "/tmp", 0));
        QCOMPARE(sent.count(), 1);

        record->recordAbsoluteTime = false;
        config.onUpdatePref(record);
        // Switching back is a change as well, and sends the second signal.
        QCOMPARE(sent.count(), 2);
    }

    // What was read is what the meter manager gets first, so the same value
    // again is no change.
    void readValueCountsAsSent()
    {
        QTemporaryDir dir;
        QVERIFY(writeAll(dir.path() + "/" + fileName, configText(true, false, dir.path(), 0)));
        AppConfig config(dir.path());
        config.readConfig();
        QSignalSpy sent(&config, &AppConfig::updateMeterSettings);

        // The file said true and the record still says true, so nothing is sent.
        config.onUpdatePref(config.appProp());
        QCOMPARE(sent.count(), 0);
        config.appProp()->recordAbsoluteTime = false;
        config.onUpdatePref(config.appProp());
        QCOMPARE(sent.count(), 1);
    }

    // A record other than its own is taken over by value; none is no change.
    void foreignOrNoRecord()
    {
        QTemporaryDir dir;
        AppConfig config(dir.path());
        config.readConfig();
        QSignalSpy sent(&config, &AppConfig::updateMeterSettings);

        AppProperties other;
        other.recordAbsoluteTime = true;
        other.backupInterval = 12;
        other.backupDirectory = QDir(dir.path());
        // The foreign record's values are copied into the config's own, and the signal carries the
        // config's pointer rather than other.
        config.onUpdatePref(&other);
        QVERIFY(config.appProp() != &other);
        QVERIFY(config.appProp()->recordAbsoluteTime);
        QCOMPARE(config.appProp()->backupInterval, 12);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).value<AppProperties*>(), config.appProp());

        // A null record is ignored: nothing is sent, and the file keeps the last values.
        config.onUpdatePref(nullptr);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(readAll(config.configFilePath()), configText(true, false, dir.path(), 12));
    }

    void exitStoresAChangedBox_data()
    {
        QTest::addColumn<bool>("skipBefore");
        QTest::addColumn<bool>("checked");
        QTest::newRow("unchanged, asked") << false << false;
        QTest::newRow("unchanged, skipped") << true << true;
        QTest::newRow("now skipped") << false << true;
        QTest::newRow("now asked") << true << false;
    }
    void exitStoresAChangedBox()
    {
        QFETCH(bool, skipBefore);
        QFETCH(bool, checked);
        QTemporaryDir dir;
        AppConfig config(dir.path());
        // Set directly, without readConfig, so no file exists before onExit.
        config.appProp()->skipExitWarning = skipBefore;
        QSignalSpy ok(&config, &AppConfig::okToExit);
        QSignalSpy sent(&config, &AppConfig::updateMeterSettings);
        const QString path = config.configFilePath();

        // okToExit comes in every case, while the file is written only when the box differs from
        // skipExitWarning.
        config.onExit(checked);

        QCOMPARE(ok.count(), 1);
        QCOMPARE(sent.count(), 0);
        QCOMPARE(config.appProp()->skipExitWarning, checked);
        // When nothing changed, no file is written at all.
        if (skipBefore == checked)
            QVERIFY(!QFile::exists(path));
        else
            QCOMPARE(readAll(path), configText(false, checked, dir.path(), 0));
    }

    void recordTravelsByValue()
    {
        AppProperties record;
        record.recordAbsoluteTime = true;
        record.backupInterval = 3;
        // A QVariant holding the record needs AppProperties to be a declared metatype.
        const QVariant value = QVariant::fromValue(record);
        QVERIFY(value.canConvert<AppProperties>());
        QVERIFY(value.value<AppProperties>().recordAbsoluteTime);
        QCOMPARE(value.value<AppProperties>().backupInterval, 3);
        // Also registered by name, which is how QMetaType::type looks it up.
        QVERIFY(QMetaType::type("AppProperties") != QMetaType::UnknownType);
    }
};

TARNWICK_TEST_MAIN(AppConfigTest)

#include "tst_appconfig.moc"
