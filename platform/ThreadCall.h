#ifndef TARNWICK_PLATFORM_THREADCALL_H
#define TARNWICK_PLATFORM_THREADCALL_H

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>
#include <utility>

// Calls from one thread into an object of another (the worker thread into a
// panel of the GUI thread), carried out in the object's own thread:
//
//   ThreadCall::invoke(panel, [=] { panel->setSomething(value); });
//   const int n = ThreadCall::blocking(panel, [panel] { return panel->count(); });
//
// Both run the function at once when the object lives in the calling thread:
// a blocking call into the caller's own thread would wait for itself.
//
// A blocking call waits until the object's thread has run the function, so it
// must never be made while holding a lock that thread may wait for, only
// while that thread runs its event loop, and never into a thread that may
// itself be waiting on the caller.
namespace ThreadCall {

// True when the object lives in the calling thread.
inline bool inOwnThread(const QObject* target)
{
    return target && target->thread() == QThread::currentThread();
}

// Runs fn in the object's thread: at once in its own thread, otherwise queued
// (the caller goes on; fn runs when that thread's event loop gets to it, and
// not at all when the object is deleted first). Nothing happens without an object.
template <typename F>
void invoke(const QObject* target, F&& fn)
{
    if (!target)
        return;
    if (inOwnThread(target)) {
        std::forward<F>(fn)();
        return;
    }
    QMetaObject::invokeMethod(const_cast<QObject*>(target), std::forward<F>(fn), Qt::QueuedConnection);
}

// For a member that may be called from any thread: outside the object's own
// thread, queues fn into it and returns true (the caller returns at once);
// in the object's own thread runs nothing and returns false (the caller goes on).
//
//   void Panel::clear() { if (ThreadCall::handOver(this, [this] { clear(); })) return; ... }
template <typename F>
bool handOver(const QObject* target, F&& fn)
{
    if (!target || inOwnThread(target))
        return false;
    QMetaObject::invokeMethod(const_cast<QObject*>(target), std::forward<F>(fn), Qt::QueuedConnection);
    return true;
}

// Runs fn in the object's thread and returns its result: at once in its own
// thread, otherwise by a blocking queued call. Returns fallback when there is
// no object, or when it is deleted before its thread ran fn.
template <typename F>
std::invoke_result_t<F&> blocking(const QObject* target, F fn, std::invoke_result_t<F&> fallback)
{
    if (!target)
        return fallback;
    if (inOwnThread(target))
        return fn();
    std::invoke_result_t<F&> result = std::move(fallback);
    QMetaObject::invokeMethod(
        const_cast<QObject*>(target), [&fn, &result] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}

// As above, with a default-constructed result as the fallback (nothing for a
// function without a result).
template <typename F>
std::invoke_result_t<F&> blocking(const QObject* target, F fn)
{
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        if (!target)
            return;
        if (inOwnThread(target)) {
            fn();
            return;
        }
        QMetaObject::invokeMethod(const_cast<QObject*>(target), [&fn] { fn(); }, Qt::BlockingQueuedConnection);
    } else {
        return blocking(target, std::move(fn), R {});
    }
}

} // namespace ThreadCall

#endif
