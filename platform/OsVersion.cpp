#include "platform/OsVersion.h"

namespace OsVersion {

bool queryWindowsVersion(OsVersionInfo* info)
{
    Q_UNUSED(info);
    // Not Windows: there is no Windows version to report.
    return false;
}

} // namespace OsVersion
