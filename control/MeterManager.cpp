/*
 * Keeps the connected meters and turns the window's commands into calls on the first of them. A
 * detection SerialInterface on the worker thread reports devices to onDeviceDetected, which either
 * reconnects the meter of the same name or retires the others and builds a new Meter on the worker
 * thread with a MeterGui on the GUI thread. Retiring a meter with panels takes three hops: retire
 * on the manager's thread, detachInGui on the GUI thread, then finishRetire back on the manager's
 * thread, which deletes it. The retiring list, shared by those threads under retireMutex, makes
 * each hop run once and holds shutDown's final step until it is empty.
 */
#include "control/MeterManager.h"

#include "control/ControlTrace.h"
#include "control/Meter.h"
#include "control/MeterTexts.h"
#include "data/MeterDataBuffer.h"
#include "link/SerialInterface.h"
#include "platform/ThreadCall.h"
#include "protocol/DetectionReply.h"
#include "ui/ControlWidget.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataPlotWidget.h"
#include "ui/DataTable.h"
#include "ui/MeterGui.h"
#include "ui/MeterTreeView.h"

#include <QDockWidget>
#include <QFileDialog>
#include <QMutexLocker>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

// Only the two threads are kept; the parent widget and the trailing int are ignored.
MeterManager::MeterManager(QThread* gui, QWidget*, QThread* worker, int)
    : guiThread(gui)
    , workerThread(worker)
{
}

// The meters and the detection link are the worker's to delete (shutDown).
MeterManager::~MeterManager() = default;

// Must run before any detection: it creates the detection link that on_ready_detect's signal
// drives.
void MeterManager::init()
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: Init, thread = " << QThread::currentThread();
    detectInterface = new SerialInterface;
    // The link lives on the worker thread, so detect and detect_init run there when the signals
    // are queued across threads.
    detectInterface->moveToThread(workerThread);
    connect(detectInterface, &SerialInterface::serialMeterDetected, this, &MeterManager::onDeviceDetected);
    connect(this, &MeterManager::detect_meters, detectInterface, &SerialInterface::detect);
    connect(this, &MeterManager::ready_detect, detectInterface, &SerialInterface::detect_init);
    // Lets the link prepare itself in its own thread before the first scan.
    emit ready_detect();
}

// Finds a meter by its settings' name with a linear search; returns the first match or -1 when
// none matches or the list is empty.
int MeterManager::getMeterConnectedIndx(QString name) const
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: getMeterConnectedIndx()";
    for (int i = 0; i < connectedMeterList.size(); ++i) {
        if (connectedMeterList.at(i)->settings->meterName == name)
            return i;
    }
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: end of getMeterConnectedIndx()";
    return -1;
}

int MeterManager::meterCount() const
{
    return connectedMeterList.size();
}

Meter* MeterManager::connectedMeter() const
{
    return connectedMeterList.isEmpty() ? nullptr : connectedMeterList.first();
}

int MeterManager::retiringCount() const
{
    // The GUI thread's detachInGui and the manager's finishRetire both touch the retiring list, so
    // every read takes the lock.
    QMutexLocker lock(&retireMutex);
    return retiring.size();
}

void MeterManager::on_ready_detect()
{
    if (shuttingDown)
        return;
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: Detecting connected meters, thread = "
                                  << QThread::currentThread();
    emit detect_meters();
}

void MeterManager::onDeviceDetected(int commProto, QByteArray dataBuffer)
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: onDeviceDetected()";
    // on_connect compares this counter before and after a scan to tell whether any meter answered.
    ++detectionReports;
    // Unknown protocols, and network replies without the tag, keep this default name with an empty
    // address.
    DetectionReply::Identity identity { QStringLiteral("Quenmark Meter"), QString() };
    if (commProto == COMM_NETWORK && DetectionReply::startsWithTag(dataBuffer))
        identity = DetectionReply::fromNetworkReply(dataBuffer);
    else if (commProto == COMM_SERIAL || commProto == COMM_USB)
        identity = DetectionReply::fromSerialReport(dataBuffer);
    onReadyConnectMeter(CommProtocol(commProto), identity.address, identity.name);
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: end of onDeviceDetected()";
}

