#include "data/SafeFileName.h"

#include "data/DataTrace.h"

#include <QDir>
#include <QFile>

namespace {
bool isControl(ushort u)
{
    return u < 0x20 || u == 0x7F;
}

// The rejected name as it can be read in a trace line: control characters escaped.
QString printable(const QString& name)
{
    QString out;
    for (const QChar c : name)
        out += isControl(c.unicode()) ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : QString(c);
    return out;
}
} // namespace

namespace SafeFileName {

bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (isControl(c.unicode()) || c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    }
    // A name the file system would see as another one (an unpaired UTF-16
    // surrogate, say) is not the name that was checked.
    return QFile::decodeName(QFile::encodeName(name)) == name;
}

bool pathInFolder(const QString& folder, const QString& name, QString* path, const QString& suffix)
{
    const QString base = QDir::cleanPath(folder);
    bool inside = isSafeName(name) && QDir::isAbsolutePath(base);
    QString candidate;
    if (inside) {
        const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
        candidate = QDir::cleanPath(prefix + name + suffix);
        inside = candidate.startsWith(prefix) && candidate.size() > prefix.size()
            && candidate.indexOf(QLatin1Char('/'), prefix.size()) < 0;
    }
    if (!inside) {
        DATA_TRACE(lcFile) << "ERROR/FILENAME: Unsafe file name rejected = \"" << printable(name) << "\" in "
                           << folder;
        return false;
    }
    *path = candidate;
    return true;
}

} // namespace SafeFileName
