#ifndef TARNWICK_TESTS_SIGNALRECORDER_H
#define TARNWICK_TESTS_SIGNALRECORDER_H

#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QTest>
#include <QVariant>

#include <memory>
#include <type_traits>

// What QSignalSpy records, for a sender in another thread: each emission's
// arguments are taken in the emitting thread, as the spy takes them, but
// under a lock, so that the test's thread may read them while the sender
// goes on. Reads return copies. The record outlives the recorder for an
// emission already under way.
class SignalRecorder
{
public:
    template <typename Sender, typename Owner, typename... Args>
    SignalRecorder(const Sender* sender, void (Owner::*signal)(Args...))
        : record(std::make_shared<Record>())
    {
        const std::shared_ptr<Record> into = record;
        connection = QObject::connect(sender, signal, [into](Args... args) {
            QMutexLocker lock(&into->mutex);
            into->emissions.append(QVariantList { QVariant::fromValue<std::decay_t<Args>>(args)... });
        });
    }
    ~SignalRecorder() { QObject::disconnect(connection); }
    SignalRecorder(const SignalRecorder&) = delete;
    SignalRecorder& operator=(const SignalRecorder&) = delete;

    QList<QVariantList> emissions() const
    {
        QMutexLocker lock(&record->mutex);
        return record->emissions;
    }
    int count() const
    {
        QMutexLocker lock(&record->mutex);
        return record->emissions.size();
    }
    int size() const { return count(); }
    bool isEmpty() const { return count() == 0; }
    QVariantList at(int i) const
    {
        QMutexLocker lock(&record->mutex);
        return record->emissions.value(i);
    }
    QVariantList first() const { return at(0); }
    QVariantList last() const
    {
        QMutexLocker lock(&record->mutex);
        return record->emissions.isEmpty() ? QVariantList() : record->emissions.last();
    }
    QVariantList takeFirst()
    {
        QMutexLocker lock(&record->mutex);
        return record->emissions.isEmpty() ? QVariantList() : record->emissions.takeFirst();
    }
    void clear()
    {
        QMutexLocker lock(&record->mutex);
        record->emissions.clear();
    }

    // True once one more emission is recorded, with this thread's events
    // going on meanwhile; false after timeoutMs without one.
    bool wait(int timeoutMs = 5000)
    {
        const int before = count();
        return QTest::qWaitFor([&] { return count() > before; }, timeoutMs);
    }

private:
    struct Record
    {
        QMutex mutex;
        QList<QVariantList> emissions;
    };

    std::shared_ptr<Record> record;
    QMetaObject::Connection connection;
};

#endif
