#ifndef TARNWICK_CONTROL_METER_H
#define TARNWICK_CONTROL_METER_H

#include "control/MeterOperation.h"
#include "protocol/DataSetEntry.h"
#include "protocol/LegacyProtocol.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QList>
#include <QObject>
#include <QImage>
#include <QString>
#include <QVector>

class DataManagerWidget;
class MeterDataBuffer;
class MeterGui;
struct BufferFileHeader;
class QDockWidget;
class QFile;
class QTextStream;
class SerialInterface;
class eventTimer;

// The controller of one connected meter. It lives in the worker thread with
// its link, its sample store and its time-out; every exchange with the meter
// is one operation (MeterOperation) started by setOperation, supervised by
// the time-out and ended by the reply's handler.
//
// The panels live in the GUI thread. Meter reaches them through its signals
// (connected once the panels exist, onGuiInitComplete) and through the
// cross-thread call helper, never by calling a widget from the worker. The
// GUI gets copies of Properties and Settings, never the live records.
//
// The members are grouped by the area that uses them; each area has its own
// source file: Meter.cpp (construction, the link's wiring), MeterPanels.cpp
// (the panels' wiring and calls), MeterOperations.cpp, MeterStartup.cpp,
// MeterLive.cpp, MeterPeriodRange.cpp, MeterPlotView.cpp,
// MeterShutdown.cpp, MeterDirectory.cpp, MeterDelete.cpp, MeterFiles.cpp,
// MeterView.cpp, MeterFetch.cpp and MeterCombine.cpp.
class Meter : public QObject
{
    Q_OBJECT
public:
    Meter(int commProto, const QString& commInfo);
    ~Meter() override;

    // --- operations and time-outs ---
    MeterOperation currentOperation() const { return currentOp; }
    void setOperation(MeterOperation op);
    bool startOperation(MeterOperation op);
    void stopOperation(MeterOperation op);

    // --- start-up ---
    void requestProperties();
    void requestSettings(MeterOperation op);
    void requestAdcSettings();
    void setFieldTypes(Settings* settings);
    void triggerGUIUpdate(Properties* properties, Settings* settings);
    QString parseUnits(QString unit);
    bool hasDecPosChanged(Settings* settings, QList<quint32>* list);
    void setCommProtocol(int kind);

    // --- streaming, recording, live data ---
    void startStreaming();
    void startRecording();
    void stopStreaming();
    void stopRecording(bool pause);
    void resetPeakValues(int count);

    // --- stream period, range, clock ---
    bool setStreamPeriod(int index);
    bool setAdc(ushort index);
    bool setMeterTime();
    bool setMeterDate();

    // --- connection loss, stop, shutdown ---
    void stopAll();

    // --- plot time origin ---
    // Hands the plot a new time origin and keeps the Meter's copy of it,
    // which the live texts are timed from. Everything that sets the plot's
    // origin goes through here.
    void announceT0(const QDateTime& newT0);

    // --- directory and downloads ---
    void requestDirectory();
    bool downloadNextDataSet();
    bool startNextFileDownload();
    void terminateAllFileDownloading();
    QList<qint32> collectDataSetEntries(QList<qint32> checked);
    bool loadSelectedDataSet(int index);
    void updateDataSetColumns();
    void disableDataManager();
    void setDownloadSize(qint64 length);
    void useFullDownloadSize();
    void removeNamedFile();

    // --- deleting data sets ---
    void requestFileDeletion();
    void requestAllFileDeletion();
    void formatFlash();

    // --- data-set files ---
    QDir meterDataDir();
    QString makeFileName(int type, int n);
    QString uniqueFileName(QString base, QString ext);
    int saveAllHdd(QFile* saveDataSetFile);
    bool saveBuffHdd(QFile* file);

    // --- combining and loading ---
    void combineFlashBasedFiles(QList<qint32> checked);
    void combineBufferedFiles(QList<qint32> checked);

public slots:
    // Operations and time-outs.
    void onTimeout();
    void onTimeoutRestart();

    // Start-up.
    void onGuiInitComplete();
    void onPropRcvd(Properties new_properties);
    bool onSettingsRcvd(Settings new_settings);
    void onAdcSettRecv(QList<QString> propList);
    void setOverRange(QList<quint32> decPosList);

