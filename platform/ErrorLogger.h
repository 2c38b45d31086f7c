#ifndef TARNWICK_PLATFORM_ERRORLOGGER_H
#define TARNWICK_PLATFORM_ERRORLOGGER_H

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>

// The application's log file: "app_log.txt" under Documents/Tarnwick/logs,
// one time-stamped line per serial-link event, a banner per session and one
// backup generation once it grows past 10240 bytes. All state is process-wide.
class ErrorLogger : public QObject
{
    Q_OBJECT
public:
    explicit ErrorLogger(QObject* parent = nullptr);
    ~ErrorLogger() override;

    // Appends one line, opening and rotating the file as needed. Safe from any thread.
    static void log(const QString& message);

    static constexpr qint64 maxLogSize = 10240;

private:
    static void openLog();
    static void rotateLog();
    static QString timeStamp();

    static bool initialized;
    static QFile logFile;
    static QMutex logMutex;
    static QString logPath;
    static QString backupPath;
    // A rotation could not reopen the new log; the next line tries once more.
    static bool reopenAfterRotation;
};

#endif
