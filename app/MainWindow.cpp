/*
 * Runs the GUI side of the application: it builds the window, the help panel, the preferences
 * panel with its keeper, and the exit question, and connectToManager then routes the window's
 * actions to the meter manager. Each meter the manager announces has its docks adopted and tabbed
 * with the help panel, and the connections made for it are stored in wired, so onMeterDetached can
 * cut exactly those when that meter leaves. The meter actions are always enabled opposite to
 * Connect, and enableConnect switches both as meters come and go. Both Exit and the window's close
 * box read the skip flag of the preferences record, quitting at once or asking first.
 */
#include "app/MainWindow.h"

#include "app/AppConfig.h"
#include "app/AppTrace.h"
#include "app/ExitWarning.h"
#include "app/HelpMenu.h"
#include "app/PrefWidget.h"
#include "control/Meter.h"
#include "control/MeterManager.h"
#include "platform/MemoryStatus.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataPlotWidget.h"
#include "ui/DataTable.h"
#include "ui/MeterGui.h"
#include "ui/MeterTreeView.h"

#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTime>

namespace {

// The tabs carry their bar's font in their own rule as well: a length in
// "ex" is measured in the font of the rule it stands in, and without one
// there it would follow the interface font, whose 25ex make four tabs wider
// than the place they share.
const char windowStyleSheet[] =
    "QTabBar{background: transparent; font-family: Arial; font: bold 12px;}\n"
    "QTabBar::tab{font-family: Arial; font: bold 12px; background: #005B99; color: white;"
    " border-color: #005B99; border: 1px solid #005B99;"
    " border-bottom-left-radius: 4px; border-bottom-right-radius: 4px;"
    " padding: 0px; min-width: 25ex; min-height: 8ex;}\n"
    "QTabBar::tab:selected{background: qlineargradient( x1:0 y1:0, x2:0 y2:1, stop:0 #037DCF, stop:1  #006BB3);}\n"
    "QTabBar::tab:!selected{margin-top: 2px;}\n"
    "QDockWidget {\n"
    "     border: 1px;\n"
    "     titlebar-close-icon:url(:/GUI/icons/close.png);\n"
    "     titlebar-normal-icon:url(:/GUI/icons/float.png);\n"
    " }\n"
    " QDockWidget::close-button, QDockWidget::float-button{\n"
    "border: solid black;\n"
    "background-color:solid red;\n"
    "icon-size: 20px;\n"
    "}\n"
    "QMainWindow::separator{width: 10px; height: 0px; margin-left: -10px; margin-right: -10px; padding: 0px;}\n";

// Qt dialog filters separated by ";;"; withFilterExtension takes the extension from whichever one
// the user picked.
const char imageFilters[] = "Portable Network Graphics (*.png);;All Files (*)";
const char dataFilters[] = "CSV (*.csv);;Tab delimited(*.tsv);;All Files (*)";

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

// The compiler's build stamp ("Feb  2 2026", "11:31:05") in the form the
// About box shows.
QDate compiledDate()
{
    // Three letters per month, so a month's index divided by three, plus one, is its number: "Feb"
    // is found at 3, which gives 2.
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // simplified collapses the double blank before a one-digit day, so the stamp splits into
    // exactly three parts: month, day and year.
    const QString text = QString::fromLatin1(__DATE__).simplified();
    const QStringList parts = text.split(QLatin1Char(' '));
    // A stamp of any other shape gives an invalid date.
    if (parts.size() != 3)
        return QDate();
    const int month = QString::fromLatin1(months).indexOf(parts[0]) / 3 + 1;
    return QDate(parts[2].toInt(), month, parts[1].toInt());
}

} // namespace