    // Streaming, recording, live data.
    void onStreaming(bool checked);
    void onReadyRecord(bool checked);
    void onDataRcvd();
    void onNewPeakReceived(QList<double> newData, bool meterReset);
    void onReZero();
    // The record file could not be written: the recording ends as a pause
    // does, the stream goes on, and the user is told.
    void onRecordWriteFailed(QString path, QString reason);

    // Stream period, range, clock.
    void onSetStreamPeriod(int streamFreqIndex);
    void onSetADC(ushort adcSettingIndex);
    void onSetTimeComplete(bool success);
    void onSetDateComplete(bool success);
    // A meter without a settings reply acknowledged the period it was sent.
    void onSetAcknowledged();

    // Plot view (reached from the plot's widgets, so run in the GUI thread).
    void zoomChanged(QDateTime minIndex, QDateTime maxIndex, bool zooming);
    void setPlotRange();
    void setScrollMode(int index);

    // Connection loss, stop, shutdown.
    void onReadyStop();
    void onConnectionLost();
    void onSuspendComplete();

    // Directory and downloads.
    void onGetDirectory();
    void onDirSizeRcvd(qlonglong len);
    void onDirectoryRcvd(int len);
    void onReadyDownload(QList<qint32> checkedList);
    void onDownloadComplete(qlonglong num_downloaded);

    // Deleting data sets.
    void onReadyDelete(QList<qint32> checkedList);
    void onDeleteComplete();

    // Data-set files.
    void onReadySave();
    // The plot grabs its image in the GUI thread; an image (not a pixmap) may cross threads.
    bool saveImg(QImage qPix, bool saveAs);
    void onSaveFileSelected(QString fileName);
    void save_buffered_data_set(uint data_set_number, uint data_set_size);
    void transferBufferedDataSet(QString bufferedFileName);

    // Viewing, combining and loading.
    void onReadyViewSelectedDataSet(QList<qint32> checkedList);
    void onReadyCombine(QList<qint32> checkedList);
    void ready_load_data_file();
    void load_data_file(QString filename);
    void closeAllPlots();

signals:
    // Status and control panel.
    void setStatus(QString status);
    void meter_ready(bool is_ready, QString status);
    void set_buttons_state(bool is_streaming, bool is_recording);
    void setADCSetting(uchar adcIndex);
    void stopTimeout();

    // Panels and manager (copies of the records, made in the worker).
    void gui_init(Properties properties, Settings settings);
    void hideAction(Properties properties);
    void newMeterCreated(Meter* meter);
    void addPeakHold(QDockWidget* newPlot, QDockWidget* newTable, QDockWidget* peakTable);
    void connectionLost(QString dc_title, QString dc_message);
    // A warning box's title and text: the recording stopped, its file and why.
    void recordingFailed(QString title, QString message);
    void getAppSettings();

    // Live data and plot.
    void data_rdy();
    void newPeakRCVD(QList<QString> newPeaks);
    void clear_data();
    void clear_data_sets();
    void setT0(QDateTime newT0);
    void showAllDataLines();
    void ready_plot_all();
    void readyPlot();
    void showDataTable();
    void readySample();

    // Data sets and files.
    void ready_open_file_dialog(QString suggested_file_name, bool is_opening);
    void reset_download_prog_bar();
    void recordsDownloaded(qulonglong num_records);
    void updateUIOnDownload(qulonglong len);
    void setDownloadingSetNumber(uint setNumber);
    void setDownloadingMessage(QString message);
    void disable_data_manager(bool disable);
    void start_buffering(bool isBuffering);
    void add_data_set(QList<QByteArray> data_set, LegacyProtocol::headerDataType memType);
    void deleteAllComplete();

public:
    MeterGui* gui = nullptr;              // set by the manager; not owned (deleted later in the GUI thread)
    Properties* properties;
    Settings* settings;
    bool recordAbsoluteTime = false;      // the application's preference; the manager writes it
    MeterDataBuffer* dataBuffer;
    QDir dataDir;
    QDir meterFolder;
    QByteArray usbId;
    SerialInterface* serialInterface = nullptr;   // COMM_SERIAL meters only
    QList<float> meterPeaks;
    bool singleSample = false;
    bool meterAnnounced = false;
    bool savingImage = false;
    bool savingText = false;
    // startRecording asked for the record file and no answer came yet: only
    // that answer starts the recording, not a save's answer meanwhile.
    bool recordFileDialogPending = false;
    // The open dialog of Load Data File is up: its answer is the file to load.
    // The meter runs on meanwhile (no operation is made current for it).
    bool loadFileDialogPending = false;
    bool compareMode = true;
    bool combining = false;
    bool directoryReceived = false;
    eventTimer* timer;
    MeterOperation currentOp = OP_NONE;
    // Counts setOperation calls, so a time-out can tell that a reply started the next one.
    quint64 operationGeneration = 0;
    ushort adcIndexToSet = 0;
    bool clearOnStream = true;
    bool endRecording = true;
    // The status of a recording stopped by a failed write, shown while the
    // stream goes on in its place; empty otherwise.
    QString recordFailureStatus;

