#include "app/AppConfig.h"

#include "app/AppTrace.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
const char* const configFileName = "orvel_config.xml";
const char* const configComment = "Orvel App configuration";
const char* const configElement = "Orvel_App_Config";
const char* const absoluteTimeAttribute = "Record_Absolute_Time";
const char* const exitWarningAttribute = "Show_Exit_Warning";
const char* const backupDirectoryAttribute = "Backup_Directory";
const char* const backupIntervalAttribute = "Backup_Interval";

// A flag is set only by exactly "1"; anything else, or no attribute, clears it.
bool flagValue(const QXmlStreamAttributes& attributes, const char* name)
{
    return attributes.value(QLatin1String(name)) == QLatin1String("1");
}

QString flagText(bool flag)
{
    return QString::number(flag ? 1 : 0);
}
} // namespace

AppConfig::AppConfig(QWidget* parent)
    : AppConfig(QDir::currentPath(), parent)
{
}

AppConfig::AppConfig(const QString& folder, QWidget* parent)
    : QDialog(parent)
    , startFolder(QDir(folder).absolutePath())
    , filePath(QDir(startFolder).absoluteFilePath(QLatin1String(configFileName)))
    , record(std::make_unique<AppProperties>())
{
    qRegisterMetaType<AppProperties>("AppProperties");
    qRegisterMetaType<AppProperties*>("AppProperties*");
    record->backupDirectory = QDir(startFolder);
    sentAbsoluteTime = record->recordAbsoluteTime;
}

AppConfig::~AppConfig() = default;

void AppConfig::readConfig()
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        APP_TRACE(lcPrefs) << "STATUS/APPCONFIG: No configuration file, writing the defaults to " << filePath;
        writeConfig();
        sentAbsoluteTime = record->recordAbsoluteTime;
        emit loadPref(record.get());
        return;
    }

    // Every start element counts, whatever its name; reading stops at the end
    // or at the first error, keeping what came before it.
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        record->skipExitWarning = flagValue(attributes, exitWarningAttribute);
        record->recordAbsoluteTime = flagValue(attributes, absoluteTimeAttribute);
        if (attributes.hasAttribute(QLatin1String(backupDirectoryAttribute))) {
            const QString path =
                QDir::toNativeSeparators(attributes.value(QLatin1String(backupDirectoryAttribute)).toString());
            // A relative folder means one under the start-up folder, so that
            // writing it back later gives the same folder.
            record->backupDirectory = QDir(QDir(startFolder).absoluteFilePath(path));
        }
        if (attributes.hasAttribute(QLatin1String(backupIntervalAttribute)))
            record->backupInterval = attributes.value(QLatin1String(backupIntervalAttribute)).toInt();
    }
    if (xml.hasError()) {
        APP_TRACE(lcPrefs) << "ERROR/APPCONFIG: Configuration file not read to its end, line " << xml.lineNumber()
                           << ": " << xml.errorString();
    }
    file.close();
    sentAbsoluteTime = record->recordAbsoluteTime;
    emit loadPref(record.get());
}

bool AppConfig::writeConfig()
{
    QByteArray text;
    QBuffer buffer(&text);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&buffer);
    xml.setAutoFormatting(true);
    xml.setCodec("UTF-8");
    xml.writeStartDocument();
    xml.writeComment(QLatin1String(configComment));
    xml.writeEmptyElement(QLatin1String(configElement));
    xml.writeAttribute(QLatin1String(absoluteTimeAttribute), flagText(record->recordAbsoluteTime));
    xml.writeAttribute(QLatin1String(exitWarningAttribute), flagText(record->skipExitWarning));
    xml.writeAttribute(QLatin1String(backupDirectoryAttribute), record->backupDirectory.absolutePath());
    xml.writeAttribute(QLatin1String(backupIntervalAttribute), QString::number(record->backupInterval));
    xml.writeEndDocument();
    buffer.close();
    // The writer closes the document with a blank line; the file ends with one line break.
    while (text.endsWith("\n\n"))
        text.chop(1);

    // The old file is replaced only once the new one is complete.
    QSaveFile file(filePath);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        APP_TRACE(lcPrefs) << "ERROR/APPCONFIG: Unable to write configuration file " << filePath;
        return false;
    }
    if (file.write(text) != text.size() || !file.commit()) {
        APP_TRACE(lcPrefs) << "ERROR/APPCONFIG: Unable to write configuration file " << filePath;
        return false;
    }
    return true;
}

void AppConfig::onExit(bool checked)
{
    if (record->skipExitWarning != checked) {
        record->skipExitWarning = checked;
        writeConfig();
    }
    emit okToExit();
}

void AppConfig::onUpdatePref(AppProperties* appPref)
{
    // The panel edits this very record; another one is taken over by value.
    if (appPref && appPref != record.get())
        *record = *appPref;
    writeConfig();
    if (record->recordAbsoluteTime == sentAbsoluteTime)
        return;
    sentAbsoluteTime = record->recordAbsoluteTime;
    emit updateMeterSettings(record.get());
}
