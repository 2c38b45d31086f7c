/*
 * Builds and creates the per-meter data folder under the user's Documents location: a top folder
 * named by MeterTexts::dataFolderName(), and inside it one named by folderName(). Both path steps
 * go through SafeFileName::pathInFolder, so a failure in either ends make() before anything is
 * created.
 */
#include "control/MeterDataFolder.h"

#include "control/ControlTrace.h"
#include "control/MeterTexts.h"
#include "data/SafeFileName.h"

#include <QStandardPaths>

namespace {
QString documentsPath()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    // standardLocations can return an empty list, so writableLocation is the fallback.
    return locations.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                               : locations.first();
}
} // namespace

namespace MeterDataFolder {

QString folderName(const QString& meterName)
{
    return meterName.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
}

bool make(const QString& meterName, QDir* folder)
{
    const QString documents = QDir(documentsPath()).absolutePath();
    QString top;
    QString path;
    if (!SafeFileName::pathInFolder(documents, MeterTexts::dataFolderName(), &top)
        || !SafeFileName::pathInFolder(top, folderName(meterName), &path)) {
        CONTROL_TRACE(lcMeter) << "ERROR/METER: No meter data folder for the meter name \"" << meterName << "\"";
        return false;
    }
    // mkpath creates every missing parent and also succeeds when the folder already exists.
    if (!QDir().mkpath(path)) {
        CONTROL_TRACE(lcMeter) << "ERROR/METER: Unable to create the meter data folder " << path;
        return false;
    }
    // The caller's QDir is set only after creation succeeds, so on any failure it keeps its old
    // path.
    folder->setPath(path);
    return true;
}

} // namespace MeterDataFolder
