#include "ui/MeterGui.h"

#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "ui/ControlWidget.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataPlot.h"
#include "ui/DataPlotWidget.h"
#include "ui/DataTable.h"
#include "ui/MeterTreeView.h"
#include "ui/NumDisplay.h"
#include "ui/PlotControls.h"
#include "ui/UiTrace.h"

#include <QFileDialog>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {
constexpr int plotDockMinimumWidth = 600;
constexpr int plotDockMinimumHeight = 500;
} // namespace

// Nothing is made here: the timers and panels are made by init, in the GUI thread.
MeterGui::MeterGui()
{
    qRegisterMetaType<QSharedPointer<SharedViewData>>("QSharedPointer<SharedViewData>");
}

MeterGui::~MeterGui()
{
    UI_TRACE(lcMeterGui) << "STATUS/GUI: Deleting objects, thread = " << QThread::currentThread();
    // The store, which may outlive this, tells nothing more.
    if (shared)
        shared->setChangeListener(nullptr);
    if (refreshTimer)
        refreshTimer->stop();
    delete refreshTimer;
    delete textTimer;
    delete dataManager;
    delete dataPlot;
    delete plotDock;
    delete dataTable;
    delete treeView;
    delete peakTable;
    // The save dialog stays: it has no owner here.
    UI_TRACE(lcMeterGui) << "STATUS/GUI: Objects deleted successfully";
}

void MeterGui::init(QSharedPointer<SharedViewData> view)
{
    UI_TRACE(lcMeterGui) << "STATUS/METER_GUI: Creating meter gui, thread=" << QThread::currentThread();
    shared = view;
    if (!shared)
        shared = QSharedPointer<SharedViewData>::create();
    UI_TRACE(lcMeterGui) << "STATUS/METER_GUI: init() = " << static_cast<const void*>(&shared->newData);

    dataManager = new DataManagerWidget;
    dataManager->hide();

    saveDialog = new QFileDialog(nullptr, QString(), QString(), QString());
    saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog->setModal(false);

    plotDock = new DataPlotWidget;
    plotDock->setWindowTitle(QStringLiteral("Data Plot"));
    new_data_mutex = &shared->mutex;

    dataPlot = new DataPlot(shared, plotDock);
    dataPlot->setWindowTitle(QStringLiteral("Plot"));
    new_data = &shared->newData;
    new_peaks = &shared->newPeaks;

    plotControls = new PlotControls(plotDock);
    plotDock->add_widgets(dataPlot, plotControls);
    plotDock->hide();
    plotDock->setMinimumSize(plotDockMinimumWidth, plotDockMinimumHeight);
    plotDock->hide();

    dataTable = new DataTable;
    dataTable->setWindowTitle(QStringLiteral("Data Table"));
    dataTable->hide();
    peakTable = new DataTable;
    peakTable->setWindowTitle(QStringLiteral("Peak Hold Table"));
    peakTable->hide();

    treeView = new MeterTreeView;
    treeView->hide();

    UI_TRACE(lcMeterGui) << "GUI Thread = " << QThread::currentThread();
    emit gui_init_complete();

    refreshTimer = new QTimer(this);
    textTimer = new QTimer(this);
    // Each refresh is followed by the next one 16 ms after it ended.
    refreshTimer->setSingleShot(true);
    textTimer->setSingleShot(true);
    connect(refreshTimer, &QTimer::timeout, this, &MeterGui::refreshdisp);
    refreshTimer->setInterval(refreshIntervalMs);
    textTimer->setInterval(textIntervalMs);
    // A change of the store, made in the worker, wakes a sleeping refresh
    // here; one of the plot, made here, wakes it at once (a slow stream's
    // plot changes with the next sample).
    shared->setChangeListener([this] {
        storeChanges.fetch_add(1);
        if (asleep.exchange(false))
            QMetaObject::invokeMethod(this, [this] { wake(); }, Qt::QueuedConnection);
    });
    connect(dataPlot, &DataPlot::changed, this, [this] {
        if (!slowStream)
            wake();
    });
    refreshTimer->start();
    textTimer->start();

    dataPlot->raise();
    UI_TRACE(lcMeterGui) << "STATUS/GUI: init() complete";
}

