/*
 * Reads the meter's directory of data sets and downloads the chosen ones, one after another.
 * requestDirectory asks for the memory directory, the SD-card directory or only a clock setting,
 * depending on the properties. onDirectoryRcvd cuts the answer into 16-byte entries or
 * ';'-separated names and hands them to the data manager. onReadyDownload narrows the checked rows
 * to SD files not yet buffered and loads the first of them. Then downloadNextDataSet,
 * onDownloadComplete and startNextFileDownload work through selectedDataSets by downloadPosition,
 * sharing one retry count. loadSelectedDataSet must run before any step that reads the dataSet*
 * fields, since it is the only thing here that fills them from the selected row.
 */
#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/MeterTexts.h"
#include "control/MeterTiming.h"
#include "control/eventTimer.h"
#include "data/BufferFileHeader.h"
#include "data/FileControl.h"
#include "data/MeterDataBuffer.h"
#include "data/SafeFileName.h"
#include "link/SerialInterface.h"
#include "platform/ThreadCall.h"
#include "platform/ThreadPriority.h"
#include "protocol/CommProtocol.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataPlot.h"
#include "ui/DataTable.h"
#include "ui/MeterGui.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

// The meter's directory of data sets and their downloads into the buffer
// folder: SD-card files as they are, memory sets as ".buf" files, a memory
// set first probed by its first records against the kept copy.

namespace {
// A memory meter's directory is cut into entries of this many bytes; a shorter remainder ends the
// parse.
constexpr int entryBytes = 16;
// A memory set is probed with at most this many records against its kept copy.
constexpr qint64 compareRecords = 10;
// The SD and memory kinds are the protocol's own header types; noStorageKind is used when the
// properties name neither storage.
constexpr int sdCardKind = LegacyProtocol::HEADER_ASCII;
constexpr int memoryKind = LegacyProtocol::HEADER_BINARY;
constexpr int noStorageKind = 2;
// A directory length of this value brings up the "No SD Card" message.
constexpr int missingSdCard = -9;
// When this bit is set in a set's field type, the set is loaded into the peak table instead of the
// data table.
constexpr quint8 peakHoldBit = 0x02;

// Step handed to loadDataSetBuffer: a hundredth of the size above 100 records, else 10; for
// example 2500 gives 25 and 80 gives 10.
qint64 loadStep(qint64 size)
{
    return size > 100 ? size / 100 : 10;
}
} // namespace

// Null when there is no GUI; every caller here checks for it.
DataManagerWidget* Meter::dataManager() const
{
    return gui ? gui->dataManager : nullptr;
}

// Only memory sets are probed; an SD file is always downloaded whole, whatever compareMode holds.
bool Meter::isCompareProbe() const
{
    return compareMode && dataSetMemType == memoryKind;
}

// Only records the operation; the request itself is sent by requestDirectory.
void Meter::onGetDirectory()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: getDirectory()";
    setOperation(OP_GET_DIRECTORY);
}

void Meter::requestDirectory()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: requestDirectory()";
    // A directory starts a sequence of its own: no view waits on its downloads.
    viewAfterDownload = false;
    downloadFailure.clear();
    // Nothing is asked unless the link is serial and a serial interface exists.
    if (properties->commProto != COMM_SERIAL || !serialInterface)
        return;
    // possFileHead wins over sdCard; with neither set, only the clock is set, and only when
    // trackTime is on.
    if (properties->possFileHead) {
        timer->start(MeterTiming::memoryDirectoryTimeout);
        serialInterface->getDirectory();
    } else if (properties->sdCard) {
        emit setDownloadingMessage(QStringLiteral("Downloading Directory"));
        timer->start(MeterTiming::sdDirectoryTimeout);
        serialInterface->getSDDirectory();
    } else if (properties->trackTime) {
        setMeterTime();
    }
}

void Meter::onDirSizeRcvd(qlonglong len)
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onDirSizeRcvd()";
    emit setStatus(QStringLiteral("Downloading Directory Size = %1B").arg(len));
    // A zero or negative size only updates the status, not the progress range.
    if (len > 0)
        emit updateUIOnDownload(qulonglong(len));
}

