#ifndef TARNWICK_TESTS_ZONESWITCH_H
#define TARNWICK_TESTS_ZONESWITCH_H

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Switches the process's local time zone through TZ for a test and puts the
// one found at construction back on restore() and at destruction. tzset()
// makes the C library read TZ again: it does not look at every conversion.
class ZoneSwitch
{
public:
    ZoneSwitch()
        : wasSet(qEnvironmentVariableIsSet("TZ"))
        , saved(qgetenv("TZ"))
    {
    }
    ~ZoneSwitch() { restore(); }
    ZoneSwitch(const ZoneSwitch&) = delete;
    ZoneSwitch& operator=(const ZoneSwitch&) = delete;

    // A POSIX rule ("EST5EDT,M3.2.0,M11.1.0") or a zone name ("Europe/London").
    void set(const QByteArray& zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

    void restore()
    {
        if (wasSet)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    const bool wasSet;
    const QByteArray saved;
};

#endif
