#ifndef TARNWICK_TESTS_TRACERECORDER_H
#define TARNWICK_TESTS_TRACERECORDER_H

#include "support/TraceSwitch.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records every trace line written while it exists (and passes them on),
// so a test can check the texts a failure or a refusal writes. The program's
// debug lines are on meanwhile (TraceSwitch). Recorders may nest: each
// records every line written while it exists.
class TraceRecorder
{
public:
    TraceRecorder();
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    QStringList lines() const;
    // How many lines read exactly the text.
    int count(const QString& text) const;
    bool contains(const QString& text) const { return count(text) > 0; }
    // How many lines hold the text somewhere / start with it.
    int countContaining(const QString& text) const;
    bool containsText(const QString& text) const { return countContaining(text) > 0; }
    int countStartingWith(const QString& start) const;
    void clear();

private:
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static TraceRecorder* current;
    TraceSwitch tracesOn;
    TraceRecorder* outer = nullptr;
    QtMessageHandler previous = nullptr;
    mutable QMutex mutex;
    QStringList recorded;
};

#endif
