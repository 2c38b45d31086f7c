#ifndef TARNWICK_DATA_METERDATABUFFER_H
#define TARNWICK_DATA_METERDATABUFFER_H

#include "data/BufferFileHeader.h"
#include "data/SharedViewData.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <functional>

class FileControl;
class LoaderTable;
class QTimer;
class TableLineBatch;
struct Properties;
struct Settings;

// The sample store of one meter. Every sample (live, downloaded or loaded)
// enters through appendDataPoints. The newest samples wait in the write
// buffer until a full block goes to the live buffer file; a decimated copy,
// the view, is what the GUI draws. Lives in the worker thread; the GUI thread
// reads the shared items and zooms through the store's entrances, which take
// new_data_mutex themselves, and every change to what it reads is made
// holding that mutex too. Only the functions of data/ take it.
//
// The fields are public: the meter controller and the serial link read the
// write buffer and the counters directly, as the GUI reads the view.
class MeterDataBuffer : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxChannels = BufferFileFormat::maxChannels;
    static constexpr int defaultCapacity = 10000;

    MeterDataBuffer();
    ~MeterDataBuffer() override;

    // Set-up and column format.
    void init(uchar numChan, uint capacity, const QString& name);
    void updateSettings(Properties* properties, Settings* settings);
    void setADCSetting(int numChan, uchar adcIndex);
    void setOverRanges(const QList<float>& maxRanges, const QList<float>& minRanges);
    // Both lists need numChan + 1 entries (the time column first).
    void setDecPos(const QList<quint32>& decPos, const QList<quint32>& intPos);
    QList<quint32> getDecPos() const { return decPos; }
    void setAllChannelData(int numChan, uchar adcIndex, const QList<float>& maxRanges, const QList<float>& minRanges,
                           const QList<quint32>& decPos, const QList<quint32>& intPos);
    qint64 getNumRecords() const { return hddIndex + writeIndex + 2; }

    // Samples and clearing.
    void appendDataPoints(const QDateTime& time, const QList<double>& values);
    void clearView();
    void clearBuffers();

    // View decimation: keeps every z-th view point.
    bool deres(quint64 z);

    // View zoom: the view rebuilt for a time window.
    // Rebuilds the view from the buffer file and the write buffer for the
    // window, every r-th record with r chosen so the window fits the view.
    // False, view untouched, while a load or download uses the buffer file,
    // when the store holds no record or the file cannot be read as this
    // store's records.
    bool zoom(const QDateTime& minTime, const QDateTime& maxTime, bool skipWriteBuffer);
    // The time of the newest record (write buffer, else buffer file), read
    // under the mutex; false when the store holds none or its file is in use
    // by a load or download.
    bool newestRecordTime(QDateTime* time);
    // t0, read under the mutex.
    QDateTime firstRecordTime();
    // Record index of the time by the average rate since t0; -1 when the
    // write buffer is empty or spans no time.
    qint64 getIndexAtTime(const QDateTime& time);
    // What the plot's zoom control decides on, read at one instant after
    // viewStartTime was set to viewStart. hasRecords false: no newest record.
    struct ZoomView
    {
        bool hasRecords = false;
        QDateTime newest;
        bool viewEmpty = true;
        QDateTime viewFirst;
        QDateTime viewLast;
        QDateTime t0;
        qint64 records = 0;
        qint32 maxLen = 0;
        quint64 resFactor = 1;
        quint64 maxResFactor = 1;
    };
    ZoomView zoomView(const QDateTime& viewStart);
    // The next zoom's search starts at the first record (zoomStartIndex 0).
    void restartZoomAtFirstRecord();
    // The view rebuilt for every record, t0 to the newest (nothing when the
    // store holds none); whether it then holds a point.
    bool zoomToAll();
    // The plot's scroll mode and, when valid, the left edge of its window.
    void setScrollMode(quint8 mode, const QDateTime& viewStart);

    // Buffer files.
    bool createBuffFile(const QString& path, uint type, int adcIndex);
    void setBuffFilename(const QString& name, int compBuffLen);
    // A download's copy of a set is written under a name of its own (the
    // set's file name and downloadSuffix, in the buffer folder) and takes the
    // set's name only when whole, so that a copy under the set's name is
    // always a whole one. setDownloadFilename points buff_file at a fresh
    // such file (one an interrupted download left is replaced) and starts
    // buffering; false for a name that names no file of the buffer folder.
    static constexpr const char* downloadSuffix = ".part";
    bool setDownloadFilename(const QString& name);
    // Ends the download's file: when it holds exactly expectedBytes it takes
    // the set's name (replacing the copy there) and buff_file follows it;
    // otherwise it is removed and false returned. A set that was taken from
    // its copy, with no download's file, keeps its copy: true.
    bool keepDownload(const QString& name, qint64 expectedBytes);
    // Removes the download's file of the set (nothing of it is to be kept).
    void discardDownload(const QString& name);
    bool writeBinaryHeader(qint32 recordsPerBlock, qint64 blockCount, qint32 numChan, qint32 adcIndex);
    bool readBinaryHeader(BufferFileHeader* header);
    // Appends one block of maxLen records to the current buffer file. The
    // records that reached the file (whole records only) go to *recordsWritten.
    bool writeHDD(int adcIndex, qint64* recordsWritten = nullptr);
    bool bufferToHDD();
    // Before a save: the write buffer's records go to the current buffer
    // file. A download's as stopBufferingHDD(true) sends them; a live store's
    // as a block's flush counts them (hddIndex advances, so the zoom and
    // getNumRecords stay whole); a loaded set's lie in its file already.
    // Ends buffering and closes the file; false when the records stayed in memory.
    bool flushForSave();
    void startBufferingHDD();
    void stopBufferingHDD(bool flush);
    // Appends every record from startIndex on to the channel vectors, and its
    // time to *times when given.
    bool readHDD(uint startIndex, QVector<float> dst[maxChannels], QVector<QDateTime>* times = nullptr);
    bool deleteBuffFile();

    // Path and file type of a buffered data set's file; false for a name that
    // cannot name a file of the buffer folder (path and type then untouched).
    bool getBufferFilePath(const QString& name, QString& path, int& type) const;
    // The same for the file a download of the set writes.
    bool getDownloadFilePath(const QString& name, QString& path, int& type) const;

    // Buffered data sets on disk: validity, comparison, combining, deletion.
    // Every name is resolved with getBufferFilePath: a refused name is traced
    // and nothing is created, read or deleted for it.
    // A kept file of exactly the expected size is valid (a copy takes the
    // set's name only when whole); any other is removed.
    bool compareFileNameWithBufferedFiles(const QString& fileName, qint64 expectedSize);
    // Whether the first count records of the set's ".buf" file hold the view's
    // values from view index startIndex on.
    bool compareWithBufferFile(const QString& fileName, uint count, uint startIndex);
    // Appends the kept text file to dest, line by line, then a blank line
    // pair; a dest already open is left open, one opened here is closed.
    // False when nothing could be read or dest's writes failed.
    bool appendToCombineFile(FileControl* dest, const QString& fileName, uint step);
    bool deleteBufferedDataSet(const QString& fileName);
    // Drops kept SD-card files (".csv", ".tsv") that the card no longer lists.
    void removeUnlistedBufferFiles(const QList<QByteArray>& dirEntries);
    static bool isInDirectoryList(const QString& fileName, const QList<QByteArray>& dirEntries);
    void clearBinaryBufferFiles();
    // Removes every file of the buffer folder without opening it (a symbolic
    // link goes, its target stays). -1, nothing touched, while no buffer
    // folder is named yet (before init); else how many could not be removed.
    int deleteAllBufferFiles();
    // How deleteAllBufferFiles removes one file (QFile::remove); a test may
    // put a removal of its own here.
    std::function<bool(const QString& path)> removeBufferFile;
    // Removes the kept copies "<meterName>_<n>.buf" of the meter's memory
    // data sets; how many went.
    int deleteMemorySetCopies(const QString& meterName);
    // Removes at most one file whose name holds namePart and whose set number
    // is not kept.
    bool deleteUnusedBuffers(const QString& namePart, const QList<int>& keepNumbers);

    // Recording. A record file is CSV or TSV: a column header line, written
    // as the recording starts, then one data line per sample, written on each
    // write-buffer flush, pause and stop, and whenever the oldest line not
    // yet written is recordAgeMs old. A write that fails ends the recording
    // as a pause does (recordWriteFailed). decPos needs numChan + 1 entries;
    // the second argument is not used.
    static constexpr int recordAgeMs = 1000;
    bool initRecordFile(const QString& fileName, uint, const QList<quint32>& decPos, const QList<float>& maxRanges,
                        const QList<float>& minRanges, const QList<QString>& labels);
    bool resumeRecording();
    bool recordData();
    bool pauseRecording();
    bool stopRecording();
    // Writes what the record buffer holds to the record file and switches
    // recording off. Everything that takes the store away from recording
    // (a download, a compare, a save, a load) calls it first, so no sample that
    // entered the store while recording is lost.
    void writeRecordingAndStop();

    // Text data files: line format, saving, SD-file bytes, loading.
    // One data line: the time, then per value the delimiter and its text in
    // the column's format, then CR LF. Null without values, format or time.
    QString getTableString(const QDateTime& time, const QList<float>& values, uint fileType, bool absoluteTime);
    void writeColumnHeaders(FileControl* file, const QList<QString>& labels);
    // Every record of the current ".buf" file as data lines to dest (opened
    // here only when there is something to write); dest is left open.
    bool saveBufferData(FileControl* dest, int numChan, bool absoluteTime);
    // The same from the kept ".buf" copy of a data set (a name as
    // getBufferFilePath takes it), read through a file of its own: the
    // store's buffer file, view and records are left as they are; nothing is
    // created. Relative times run from the set's first record. False without
    // such a copy.
    bool saveKeptSetData(FileControl* dest, const QString& setName, int numChan, bool absoluteTime);
    // Whether a save has anything to write: a buffer file, or samples in
    // the write buffer that no open record file takes.
    bool hasDataToSave();
    // The header of the current buffer file, or of a data set's kept copy,
    // and the whole records it holds; false unless it is a ".buf" file with a
    // header of 1 to 6 channels.
    bool bufferFileLayout(BufferFileHeader* header, qint64* records);
    bool keptSetLayout(const QString& setName, BufferFileHeader* header, qint64* records) const;
    // Whether the current buffer file is a text file (a card set's kept
    // copy, the card's own file), and its bytes, every line as it stands,
    // to dest (left open); false when they did not all arrive.
    bool holdsTextSet();
    bool saveTextSetData(FileControl* dest);
    bool saveAllData(const QString& fileName, uint, bool append, const QList<QString>& labels);
    // SD-file bytes into the open text buffer file, unchanged. False when
    // they were not all written (no open text file, or the write failed).
    bool writeRawData(const QByteArray& data);
    // Every value of the store per channel (buffer file, then write buffer),
    // and the record times to *times when given; the number of records.
    int readAllData(QVector<float> dst[maxChannels], QVector<QDateTime>* times = nullptr);
    // Records start .. end - 1 of the buffer file, through the record buffer.
    bool getVector(uint start, uint end, QVector<float>* dst[maxChannels]);
    // The '#' and empty lines at the top of a text file: a bare name is a file
    // of the buffer folder, an absolute path one the user chose.
    QList<QString> readBufferFileHeaders(const QString& fileName);
    bool loadDataSetBuffer(const QString& fileName, LoaderTable* table, BufferFileHeader* header, uint step,
                           bool clearFirst, bool printLines, Settings* settings);
    bool loadBinaryBufferFile(LoaderTable* table, BufferFileHeader* header, bool printLines, uint step);
    bool loadASCIIBufferFile(FileControl* file, LoaderTable* table, bool printLines, uint step, Settings* settings);
    bool loadDelimitedDataSet(const QString& filePath, LoaderTable* table, Settings* settings);
    // Ends a text load (loadASCIIBufferFile) running in the store's thread
    // after the line it reads; the lines read so far stay loaded. Safe from
    // any thread (the GUI's Stop calls it directly); the next load starts afresh.
    void stopLoading() { loadStopRequested.storeRelaxed(1); }

