/*
 * Connects the meter's control, data-manager, table and plot panels to the Meter and its data
 * buffer, and wraps the few direct calls into a panel. connectPanels must run after the MeterGui
 * exists. It wires the user's actions in towards the meter and the progress, range and plot
 * updates out towards the panels. The other methods fall back to doing nothing, or to emitting
 * nulls, when there is no GUI. releaseGui ends the panel side: it schedules the widgets for
 * deletion and clears the pointer, so every later call takes the no-GUI path.
 */
#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "data/MeterDataBuffer.h"
#include "link/SerialInterface.h"
#include "platform/ThreadCall.h"
#include "ui/ControlWidget.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataPlot.h"
#include "ui/DataPlotWidget.h"
#include "ui/DataTable.h"
#include "ui/MeterGui.h"
#include "ui/MeterTreeView.h"
#include "ui/PlotControls.h"

// The meter's panels: the wiring table and every call into a panel. The
// panels live in the GUI thread: the worker reaches them through signals
// (auto connections, so queued) and ThreadCall, never by a plain call. A
// Meter without its MeterGui (driven directly, as the tests do) skips all of
// this.

void Meter::connectPanels()
{
    // The data table and control widget are not part of this check. The control widget's
    // connections are made only when it exists.
    if (!gui || !gui->treeView || !gui->dataManager || !gui->dataPlot || !gui->plotControls)
        return;
    MeterGui* panels = gui;
    ControlWidget* control = panels->treeView->controlWidget;
    DataManagerWidget* manager = panels->dataManager;
    DataTable* table = panels->dataTable;
    DataPlot* plot = panels->dataPlot;
    PlotControls* plotControls = panels->plotControls;

    // gui_init is what triggerGUIUpdate emits: the tree view gets the properties and settings each
    // time the meter's configuration changes.
    connect(this, &Meter::gui_init, panels->treeView, &MeterTreeView::init);
    if (control) {
        connect(control, &ControlWidget::readyPlay, this, &Meter::onStreaming);
        connect(control, &ControlWidget::showTable, panels, &MeterGui::show_data_table);
        connect(control, &ControlWidget::showPlot, panels, &MeterGui::show_data_plot);
        // An explicit QueuedConnection always defers the slot to the meter's event loop, even when
        // sender and receiver share one thread.
        connect(control, &ControlWidget::readyRecord, this, &Meter::onReadyRecord, Qt::QueuedConnection);
        // onReadyStop waits in the meter's queue behind whatever the worker is running. During a
        // load, the direct connection below is what ends the load, so the queued stop can then be
        // handled.
        connect(control, &ControlWidget::stop, this, &Meter::onReadyStop, Qt::QueuedConnection);
        // A load holds the worker thread until it ends: its Stop is a flag, set at once.
        connect(control, &ControlWidget::stop, dataBuffer, &MeterDataBuffer::stopLoading, Qt::DirectConnection);
        // readyPlay has two receivers: the meter starts streaming through onStreaming, and the
        // plot prepares for it.
        connect(control, &ControlWidget::readyPlay, plot, &DataPlot::onReadyPlay);
        connect(control, &ControlWidget::readySave, this, &Meter::onReadySave, Qt::QueuedConnection);
        connect(control, &ControlWidget::reZero, this, &Meter::onReZero);
        connect(control, &ControlWidget::download, this, &Meter::onGetDirectory);
        connect(control, &ControlWidget::readySetFreq, this, &Meter::onSetStreamPeriod);
        connect(control, &ControlWidget::readySetAdc, this, &Meter::onSetADC, Qt::QueuedConnection);
        connect(this, &Meter::set_buttons_state, control, &ControlWidget::set_buttons_state);
        connect(this, &Meter::setADCSetting, control, &ControlWidget::setAdcSetting);
        connect(this, &Meter::meter_ready, control, &ControlWidget::enableButtons);
    }
    // The download progress bar is advanced from three sources: the buffer, the meter, and the
    // serial link further down.
    connect(dataBuffer, &MeterDataBuffer::recordsDownloaded, manager, &DataManagerWidget::incrementProgress);
    connect(dataBuffer, &MeterDataBuffer::data_save_finished, manager, &DataManagerWidget::resetProgress);
    connect(this, &Meter::recordsDownloaded, manager, &DataManagerWidget::incrementProgress);
    connect(dataBuffer, &MeterDataBuffer::bulk_load, table, &DataTable::bulkLoad);
    connect(dataBuffer, &MeterDataBuffer::print_table_line, table, &DataTable::addLine);
    connect(manager, &DataManagerWidget::ready_save_data_set, this, &Meter::save_buffered_data_set);
    connect(manager, &DataManagerWidget::readyTransferDataSet, this, &Meter::transferBufferedDataSet);
    connect(manager, &DataManagerWidget::readyDownload, this, &Meter::onReadyDownload);
    connect(manager, &DataManagerWidget::readyDelete, this, &Meter::onReadyDelete);
    connect(manager, &DataManagerWidget::readyViewSelectedDataSet, this, &Meter::onReadyViewSelectedDataSet);
    connect(manager, &DataManagerWidget::readyCombine, this, &Meter::onReadyCombine);
    connect(manager, &DataManagerWidget::closeAllPlots, this, &Meter::closeAllPlots);
    connect(manager, &DataManagerWidget::download, this, &Meter::onGetDirectory);
    connect(this, &Meter::updateUIOnDownload, manager, &DataManagerWidget::setProgMax);
    connect(this, &Meter::start_buffering, manager, &DataManagerWidget::setBuffering);
    connect(this, &Meter::add_data_set, manager, &DataManagerWidget::add_data_set);
    connect(this, &Meter::disable_data_manager, manager, &DataManagerWidget::disableView);
    connect(this, &Meter::reset_download_prog_bar, manager, &DataManagerWidget::resetProgress);
    connect(this, &Meter::deleteAllComplete, manager, &DataManagerWidget::clearList, Qt::QueuedConnection);
    connect(this, &Meter::setDownloadingSetNumber, manager, &DataManagerWidget::setProgBarNum, Qt::QueuedConnection);
    connect(this, &Meter::setDownloadingMessage, manager, &DataManagerWidget::setProgBarMessage,
            Qt::QueuedConnection);
    // This is a direct connection, so zoomChanged runs in the plot's thread the moment the plot
    // emits it. lastZoomSpan and the store's zoom are therefore updated there, before the plot
    // continues.
    connect(plot, &DataPlot::onZoomChanged, this, &Meter::zoomChanged, Qt::DirectConnection);
    connect(plot, &DataPlot::readySaveImg, this, &Meter::saveImg);
    connect(this, &Meter::setT0, plot, &DataPlot::setT0);
    connect(this, &Meter::showAllDataLines, plot, &DataPlot::showAllDataLines);
    connect(this, &Meter::ready_plot_all, plot, &DataPlot::plotAll);
    connect(this, &Meter::readyPlot, plot, &DataPlot::onReadyPlot);
    connect(this, &Meter::newPeakRCVD, panels, &MeterGui::onPeakRCVD);
    connect(this, &Meter::showDataTable, panels, &MeterGui::show_data_table);
    // These are direct connections, so setPlotRange and setScrollMode run in the plot controls'
    // thread. setScrollMode reads the plot's axis only when it runs in the plot's own thread.
    connect(plotControls, &PlotControls::resetZoom, this, &Meter::setPlotRange, Qt::DirectConnection);
    connect(plotControls, &PlotControls::changePlotStyle, this, &Meter::setScrollMode, Qt::DirectConnection);
    connect(plotControls, &PlotControls::exportImage, plot, &DataPlot::saveImg);
    connect(plotControls, &PlotControls::exportImgAs, plot, &DataPlot::saveImgAs);
    if (serialInterface) {
        connect(serialInterface, &SerialInterface::fileDownloadComplete, manager, &DataManagerWidget::resetProgress);
        connect(serialInterface, &SerialInterface::recordsDownloaded, manager, &DataManagerWidget::incrementProgress);
    }
}