MainWindow::MainWindow(uchar major, uchar minor, uchar patch, QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui_MainWindow>())
{
    APP_TRACE(lcMainWindow) << "STATUS/MAINWINDOW: MainWindow()";
    APP_TRACE(lcMainWindow) << "Running Tarnwick SERIAL";
    majorVersion = major;
    minorVersion = minor;
    patchVersion = patch;

    ui->setupUi(this);
    // No context menu on the window, so a right-click over the dock or toolbar area offers no list
    // of panels to toggle.
    setContextMenuPolicy(Qt::NoContextMenu);
    setWindowTitle(QStringLiteral("Tarnwick"));
    init_status_bar();
    setAnimated(true);
    // Nested docking lets the meters' docks be split beside and below each other; the dock options
    // set further down include it again.
    setDockNestingEnabled(true);

    helpMenu = new HelpMenu(this);
    addDockWidget(Qt::TopDockWidgetArea, helpMenu);
    // The help panel exists before any meter and starts under the "PW7" filter; onNewMeterCreated
    // refilters it to each new meter's name.
    helpMenu->setFilter(QStringLiteral("PW7"));

    ui->mainToolBar->hide();
    // The firmware-update action is taken out of the Help menu here; hideAction and
    // enable_fw_update only change its visibility afterwards.
    ui->menu_Help->removeAction(ui->action_update_fw);

    prefWidget = new PrefWidget;
    appConfig = new AppConfig;
    // The panel edits the keeper's own record through this pointer, which onUpdatePref recognises
    // and therefore does not copy.
    prefWidget->setAppPref(appConfig->appProp());
    connect(prefWidget, &PrefWidget::updateProperties, appConfig, &AppConfig::onUpdatePref);
    connect(appConfig, &AppConfig::updateMeterSettings, this, &MainWindow::onUpdateMeterSettings);
    connect(appConfig, &AppConfig::loadPref, prefWidget, &PrefWidget::onLoadPref);
    // Read only after the three connections exist, so the loadPref it always emits reaches the
    // panel.
    appConfig->readConfig();

    exitWarning = new ExitWarning;
    exitWarning->setWindowTitle(windowTitle());
    // OK in the question reaches the keeper, which stores a changed skip flag and then sends
    // okToExit back here to quit.
    connect(exitWarning, &ExitWarning::exitChecked, appConfig, &AppConfig::onExit);
    connect(appConfig, &AppConfig::okToExit, this, &MainWindow::onOkToExit);

    // Replaces the whole option set with animated, nested and tabbed docks.
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);

    ui->actionConnect->setEnabled(true);
    // No meter yet: only Connect can be used.
    for (QAction* action : meterActions())
        action->setEnabled(false);

    setStyleSheet(QLatin1String(windowStyleSheet));
    setAutoFillBackground(false);
}

// The preferences, their keeper and the exit question have no parent; they
// go with the window.
MainWindow::~MainWindow()
{
    delete exitWarning;
    delete prefWidget;
    delete appConfig;
}

void MainWindow::connectToManager(MeterManager* manager)
{
    // The manager lives in the worker thread, so these automatic connections run its slots there
    // as queued calls.
    connect(ui->actionConnect, &QAction::triggered, manager, &MeterManager::on_connect);
    connect(ui->actionDisconnect, &QAction::triggered, manager, &MeterManager::disconnectAll);
    connect(ui->actionStart_Recording, &QAction::triggered, manager, &MeterManager::on_start_recording);
    connect(ui->actionStream, &QAction::triggered, manager, &MeterManager::on_start_streaming);
    connect(this, &MainWindow::show_meter_gui, manager, &MeterManager::on_show_meter_controls);
    connect(prefWidget, &PrefWidget::deleteBuffers, manager, &MeterManager::deleteBuffers);
    // Queued into the worker thread, which owns the serial link.
    connect(prefWidget, &PrefWidget::formatMeter, manager, &MeterManager::formatMeter);
    connect(manager, &MeterManager::connectionLost, this, &MainWindow::onConnectionLost);
    connect(manager, &MeterManager::recordingFailed, this, &MainWindow::onRecordingFailed);
    connect(manager, &MeterManager::meterDisconnected, this, &MainWindow::enableConnect);
    connect(manager, &MeterManager::addPeakHold, this, &MainWindow::onAddPeakHold);
    // Emitted in this thread, while the meter leaves.
    connect(manager, &MeterManager::meterDetached, this, &MainWindow::onMeterDetached);
}

QList<Meter*> MainWindow::meters() const
{
    QList<Meter*> list;
    for (const WiredMeter& entry : wired)
        list.append(entry.meter);
    return list;
}