private:
    // The column format covers count channels (time column + count entries).
    bool formatCovers(int count) const;
    // A save's channel count and destination are usable (traced when not).
    bool saveArgumentsValid(const FileControl* dest, int channels) const;
    // Every record of source as data lines to dest, relative times from t0
    // or, with ownOrigin, from source's first record; call holding the mutex.
    bool convertRecords(FileControl* source, FileControl* dest, int channels, bool absolute, bool ownOrigin);
    static bool readLayout(FileControl& file, BufferFileHeader* header, qint64* records);
    // The buffer file's path and type, read under the mutex; false without one.
    bool bufferFileOf(QString* path, uint* type);
    // The zoom's steps: what it reads the file with, the records it read, and
    // the view built from them (ViewZoom.cpp).
    // planZoom and samePlan are called holding the mutex, applyZoom too;
    // readZoomRecords reads only the plan (and the file), so it needs none.
    struct ZoomPlan;
    struct ZoomRead;
    void planZoom(ZoomPlan* plan) const;
    static bool readZoomRecords(ZoomPlan& plan, qint64 minMs, qint64 maxMs, ZoomRead* read);
    bool samePlan(const ZoomPlan& plan, qint64 minMs, qint64 maxMs) const;
    bool applyZoom(const ZoomPlan& plan, ZoomRead& read, bool skipWriteBuffer, qint64 maxMs);
    // Appends the write buffer to the buffer file and empties it; with
    // countAsStored, counted as stored records (header, hddIndex, blockCount).
    bool appendWriteBuffer(bool countAsStored);
    // Appends one data line; false (nothing appended) without a format for count values.
    bool appendTableLine(QString& out, qint64 msecs, const float* values, int count, QChar delimiter, bool absolute,
                         qint64 originMsecs) const;
    // The table's widths for a load, with the time column's width set here
    // and in the table.
    QList<quint32> loaderWidths(LoaderTable* table, quint32 timeWidth);
    // Adds the loaded line to the batch for the table, handed over when due;
    // without a batch (lines not printed) the line stays in tableText.
    void emitTableLine(const QList<quint32>& widths, const QList<QString>& texts, TableLineBatch* batch);
    // Hands the batch's lines (tableText) to the table and empties it.
    void handOverTableLines(TableLineBatch* batch);