void Meter::onDirectoryRcvd(int len)
{
    // Taken before the operation ends: the link answers it only while the
    // directory is being read.
    QByteArray bytes = serialInterface ? serialInterface->getDirectoryBuffer() : QByteArray();
    setOperation(OP_NONE);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/DIR_RCVD: NumDir = " << len;
    emit reset_download_prog_bar();

    if (properties->commProto == COMM_SERIAL) {
        if (serialInterface)
            serialInterface->terminateDownload();
        // With no entries the meter goes ready and on to the clock step: zero means blank memory,
        // missingSdCard means no card, and any other negative value shows no message.
        if (len <= 0) {
            if (len == 0)
                emit setDownloadingMessage(QStringLiteral("Meter Memory Blank"));
            else if (len == missingSdCard)
                emit setDownloadingMessage(QStringLiteral("No SD Card "));
            emit setStatus(MeterTexts::ready());
            emit meter_ready(true, MeterTexts::ready());
            setOperation(OP_SET_TIME);
            return;
        }

        QList<QByteArray> entries;
        int kind = noStorageKind;
        // Takes at most len entries; for example, len 3 with 40 bytes yields two entries and the
        // incomplete-header status.
        if (properties->possFileHead) {
            for (int i = 0; i < len; ++i) {
                if (bytes.size() < entryBytes) {
                    emit setStatus(QStringLiteral("Error: Incomplete Dir Header"));
                    break;
                }
                entries.append(bytes.left(entryBytes));
                bytes.remove(0, entryBytes);
            }
            // Downloads after a memory directory begin as probes against the kept copies.
            compareMode = true;
            kind = memoryKind;
        } else if (properties->sdCard) {
            entries = bytes.split(';');
            compareMode = false;
            kind = sdCardKind;
        } else {
            CONTROL_TRACE(lcMeterDataSets)
                << "METER/ERROR: After Directory Download properties has no data storage type.";
        }

        // With this set, onReadyDownload reports the total record count instead of loading the
        // first set from its copy.
        directoryReceived = true;
        emit setStatus(QStringLiteral("Downloading Data Sets"));
        dataBuffer->stopBufferingHDD(false);
        timer->stopAndReload();
        SerialInterface::resetDecPosList();
        emit add_data_set(entries, LegacyProtocol::headerDataType(kind));
        // Only an SD listing prunes the buffer files against its entries; a memory listing leaves
        // them as they are.
        if (kind == sdCardKind)
            dataBuffer->removeUnlistedBufferFiles(entries);
    }
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/GET_DIR: Finished downloading data file headers";
}

// Copies the row's entry into the dataSet* fields and resets recordsToDownload to the full size.
// It returns false, changing nothing, when there is no manager or the index is out of range.
bool Meter::loadSelectedDataSet(int index)
{
    DataManagerWidget* manager = dataManager();
    if (!manager || index < 0 || index >= manager->getDataSetCount())
        return false;
    const DataSetEntry entry = manager->getDataSet(index);
    dataSetMemType = entry.memType;
    dataSetNumber = entry.setNumber;
    dataSetSize = entry.size;
    dataSetFieldType = entry.fieldType;
    dataSetPage = entry.page;
    dataSetAdcIndex = entry.adcIndex;
    dataSetIndex = index;
    dataSetName = setNameOf(entry);
    recordsToDownload = dataSetSize;
    return true;
}

// Keeps the checked SD rows that have a positive size, are not of a buffer type beyond Txt, and
// whose name and size do not match an already buffered file.
QList<qint32> Meter::collectDataSetEntries(QList<qint32> checked)
{
    QList<qint32> wanted;
    DataManagerWidget* manager = dataManager();
    if (!manager)
        return wanted;
    for (const qint32 index : checked) {
        // Memory sets are fetched only when they are viewed.
        if (manager->getDataSetMemType(index) != sdCardKind)
            continue;
        const QString name = manager->getDataSetName(index);
        const qint64 size = manager->getDataSetSize(int(index));
        // An empty file has nothing to fetch, and a file of another type would
        // reach no buffer file: neither holds up the others.
        if (size <= 0) {
            CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/DOWNLOAD: Empty file not downloaded = " << name;
            continue;
        }
        QString path;
        int type = FileControl::Buf;
        // The type is checked only when the name gives a path; a name refused here passes on and
        // is skipped later by downloadNextDataSet.
        if (dataBuffer->getBufferFilePath(name, path, type) && type > int(FileControl::Txt)) {
            CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/DOWNLOAD: Not a text file, not downloaded = " << name;
            continue;
        }
        if (!dataBuffer->compareFileNameWithBufferedFiles(name, size))
            wanted.append(index);
    }
    return wanted;
}