void MainWindow::onNewMeterCreated(Meter* newMeter, Properties properties)
{
    APP_TRACE(lcMainWindow) << "STATUS/MAINWINDOW: New meter created, thread = " << QThread::currentThread();
    // After a give-up the next settings pass announces the same meter again.
    if (!newMeter || !newMeter->gui || meters().contains(newMeter)) {
        APP_TRACE(lcMainWindow) << "STATUS/MAINWINDOW: end onNewMeterCreated()";
        return;
    }
    MeterGui* gui = newMeter->gui;
    // From here on the meter is taken: Connect is disabled, the meter actions enabled, and a copy
    // of the preferences goes to the manager by value.
    enableConnect(false);
    emit update_meter_settings(appConfig->properties());
    // Help is narrowed to the general pages and those of this meter's model.
    helpMenu->setFilter(properties.meterName);

    // The meter's docks become children of this window before they are docked, so they go with it.
    for (QDockWidget* dock : std::initializer_list<QDockWidget*> { gui->dataTable, gui->peakTable, gui->treeView,
                                                                   gui->dataManager, gui->plotDock })
        dock->setParent(this);
    addDockWidget(Qt::TopDockWidgetArea, gui->treeView);
    addDockWidget(Qt::TopDockWidgetArea, gui->dataManager);
    // Data Manager is shown only for meters that report a file head or an SD card.
    if (properties.possFileHead || properties.sdCard)
        gui->dataManager->show();
    addDockWidget(Qt::TopDockWidgetArea, gui->peakTable);
    addDockWidget(Qt::TopDockWidgetArea, gui->plotDock);
    addDockWidget(Qt::TopDockWidgetArea, gui->dataTable);
    addDockWidget(Qt::TopDockWidgetArea, helpMenu);
    // The help, the plot and the two tables share one tabbed place.
    tabifyDockWidget(helpMenu, gui->plotDock);
    tabifyDockWidget(helpMenu, gui->dataTable);
    tabifyDockWidget(helpMenu, gui->peakTable);
    gui->show_data_plot();
    gui->show_data_table();

    // Every connection made for this meter is kept with it, so that onMeterDetached can undo
    // exactly these without touching another meter's wiring.
    WiredMeter entry;
    entry.meter = newMeter;
    entry.gui = gui;
    entry.connections = {
        connect(this, &MainWindow::save_file_selected, newMeter, &Meter::onSaveFileSelected, Qt::QueuedConnection),
        connect(newMeter, &Meter::ready_open_file_dialog, this, &MainWindow::show_file_dialog, Qt::QueuedConnection),
        connect(ui->actionDownload_Data_Sets, &QAction::triggered, gui, &MeterGui::show_data_set_manager),
        connect(ui->actionControl_Panel_2, &QAction::triggered, gui, &MeterGui::show_meter_tree_view),
        connect(ui->actionShow_Data_Table, &QAction::triggered, gui, &MeterGui::show_data_table),
        connect(ui->actionShow_dataplot, &QAction::triggered, gui, &MeterGui::show_data_plot),
        connect(ui->actionLoad_Data_File, &QAction::triggered, newMeter, &Meter::ready_load_data_file),
        connect(newMeter, &Meter::getAppSettings, prefWidget, &PrefWidget::getAbsoluteTime, Qt::DirectConnection),
        connect(this, &MainWindow::meter_added, newMeter, &Meter::onGetDirectory),
    };
    wired.append(entry);
    // Sent once the entry is stored, so the new meter's onGetDirectory is already connected; every
    // wired meter receives it.
    emit meter_added();
    APP_TRACE(lcMainWindow) << "STATUS/MAINWINDOW: end onNewMeterCreated()";
}

void MainWindow::onMeterDetached(Meter* meter)
{
    // A linear search; a meter that is not in the list is ignored.
    for (int i = 0; i < wired.size(); ++i) {
        if (wired.at(i).meter != meter)
            continue;
        for (const QMetaObject::Connection& connection : qAsConst(wired.at(i).connections))
            disconnect(connection);
        // Removed only after its connections are cut; the return is needed because removeAt shifts
        // the later indexes.
        wired.removeAt(i);
        return;
    }
}

QList<QAction*> MainWindow::meterActions() const
{
    // Load Data File hands the file to a meter: without one it would do nothing.
    return { ui->actionDisconnect,      ui->actionStream,          ui->actionDownload_Data_Sets,
             ui->actionStart_Recording, ui->actionShow_Data_Table, ui->actionShow_dataplot,
             ui->actionControl_Panel_2, ui->actionLoad_Data_File };
}

void MainWindow::init_status_bar()
{
    APP_TRACE(lcMainWindow) << "STATUS/MAINWINDOW: init_status_bar()";
    statusLabel = new QLabel(QStringLiteral("Ready to connect"));
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    // Status texts carry meter names: never read as markup.
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setAlignment(Qt::AlignRight);
    statusLabel->setIndent(3);
    // The minimum comes from the first text, so the label never gets narrower than "Ready to
    // connect" needs.
    statusLabel->setMinimumSize(statusLabel->sizeHint());
    // A stretch of 1 lets the label take the free width of the status bar.
    ui->statusBar->addWidget(statusLabel, 1);
    APP_TRACE(lcMainWindow) << "STATUS/MAINWINDOW: end init_status_bar()";
}

