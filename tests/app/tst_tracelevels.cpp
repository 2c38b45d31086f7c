#include "support/AppProcess.h"
#include "support/TestMain.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {
const char* const errorLine = "warning|ERROR/APPCONFIG: Configuration file not read to its end";
const char* const debugMark = "debug|";

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

// The program as a user starts it writes only its error lines to its
// standard error, as warnings; its other trace lines are debug output that
// QT_LOGGING_RULES or Qt's logging configuration file turns on.
class TraceLevelsTest : public QObject
{
    Q_OBJECT

private slots:
    void onlyErrorsUnlessAsked_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QByteArray>("userLoggingFile");
        QTest::addColumn<bool>("debugLines");
        QTest::newRow("default") << QString() << QByteArray() << false;
        QTest::newRow("QT_LOGGING_RULES") << "tarnwick.*.debug=true" << QByteArray() << true;
        QTest::newRow("user's logging file") << QString() << QByteArray("[Rules]\ntarnwick.*.debug=true\n") << true;
    }
    void onlyErrorsUnlessAsked()
    {
        QFETCH(QString, rules);
        QFETCH(QByteArray, userLoggingFile);
        QFETCH(bool, debugLines);
        QTemporaryDir home;
        QTemporaryDir work;
        const QString config = home.filePath(QStringLiteral(".config"));
        // A configuration file cut short: its reader writes an error line.
        writeFile(work.filePath(QStringLiteral("orvel_config.xml")), "<?xml version=\"1.0\"?>\n<config absTime=\"1\"");
        if (!userLoggingFile.isEmpty())
            writeFile(config + QStringLiteral("/QtProject/qtlogging.ini"), userLoggingFile);

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "QT_LOGGING_RULES", "QT_LOGGING_CONF", "QT_MESSAGE_PATTERN" })
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{type}|%{message}"));
        if (!rules.isEmpty())
            env.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        startApplication(app, env, home.path(), work.path());
        QVERIFY(app.waitForStarted(5000));
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += app.readAllStandardError()).contains(errorLine), 20000);
        // Start-up wrote its first lines before the configuration was read;
        // shutting down writes more.
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(30000));
        err += app.readAllStandardError();
        QCOMPARE(app.exitCode(), 0);
        QCOMPARE(err.contains(QByteArray(debugMark) + "MAIN: Main is starting!"), debugLines);
        QCOMPARE(err.contains(QByteArray(debugMark) + "MAIN: Shut down"), debugLines);
        if (!debugLines) {
            for (const QByteArray& line : err.split('\n'))
                QVERIFY2(!line.startsWith(debugMark), line.constData());
        }
    }
};

TARNWICK_TEST_MAIN(TraceLevelsTest)
#include "tst_tracelevels.moc"
