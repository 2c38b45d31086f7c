/*
 * Reads what the application log gained since a LogTail was made and returns each stamped line's
 * text. The constructor stores the log's size as the start offset. lines() reads on from there,
 * or, if the log has shrunk, treats it as one rotation.
 */
#include "support/LogTail.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
QByteArray readFrom(const QString& path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    file.seek(offset);
    return file.readAll();
}
} // namespace

QString LogTail::logPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/Tarnwick/logs/app_log.txt");
}

QString LogTail::backupPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/Tarnwick/logs/app_log_backup.txt");
}

LogTail::LogTail()
    : start(QFileInfo(logPath()).size())
{
}

QStringList LogTail::lines() const
{
    QByteArray text;
    // A smaller log means it was rotated. With start 500 and the log now 120 bytes, the tail is
    // the backup from byte 500 on, then the new log from byte 0.
    if (QFileInfo(logPath()).size() < start)
        text = readFrom(backupPath(), start) + readFrom(logPath(), 0);
    else
        text = readFrom(logPath(), start);

    // A session banner ends in "\n\r", so its next line starts with '\r'.
    static const QRegularExpression stamped(QStringLiteral("^\r?\\[[^\\]]*\\] (.*)$"));
    QStringList out;
    for (const QByteArray& line : text.split('\n')) {
        const auto match = stamped.match(QString::fromUtf8(line));
        if (match.hasMatch())
            out.append(match.captured(1));
    }
    return out;
}