void Meter::onReadyDownload(QList<qint32> checkedList)
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/DOWNLOAD: Starting Download, thread = "
                                   << QThread::currentThread();
    // The current thread is raised in priority and any running operation is stopped before the
    // sequence is set up.
    ThreadPriority::setCurrent(QThread::TimeCriticalPriority);
    onReadyStop();
    downloadPending = false;

    selectedDataSets = collectDataSetEntries(checkedList);
    // With nothing to fetch, the download state ends and the meter moves on to the clock step.
    if (selectedDataSets.isEmpty()) {
        terminateAllFileDownloading();
        setOperation(OP_SET_TIME);
        return;
    }

    // downloadPosition indexes selectedDataSets; downloadRetries is one budget for the whole
    // sequence, not one per set.
    downloadCount = selectedDataSets.size();
    downloadPosition = 0;
    downloadRetries = MeterTiming::retriesPerSequence;
    emit clear_data();
    dataBuffer->updateSettings(properties, settings);
    triggerGUIUpdate(properties, settings);
    dataBuffer->clearBuffers();

    // The first set's fields are needed both by loadFirstSetFromItsCopy and by the download below.
    if (!loadSelectedDataSet(selectedDataSets.first())) {
        CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onReadyDownload() - download set out of bounds";
        return;
    }
    emit setStatus(QStringLiteral("Downloading Directory"));

    if (directoryReceived) {
        // Sets of no size are not selected: every one here has something to fetch.
        DataManagerWidget* manager = dataManager();
        qint64 total = 0;
        // For example, sets of 500 and 1200 records give a total of 1700; negative sizes count as
        // zero.
        for (const qint32 index : qAsConst(selectedDataSets))
            total += manager ? qMax<qint64>(0, manager->getDataSetSize(uint(index))) : 0;
        CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/DOWNLOAD: TotalRecords to download =" << total;
        emit updateUIOnDownload(qulonglong(total));
    } else if (loadFirstSetFromItsCopy()) {
        return;
    }

    if (properties->commProto != COMM_SERIAL)
        return;
    // Loading the set again resets recordsToDownload to its full size before the download
    // operation starts.
    if (loadSelectedDataSet(selectedDataSets.value(downloadPosition, -1)))
        setOperation(OP_DOWNLOAD);
    else
        CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onReadyDownload() - download set out of bounds";
}

bool Meter::loadFirstSetFromItsCopy()
{
    const uint step = uint(loadStep(dataSetSize));
    // For an SD set, the ADC index is parsed from the buffer file's header lines, and adcSetting
    // is replaced only when that index is in range.
    if (dataSetMemType == sdCardKind) {
        const QStringList headers = dataBuffer->readBufferFileHeaders(dataSetName);
        settings->adcIndex =
            LegacyProtocol::parseADCSettingFromTableHeaders(headers.join(QString()).toLatin1(), properties->meterName);
        if (settings->adcIndex < properties->adcSettings.size())
            settings->adcSetting = properties->adcSettings.at(settings->adcIndex);
        onSettingsRcvd(*settings);
        if (gui && gui->dataPlot) {
            DataPlot* plot = gui->dataPlot;
            const Settings shown = *settings;
            // The plot is given a copy of the settings, captured by value and run through
            // ThreadCall.
            ThreadCall::invoke(plot, [plot, shown] { plot->applySettings(shown); });
        }
        updateDataSetColumns();
    }
    DataTable* table = nullptr;
    if (gui)
        table = (dataSetFieldType & peakHoldBit) ? gui->peakTable : gui->dataTable;
    BufferFileHeader header;
    // On success, the ADC index is taken from the file header and the normal completion path runs
    // with the loaded record count.
    if (dataBuffer->loadDataSetBuffer(dataSetName, table, &header, step, true, true, settings)) {
        settings->adcIndex = quint8(header.adcIndex);
        CONTROL_TRACE(lcMeterDataSets) << "STATUS/SAVE: Buffer loaded";
        onDownloadComplete(dataBuffer->getNumRecords());
        return true;
    }
    CONTROL_TRACE(lcMeterDataSets) << "ERROR/SAVE: Buffer didn't load successfully";
    emit setStatus(QStringLiteral("Buffer load error"));
    return false;
}

