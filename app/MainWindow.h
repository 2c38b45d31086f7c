#ifndef TARNWICK_APP_MAINWINDOW_H
#define TARNWICK_APP_MAINWINDOW_H

#include "protocol/Properties.h"
#include "ui/AppProperties.h"

#include <QList>
#include <QMainWindow>
#include <QMetaObject>
#include <QString>

#include <memory>

class AppConfig;
class ExitWarning;
class HelpMenu;
class Meter;
class MeterGui;
class MeterManager;
class PrefWidget;
class QCloseEvent;
class QDockWidget;
class QLabel;
class QResizeEvent;
class Ui_MainWindow;

// The application's only main window: the "&Home" and "&Help" menus, the
// status text, the logo behind the docks, and the dock areas that take each
// connected meter's panels. It owns the preferences, the exit question and
// the help panel, forwards the menu commands to the meter manager in the
// worker thread and asks for file names on behalf of a meter. GUI thread only.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(uchar majorVersion, uchar minorVersion, uchar patchVersion, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The menu commands and the manager's reports; called once by main, after
    // the manager was moved to the worker thread.
    void connectToManager(MeterManager* manager);
    // The meters whose panels are docked here, oldest first.
    QList<Meter*> meters() const;

    QString statusText() const;
    // The memory report checkMem keeps ("RAM: <total> MB" or "Unknown RAM").
    QString memoryText() const { return memText; }
    // "v<major>.<minor>.<patch>".
    QString versionText() const;

    AppConfig* config() const { return appConfig; }
    PrefWidget* preferences() const { return prefWidget; }
    ExitWarning* exitQuestion() const { return exitWarning; }
    HelpMenu* help() const { return helpMenu; }

    // The build's date and time as the About box shows them, e.g.
    // "Mon 2/2/2026" and "11:31 AM".
    static QString buildDate();
    static QString buildTime();
    // The name a save dialog hands on: a name without '.' gets the extension
    // of the chosen filter ("Portable Network Graphics (*.png)" -> ".png");
    // "All Files (*)" adds none, and an empty name stays empty.
    static QString withFilterExtension(const QString& fileName, const QString& selectedFilter);

signals:
    void viewPressed(bool checked);
    void backupData();
    void update_fw();
    // A copy of the preferences: the receiver runs in the worker thread.
    void update_meter_settings(AppProperties app_prop);
    void show_meter_gui();
    void meter_added();
    void save_file_selected(QString save_file_name);

public slots:
    void onAddPeakHold(QDockWidget* newPlot, QDockWidget* newTable, QDockWidget* peakTable);
    void setStatus(QString newStatus);
    // "Manage Data Sets" and "Format Meter Memory" follow the meter's data-set memory.
    void hideAction(Properties meter_properties);
    void onConnectionLost(QString disconnect_window_title, QString disconnect_window_message);
    // A meter's recording stopped because its file could not be written.
    void onRecordingFailed(QString title, QString message);
    // Docks and wires a new meter, once: a repeated announcement of the same
    // meter changes nothing. The properties are a copy made in the worker.
    void onNewMeterCreated(Meter* newMeter, Properties properties);
    // The meter is leaving: everything wired to it here is cut.
    void onMeterDetached(Meter* meter);
    void show_file_dialog(QString suggested_file_name, bool is_loading);
    void enable_fw_update(bool enable);
    void onUpdateMeterSettings(AppProperties* appProp);
    void on_action_Exit_triggered();
    void onOkToExit();
    void on_action_Preferences_triggered();
    void on_action_Help_Topics_triggered();
    void checkMem();
    void on_action_About_triggered();
    void enableConnect(bool connect);
    void on_action_update_fw_triggered();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void init_status_bar();
    // The actions that need a connected meter.
    QList<QAction*> meterActions() const;

    // A docked meter and what this window connected to it.
    struct WiredMeter
    {
        Meter* meter = nullptr;
        MeterGui* gui = nullptr;
        QList<QMetaObject::Connection> connections;
    };
    QList<WiredMeter> wired;

    uchar majorVersion;
    uchar minorVersion;
    uchar patchVersion;
    PrefWidget* prefWidget = nullptr;
    AppConfig* appConfig = nullptr;
    std::unique_ptr<Ui_MainWindow> ui;
    QLabel* statusLabel = nullptr;
    ExitWarning* exitWarning = nullptr;
    HelpMenu* helpMenu = nullptr;
    QString memText;
};

#endif
