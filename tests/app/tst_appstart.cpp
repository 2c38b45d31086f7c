#include "support/AppProcess.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

// The application program itself, started as a user would start it (offscreen,
// no meter): it comes up, and a termination request ends it cleanly.
class AppStartTest : public QObject
{
    Q_OBJECT

private slots:
    void startsAndQuitsCleanly_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("Ctrl+C") << int(SIGINT);
        QTest::newRow("terminate") << int(SIGTERM);
    }
    void startsAndQuitsCleanly()
    {
        QFETCH(int, number);
        QTemporaryDir home;
        QTemporaryDir work;
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarnwick.*=true"));
        startApplication(app, env, home.path(), work.path());
        QVERIFY(app.waitForStarted(5000));
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += app.readAllStandardError()).contains("MAIN: Main is done!"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            (err += app.readAllStandardError()).contains("STATUS/METERMANAGER: Detecting connected meters"), 20000);
        ::kill(pid_t(app.processId()), number);
        // The leak check at exit alone takes about a second of processor time
        // in the sanitized build, several on a machine running many tests.
        QVERIFY(app.waitForFinished(30000));
        err += app.readAllStandardError();
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY2(err.contains("MAIN: Shut down"), err.right(2000).constData());
        QVERIFY2(!err.contains("Cannot queue arguments of type"), err.constData());
        QVERIFY(err.indexOf("MAIN: Main is starting!") < err.indexOf("STATUS/MAINWINDOW: MainWindow()"));
        // The configuration file sits in the working directory.
        QVERIFY(QFile::exists(work.filePath(QStringLiteral("orvel_config.xml"))));
    }
};

TARNWICK_TEST_MAIN(AppStartTest)
#include "tst_appstart.moc"