    // The current data set of a download, delete, view or combine sequence.
    QString dataSetName;
    int dataSetMemType = 0;
    qint64 dataSetIndex = -1;
    qint64 dataSetNumber = -1;
    qint64 dataSetSize = -1;
    qint64 dataSetPage = -1;
    uchar dataSetFieldType = 0;
    quint8 dataSetAdcIndex = 0;           // the range a memory set was recorded in
    qint64 recordsToDownload = 0;
    int downloadPosition = 0;
    int downloadCount = 0;
    bool viewAfterDownload = false;
    QString namedFile;                    // the file removeNamedFile removes
    QTextStream* saveStream = nullptr;
    QList<QObject*> extraPlots;

    bool downloadPending = false;
    // A download's request went out and its set is neither whole nor given
    // up yet: whatever ends it otherwise abandons it (abandonDownload).
    bool downloadOpen = false;
    // The status of the last download given up, shown where "Ready" would
    // be until the next stop or download; empty otherwise.
    QString downloadFailure;
    QImage* pixmap = nullptr;             // the last plot image handed over for saving
    bool settingsComplete = false;
    // The MeterGui has built its panels (set in onGuiInitComplete): what the
    // worker asks instead of reading the GUI's panel pointers.
    bool panelsReady = false;

    // Kept here so the worker never reads it from the plot: the time origin
    // last given to the plot.
    QDateTime plotT0;
    // A sample arrived since the last stream or recording start.
    bool sampleReceived = false;
    // The stream-period code of the last settings reply, what the meter runs at.
    quint16 reportedCurrFreq = 0;
    // Period requests sent for the user's current choice (a few at most).
    int periodSends = 0;
    // The meter answered an ADC-settings request with no range: it is served
    // as a fixed-range meter, and not asked again on this connection.
    bool adcSettingsUnavailable = false;

    // Shared by every Meter of the process.
    static bool setT0Pending;             // the next live sample sets the plot's time origin
    static int lastPeriodIndex;           // stream period the user chose last; -1 none pending
    static QList<double> streamPeaks;     // running peak of the live stream per channel
    static int propertyRetries;           // failed property replies of the whole run; never reset
    static qint64 lastZoomSpan;           // span of the previous zoom request
    static QList<qint32> selectedDataSets;   // panel indexes of the running sequence
    static int downloadRetries;           // failed downloads still allowed in the running sequence
    // Back to the start-up values; for tests that run several Meters in one process.
    static void resetSharedState();

private slots:
    // A settings reply from the link: it takes the application's time format.
    bool onSettingsReply(Settings new_settings);

private:
    // The settings handler; a reply from the link takes recordAbsoluteTime,
    // a copy handed in by the data-set side keeps its own flag.
    bool takeSettings(Settings new_settings, bool fromLink);
    // The meter has ranges to choose from: it said so and sent them (a meter
    // whose ADC-settings reply held none is served with its fixed range).
    bool hasRanges() const;

    // The two paths of a time-out for the operation that was current.
    void retry(MeterOperation op);
    void giveUp(MeterOperation op);