public:

    // The items shared with the GUI, to be kept for as long as the GUI reads them.
    QSharedPointer<SharedViewData> sharedViewData() const { return shared; }
    // The newest sample and peak texts for the GUI (a null list leaves that one).
    void setNewestTexts(const QList<QString>* data, const QList<QString>* peaks) { shared->setNewestTexts(data, peaks); }

signals:
    void updateTableHeaders(QList<QString> newLabels, QList<uint> intPos, QList<uint> decPos);
    void recordsDownloaded(uint numParsed);
    void data_save_finished();
    void restartTimeout();
    void bulk_load(qulonglong len);
    void print_table_line(QString new_line);
    // The record file could not be written (a full disk, a lost drive): the
    // recording stopped, with the file keeping the whole lines it got.
    void recordWriteFailed(QString path, QString reason);

private:
    // Declared first: the shared fields below point into it.
    QSharedPointer<SharedViewData> shared;

public:
    QMutex* new_data_mutex;
    QVector<QDateTime>* write_time_vector;
    QVector<float>* write_data_vecs[maxChannels];
    QVector<QDateTime>* record_time_vector;
    QVector<float>* record_data_vecs[maxChannels];
    QVector<QDateTime>* view_time_vector;
    qint64 zoomStartIndex = 0;
    qint64 zoomReadIndex = 0;
    QDateTime viewStartTime;
    QList<QVector<float>*>* data_vecs;
    QList<QString>* new_data;
    QList<QString>* new_peaks;
    bool absoluteTime = false;
    QDateTime t0;
    double& new_stream_freq;
    QDir bufferDir;
    QString bufferFilePath;
    qint32 viewCapacity = defaultCapacity;
    qint32 viewIndex = -1;
    qint32 maxLen = defaultCapacity;
    qint64 writeIndex = -1;
    FileControl* recordFile = nullptr;
    qint32 viewLen = 0;
    qint64 blockCount = 0;
    qint64 hddIndex = -1;
    quint64 resFactor = 1;
    quint64 maxResFactor = 1;
    quint64 deresCount = 0;
    quint8 scrollMode = 0;   // 0 "Free", 1 "Scrolling", 2 "Compressing"
    FileControl* buff_file = nullptr;
    qint32 numChan = 0;
    qint32 adcIndex = 0;
    QString tableText;
    QAtomicInt loadStopRequested;   // set by stopLoading, cleared as a load starts
    float minRanges[maxChannels] = {};
    float maxRanges[maxChannels] = {};
    QList<quint32> decPos;
    QList<quint32> intPos;

    // Full write buffers since the last clearBuffers, and the count at which
    // maxResFactor doubles next: one pair per store, so a new run starts afresh.
    qint32 blocksFlushed = 0;
    qint32 flushThreshold = 1;
    // Set by the loaders: the write buffer holds records that are already in
    // the current buffer file, so bufferToHDD must not append them again.
    bool writeBufferInFile = false;

