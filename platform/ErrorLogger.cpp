/*
 * Appends time-stamped lines to a log file under the Documents folder, through static state that
 * log guards with one mutex. The first log call runs openLog, which creates the folder, opens the
 * file for appending and writes a session banner; every call then runs rotateLog before writing.
 * Rotation keeps one backup: the full log is renamed over the deleted backup and a fresh file is
 * opened.
 */
#include "platform/ErrorLogger.h"

#include "platform/PlatformTrace.h"
#include "platform/OsVersion.h"

#include <QDateTime>
#include <QDir>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTextStream>

namespace {
const char* const logFolder = "/Tarnwick/logs";
const char* const logName = "app_log.txt";
const char* const backupName = "app_log_backup.txt";
const char* const timeStampFormat = "yyyy-MM-dd hh:mm:ss.zzz";
// The banner's line ends are LF CR pairs, written as they stand.
const char* const bannerLineEnd = "\n\r";

// Append keeps every write at the end, after whatever earlier sessions left in the file.
const QIODevice::OpenMode appendMode = QIODevice::ReadWrite | QIODevice::Append | QIODevice::Text;
} // namespace

bool ErrorLogger::initialized = false;
QFile ErrorLogger::logFile;
QMutex ErrorLogger::logMutex;
QString ErrorLogger::logPath;
QString ErrorLogger::backupPath;
bool ErrorLogger::reopenAfterRotation = false;

ErrorLogger::ErrorLogger(QObject* parent)
    : QObject(parent)
{
}

ErrorLogger::~ErrorLogger() = default;

QString ErrorLogger::timeStamp()
{
    return QDateTime::currentDateTime().toString(QLatin1String(timeStampFormat));
}

void ErrorLogger::log(const QString& message)
{
    QMutexLocker lock(&logMutex);
    if (!initialized)
        openLog();
    // Rotation runs before the write, so one line may take the file past maxLogSize; the next call
    // then rotates it.
    rotateLog();
    if (logFile.isOpen()) {
        QTextStream out(&logFile);
        out << "[" << timeStamp() << "] " << message << "\n";
        out.flush();
    }
}

void ErrorLogger::openLog()
{
    if (initialized)
        return;

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QLatin1String(logFolder);
    QDir dir(folder);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));

    logPath = dir.filePath(QLatin1String(logName));
    backupPath = dir.filePath(QLatin1String(backupName));
    logFile.setFileName(logPath);
    logFile.open(appendMode);
    // Set even when the open failed, so openLog does not run again and later lines are not
    // written.
    initialized = true;

    if (logFile.isOpen()) {
        QTextStream out(&logFile);
        out << bannerLineEnd;
        out << "======== Log Session Started: " << timeStamp() << " ========" << bannerLineEnd;
        OsVersionInfo version;
        if (OsVersion::queryWindowsVersion(&version)) {
            out << "Windows " << version.majorVersion << "." << version.minorVersion
                << " (Build " << version.buildNumber << ")" << bannerLineEnd;
        } else {
            out << "Unknown Windows version" << bannerLineEnd;
        }
        out.flush();
    }
}

void ErrorLogger::rotateLog()
{
    if (reopenAfterRotation) {
        reopenAfterRotation = false;
        logFile.open(appendMode);
    }

    // At exactly 10240 bytes nothing happens; at 10241 bytes the file is rotated.
    if (logFile.size() <= maxLogSize)
        return;

    logFile.close();
    // A backup that cannot be deleted is only traced; the rename below then fails or succeeds on
    // its own.
    if (QFile::exists(backupPath) && !QFile::remove(backupPath))
        qCWarning(lcLogFile) << "ERROR/LOG: Unable to delete old log backup" << backupPath;

    if (!QFile::rename(logPath, backupPath)) {
        // Keep what the log holds; the next line tries the rotation again.
        qCWarning(lcLogFile) << "ERROR/LOG: Unable to move log to backup" << backupPath;
        logFile.open(appendMode);
        return;
    }

    // Truncate starts the new log empty; when this open fails, the flag makes the next rotateLog
    // call try appendMode once.
    if (!logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        reopenAfterRotation = true;
}