    // Data-set files, viewing, combining and loading.
    // The meter data folder's absolute path (dataDir set to it); false when
    // the meter's name names no folder or it cannot be made.
    bool dataFolderPath(QString* path);
    // The extension of the save dialog's selected filter (".csv"), or none.
    QString selectedFilterExtension() const;
    // The supervision stopped for a dialog, unless a stream or a recording runs.
    void stopTimeoutForDialog();
    // A dialog's empty answer, by what the dialog was for.
    void endCalledOffDialog(bool recordFileAnswer, bool loadAnswer);
    // The three answers a save dialog can have.
    void startRecordingInto(const QString& fileName);
    void saveImageAs(const QString& fileName);
    void saveBufferAsText(const QString& fileName);
    // The text save of a viewed card set: the set's own lines.
    void saveTextSet(const QString& fileName);
    // The status after a text save, and both save flags cleared when it was whole.
    void endTextSave(const QString& fileName, bool written);
    // Column headers of the range a set was recorded with.
    QList<QString> columnHeadersOf(qint32 adcIndex) const;
    bool writeBuffHdd(QFile* file, const QVector<float>* values);
    // The range a text file was recorded in into Settings, and the column
    // format that keeps its values as the file holds them into the store,
    // before it loads (textFileRange keeps both).
    void selectRangeOfTextFile(const QString& fileName);
    // After the load: the Settings and the store take textFileRange again,
    // which taking the range's settings replaced.
    void keepTextFileRange();
    // Whether the current set has a kept copy worth showing (one of
    // implausible size is removed); the second for any set, by its name,
    // directory-entry kind and size.
    bool keptCopyExists();
    bool keptCopyExists(const QString& name, int memType, qint64 size);
    // The end of a view that shows nothing: the range in force before it comes back.
    void viewFailed(quint8 adcIndex, const AdcSetting& range);
    // Where a shown data set or a loaded file starts: local midnight of the
    // day its times lie on (1 January 1970 for a memory set's records,
    // 1 January 1900 for the times of day of a text file).
    QDateTime storedSetOrigin() const;
    // The range and column format of the text file last loaded or shown.
    AdcSetting textFileRange;
    // The name of the set save_buffered_data_set saves: its kept copy is the
    // source of the next text save instead of the current buffer file.
    QString savingKeptSet;
    // A memory set's kept copy into its suggested file, and a kept SD file
    // into the data folder: the copies alone are read, nothing else changes.
    void saveKeptSet(uint number);
    void copyKeptFile(const QString& bufferedFileName);
    // The combine of the checked rows, from the kept copies.
    void combineNow(QList<qint32> checkedList);

    // Fetching sets for a combine or a save (MeterFetch.cpp). What waits for
    // the downloads: the combine of the checked rows, or the save of each set.
    enum class FetchPurpose { None, Combine, Save };
    struct FetchedSet
    {
        qint32 row;
        DataSetEntry entry;
    };
    FetchPurpose fetchPurpose = FetchPurpose::None;
    QList<FetchedSet> fetchSets;          // still to download, the one downloading first
    QList<qint32> fetchCombineRows;       // the combine's checked rows, in their order
    // The download's own end is under way: its stop abandons no fetch.
    bool downloadEnding = false;
    // A memory set's name, that of its kept copy: "<meter>_<number>".
    QString keptSetName(qint64 number) const;
    // A panel entry's set name: an SD file's own, keptSetName for a memory set.
    QString setNameOf(const DataSetEntry& entry) const;
    // The panel row of a memory set by its number, or of an SD file by its name; -1 for none.
    int rowOfSet(int memType, qint64 number, const QString& name) const;
    // The rows' sets without a whole kept copy are downloaded first, the meter
    // stopped as for a view; true when the purpose waits for them, false
    // when nothing needs fetching.
    bool fetchThen(FetchPurpose purpose, const QList<qint32>& rows);
    // While saves wait for their sets, a further save of the row waits its
    // turn behind them (kept or not); false when no save waits.
    bool joinSaves(qint32 row);
    void saveFetched(const FetchedSet& set);
    // The next set's download, or the purpose once all are in.
    void fetchNext();
    // The set downloading is in: its save is made, the next set follows.
    void fetchDownloaded();
    // A set cannot be had: the request ends, its sets named.
    void fetchFailed();
    // Something else stopped the download: the request ends, told once the
    // stop has told its own.
    void abandonFetch();
    QString fetchFailureText() const;
    void endFetch();

