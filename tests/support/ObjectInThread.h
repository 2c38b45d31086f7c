#ifndef TARNWICK_TESTS_OBJECTINTHREAD_H
#define TARNWICK_TESTS_OBJECTINTHREAD_H

#include <QObject>
#include <QThread>

// A plain object living in a thread of its own that runs an event loop, as
// the meter controller's objects live in the worker thread. The object goes
// with the thread, unless a test deletes it first.
struct ObjectInThread
{
    QThread thread;
    QObject* object = new QObject;

    ObjectInThread()
    {
        object->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, object, &QObject::deleteLater);
        thread.start();
    }
    ~ObjectInThread()
    {
        thread.quit();
        thread.wait();
    }
    ObjectInThread(const ObjectInThread&) = delete;
    ObjectInThread& operator=(const ObjectInThread&) = delete;
};

#endif
