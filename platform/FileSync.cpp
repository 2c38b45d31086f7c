/*
 * Opens the file read-only and reports success only when fsync on its descriptor succeeds.
 */
#include "platform/FileSync.h"

#include <QFile>

#include <unistd.h>

namespace FileSync {

bool toDisk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ::fsync(file.handle()) == 0;
}

} // namespace FileSync
