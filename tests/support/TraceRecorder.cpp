#include "support/TraceRecorder.h"

#include <QMutexLocker>

TraceRecorder* TraceRecorder::current = nullptr;

TraceRecorder::TraceRecorder()
{
    current = this;
    previous = qInstallMessageHandler(&TraceRecorder::record);
}

TraceRecorder::~TraceRecorder()
{
    qInstallMessageHandler(previous);
    current = nullptr;
}

void TraceRecorder::record(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    TraceRecorder* self = current;
    if (!self)
        return;
    {
        QMutexLocker lock(&self->mutex);
        self->recorded.append(message);
    }
    if (self->previous)
        self->previous(type, context, message);
}

QStringList TraceRecorder::lines() const
{
    QMutexLocker lock(&mutex);
    return recorded;
}

int TraceRecorder::count(const QString& text) const
{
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
