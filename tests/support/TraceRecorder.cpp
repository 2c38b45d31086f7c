/*
 * Recorders form a stack through the static `current` and each recorder's `outer`. Each
 * constructor installs the shared static handler and keeps the handler it replaced. Each
 * destructor restores that handler and pops itself, so recorders are expected to end in reverse
 * order of creation.
 */
#include "support/TraceRecorder.h"

#include <QMutexLocker>

TraceRecorder* TraceRecorder::current = nullptr;

TraceRecorder::TraceRecorder()
    : outer(current)
{
    current = this;
    previous = qInstallMessageHandler(&TraceRecorder::record);
}

TraceRecorder::~TraceRecorder()
{
    qInstallMessageHandler(previous);
    current = outer;
}

void TraceRecorder::record(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    TraceRecorder* innermost = current;
    if (!innermost)
        return;
    // Every recorder alive gets the line; then the handler from before them all.
    TraceRecorder* outermost = innermost;
    // Each recorder is locked on its own while it appends, and the loop stops at the outermost
    // one, whose saved handler predates every recorder.
    for (TraceRecorder* r = innermost; r; r = r->outer) {
        QMutexLocker lock(&r->mutex);
        r->recorded.append(message);
        outermost = r;
    }
    if (outermost->previous)
        outermost->previous(type, context, message);
}

QStringList TraceRecorder::lines() const
{
    QMutexLocker lock(&mutex);
    return recorded;
}

int TraceRecorder::count(const QString& text) const
{
    // lines() returns a copy, so the count runs without holding the lock.
    return lines().count(text);
}

int TraceRecorder::countContaining(const QString& text) const
{
    int n = 0;
    for (const QString& line : lines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

int TraceRecorder::countStartingWith(const QString& start) const
{
    int n = 0;
    for (const QString& line : lines())
        n += line.startsWith(start) ? 1 : 0;
    return n;
}

void TraceRecorder::clear()
{
    QMutexLocker lock(&mutex);
    recorded.clear();
}
