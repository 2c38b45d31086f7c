#ifndef TARNWICK_CONTROL_METERTEXTS_H
#define TARNWICK_CONTROL_METERTEXTS_H

#include <QString>

// Status texts the meter controller shows in more than one place.
namespace MeterTexts {

inline QString ready() { return QStringLiteral("Ready"); }
inline QString timeOut() { return QStringLiteral("Time Out"); }
inline QString streamingData() { return QStringLiteral("Streaming Data"); }
inline QString connectionLost() { return QStringLiteral("Connection Lost"); }

// The data-set files and views.
inline QString saveFailed() { return QStringLiteral("Error saving data to data file"); }
inline QString dataSetLoaded() { return QStringLiteral("Data Set Loaded"); }
inline QString loadingDataSet() { return QStringLiteral("Loading Data Set"); }
inline QString loadFailed() { return QStringLiteral("Error Loading File"); }
inline QString combineComplete() { return QStringLiteral("Combine Complete file = "); }

// The folder under Documents that holds every meter's data folder.
inline QString dataFolderName() { return QStringLiteral("Tarnwick"); }

} // namespace MeterTexts

#endif
