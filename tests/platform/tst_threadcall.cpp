/*
 * Tests a helper that runs a function in the thread owning a given object. invoke runs the
 * function at once when the caller already is that thread, and queues it otherwise. blocking waits
 * for the function's result. A null target, or a target deleted before the call runs, gives the
 * fallback instead. The fallback is either passed in or a default-constructed value.
 * ObjectInThread supplies an object that lives in a second, running thread.
 */
#include "platform/ThreadCall.h"
#include "support/ObjectInThread.h"
#include "support/TestMain.h"

#include <QAtomicInt>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <memory>

class ThreadCallTest : public QObject
{
    Q_OBJECT
private slots:
    void ownThreadRunsAtOnce()
    {
        QObject here;
        bool ran = false;
        ThreadCall::invoke(&here, [&ran] { ran = true; });
        QVERIFY(ran);
        // From the owning thread, blocking hands back the function's value directly. The next call
        // shows that a void function is accepted too.
        QCOMPARE(ThreadCall::blocking(&here, [] { return 42; }), 42);
        bool ranBlocking = false;
        ThreadCall::blocking(&here, [&ranBlocking] { ranBlocking = true; });
        QVERIFY(ranBlocking);
        QVERIFY(ThreadCall::inOwnThread(&here));
    }

    void blockingRunsInTheTargetsThreadAndReturns()
    {
        ObjectInThread other;
        QVERIFY(!ThreadCall::inOwnThread(other.object));
        QThread* ranIn = nullptr;
        const QString text = ThreadCall::blocking(other.object, [&ranIn] {
            ranIn = QThread::currentThread();
            return QStringLiteral("answer");
        });
        QCOMPARE(text, QStringLiteral("answer"));
        QCOMPARE(ranIn, &other.thread);
        // The fallback's type is the function's: no narrowing of the result.
        const qint64 big = ThreadCall::blocking(other.object, [] { return qint64(1) << 40; }, -1);
        QCOMPARE(big, qint64(1) << 40);
    }

    void invokeIsQueuedIntoAnotherThread()
    {
        ObjectInThread other;
        QSemaphore release;
        // Keep the target's thread busy: the call must not wait for it.
        ThreadCall::invoke(other.object, [&release] { release.acquire(); });
        QAtomicPointer<QThread> ranIn;
        ThreadCall::invoke(other.object, [&ranIn] { ranIn.storeRelease(QThread::currentThread()); });
        QVERIFY(!ranIn.loadAcquire());
        release.release();
        // QTRY_COMPARE polls until the queued call has run in the target's thread.
        QTRY_COMPARE(ranIn.loadAcquire(), &other.thread);
    }

    void noTargetGivesTheFallback()
    {
        bool ran = false;
        ThreadCall::invoke(nullptr, [&ran] { ran = true; });
        QCOMPARE(ThreadCall::blocking(nullptr, [&ran] { ran = true; return 7; }, -1), -1);
        // Without a fallback argument, a null target yields a default-constructed QString.
        QCOMPARE(ThreadCall::blocking(nullptr, [] { return QStringLiteral("x"); }), QString());
        QVERIFY(!ran);
    }

    // The caller waiting on a target that its thread deletes first is let go
    // with the fallback instead of waiting for ever.
    void targetDeletedBeforeTheCallRunsGivesTheFallback()
    {
        ObjectInThread other;
        QObject* target = other.object;
        QSemaphore callerWaiting;
        QSemaphore deleted;
        ThreadCall::invoke(target, [&callerWaiting, &deleted, target] {
            callerWaiting.acquire();
            // The pause gives the caller thread time to queue its blocking call behind this
            // lambda. The target is then deleted before that call can run.
            QThread::msleep(200); // the caller's call is queued meanwhile
            delete target;
            deleted.release();
        });
        // The target is deleted inside its own thread, so the pointer is cleared here to keep
        // other.object from naming a deleted object.
        other.object = nullptr;

        QAtomicInt result(0);
        std::unique_ptr<QThread> caller(QThread::create([&] {
            callerWaiting.release();
            result.storeRelease(ThreadCall::blocking(target, [] { return 1; }, -1));
        }));
        caller->start();
        // The ten-second limit turns a caller that waits for ever into a failure. A result of -1
        // shows that the caller was let go with the fallback.
        QVERIFY(caller->wait(10000));
        QCOMPARE(result.loadAcquire(), -1);
        QVERIFY(deleted.tryAcquire(1, 1000));
    }
};

TARNWICK_TEST_MAIN(ThreadCallTest)
#include "tst_threadcall.moc"