bool Meter::downloadNextDataSet()
{
    downloadFailure.clear();
    emit setStatus(QStringLiteral("Buffering File"));
    // With zero or fewer records to fetch, nothing is started.
    if (recordsToDownload <= 0)
        return false;
    // A name that cannot name a file of the buffer folder is not fetched; the
    // sequence goes on with the next set.
    QString path;
    int type = FileControl::Buf;
    if (!dataBuffer->getBufferFilePath(dataSetName, path, type)) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/DOWNLOAD: Data set name refused, not downloaded = " << dataSetName;
        // A refused name moves on to the next set, or to the clock step when it was the last.
        if (startNextFileDownload())
            return true;
        setOperation(OP_SET_TIME);
        return false;
    }
    if (serialInterface)
        serialInterface->stop();
    dataBuffer->clearBuffers();
    // A memory set is stored in the range it was recorded in, from its first
    // record on: the meter's range now would clip its values.
    if (dataSetMemType == memoryKind)
        storeInRangeOf(dataSetAdcIndex);
    // A whole download replaces its set's copy; a probe only reads the kept
    // one. Either writes a file of its own, which takes the set's name only
    // when the download is whole.
    if (!isCompareProbe() && QFileInfo(path).isFile())
        dataBuffer->deleteBufferedDataSet(dataSetName);
    // The progress range covers the full set size, even for a probe that fetches fewer records.
    dataBuffer->setDownloadFilename(dataSetName);
    downloadOpen = true;
    dataBuffer->startBufferingHDD();
    SerialInterface::resetDecPosList();
    emit updateUIOnDownload(qulonglong(qMax<qint64>(0, dataSetSize)));
    timer->start(MeterTiming::downloadTimeout);
    // Without an interface the timer has already been started, but no request is sent.
    if (!serialInterface)
        return false;
    if (dataSetMemType == sdCardKind) {
        CONTROL_TRACE(lcMeterDataSets) << "Get next dataset from list name =" << dataSetName;
        emit setDownloadingMessage(dataSetName);
        // SD files are fetched by name and memory sets by page; the set number is only shown to
        // the user.
        return serialInterface->downloadFile(dataSetName, recordsToDownload);
    }
    CONTROL_TRACE(lcMeterDataSets) << "Get next dataset from list num =" << dataSetNumber;
    if (dataSetNumber >= 0)
        emit setDownloadingSetNumber(uint(dataSetNumber));
    return serialInterface->downloadDataSet(dataSetPage, recordsToDownload);
}

void Meter::onDownloadComplete(qlonglong num_downloaded)
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onDownloadComplete()";
    downloadOpen = false;
    // The download ends here: a fetch waiting for it goes on below.
    downloadEnding = true;
    setOperation(OP_NONE);
    downloadEnding = false;
    emit setStatus(MeterTexts::ready());
    // The fields are reloaded from downloadPosition; an out-of-range position ends any waiting
    // fetch.
    if (!loadSelectedDataSet(selectedDataSets.value(downloadPosition, -1))) {
        CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onDownloadComplete() - download set out of bounds";
        fetchFailed();
        return;
    }
    // A count of -1 marks a failed transfer, which spends a retry.
    if (num_downloaded == -1) {
        retryFailedDownload();
        return;
    }
    if (properties->commProto != COMM_SERIAL)
        return;

    const bool probe = isCompareProbe();
    if (probe) {
        // A probe's records are compared, never kept.
        dataBuffer->stopBufferingHDD(false);
        dataBuffer->discardDownload(dataSetName);
    } else if (!keepDownloadedCopy()) {
        retryFailedDownload();
        return;
    }
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: Comparing buffer";

    // After a whole download the order is: a waiting view first, then a waiting fetch, then the
    // next set of the sequence.
    if (!compareMode) {
        updateSetColumns();
        if (viewAfterDownload) {
            viewAfterDownload = false;
            onReadyViewSelectedDataSet({ qint32(dataSetIndex) });
            return;
        }
        if (fetchPurpose != FetchPurpose::None) {
            fetchDownloaded();
            return;
        }
        if (!startNextFileDownload())
            setOperation(OP_SET_TIME);
        return;
    }
    // A compare with an SD set is not handled, so the whole sequence ends.
    if (dataSetMemType == sdCardKind) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/DOWNLOAD: Unknown file type";
        terminateAllFileDownloading();
        return;
    }
    // At most 10 records are compared; a set of 4 compares 4, and a set of 500 compares 10.
    const qint64 compared = qMin(dataSetSize, compareRecords);
    if (dataBuffer->compareWithBufferFile(dataSetName, uint(qMax<qint64>(0, compared)), 0)) {
        CONTROL_TRACE(lcMeterDataSets) << "STATUS/BUFFER: Found a match";
        emit recordsDownloaded(qulonglong(dataSetSize));
        updateSetColumns();
        // The return value is ignored: at the last set, startNextFileDownload ends the sequence
        // itself.
        startNextFileDownload();
        return;
    }
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/DOWNLOAD: Match not found, Download full data set #" << dataSetNumber;
    // No match: the same set is fetched again whole, since loadSelectedDataSet above restored
    // recordsToDownload to the full size.
    compareMode = false;
    setOperation(OP_DOWNLOAD);
}