QString MainWindow::statusText() const
{
    return statusLabel->text();
}

QString MainWindow::versionText() const
{
    // For example, 1, 2 and 3 give "v1.2.3".
    return QStringLiteral("v%1.%2.%3").arg(majorVersion).arg(minorVersion).arg(patchVersion);
}

QString MainWindow::buildDate()
{
    // The C locale keeps the day name in English whatever the user's locale, followed by
    // month/day/year without leading zeros.
    return QLocale::c().toString(compiledDate(), QStringLiteral("ddd M/d/yyyy"));
}

QString MainWindow::buildTime()
{
    // __TIME__ is 24-hour "HH:mm:ss"; it is shown in 12-hour form, so 13:05:00 becomes "1:05 PM".
    return QLocale::c().toString(QTime::fromString(QStringLiteral(__TIME__), QStringLiteral("HH:mm:ss")),
                                 QStringLiteral("h:mm AP"));
}

QString MainWindow::withFilterExtension(const QString& fileName, const QString& selectedFilter)
{
    // A name whose file part already has a dot is left as typed; the folder part is not looked at,
    // so "out.d/data" still gets the extension.
    if (fileName.isEmpty() || QFileInfo(fileName).fileName().contains(QLatin1Char('.')))
        return fileName;
    // "(*.png)" gives ".png"; "(*)" gives nothing.
    static const QRegularExpression pattern(QStringLiteral("\\(\\*(\\.[^ )]+)\\)"));
    const QRegularExpressionMatch match = pattern.match(selectedFilter);
    return match.hasMatch() ? fileName + match.captured(1) : fileName;
}

void MainWindow::onAddPeakHold(QDockWidget*, QDockWidget*, QDockWidget* peakTable)
{
    // Only the peak table is docked; the two other arguments are not used.
    if (peakTable)
        addDockWidget(Qt::TopDockWidgetArea, peakTable);
}

void MainWindow::setStatus(QString newStatus)
{
    statusLabel->setText(newStatus);
}

void MainWindow::hideAction(Properties meter_properties)
{
    // possFileHead decides both the Download Data Sets menu entry and the visibility of the
    // panel's format button.
    const bool hasDir = meter_properties.possFileHead;
    APP_TRACE(lcMainWindow) << "****************************hasdir = " << boolText(hasDir);
    // Checked before removing or inserting, so the action is never put in twice or taken out
    // twice.
    const bool inMenu = ui->menu_Meter->actions().contains(ui->actionDownload_Data_Sets);
    APP_TRACE(lcMainWindow) << "****************************has menu item = " << boolText(inMenu);
    if (!hasDir) {
        if (inMenu) {
            APP_TRACE(lcMainWindow) << "STATUS/MAINWINDOW: Hiding data set manager";
            ui->menu_Meter->removeAction(ui->actionDownload_Data_Sets);
        }
        prefWidget->setFormatButtonHidden(true);
    } else {
        // In front of "Start Streaming": its third place again.
        if (!inMenu)
            ui->menu_Meter->insertAction(ui->actionStream, ui->actionDownload_Data_Sets);
        prefWidget->setFormatButtonHidden(false);
    }
    // Firmware update stays hidden whatever the meter reports.
    ui->action_update_fw->setVisible(false);
}

namespace {
// A modal warning box without parent, with the texts as they stand.
void showWarning(const QString& title, const QString& text, const QString& button)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(title);
    // Plain text, so messages with angle brackets or ampersands show exactly as written.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.addButton(button, QMessageBox::RejectRole);
    box.setWindowFlags(box.windowFlags() | Qt::MSWindowsFixedSizeDialogHint);
    // exec blocks in its own event loop until the one button is pressed, so the calling slot
    // returns only then.
    box.exec();
}
} // namespace

void MainWindow::onConnectionLost(QString disconnect_window_title, QString disconnect_window_message)
{
    APP_TRACE(lcMainWindow) << "STATUS/MAINWINDOW: Showing disconnect dialog";
    showWarning(disconnect_window_title, disconnect_window_message, QStringLiteral("Close"));
}

void MainWindow::onRecordingFailed(QString title, QString message)
{
    APP_TRACE(lcMainWindow) << "STATUS/MAINWINDOW: Showing recording stopped dialog";
    showWarning(title, message, QStringLiteral("OK"));
}

