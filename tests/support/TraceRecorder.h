#ifndef TARNWICK_TESTS_TRACERECORDER_H
#define TARNWICK_TESTS_TRACERECORDER_H

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records every trace line written while it exists (and passes them on).
class TraceRecorder
{
public:
    TraceRecorder();
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    QStringList lines() const;
    // How many lines read the text, blanks between the parts not counted.
    int count(const QString& text) const;
    bool contains(const QString& text) const { return count(text) > 0; }
    void clear();

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static TraceRecorder* current;
    QtMessageHandler previous = nullptr;
    mutable QMutex mutex;
    QStringList recorded;
};

#endif
