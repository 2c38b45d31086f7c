#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/LoadStep.h"
#include "control/MeterTexts.h"
#include "control/MeterTiming.h"
#include "data/FileControl.h"
#include "data/MeterDataBuffer.h"
#include "data/TextDataFormat.h"
#include "data/TextFileScan.h"
#include "platform/LocalTimeZone.h"
#include "protocol/TextFileRange.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataPlot.h"
#include "ui/DataTable.h"
#include "ui/MeterGui.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// Showing a stored data set in the plot and the tables, in the range it was
// recorded with. A set without a usable kept copy is downloaded first; the
// download's end shows it.

namespace {
// The field type of a peak-hold set, whose lines go to the "Peak Hold Table".
constexpr uchar peakHoldField = 2;
} // namespace

QDateTime Meter::storedSetOrigin() const
{
    const QDateTime first = dataBuffer->firstRecordTime();
    // A text file's times of day lie on the day the loaders read them on:
    // from its midnight, the plot's window and the store's times agree.
    const QDateTime dayOrigin = TextDataFormat::timeOfDayOrigin();
    if (first.isValid() && first >= dayOrigin && first < dayOrigin.addDays(1))
        return dayOrigin;
    return QDateTime::fromMSecsSinceEpoch(-LocalTimeZone::epochOffsetMs());
}

void Meter::selectRangeOfTextFile(const QString& fileName)
{
    QString path = fileName;
    int type = FileControl::Other;
    if (!QDir::isAbsolutePath(fileName) && !dataBuffer->getBufferFilePath(fileName, path, type))
        return;
    const QList<QString> headerLines = dataBuffer->readBufferFileHeaders(fileName);
    TextColumns columns;
    TextFileScan::columnsOf(path, &columns);

    AdcSetting range = properties->adcSetting;
    if (!properties->adcSettings.isEmpty()) {
        const QChar delimiter = QLatin1Char(FileControl::delimiterForType(FileControl(path).getType()));
        const int index = TextFileRange::rangeOf(headerLines, delimiter, columns, properties->adcSettings,
                                                 properties->meterName);
        if (index >= 0 && index < properties->adcSettings.size()) {
            settings->adcIndex = quint8(index);
            settings->adcSetting = properties->adcSettings.at(index);
        }
        range = settings->adcSetting;
    } else if (columns.channels == range.numChan) {
        // A fixed range's limits follow its decimals, as the meter's samples state them.
        QList<quint32> decimals { RangeFormat::relativeTimeDecimals };
        decimals += columns.decimals;
        if (std::all_of(columns.decimals.begin(), columns.decimals.end(),
                        [this](quint32 d) { return int(d) < properties->overRange.size(); }))
            range.setDecPos(properties->overRange, decimals);
    }
    if (columns.channels == range.numChan && !TextFileRange::fits(range.rangeFormat, columns))
        range.rangeFormat = TextFileRange::ownFormat(range.rangeFormat, columns);
    textFileRange = range;
    // The values are bounded as they load: by the limits they keep.
    const RangeFormat& format = range.rangeFormat;
    dataBuffer->setAllChannelData(range.numChan, settings->adcIndex, format.maxRanges, format.minRanges, format.decPos,
                                  format.intPos);
}

void Meter::keepTextFileRange()
{
    AdcSetting range = textFileRange;
    if (range.numChan != settings->adcSetting.numChan)
        return;
    range.fieldTypes = settings->adcSetting.fieldTypes;
    range.setTimeColumnFormat(settings->absoluteTime);
    const RangeFormat& shown = settings->adcSetting.rangeFormat;
    const RangeFormat& kept = range.rangeFormat;
    const bool changed = shown.decPos != kept.decPos || shown.intPos != kept.intPos || shown.maxRanges != kept.maxRanges;
    settings->adcSetting = range;
    dataBuffer->setOverRanges(kept.maxRanges, kept.minRanges);
    dataBuffer->setDecPos(kept.decPos, kept.intPos);
    if (changed)
        triggerGUIUpdate(properties, settings);
}

bool Meter::keptCopyExists()
{
    return keptCopyExists(dataSetName, dataSetMemType, dataSetSize);
}

bool Meter::keptCopyExists(const QString& name, int memType, qint64 size)
{
    if (memType == LegacyProtocol::HEADER_ASCII)
        return dataBuffer->compareFileNameWithBufferedFiles(name, size);
    // A memory set's size counts records: the copy's bytes follow from the
    // channel count its own header gives.
    BufferFileHeader header;
    if (!dataBuffer->keptSetLayout(name, &header, nullptr)) {
        // Nothing to show in it, and a download would append to it.
        QString path;
        int type = FileControl::Buf;
        if (dataBuffer->getBufferFilePath(name, path, type) && QFileInfo(path).isFile())
            dataBuffer->deleteBufferedDataSet(name);
        return false;
    }
    const qint64 expected = BufferFileFormat::headerBytes + size * BufferFileFormat::recordBytes(header.numChan);
    return dataBuffer->compareFileNameWithBufferedFiles(name, expected);
}