bool MeterManager::reopenPort(Meter* meter)
{
    // A meter without a serial link or port cannot be reopened.
    QSerialPort* port = meter->serialInterface ? meter->serialInterface->port : nullptr;
    if (!port)
        return false;
    // Closing first means a port still open from before the loss is opened afresh rather than
    // failing as already open.
    port->close();
    return port->open(QIODevice::ReadWrite);
}

void MeterManager::onReadyConnectMeter(CommProtocol commProtocol, QString commAddr, QString meterName)
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: Connecting meter, thread = " << QThread::currentThread();
    // A report that was under way when the program began to end.
    if (shuttingDown)
        return;
    // Each pass either reconnects the serial meter of the same name and returns, or retires the
    // first meter in the list, so the loop ends with the list empty. For example, with meters A
    // and B listed and a report for B over USB, B matches but is not serial, so A and then B are
    // retired.
    while (!connectedMeterList.isEmpty()) {
        const int index = getMeterConnectedIndx(meterName);
        if (index >= 0) {
            CONTROL_TRACE(lcMeterManager) << "STATUS/RECONNECT: Attempting to Reconnect a disconnected meter";
            Meter* meter = connectedMeterList.at(index);
            if (commProtocol == COMM_SERIAL && meter->properties->commProto == COMM_SERIAL) {
                CONTROL_TRACE(lcMeterManager) << "STATUS/RECONNECT: Serial meter detected";
                if (reopenPort(meter))
                    // A reopened port alone leaves the panel waiting: the
                    // start-up runs again, from the properties.
                    meter->setOperation(OP_GET_PROPERTIES);
                else
                    CONTROL_TRACE(lcMeterManager) << "ERROR/RECONNECT: Unable to ReOpen Port of Reconnecting Meter";
                // false tells the window that the meter is back rather than gone.
                emit meterDisconnected(false);
                return;
            }
        }
        CONTROL_TRACE(lcMeterManager) << "ERROR/CONNECT: A meter is connected but does not match meter name = \""
                                      << meterName << "\"";
        retire(connectedMeterList.takeFirst());
    }

    // Reached only with an empty list, so the new meter is the only one and connectedMeter returns
    // it.
    auto* meter = new Meter(commProtocol, commAddr);
    connectedMeterList.append(meter);
    connect(meter, &Meter::addPeakHold, this, &MeterManager::onAddPeakHold);
    connect(meter, &Meter::setStatus, this, &MeterManager::setStatus);
    connect(meter, &Meter::newMeterCreated, this, &MeterManager::onNewMeterCreated);
    connect(meter, &Meter::hideAction, this, &MeterManager::onHideAction);
    connect(meter, &Meter::connectionLost, this, &MeterManager::onConnectionLost);
    connect(meter, &Meter::recordingFailed, this, &MeterManager::recordingFailed);

    auto* gui = new MeterGui;
    meter->gui = gui;
    // retire cuts every manager-to-panel connection, so ready_init_gui and clear_data_sets reach
    // only this new MeterGui.
    connect(this, &MeterManager::ready_init_gui, gui, &MeterGui::init);
    connect(this, &MeterManager::clear_data_sets, gui, &MeterGui::clear_data_sets);
    connect(gui, &MeterGui::gui_init_complete, meter, &Meter::onGuiInitComplete);
    connect(meter, &Meter::clear_data, gui, &MeterGui::clear_data);
    connect(meter, &Meter::clear_data_sets, gui, &MeterGui::clear_data_sets);
    connect(meter, &Meter::gui_init, gui, &MeterGui::on_sett_rcvd);

    // The connections are made before the objects move, and their types are resolved when each
    // signal fires, so signals from then on cross threads queued.
    gui->moveToThread(guiThread);
    meter->moveToThread(workerThread);
    if (commProtocol == COMM_SERIAL && meter->serialInterface && meter->serialInterface->port)
        meter->serialInterface->port->moveToThread(workerThread);

    // The panels start from the store's shared view data, which plotReady later reads.
    emit ready_init_gui(meter->dataBuffer->sharedViewData());
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: Meter created";
}

