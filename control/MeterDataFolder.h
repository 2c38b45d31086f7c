#ifndef TARNWICK_CONTROL_METERDATAFOLDER_H
#define TARNWICK_CONTROL_METERDATAFOLDER_H

#include <QDir>
#include <QString>

// The meter data folder: "Tarnwick" in the user's Documents folder, and in it
// a folder named after the meter. The meter's name comes from the meter, so
// the folder is formed only through SafeFileName.
namespace MeterDataFolder {

// The meter's name in lower case with every blank as "_".
QString folderName(const QString& meterName);

// Points *folder at the meter data folder, creating what is missing. False,
// traced, with *folder and the disk untouched, for a name that cannot name a
// folder inside "Tarnwick" or a folder that cannot be created.
bool make(const QString& meterName, QDir* folder);

} // namespace MeterDataFolder

#endif