bool Meter::keepDownloadedCopy()
{
    // Whole: every record of a memory set, every byte the directory gives an SD file.
    qint64 expected = dataSetSize;
    if (dataSetMemType == memoryKind) {
        dataBuffer->stopBufferingHDD(true);
        // Expected bytes for a memory set are headerBytes plus one recordBytes per record for the
        // current channel count; for an SD file the directory size itself is taken as bytes.
        expected = BufferFileFormat::headerBytes + dataSetSize * BufferFileFormat::recordBytes(dataBuffer->numChan);
    } else {
        dataBuffer->stopBufferingHDD(false);
    }
    if (dataBuffer->keepDownload(dataSetName, expected))
        return true;
    CONTROL_TRACE(lcMeterDataSets) << "ERROR/DOWNLOAD: Copy of set #" << dataSetNumber << " not whole, not kept";
    return false;
}

void Meter::retryFailedDownload()
{
    CONTROL_TRACE(lcMeterDataSets) << "Download failed. Failed set#=" << dataSetNumber;
    // The retry budget is shared by all sets of the sequence, so a late set may find it already
    // spent.
    if (downloadRetries <= 0) {
        CONTROL_TRACE(lcMeterDataSets) << "No more retries";
        // The sequence ends here, a view's or a fetch's with it.
        giveUpDownload(QStringLiteral("Download Failed on ") + MeterTexts::dataSetLabel(dataSetNumber));
        return;
    }
    --downloadRetries;
    CONTROL_TRACE(lcMeterDataSets) << "Retrying download, retries left =" << downloadRetries;
    setOperation(OP_DOWNLOAD);
    // If the download operation did not take hold, a fetch waiting on it is told it failed.
    if (currentOp != OP_DOWNLOAD)
        fetchFailed();
}

bool Meter::startNextFileDownload()
{
    // At the last position the whole sequence ends and false is returned.
    if (downloadPosition + 1 >= downloadCount) {
        CONTROL_TRACE(lcMeterDataSets) << "STATUS/DOWNLOAD: Finished downloading last dataset";
        terminateAllFileDownloading();
        return false;
    }
    // Progress is advanced by the set size minus 10 for sets larger than 10; for example, 500 adds
    // 490 and 8 adds 8.
    emit recordsDownloaded(qulonglong(dataSetSize > compareRecords ? dataSetSize - compareRecords : dataSetSize));
    // The kind of the set just finished decides the next one's mode: after an SD file the next is
    // fetched whole, after a memory set it starts as a probe of at most 10 records.
    const bool finishedSdFile = dataSetMemType == sdCardKind;
    ++downloadPosition;
    if (!loadSelectedDataSet(selectedDataSets.value(downloadPosition, -1))) {
        CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: startNextFileDownload() - download set out of bounds";
        return false;
    }
    if (finishedSdFile) {
        compareMode = false;
    } else {
        compareMode = true;
        recordsToDownload = qMin(dataSetSize, compareRecords);
    }
    setOperation(OP_DOWNLOAD);
    return true;
}

void Meter::abandonDownload()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: Download ended unfinished = " << dataSetName;
    // All download flags are cleared and the partial copy is discarded.
    downloadOpen = false;
    dataBuffer->stopBufferingHDD(false);
    dataBuffer->discardDownload(dataSetName);
    // Nothing of the unfinished set stays to be shown or saved.
    dataBuffer->clearBuffers();
    directoryReceived = false;
    downloadPending = false;
    viewAfterDownload = false;
    emit reset_download_prog_bar();
    emit disable_data_manager(false);
}

