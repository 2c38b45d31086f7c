#include "app/HelpCollectionCopy.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEngineCore>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// The same place below the program's folder and below the user's.
const QString helpFolder = QStringLiteral("help");
const QString collectionFile = QStringLiteral("index.qhc");
// Beside the copy: which installed file it was made from.
const QString sourceSuffix = QStringLiteral(".source");
// Qt Help's own switch, which its viewer sets on the collection it copies:
// the set-up then only reads, where it would otherwise rebuild the index
// tables in place.
const char readOnlyProperty[] = "_q_readonly";

// The installed file as it stands: a new install, an older one put back or
// another program folder each give another.
QByteArray sourceOf(const QString& installed)
{
    const QFileInfo info(installed);
    return QStringLiteral("%1\n%2\n%3\n")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .toUtf8();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool copyCollection(const QString& installed, const QString& copy)
{
    QHelpEngineCore source(installed);
    source.setProperty(readOnlyProperty, true);
    return source.setupData() && !source.registeredDocumentations().isEmpty() && source.copyCollectionFile(copy);
}

} // namespace

QString HelpCollectionCopy::installedPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + helpFolder + QLatin1Char('/') + collectionFile;
}

QString HelpCollectionCopy::userPath()
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return appData.isEmpty() ? QString() : appData + QLatin1Char('/') + helpFolder + QLatin1Char('/') + collectionFile;
}

bool HelpCollectionCopy::bringUpToDate(const QString& installed, const QString& copy)
{
    if (copy.isEmpty() || !QFileInfo(installed).isFile())
        return false;
    const QByteArray source = sourceOf(installed);
    const QString sourcePath = copy + sourceSuffix;
    if (QFileInfo(copy).isFile() && readFile(sourcePath) == source)
        return true;

    // The note goes first: a copy cut short is never taken for a whole one.
    QFile::remove(sourcePath);
    QFile::remove(copy);
    if (!QDir().mkpath(QFileInfo(copy).absolutePath()))
        return false;
    if (copyCollection(installed, copy) && writeFile(sourcePath, source))
        return true;
    QFile::remove(copy);
    QFile::remove(sourcePath);
    return false;
}