// Stops the meter and cuts it off from the manager at once; a meter without panels is deleted
// here, while one with panels waits in the retiring list until the GUI thread has detached them.
void MeterManager::retire(Meter* meter)
{
    meter->stopAll();
    // Nothing the stopped meter still says reaches the window, and nothing
    // the manager sends reaches the meter or its panels.
    disconnect(meter, nullptr, this, nullptr);
    disconnect(this, nullptr, meter, nullptr);
    MeterGui* gui = meter->gui;
    if (gui)
        disconnect(this, nullptr, gui, nullptr);
    if (!gui) {
        delete meter;
        return;
    }
    {
        QMutexLocker lock(&retireMutex);
        retiring.append(meter);
    }
    // gui is the context object, so the detach runs on the GUI thread, after calls already queued
    // there.
    QMetaObject::invokeMethod(
        gui, [this, meter, gui] { detachInGui(meter, gui); }, Qt::QueuedConnection);
}

// Runs on the GUI thread. A meter already taken off the retiring list, for example by
// finishRetire, is left alone.
void MeterManager::detachInGui(Meter* meter, MeterGui* gui)
{
    {
        QMutexLocker lock(&retireMutex);
        if (!retiring.contains(meter))
            return;
    }
    // The refresh ends, and no later call of a panel reaches the Meter: not
    // the plot's direct ones, nor new queued ones. Those queued before reach
    // it ahead of the worker's last step below, while it still exists.
    if (gui->refreshTimer)
        gui->refreshTimer->stop();
    if (gui->textTimer)
        gui->textTimer->stop();
    // The panels' children are gathered too, because any of them may hold a connection to the
    // meter.
    QList<QObject*> panels { gui };
    const QList<QObject*> docks { gui->treeView, gui->dataTable, gui->peakTable,
                                  gui->plotDock, gui->dataManager, gui->saveDialog };
    for (QObject* dock : docks) {
        if (!dock)
            continue;
        panels.append(dock);
        panels.append(dock->findChildren<QObject*>());
    }
    for (QObject* panel : qAsConst(panels)) {
        QObject::disconnect(panel, nullptr, meter, nullptr);
        QObject::disconnect(meter, nullptr, panel, nullptr);
    }
    // Lets listeners drop their own references before the meter is deleted.
    emit meterDetached(meter);
    // Queued back to the manager's thread, so the deletion comes after whatever the meter still
    // has queued there.
    QMetaObject::invokeMethod(
        this, [this, meter] { finishRetire(meter); }, Qt::QueuedConnection);
}

void MeterManager::finishRetire(Meter* meter)
{
    {
        QMutexLocker lock(&retireMutex);
        // removeOne returning false means another call already deleted the meter, so the same
        // meter is never deleted twice.
        if (!retiring.removeOne(meter))
            return;
    }
    // The Meter hands its MeterGui to the GUI thread for deletion.
    delete meter;
    // The last meter to finish retiring during a shutdown completes that shutdown.
    finishShutDownWhenDone();
}

void MeterManager::disconnectAll()
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: Disconnect all, thread = " << QThread::currentThread();
    QString names;
    while (!connectedMeterList.isEmpty()) {
        Meter* meter = connectedMeterList.takeFirst();
        // Names are joined with no separator, so two meters give one run of text.
        names += meter->settings->meterName;
        retire(meter);
    }
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: All meters disconnected";
    setStatus(names + QStringLiteral(" Disconnected"));
    emit meterDisconnected(true);
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: All meters disconnected2";
}

