#ifndef TARNWICK_CONTROL_METERTEXTS_H
#define TARNWICK_CONTROL_METERTEXTS_H

#include <QList>
#include <QString>

// Status texts the meter controller shows in more than one place.
namespace MeterTexts {

inline QString ready() { return QStringLiteral("Ready"); }
inline QString timeOut() { return QStringLiteral("Time Out"); }
inline QString streamingData() { return QStringLiteral("Streaming Data"); }
inline QString recordingData() { return QStringLiteral("Recording Data"); }
inline QString connectionLost() { return QStringLiteral("Connection Lost"); }
// Detection asked every port and no meter answered.
inline QString noMeterFound() { return QStringLiteral("No meter found"); }

// A download the meter stopped answering, given up after its retries.
inline QString downloadTimedOut(const QString& set) { return QStringLiteral("Time Out, Download Failed on ") + set; }
inline QString dataSetLabel(qint64 number) { return QStringLiteral("Data Set#") + QString::number(number); }

// A recording whose file could not be written.
inline QString recordingStoppedTitle() { return QStringLiteral("Recording Stopped"); }
inline QString recordingStopped(const QString& path, const QString& reason)
{
    return QStringLiteral("Recording stopped, unable to write %1: %2").arg(path, reason);
}
inline QString recordingStoppedMessage(const QString& path, const QString& reason)
{
    return QStringLiteral("The recording stopped: the record file\n%1\ncould not be written (%2).\n\n"
                          "The lines written before it stopped are kept in the file.")
        .arg(path, reason);
}

// The data-set files and views.
inline QString saveFailed() { return QStringLiteral("Error saving data to data file"); }
inline QString dataSetLoaded() { return QStringLiteral("Data Set Loaded"); }
inline QString loadingDataSet() { return QStringLiteral("Loading Data Set"); }
inline QString loadFailed() { return QStringLiteral("Error Loading File"); }
inline QString combineComplete() { return QStringLiteral("Combine Complete file = "); }
// Sets a combine or a save could not have, named: "Data Set#2, #5" or file names.
inline QString combineFailedFor(const QString& sets)
{
    return QStringLiteral("Combine Failed, %1 not downloaded").arg(sets);
}
inline QString saveFailedFor(const QString& sets) { return QStringLiteral("Save Failed, %1 not downloaded").arg(sets); }
inline QString dataSetNumbers(const QList<qint64>& numbers)
{
    QString text;
    for (const qint64 number : numbers)
        text += (text.isEmpty() ? QStringLiteral("Data Set#") : QStringLiteral(", #")) + QString::number(number);
    return text;
}

// A save that could not write its file: what failed, the file and why (the
// system's reason); a file of that name stays as it was.
inline QString notSaved(const QString& failure, const QString& path, const QString& reason)
{
    return QStringLiteral("%1: %2 not saved (%3)")
        .arg(failure, path.isEmpty() ? QStringLiteral("the file") : path,
             reason.isEmpty() ? QStringLiteral("Unknown error") : reason);
}
inline QString imageSaveFailed() { return QStringLiteral("Error saving plot image"); }
inline QString noFileName() { return QStringLiteral("no file name in the meter data folder"); }
inline QString notAnImageType() { return QStringLiteral("not an image file type"); }

// The folder under Documents that holds every meter's data folder.
inline QString dataFolderName() { return QStringLiteral("Tarnwick"); }

} // namespace MeterTexts

#endif
