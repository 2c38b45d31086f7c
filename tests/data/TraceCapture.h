#ifndef TARNWICK_TESTS_DATA_TRACECAPTURE_H
#define TARNWICK_TESTS_DATA_TRACECAPTURE_H

#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// Collects the trace lines of the data categories while it lives, so a test
// can check the texts a failure or a refusal writes. One at a time.
class TraceCapture
{
public:
    TraceCapture()
    {
        lines().clear();
        previous = qInstallMessageHandler(&TraceCapture::handle);
    }
    ~TraceCapture() { qInstallMessageHandler(previous); }

    QStringList all() const { return lines(); }
    bool contains(const QString& text) const
    {
        for (const QString& line : lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& line : lines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }

private:
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && QString::fromLatin1(context.category).startsWith(QLatin1String("tarnwick.data")))
            lines().append(message);
    }
    QtMessageHandler previous = nullptr;
};

// The per-sample and per-record traces would flood the test output.
inline void quietSampleTraces()
{
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.data.samples=false\n"
                                                    "tarnwick.data.bufferfile.records=false"));
}

#endif