// Without a GUI no receiver of data_rdy is connected here. takeSettings calls this the first time
// settings complete.
void Meter::connectDataReady()
{
    // Whatever the period now: a meter switched from a fast stream to a slow
    // one refreshes per sample then. Once only, also after a re-announcement.
    if (gui)
        connect(this, &Meter::data_rdy, gui, &MeterGui::on_data_rdy, Qt::UniqueConnection);
}

void Meter::setRangeList(const QList<QString>& labels)
{
    if (!gui || !gui->treeView || !gui->treeView->controlWidget)
        return;
    ControlWidget* control = gui->treeView->controlWidget;
    // ThreadCall::invoke runs the lambda in the control widget's thread. labels is captured by
    // value, so the list outlives this call.
    ThreadCall::invoke(control, [control, labels] { control->setAdcSettingsList(labels); });
}

void Meter::announcePeakHold()
{
    // onPropRcvd calls this for meters with peak hold. Receivers get the plot dock, data table and
    // peak table, or three nulls without a GUI, so the signal is sent either way.
    if (gui)
        emit addPeakHold(gui->plotDock, gui->dataTable, gui->peakTable);
    else
        emit addPeakHold(nullptr, nullptr, nullptr);
}

void Meter::releaseGui()
{
    // Widgets are deleted in their own thread.
    if (gui)
        gui->deleteLater();
    // The pointer is cleared at once, so any call after this takes the no-GUI path even before the
    // deferred deletion has run.
    gui = nullptr;
}