// Only serial and USB losses are acted on; every meter is retired whatever its own protocol.
void MeterManager::onReadyDisconnectMeter(CommProtocol commProtocol, QString)
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: onReadyDisconnectMeter()";
    if (commProtocol != COMM_SERIAL && commProtocol != COMM_USB) {
        CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: end of onReadyDisconnectMeter()";
        return;
    }
    if (connectedMeterList.isEmpty()) {
        if (commProtocol == COMM_SERIAL)
            CONTROL_TRACE(lcMeterManager) << "++++++++++++++++++++++++++++ none in connectedMeterList";
        return;
    }
    // The status and meterDisconnected(true) are sent once for each meter retired, not once in
    // all.
    for (int i = 0; !connectedMeterList.isEmpty(); ++i) {
        CONTROL_TRACE(lcMeterManager) << "Attempting to delete meter index=" << i;
        CONTROL_TRACE(lcMeterManager) << "Total connected meters=" << connectedMeterList.size();
        // Stopping a serial meter closes its port.
        retire(connectedMeterList.takeFirst());
        CONTROL_TRACE(lcMeterManager) << "Deleted meter index=" << i;
        CONTROL_TRACE(lcMeterManager) << "Total connected meters=" << connectedMeterList.size();
        setStatus(QStringLiteral("Meter Disconnected"));
        emit meterDisconnected(true);
    }
}

void MeterManager::formatMeter()
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: formatMeter()";
    Meter* meter = connectedMeter();
    if (!meter)
        return;
    // A download keeps the meter busy, so formatting is refused with a status rather than queued.
    if (meter->currentOperation() == OP_DOWNLOAD) {
        setStatus(QStringLiteral("Format Meter After Download Complete"));
        return;
    }
    // No stream may run: its frames would read as the erase's acknowledgement.
    meter->onReadyStop();
    // The acknowledgement then reads as "everything deleted", and the
    // directory is read again; no later set of the same number shows an old copy.
    Meter::selectedDataSets.clear();
    // Local copies of the meter's memory sets go together with the selection, so nothing stale
    // outlives the erase.
    meter->dataBuffer->deleteMemorySetCopies(meter->settings->meterName);
    if (meter->serialInterface)
        meter->serialInterface->deleteAll();
    if (MeterGui* gui = meter->gui) {
        // The data manager's widgets are changed only on their own thread.
        ThreadCall::invoke(gui, [gui] {
            if (!gui->dataManager)
                return;
            gui->dataManager->disableView(true);
            gui->dataManager->setBuffering(true);
            gui->dataManager->clearList();
        });
    }
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: end of formatMeter()";
}

void MeterManager::deleteBuffers()
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: deleteBuffers()";
    Meter* meter = connectedMeter();
    if (!meter)
        return;
    if (meter->currentOperation() == OP_DOWNLOAD) {
        setStatus(QStringLiteral("Delete Buffers After Download Complete"));
        return;
    }
    // Nothing is deleted before the store has named its folder.
    const int failures = meter->dataBuffer->deleteAllBufferFiles();
    if (failures >= 0) {
        emit clear_data_sets();
        meter->disableDataManager();
        // A single file that stays is not reported.
        if (failures > 1)
            setStatus(QStringLiteral("Clear Buffer Error"));
    }
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: end of deleteBuffers()";
}

void MeterManager::set_meter_settings(AppProperties app_props)
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: Setting meter settings, thread = "
                                  << QThread::currentThread();
    Meter* meter = connectedMeter();
    // Settings that arrive before the panels are ready are dropped.
    if (!meter || !meter->panelsReady)
        return;
    meter->onReadyStop();
    // Settings, meter and store take the same absolute-time flag; the buffers are cleared in
    // between, so no samples read under the old time basis stay.
    meter->settings->absoluteTime = app_props.recordAbsoluteTime;
    meter->recordAbsoluteTime = app_props.recordAbsoluteTime;
    meter->dataBuffer->clearBuffers();
    meter->dataBuffer->absoluteTime = meter->settings->absoluteTime;
    meter->triggerGUIUpdate(meter->properties, meter->settings);
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: App settings set successfully";
}

void MeterManager::on_start_streaming()
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: on_start_streaming()";
    Meter* meter = connectedMeter();
    // A second start while streaming is ignored; the buttons are set before onStreaming so they
    // show the stream at once.
    if (!meter || meter->currentOperation() == OP_STREAM)
        return;
    emit meter->set_buttons_state(true, false);
    meter->onStreaming(true);
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: end of on_start_streaming()";
}

