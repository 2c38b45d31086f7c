#ifndef TARNWICK_PLATFORM_OSVERSION_H
#define TARNWICK_PLATFORM_OSVERSION_H

#include <QtGlobal>

// The log banner names the Windows version the program runs on. This is our
// own stand-in for that query: on a system that is not Windows it reports
// failure, and the banner then says the version is unknown.
struct OsVersionInfo
{
    quint32 majorVersion = 0;
    quint32 minorVersion = 0;
    quint32 buildNumber = 0;
};

namespace OsVersion {

// Fills info and returns true when the Windows version is known.
bool queryWindowsVersion(OsVersionInfo* info);

} // namespace OsVersion

#endif
