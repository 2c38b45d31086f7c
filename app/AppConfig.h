#ifndef TARNWICK_APP_APPCONFIG_H
#define TARNWICK_APP_APPCONFIG_H

#include "ui/AppProperties.h"

#include <QDialog>
#include <QString>

#include <memory>

// Keeper of the preferences: owns the one AppProperties record, reads the
// configuration file once at start and rewrites it after every change. A
// dialog by base only; it is never shown. Lives in the GUI thread.
class AppConfig : public QDialog
{
    Q_OBJECT
public:
    // The file sits in the current directory as it is now; later changes of
    // the current directory do not move it.
    explicit AppConfig(QWidget* parent = nullptr);
    // The same with the file (and the default backup folder) in this folder.
    explicit AppConfig(const QString& folder, QWidget* parent = nullptr);
    ~AppConfig() override;

    // The record, shared with the preferences panel; it lives as long as this.
    AppProperties* appProp() const { return record.get(); }
    // A copy of the record, for handing to another thread.
    AppProperties properties() const { return *record; }
    // Absolute path of the configuration file, fixed by the constructor.
    QString configFilePath() const { return filePath; }

    // Called once at start. A missing file is written from the defaults; a
    // malformed one keeps what was read before the error and is left as it is.
    // Emits loadPref in every case.
    void readConfig();
    // True when the whole file was written; on failure the old file stays.
    bool writeConfig();

signals:
    void okToExit();
    void loadPref(AppProperties* appProp);
    // Sent only when the absolute-time preference changed: the receiver stops
    // the meter and clears its samples.
    void updateMeterSettings(AppProperties* appProp);

public slots:
    // The exit question was confirmed with its check box in this state.
    void onExit(bool checked);
    // The panel changed the record.
    void onUpdatePref(AppProperties* appPref);

private:
    QString startFolder;
    QString filePath;
    std::unique_ptr<AppProperties> record;
    // The absolute-time preference as the meter manager last had it.
    bool sentAbsoluteTime = false;
};

#endif
