/*
 * Checks three platform helpers: the physical memory query, the mapping from a requested thread
 * priority to the one actually used, and the thread start call that applies it. Each slot stands
 * alone and shares no state with the others.
 */
#include "platform/MemoryStatus.h"
#include "platform/ThreadPriority.h"
#include "support/TestMain.h"

#include <sched.h>

class PlatformStandInsTest : public QObject
{
    Q_OBJECT
private slots:
    void memoryIsReported()
    {
        MemoryStatusInfo info;
        QVERIFY(MemoryStatus::query(&info));
        // The total must exceed 64 MiB (64 << 20 = 67,108,864 bytes), and the available amount may
        // never exceed the total.
        QVERIFY(info.totalPhysBytes > (quint64(64) << 20));
        QVERIFY(info.availPhysBytes <= info.totalPhysBytes);
        // A null output pointer must make the query report failure.
        QVERIFY(!MemoryStatus::query(nullptr));
    }

    void priorities_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("effective");
        // Of these rows, only Idle is changed: it is raised to Normal, while Highest and Normal
        // pass through as requested.
        QTest::newRow("idle runs normal") << int(QThread::IdlePriority) << int(QThread::NormalPriority);
        QTest::newRow("highest stays") << int(QThread::HighestPriority) << int(QThread::HighestPriority);
        QTest::newRow("normal stays") << int(QThread::NormalPriority) << int(QThread::NormalPriority);
    }
    void priorities()
    {
        QFETCH(int, requested);
        QFETCH(int, effective);
        QCOMPARE(int(ThreadPriority::effective(QThread::Priority(requested))), effective);
    }

    // A worker asked to run idle is never put into SCHED_IDLE.
    void idleWorkerIsNotStarved()
    {
        QThread worker;
        int policy = -1;
        QObject probe;
        probe.moveToThread(&worker);
        // A direct connection runs the lambda inside the worker as it starts, so
        // sched_getscheduler(0) reads the worker's own policy.
        QObject::connect(&worker, &QThread::started, &probe, [&policy] { policy = sched_getscheduler(0); },
                         Qt::DirectConnection);
        ThreadPriority::start(&worker, QThread::IdlePriority);
        worker.quit();
        // The five-second wait bounds the test if the thread never finishes.
        QVERIFY(worker.wait(5000));
        QCOMPARE(policy, SCHED_OTHER);
    }
};

TARNWICK_TEST_MAIN(PlatformStandInsTest)
#include "tst_platformstandins.moc"