    // The link's signals to the Meter; made whether or not panels exist.
    void connectLink();
    // The panels' rows of the wiring: only when the Meter has its MeterGui.
    void connectPanels();
    // The meter data folder of Settings::meterName, created when missing.
    void makeMeterFolder();
    // The range of Properties::adcSettings at index into Settings::adcSetting;
    // false (traced, nothing copied) for an index outside the list.
    bool selectRange(int index, const char* where);
    // The range labels into the control panel's range list.
    void setRangeList(const QList<QString>& labels);
    // addPeakHold with this meter's plot dock and tables (null without panels).
    void announcePeakHold();
    // data_rdy to the MeterGui, once, whatever the stream period.
    void connectDataReady();
    // Hands the MeterGui to its own thread for deletion.
    void releaseGui();
    // The stream period of the settings as whole milliseconds of the time-out.
    int streamTimeoutMs() const;

    // The data-set panel, null without panels. Its accessors may be called
    // from the worker.
    DataManagerWidget* dataManager() const;
    // The current download only compares a memory set's first records with its kept copy.
    bool isCompareProbe() const;
    // A sequence without a fresh directory: the first set from its kept copy.
    bool loadFirstSetFromItsCopy();
    // Ends the current set's download: its copy takes the set's name when
    // whole; false when it is not.
    bool keepDownloadedCopy();
    // A failed download: again while the sequence has retries left.
    void retryFailedDownload();
    // The open download ends unfinished: its partial copy goes, the panel's
    // bar is reset and its list usable again (whole copies viewable, the
    // rest fetched when viewed or by Download); its sequence is over.
    void abandonDownload();
    // The download could not be completed: abandoned, the failure shown; a
    // sequence of the directory's goes on to the clock, as at its end.
    void giveUpDownload(const QString& failure);
    // The current set as the status names it: its file name, or "Data Set#" and its number.
    QString downloadLabel() const;
    // "Ready", or the failure of the last download given up.
    QString idleStatus() const;
    // Removes the kept copy of the current set (a failure is only traced).
    void removeKeptCopy();
    // The range a memory set was recorded in, by its ADC index; false when the
    // meter has no such range (its sets are then in the meter's own).
    bool rangeOfSet(qint32 adcIndex, AdcSetting* range) const;
    // The store takes the column format of that range, the time column
    // relative; false, the store unchanged, without such a range.
    bool storeInRangeOf(qint32 adcIndex);
    // The column format of the current set after its download: a memory
    // set's own range, else that of the Settings (updateDataSetColumns).
    void updateSetColumns();

    // Live data (MeterLive.cpp). Stream or Record pressed: op after the
    // settings are confirmed, at once for a meter without settings.
    void startLive(MeterOperation op);
    // Stream or Record released: whatever runs or waits for the settings stops.
    void pauseLive();
    // The plot can show samples (or there is none).
    bool plotReady() const;
    // The texts of the newest sample, peaks tracked, into data and peaks
    // (data set only when true; peaksTaken once peaks was emptied and
    // refilled); peakSignals tells whether the peaks changed (newPeakRCVD and
    // data_rdy are due once the texts are published). False (traced) when it
    // cannot be shown.
    bool takeNewestSample(QList<QString>* data, QList<QString>* peaks, bool* peaksTaken, bool* peakSignals);
    // The meter's or the stream's peaks as texts into *peaks; false, *peaks
    // untouched, outside a stream. peakSignals as above.
    bool takePeaks(QList<double> newData, bool meterReset, QList<QString>* peaks, bool* peakSignals);
    // The end of a single-sample start: stopped, view and record file kept.
    void endSingleSample();
    // A sample's time as the texts show it: absolute, or since the plot's origin.
    QString sampleTimeText(const QDateTime& time) const;

    // Plot view (MeterPlotView.cpp): the decision of zoomChanged; true when
    // the view was reloaded.
    bool reloadForZoom(const QDateTime& minIndex, const QDateTime& maxIndex, bool zooming, qint64 span, qint64 half);

    // Stream period (MeterPeriodRange.cpp): back to the period the meter
    // reported last, no change pending, store and panels told.
    void abandonPeriodChange();
    // The clock's two requests: false without "TRACK_TIME"; sent on a serial link.
    bool startClockSet(const QString& status, void (SerialInterface::*command)());
};

#endif