void MeterGui::on_sett_rcvd(const Properties& properties, const Settings& settings)
{
    UI_TRACE(lcMeterGui) << "STATUS/GUI: Settings received, thread = " << QThread::currentThread();
    newDataReady = false;
    const AdcSetting& range = settings.adcSetting;
    if (range.tableHeaders.size() < range.numChan)
        UI_TRACE(lcMeterGui) << "ERROR/GUI: Not enough settings or properties";
    slowStream = settings.streamPeriod * 1000.0f >= float(slowStreamPeriodMs) || settings.streamPeriod == 0.0f;
    UI_TRACE(lcMeterGui) << "STATUS/GUI: Settings ADC index = " << settings.adcIndex;

    if (treeView) {
        if (ControlWidget* control = treeView->controlWidget) {
            control->setAdcSetting(settings.adcIndex);
            control->setFreq(float(settings.currFreq) * properties.baseFreq);
        }
        treeView->refreshNumDispList(range);
        treeView->refreshSize();
    }
    for (DataTable* table : { dataTable, peakTable }) {
        if (table)
            table->addLabels(range.tableHeaders, range.rangeFormat.intPos, range.rangeFormat.decPos);
    }
    if (dataPlot)
        dataPlot->init(properties, settings);
    UI_TRACE(lcMeterGui) << "STATUS/GUI: Settings updated completed, thread = " << QThread::currentThread();
}

void MeterGui::refreshdisp()
{
    showHeldPeaks();
    if (!shared || !dataPlot) {
        if (refreshTimer)
            refreshTimer->start(refreshIntervalMs);
        return;
    }
    const quint64 changesBefore = storeChanges.load();
    // The texts are taken out of the store and shown; the plot copies the
    // view itself, when it changed.
    QList<QString> samples;
    QList<QString> peaks;
    bool showTexts = false;
    if (!slowStream) {
        dataPlot->onReadyPlot();
        if (!textTimer->isActive()) {
            shared->takeNewestTexts(&samples, &peaks);
            changesAtTexts = changesBefore;
            showTexts = true;
            textTimer->start();
        }
    } else if (newDataReady) {
        shared->takeNewestTexts(&samples, &peaks);
        showTexts = true;
        dataPlot->onReadyPlot();
        newDataReady = false;
    }
    if (showTexts)
        on_string_data_received(samples, peaks);
    scheduleRefresh(changesBefore);
}

void MeterGui::scheduleRefresh(quint64 changesBefore)
{
    // A slow stream shows a sample once it is announced; a fast one shows
    // every change of the plot, and the texts when they fall due.
    const bool shown = slowStream ? !newDataReady : !dataPlot->refreshDue();
    if (!shown) {
        refreshTimer->start(refreshIntervalMs);
        return;
    }
    asleep.store(true);
    // A change the store made while this refresh looked is for the next one;
    // one made after the flag was set wakes it.
    if (storeChanges.load() != changesBefore && asleep.exchange(false)) {
        refreshTimer->start(refreshIntervalMs);
        return;
    }
    // Texts that fall due are shown with the next sample's frame, in its
    // paint; when none comes, they are shown by themselves.
    const bool textsWait = !slowStream && storeChanges.load() != changesAtTexts && textTimer->isActive();
    refreshTimer->start(textsWait ? qMax(0, textTimer->remainingTime()) + textsLateMs : asleepMs);
}

void MeterGui::wake()
{
    asleep.store(false);
    // A refresh stopped from outside stays stopped; a due one keeps its time.
    if (refreshTimer && refreshTimer->isActive() && refreshTimer->remainingTime() > refreshIntervalMs)
        refreshTimer->start(refreshIntervalMs);
}

bool MeterGui::refreshAsleep() const
{
    return refreshTimer && refreshTimer->isActive() && refreshTimer->interval() == asleepMs;
}