private:
    // The recording's side of the append path, and its end on a failed write.
    // A line is laid out as it is written, in the format in force then: the
    // lines still waiting are written when the oldest is a second old, and
    // before the format (decimals, limits) changes, so that each keeps the
    // format its sample arrived in.
    void writeWaitingLines();
    void noteRecordLine(qint64 msecs);
    bool writeRemainingRecords();
    void stopOnWriteFailure(qint64 writtenFrom);

    QTimer* recordAgeTimer;
    qint64 oldestRecordMsecs = 0;
    QString recordWriteError;   // why the record file's last write failed; empty while none did

    void setChannelCount(int count);
    void flushWriteBuffer();
    void emptyWriteBuffer();
    void addToView(qint64 msecs, const float* values);
    // Adds the newest sample to writeRecords, with the channel count in force.
    void encodeRecord(qint64 msecs, const float* values);
    // The buffer-file bytes of write-buffer entries 0 .. count - 1.
    const char* writeBufferRecords(qint64 count);
    void traceWrittenRecords(qint64 count) const;
    // Points buff_file at the set's file, or at its download's, and starts
    // buffering (call holding the mutex); false for a refused name.
    bool pointBuffFile(const QString& name, bool download, QString& path, int& type);
    // Opens the current buffer file read-write (creating it first when the
    // store has none); false, traced, when that fails.
    bool openForAppend(int adcIndex, const char* openFailure);
    // Closes the buffer file after records were appended from byte start on
    // and returns how many whole records arrived; a torn one is cut off.
    qint64 closeAfterAppend(qint64 start, qint64 wanted, bool written);

    // The write buffer as buffer-file records, one per entry, made as the
    // samples arrive: a flush is then a plain write and holds the mutex only
    // briefly. Valid while the channel count stays the one they were made with.
    QByteArray writeRecords;
    qint32 writeRecordChannels = -1;
    QByteArray reencodedRecords;   // when the channel count changed meanwhile
    quint64 fileEpoch = 0;         // changes as clearBuffers drops the buffer file (a zoom reads it meanwhile)
    qint64 t0Msecs = 0;            // t0 in ms since the epoch; only the append path sets t0
};

#endif
