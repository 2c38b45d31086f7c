#include "platform/LocalTimeZone.h"

#include <QDateTime>
#include <QFile>
#include <QtGlobal>

#include <ctime>

namespace LocalTimeZone {

void pinSystemZone()
{
    const char* const zoneFile = "/etc/localtime";
    if (!qEnvironmentVariableIsSet("TZ") && QFile::exists(QLatin1String(zoneFile))) {
        qputenv("TZ", QByteArray(":") + zoneFile);
        tzset();
    }
}

qint64 epochOffsetMs()
{
    return qint64(QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime).offsetFromUtc()) * 1000;
}

} // namespace LocalTimeZone