void MeterGui::on_data_rdy()
{
    newDataReady = true;
    wake();
}

void MeterGui::on_string_data_received(QList<QString> printSamples, QList<QString> new_peaks)
{
    UI_TRACE(lcMeterGuiRefresh) << "STATUS/METER_GUI: on_string_data_received(): " << printSamples.join(QLatin1Char(','));
    if (!printSamples.isEmpty() && dataTable)
        dataTable->addLine(dataTable->get_table_line(printSamples));
    if (!new_peaks.isEmpty() && peakTable)
        peakTable->addLine(peakTable->get_table_line(new_peaks));
    if (!printSamples.isEmpty())
        printSamples.removeFirst();
    if (treeView)
        treeView->update_data(printSamples, new_peaks);
}

void MeterGui::onPeakRCVD(QList<QString> newPeaks)
{
    UI_TRACE(lcMeterGui) << "STATUS/GUI: New peak received";
    if (!refreshTimer || !refreshTimer->isActive()) {
        showPeaks(newPeaks);
        return;
    }
    heldPeaks = newPeaks;
    wake();
}

void MeterGui::showHeldPeaks()
{
    // An empty list shows nothing: none is held.
    if (!heldPeaks.isEmpty())
        showPeaks(std::exchange(heldPeaks, {}));
}

void MeterGui::showPeaks(const QList<QString>& newPeaks)
{
    if (!treeView)
        return;
    const QList<NumDisplay*>& displays = treeView->display_list;
    // Entry 0 is the time; a list no longer than the displays is not shown.
    if (newPeaks.size() <= displays.size() || newPeaks.size() < 2)
        return;
    for (int i = 0; i < newPeaks.size() - 1 && i < displays.size(); ++i)
        displays.at(i)->onPeakReceived(newPeaks.at(i + 1));
}

void MeterGui::clear_data()
{
    UI_TRACE(lcMeterGui) << "STATUS/METER_GUI: clear_data()";
    // Peaks from before the clear are not shown after it.
    heldPeaks.clear();
    if (dataTable && dataPlot) {
        dataTable->clear_data_set();
        dataPlot->clear();
        if (treeView)
            treeView->clear_data();
        if (peakTable)
            peakTable->clear_data_set();
    }
    UI_TRACE(lcMeterGui) << "STATUS/METER_GUI: clear_data() completed";
}

void MeterGui::clear_data_sets()
{
    UI_TRACE(lcMeterGui) << "STATUS/METER_GUI: clear_data_sets()";
    if (dataManager)
        dataManager->clearList();
}

void MeterGui::show_data_plot()
{
    UI_TRACE(lcMeterGui) << "STATUS/METER_GUI: show_data_plot()";
    if (!plotDock || !dataPlot || !plotControls)
        return;
    dataPlot->show();
    plotControls->show();
    plotDock->raise();
    plotDock->show();
}

void MeterGui::show_data_table()
{
    UI_TRACE(lcMeterGui) << "STATUS/METER_GUI: show_data_table()";
    if (dataTable) {
        dataTable->raise();
        dataTable->show();
    }
    if (peakTable)
        peakTable->show();
}

void MeterGui::show_data_set_manager()
{
    UI_TRACE(lcMeterGui) << "STATUS/GUI: show_data_set_manager()";
    if (dataManager) {
        dataManager->raise();
        dataManager->show();
    }
}

void MeterGui::show_meter_tree_view()
{
    UI_TRACE(lcMeterGui) << "STATUS/GUI: show_meter_tree_view()";
    if (treeView) {
        treeView->raise();
        treeView->show();
    }
}

void MeterGui::stop_streaming(bool stopping)
{
    if (refreshTimer && textTimer) {
        if (stopping) {
            showHeldPeaks();
            refreshTimer->stop();
            textTimer->stop();
        } else {
            refreshTimer->start(refreshIntervalMs);
            if (!slowStream)
                textTimer->start();
        }
    }
    newDataReady = false;
}
