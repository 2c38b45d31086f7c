#ifndef TARNWICK_TESTS_LOGTAIL_H
#define TARNWICK_TESTS_LOGTAIL_H

#include <QString>
#include <QStringList>

// The lines the application log gained since this object was made, without
// their time stamps. Follows the log through one rotation.
class LogTail
{
public:
    LogTail();
    QStringList lines() const;

    static QString logPath();
    static QString backupPath();

private:
    qint64 start = 0;
};

#endif