void Meter::onReadyViewSelectedDataSet(QList<qint32> checkedList)
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onReadyViewSelectedDataSet()";
    emit setStatus(QStringLiteral("Loading Data Set To View"));
    onReadyStop();
    dataBuffer->clearBuffers();

    selectedDataSets = checkedList;
    const quint8 previousIndex = settings->adcIndex;
    const AdcSetting previousRange = settings->adcSetting;
    if (selectedDataSets.isEmpty() || !loadSelectedDataSet(selectedDataSets.first())) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER: onReadyViewSelectedDataSet() - index out of bounds";
        return;
    }
    // No download can fetch a set without records, and a view left waiting
    // for one would take over the next download's end.
    if (dataSetSize <= 0) {
        viewAfterDownload = false;
        viewFailed(previousIndex, previousRange);
        return;
    }

    if (!keptCopyExists()) {
        viewAfterDownload = true;
        downloadPosition = 0;
        downloadCount = 1;
        // A sequence of its own: every retry a sequence has.
        downloadRetries = MeterTiming::retriesPerSequence;
        // A download made to be shown is not compared with a kept copy: its
        // end shows it.
        compareMode = false;
        setOperation(OP_DOWNLOAD);
        if (viewAfterDownload && currentOp != OP_DOWNLOAD) {
            viewAfterDownload = false;
            viewFailed(previousIndex, previousRange);
        }
        return;
    }

    DataManagerWidget* manager = gui ? gui->dataManager : nullptr;
    const bool memorySet = dataSetMemType != LegacyProtocol::HEADER_ASCII;
    if (properties->varAdcSett) {
        if (manager)
            settings->adcIndex = manager->getDataSetAdcIndex(uint(dataSetIndex));
        // The set's own range, not the one the meter is in now: its decimals
        // and limits format and bound the set's values.
        if (memorySet && settings->adcIndex < properties->adcSettings.size()) {
            settings->adcSetting = properties->adcSettings.at(settings->adcIndex);
            dataBuffer->updateSettings(properties, settings);
        }
        QList<quint32> decPos = settings->adcSetting.rangeFormat.decPos;
        QList<quint32> intPos = settings->adcSetting.rangeFormat.intPos;
        if (!decPos.isEmpty() && !intPos.isEmpty()) {
            decPos[0] = RangeFormat::relativeTimeDecimals;
            intPos[0] = RangeFormat::relativeTimeDigits;
        }
        dataBuffer->setDecPos(decPos, intPos);
    }
    const RangeFormat& format = settings->adcSetting.rangeFormat;
    dataBuffer->setOverRanges(format.maxRanges, format.minRanges);
    emit updateUIOnDownload(qulonglong(dataSetSize));
    emit setStatus(QStringLiteral("Loading Data Table"));
    emit clear_data();

    const uint step = LoadStep::of(dataSetSize);
    if (!memorySet) {
        selectRangeOfTextFile(dataSetName);
        onSettingsRcvd(*settings);
        if (gui && gui->dataPlot)
            gui->dataPlot->applySettings(*settings);
        updateDataSetColumns();
        keepTextFileRange();
        emit setDownloadingMessage(QStringLiteral("Loading Data Set %p%"));
    }

    DataTable* table = nullptr;
    if (gui)
        table = dataSetFieldType == peakHoldField ? gui->peakTable : gui->dataTable;
    BufferFileHeader header;
    if (!dataBuffer->loadDataSetBuffer(dataSetName, table, &header, step, true, true, settings)) {
        viewFailed(previousIndex, previousRange);
        return;
    }

    // A stored set is shown in relative time.
    settings->absoluteTime = false;
    emit reset_download_prog_bar();
    onSettingsRcvd(*settings);
    if (!memorySet)
        keepTextFileRange();
    emit meter_ready(false, QStringLiteral("Busy loading Data Set"));
    emit setStatus(QStringLiteral("Loading Data Graph"));
    plotT0 = storedSetOrigin();
    emit setT0(plotT0);
    setPlotRange();
    dataBuffer->updateSettings(properties, settings);
    triggerGUIUpdate(properties, settings);
    emit meter_ready(true, MeterTexts::ready());
    emit setStatus(MeterTexts::dataSetLoaded());
    emit setDownloadingMessage(dataSetName);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/VIEW: Finished successfully";
}

void Meter::viewFailed(quint8 adcIndex, const AdcSetting& range)
{
    CONTROL_TRACE(lcMeterDataSets) << "ERROR/VIEW: Unable to Load";
    emit setStatus(QStringLiteral("Error loading buffer - ") + dataBuffer->bufferDir.absolutePath()
                   + QLatin1Char('/') + dataSetName);
    dataBuffer->clearBuffers();
    emit meter_ready(true, MeterTexts::ready());
    if (!properties->varAdcSett)
        return;
    // The meter's own range again, in the store as well.
    settings->adcIndex = adcIndex;
    settings->adcSetting = range;
    const RangeFormat& format = range.rangeFormat;
    dataBuffer->updateSettings(properties, settings);
    dataBuffer->setOverRanges(format.maxRanges, format.minRanges);
    dataBuffer->setDecPos(format.decPos, format.intPos);
}