void Meter::giveUpDownload(const QString& failure)
{
    // The directory's sequence ends with the clock; a view's download with the view.
    const bool sequence = directoryReceived && !viewAfterDownload;
    abandonDownload();
    onReadyStop();
    // Kept so that idleStatus shows the failure until the next directory request or download
    // clears it.
    downloadFailure = failure;
    emit setStatus(failure);
    // A combine or save waiting for this set names what it lacks, after this.
    abandonFetch();
    if (sequence)
        setOperation(OP_SET_TIME);
}

QString Meter::downloadLabel() const
{
    return dataSetMemType == sdCardKind ? dataSetName : MeterTexts::dataSetLabel(dataSetNumber);
}

QString Meter::idleStatus() const
{
    return downloadFailure.isEmpty() ? MeterTexts::ready() : downloadFailure;
}

// Ends the sequence without touching the dataSet* fields; the data manager is shown through its
// own thread, and combining is turned off.
void Meter::terminateAllFileDownloading()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: terminateAllFileDownloading()";
    dataBuffer->stopBufferingHDD(false);
    emit disable_data_manager(false);
    directoryReceived = false;
    downloadPending = false;
    if (DataManagerWidget* manager = dataManager())
        ThreadCall::invoke(manager, [manager] { manager->show(); });
    if (serialInterface)
        serialInterface->terminateDownload();
    combining = false;
    emit start_buffering(false);
    emit setStatus(QStringLiteral("Download Finished"));
}

// Decimal positions and over-ranges come from the current settings, not from the set.
void Meter::updateDataSetColumns()
{
    const RangeFormat& format = settings->adcSetting.rangeFormat;
    dataBuffer->setDecPos(format.decPos, format.intPos);
    dataBuffer->setOverRanges(format.maxRanges, format.minRanges);
    if (DataManagerWidget* manager = dataManager())
        manager->setSettings(int(dataSetIndex), format.minRanges, format.maxRanges);
}

void Meter::updateSetColumns()
{
    AdcSetting range;
    // A memory set with a valid recorded range keeps that range's columns; any other set uses the
    // current settings.
    if (dataSetMemType != memoryKind || !rangeOfSet(dataSetAdcIndex, &range)) {
        updateDataSetColumns();
        return;
    }
    storeInRangeOf(dataSetAdcIndex);
    if (DataManagerWidget* manager = dataManager())
        manager->setSettings(int(dataSetIndex), range.rangeFormat.minRanges, range.rangeFormat.maxRanges);
}

// Returns false without ranges or for an index out of range; range may be null to test the index
// only.
bool Meter::rangeOfSet(qint32 adcIndex, AdcSetting* range) const
{
    if (!hasRanges() || adcIndex < 0 || adcIndex >= properties->adcSettings.size())
        return false;
    if (range)
        *range = properties->adcSettings.at(adcIndex);
    return true;
}

// Sets every channel of the store to the recorded range's format, with times counted from the
// set's own start.
bool Meter::storeInRangeOf(qint32 adcIndex)
{
    AdcSetting range;
    if (!rangeOfSet(adcIndex, &range))
        return false;
    // A stored set's times run from its own start.
    range.setTimeColumnFormat(false);
    const RangeFormat& format = range.rangeFormat;
    dataBuffer->setAllChannelData(range.numChan, uchar(adcIndex), format.maxRanges, format.minRanges, format.decPos,
                                  format.intPos);
    return true;
}

void Meter::disableDataManager()
{
    emit disable_data_manager(true);
}

void Meter::setDownloadSize(qint64 length)
{
    // This count stands until the next loadSelectedDataSet restores the full size.
    recordsToDownload = length;
}

void Meter::useFullDownloadSize()
{
    recordsToDownload = dataSetSize;
}

void Meter::removeNamedFile()
{
    // Only a file of the buffer folder goes, whatever the name holds.
    QString path;
    // The name is resolved inside the buffer folder; a refused name or a path that is not a file
    // leaves everything as it is.
    if (!SafeFileName::pathInFolder(dataBuffer->bufferDir.path(), namedFile, &path))
        return;
    if (!QFileInfo(path).isFile()) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER: No such file to remove = " << path;
        return;
    }
    QFile file(path);
    if (file.remove())
        CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: File removed = " << path;
    else
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER: Unable to remove file " << path << ": " << file.errorString();
}
