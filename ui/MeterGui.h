#ifndef TARNWICK_UI_METERGUI_H
#define TARNWICK_UI_METERGUI_H

#include "data/SharedViewData.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>

class DataManagerWidget;
class DataPlot;
class DataPlotWidget;
class DataTable;
class MeterTreeView;
class PlotControls;
class QFileDialog;
class QMutex;
class QTimer;
struct Properties;
struct Settings;

// The GUI-thread partner of one meter: it builds the meter's panels (the
// data-set manager, the plot dock with its plot and controls, the two text
// tables and the meter panel) and keeps them up to date. A 16 ms refresh moves
// the newest points from the store's view into the plot and, at most every
// 250 ms for a fast stream, the newest sample and peak texts into the tables
// and numeric displays; a slow stream refreshes once per sample (on_data_rdy).
// A sample's peaks, which come by a signal of their own, and a fast stream's
// texts that fell due wait for the tick that draws the sample: the window is
// painted once per sample.
// While nothing changes that a refresh would show, it sleeps: a change of
// the store's view or texts, of the plot or a slow stream's sample wakes it.
//
// Created without parent in the worker thread and moved to the GUI thread
// before init; everything here then runs in the GUI thread. It keeps the
// store's shared items for its whole life, so the store may go first. The
// meter controller reaches the panels through signals it connects and through
// the cross-thread call helper; nothing here knows the controller.
class MeterGui : public QObject
{
    Q_OBJECT
public:
    // A stream at least this slow (ms) refreshes per sample.
    static constexpr int slowStreamPeriodMs = 125;
    static constexpr int refreshIntervalMs = 16;
    static constexpr int textIntervalMs = 250;
    // The refresh timer's interval while it sleeps: it stays armed, so that a
    // stop from outside still reads as stopped (an hour: Qt keeps longer
    // timers to whole seconds, in an int of milliseconds).
    static constexpr int asleepMs = 3600 * 1000;
    // Texts of a fast stream that fell due wait this long past their time
    // for the next sample's frame, which such a stream brings sooner.
    static constexpr int textsLateMs = slowStreamPeriodMs;

    MeterGui();
    ~MeterGui() override;

    MeterTreeView* treeView = nullptr;
    DataTable* dataTable = nullptr;
    DataTable* peakTable = nullptr;
    DataPlotWidget* plotDock = nullptr;
    DataPlot* dataPlot = nullptr;
    PlotControls* plotControls = nullptr;
    DataManagerWidget* dataManager = nullptr;
    QFileDialog* saveDialog = nullptr;
    // The store's lock over the items it shares with this GUI, as the store
    // hands them over. The store takes it itself in each of its entrances;
    // nothing here locks it.
    QMutex* new_data_mutex = nullptr;
    QList<QString>* new_data = nullptr;
    QList<QString>* new_peaks = nullptr;
    bool slowStream = false;
    bool newDataReady = false;
    QTimer* refreshTimer = nullptr;
    // Single-shot: the texts of a fast stream are due when it is not running.
    QTimer* textTimer = nullptr;

    // The refresh is running but waits for a change to show.
    bool refreshAsleep() const;

public slots:
    void init(QSharedPointer<SharedViewData> view);
    void show_data_plot();
    void show_data_table();
    void show_data_set_manager();
    void show_meter_tree_view();
    void clear_data();
    void on_string_data_received(QList<QString> printSamples, QList<QString> new_peaks);
    void refreshdisp();
    void on_data_rdy();
    void on_sett_rcvd(const Properties& properties, const Settings& settings);
    void stop_streaming(bool stopping);
    void clear_data_sets();
    void onPeakRCVD(QList<QString> newPeaks);

signals:
    void gui_init_complete();

private:
    // The next refresh: at the usual interval while something may still
    // move; when a fast stream's texts fall due; or on the next change.
    void scheduleRefresh(quint64 changesBefore);
    // The next refresh at the usual interval, unless the refresh is stopped.
    void wake();

    // The store's shared items (the view and the texts), reached through
    // their own entrances.
    QSharedPointer<SharedViewData> shared;
    // Changes of the store's view and texts, counted in the thread that made
    // them; the refresh sleeps only when none came since it looked.
    std::atomic<quint64> storeChanges { 0 };
    // The count as the texts were last taken: a fast stream's texts may wait.
    quint64 changesAtTexts = 0;
    // Set by a refresh going to sleep; the first change after it wakes it.
    std::atomic<bool> asleep { false };
    // Peaks that came while the refresh runs wait for its next tick: they
    // are painted with the frame of their sample, not by themselves.
    QList<QString> heldPeaks;
    void showHeldPeaks();
    void showPeaks(const QList<QString>& peaks);
};

Q_DECLARE_METATYPE(QSharedPointer<SharedViewData>)

#endif
