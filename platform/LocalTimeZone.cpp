#include "platform/LocalTimeZone.h"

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

} // namespace LocalTimeZone
