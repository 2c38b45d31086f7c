#ifndef TARNWICK_CONTROL_METERMANAGER_H
#define TARNWICK_CONTROL_METERMANAGER_H

#include "data/SharedViewData.h"
#include "protocol/CommProtocol.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "ui/AppProperties.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class Meter;
class MeterGui;
class QDockWidget;
class QThread;
class QWidget;
class SerialInterface;

// The owner of the connected meter. Lives in the worker thread: it runs the
// detection on the serial ports, turns a report into a Meter (worker thread)
// with its MeterGui (GUI thread), reconnects the same meter, replaces another
// one, and relays the meter's status, docks and losses to the main window.
// At most one meter is connected at any time.
//
// A meter leaves in two phases, so that the GUI never touches a deleted
// Meter: the worker stops it and posts a detach to the GUI thread, which
// stops the panels' refresh, cuts the panels' connections to the Meter and
// lets the window drop it (meterDetached); the GUI then posts back, and only
// then does the worker delete the Meter, which hands its MeterGui to the GUI
// thread for deletion. Neither side waits for the other; at exit too.
class MeterManager : public QObject
{
    Q_OBJECT
public:
    // mainWindow is not used; the manager reaches the window only by signals.
    MeterManager(QThread* guiThread, QWidget* mainWindow, QThread* workerThread, int);
    ~MeterManager() override;

    // Called once from the GUI thread, after the manager was moved to the
    // worker thread and before any event can reach it.
    void init();
    int getMeterConnectedIndx(QString name) const;
    int meterCount() const;

    // The connected meter, or null. Worker thread.
    Meter* connectedMeter() const;
    // Meters stopped and detaching in the GUI, not yet deleted.
    int retiringCount() const;

public slots:
    void on_ready_detect();
    void onDeviceDetected(int commProto, QByteArray dataBuffer);
    void onReadyConnectMeter(CommProtocol commProtocol = COMM_SERIAL, QString commAddr = QStringLiteral("0.0.0.0"),
                             QString meterName = QStringLiteral("Quenmark Meter"));
    void disconnectAll();
    void onReadyDisconnectMeter(CommProtocol commProtocol = COMM_SERIAL,
                                QString disconnectCommAddr = QStringLiteral("0.0.0.0"));
    void formatMeter();
    void deleteBuffers();
    void set_meter_settings(AppProperties app_props);
    void on_start_streaming();
    void on_start_recording();
    void on_show_meter_controls();
    void on_format_memory();
    void on_reset_plot_view();
    void on_show_datatable();
    void on_update_fw();
    // The Connect action: a detection whose end without a meter the status tells.
    void on_connect();
    void setStatus(QString newStatus);
    void onAddPeakHold(QDockWidget* newPlot, QDockWidget* newTable, QDockWidget* peakTable);
    void onConnectionLost(QString dc_title, QString dc_message);
    void onNewMeterCreated(Meter* newMeter);

    // The end of the program, in the worker thread once the GUI loop has
    // ended (the GUI thread still handles events, but no user input): every
    // meter leaves as on Disconnect, then the detection link goes, and
    // shutDownComplete follows. No meter is connected after it.
    void shutDown();

signals:
    void connectionLost(QString disconnect_window_title, QString disconnect_window_message);
    // A meter's recording stopped because its file could not be written.
    void recordingFailed(QString title, QString message);
    // With a copy of the meter's properties, made in the worker thread.
    void newMeterCreated(Meter* newMeter, Properties properties);
    void addPeakHold(QDockWidget* newPlot, QDockWidget* newTable, QDockWidget* peakTable);
    void onSetStatus(QString newStatus);
    void onHideAction(Properties properties);
    void meterDisconnected(bool disconnected);
    // The store's shared items, kept by the GUI for as long as it draws them.
    void ready_init_gui(QSharedPointer<SharedViewData> view);
    void ready_detect();
    void detect_meters();
    void clear_data_sets();
    void set_buttons_state(bool is_stream_paused, bool is_record_paused);
    void update_gui();
    void get_properties();
    void show_plot();
    void delete_meter();
    void meter_settings_changed(Properties properties, Settings settings);
    // Emitted in the GUI thread while a meter leaves: the window lets go of
    // it and its panels. The Meter still exists, but no longer does anything.
    void meterDetached(Meter* meter);
    // Worker thread: shutDown is done; the thread may end.
    void shutDownComplete();

private:
    // Closes and reopens the meter's port; true when it is open again.
    bool reopenPort(Meter* meter);
    // Stops a meter taken out of the list and starts its two-phase removal.
    void retire(Meter* meter);
    // GUI thread: the panels let go of the Meter.
    void detachInGui(Meter* meter, MeterGui* gui);
    // Worker thread: the GUI has let go; the Meter goes.
    void finishRetire(Meter* meter);
    void finishShutDownWhenDone();

    QList<Meter*> connectedMeterList;
    SerialInterface* detectInterface = nullptr;
    QThread* guiThread;
    QThread* workerThread;

    // Meters between the two phases of their removal; read by both threads.
    mutable QMutex retireMutex;
    QList<Meter*> retiring;
    bool shuttingDown = false;
    // Meters the detection link reported, for Connect to tell a scan that found none.
    quint64 detectionReports = 0;
    bool shutDownDone = false;
};

#endif