void MainWindow::show_file_dialog(QString suggested_file_name, bool is_loading)
{
    APP_TRACE(lcMainWindow) << "STATUS/MAINWINDOW: Preparing to show file dialog, thread = "
                            << QThread::currentThread();
    // The test is case-sensitive: a suggested name ending in ".PNG" gets the data filters.
    const bool image = suggested_file_name.endsWith(QLatin1String(".png"), Qt::CaseSensitive);
    APP_TRACE(lcMainWindow) << "STATUS/MAINWINDOW: Showing file dialog, thread = " << QThread::currentThread();
    QString selectedFilter;
    QString fileName;
    if (is_loading) {
        // An open dialog: the chosen name is passed on unchanged, and no extension is added.
        fileName = QFileDialog::getOpenFileName(this, tr("Open"), suggested_file_name,
                                                QLatin1String(dataFilters), &selectedFilter);
    } else {
        fileName = QFileDialog::getSaveFileName(this, tr("Save"), suggested_file_name,
                                                QLatin1String(image ? imageFilters : dataFilters), &selectedFilter);
        // The meter takes the file's kind from its extension.
        fileName = withFilterExtension(fileName, selectedFilter);
    }
    APP_TRACE(lcMainWindow) << "STATUS/MAINWINDOW: File name selected";
    // Emitted even when the dialog was cancelled, then with an empty name; each wired meter
    // receives it as a queued call.
    emit save_file_selected(fileName);
}

void MainWindow::enable_fw_update(bool enable)
{
    ui->action_update_fw->setVisible(enable);
    ui->action_update_fw->setEnabled(enable);
}

void MainWindow::onUpdateMeterSettings(AppProperties* appProp)
{
    // A null record sends nothing; otherwise the manager gets a copy by value.
    if (appProp)
        emit update_meter_settings(*appProp);
}

void MainWindow::on_action_Exit_triggered()
{
    // With the skip flag set the application quits at once; otherwise the non-modal question
    // decides, and this slot returns at once.
    if (appConfig->appProp()->skipExitWarning)
        QCoreApplication::exit(0);
    else
        exitWarning->show();
}

void MainWindow::onOkToExit()
{
    // Ends the event loop with 0; the shell's shutDown does the rest after the loop.
    QCoreApplication::exit(0);
}

void MainWindow::on_action_Preferences_triggered()
{
    prefWidget->show();
    // raise brings an already open panel to the front.
    prefWidget->raise();
}

void MainWindow::on_action_Help_Topics_triggered()
{
    helpMenu->show();
    helpMenu->raise();
}

void MainWindow::checkMem()
{
    MemoryStatusInfo info;
    // Shifting by 20 turns bytes into MiB: 8589934592 bytes give 8192.
    if (MemoryStatus::query(&info)) {
        const quint64 totalMiB = info.totalPhysBytes >> 20;
        const quint64 availMiB = info.availPhysBytes >> 20;
        APP_TRACE(lcMainWindow) << "STATUS/MEMORY: Available RAM= " << availMiB;
        // memText keeps only the total; the available amount goes to the trace alone.
        memText = QStringLiteral("RAM: %1 MB").arg(totalMiB);
    } else {
        memText = QStringLiteral("Unknown RAM");
    }
}

void MainWindow::on_action_About_triggered()
{
    auto* box = new QMessageBox;
    // Non-modal and deleted on close, so each About request opens its own box, which frees itself.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Information);
    box->addButton(QStringLiteral("Ok"), QMessageBox::AcceptRole);
    const QString version = versionText();
    // The version with a "b" after it, for example "Tarnwick v1.2.3b".
    box->setText(QStringLiteral("Tarnwick ") + version + QStringLiteral("b"));
    box->setWindowTitle(QStringLiteral("About Tarnwick ") + version + QStringLiteral("b"));
    box->setInformativeText(QStringLiteral("Built on ") + buildDate() + QStringLiteral(" at ") + buildTime());
    box->setModal(false);
    box->show();
}

void MainWindow::enableConnect(bool connect)
{
    APP_TRACE(lcMainWindow) << "STATUS/MAIN_WINDOW: Enabling connect = " << boolText(connect);
    // Connect and the meter actions are always opposite: true enables Connect and disables all the
    // others.
    ui->actionConnect->setEnabled(connect);
    for (QAction* action : meterActions())
        action->setEnabled(!connect);
}

void MainWindow::on_action_update_fw_triggered()
{
    emit update_fw();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The close box follows the same skip flag as the Exit action.
    if (appConfig->appProp()->skipExitWarning) {
        event->accept();
        return;
    }
    // Ignored, so the window stays open; quitting then waits on OK in the question.
    event->ignore();
    exitWarning->show();
}

void MainWindow::resizeEvent(QResizeEvent*)
{
}
