/*
 * Points HOME at a fresh temporary folder and unsets the XDG variables, so folders derived from
 * them default under that HOME.
 */
#include "support/TestHome.h"

#include <QDir>

TestHome::TestHome()
    : dir(QDir::tempPath() + QStringLiteral("/tarnwick-test-home-XXXXXX"))
{
    qputenv("HOME", dir.path().toLocal8Bit());
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR" })
        qunsetenv(name);
}

QString TestHome::documents() const
{
    return dir.path() + QStringLiteral("/Documents");
}
