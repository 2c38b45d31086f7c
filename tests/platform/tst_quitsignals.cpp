#include "platform/QuitSignals.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTimer>

#include <csignal>

// A termination request ends the application's event loop with 0 instead of
// the process.
class QuitSignalsTest : public QObject
{
    Q_OBJECT

private slots:
    void signalEndsTheEventLoop_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("interrupt") << int(SIGINT);
        QTest::newRow("terminate") << int(SIGTERM);
    }
    void signalEndsTheEventLoop()
    {
        QFETCH(int, number);
        QuitSignals quit;
        QVERIFY(quit.isActive());
        QSignalSpy requested(&quit, &QuitSignals::quitRequested);
        QTimer::singleShot(10, [number] { std::raise(number); });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        guard.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.first().first().toInt(), number);
    }

    // Only one takes the signals at a time; the second does nothing.
    void oneAtATime()
    {
        QuitSignals first;
        QuitSignals second;
        QVERIFY(first.isActive());
        QVERIFY(!second.isActive());
    }
};

TARNWICK_TEST_MAIN(QuitSignalsTest)
#include "tst_quitsignals.moc"