void MeterManager::on_start_recording()
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: on_start_recording()";
    Meter* meter = connectedMeter();
    // As for streaming: a repeated record start does nothing, and the buttons switch before the
    // record file is asked for.
    if (!meter || meter->currentOperation() == OP_RECORD)
        return;
    emit meter->set_buttons_state(false, true);
    meter->onReadyRecord(true);
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: exit on on_start_recording()";
}

void MeterManager::on_show_meter_controls()
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: on_show_meter_controls()";
    Meter* meter = connectedMeter();
    if (!meter || !meter->gui)
        return;
    MeterGui* gui = meter->gui;
    // The tree view and its controls are widgets, so they are shown and raised on the GUI thread.
    ThreadCall::invoke(gui, [gui] {
        if (!gui->treeView)
            return;
        if (ControlWidget* controls = gui->treeView->controlWidget) {
            controls->expand();
            controls->show();
            controls->raise();
        }
        gui->treeView->show();
        gui->treeView->raise();
    });
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: end of on_show_meter_controls()";
}

void MeterManager::on_format_memory()
{
    // Does nothing when no meter is connected.
    if (Meter* meter = connectedMeter())
        meter->formatFlash();
}

void MeterManager::on_reset_plot_view()
{
    Meter* meter = connectedMeter();
    if (meter && meter->gui)
        // The plot's reset runs where the plot's own requests run.
        ThreadCall::invoke(meter->gui, [meter] { meter->setPlotRange(); });
}

void MeterManager::on_show_datatable()
{
    Meter* meter = connectedMeter();
    // Queued so the table opens on the GUI thread after any work already waiting there.
    if (meter && meter->gui)
        QMetaObject::invokeMethod(meter->gui, &MeterGui::show_data_table, Qt::QueuedConnection);
}

void MeterManager::on_update_fw()
{
}

void MeterManager::on_connect()
{
    // Count taken before the scan; an unchanged count after it means no report came.
    const quint64 before = detectionReports;
    on_ready_detect();
    // The scan runs in this thread and reports the meter it finds before it
    // returns: none reported, none answered, and the user is told so.
    if (!shuttingDown && detectionReports == before)
        setStatus(MeterTexts::noMeterFound());
}

void MeterManager::setStatus(QString newStatus)
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: setStatus()";
    emit onSetStatus(newStatus);
}

void MeterManager::onAddPeakHold(QDockWidget* newPlot, QDockWidget* newTable, QDockWidget* peakTable)
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: onAddPeakHold()";
    emit addPeakHold(newPlot, newTable, peakTable);
}

void MeterManager::onConnectionLost(QString dc_title, QString dc_message)
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: Connection Lost, thread = " << QThread::currentThread();
    // Emitted once for each meter in the list, so an empty list sends nothing.
    for (int i = 0; i < connectedMeterList.size(); ++i)
        emit connectionLost(dc_title, dc_message);
}

void MeterManager::onNewMeterCreated(Meter* newMeter)
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: onNewMeterCreated()";
    if (!newMeter)
        return;
    if (newMeter->gui && newMeter->gui->treeView && newMeter->gui->treeView->controlWidget)
        connect(this, &MeterManager::set_buttons_state, newMeter->gui->treeView->controlWidget,
                &ControlWidget::set_buttons_state, Qt::UniqueConnection);
    emit newMeterCreated(newMeter, *newMeter->properties);
}

void MeterManager::shutDown()
{
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: Shutting down, thread = " << QThread::currentThread();
    // Set first so that detection reports and scans arriving during the shutdown are ignored.
    shuttingDown = true;
    disconnectAll();
    // Finishes now when no meter has panels to detach; otherwise the last finishRetire does it.
    finishShutDownWhenDone();
}

void MeterManager::finishShutDownWhenDone()
{
    // shutDownDone makes the detection link's deletion and shutDownComplete happen only once, and
    // only after every retiring meter is gone.
    if (!shuttingDown || shutDownDone || retiringCount() > 0)
        return;
    shutDownDone = true;
    delete detectInterface;
    detectInterface = nullptr;
    CONTROL_TRACE(lcMeterManager) << "STATUS/METERMANAGER: Shut down";
    emit shutDownComplete();
}
