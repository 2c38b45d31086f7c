#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/LoadStep.h"
#include "control/MeterTexts.h"
#include "control/StoreFormat.h"
#include "control/eventTimer.h"
#include "data/FileControl.h"
#include "data/MeterDataBuffer.h"
#include "data/SafeFileName.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataPlot.h"
#include "ui/DataTable.h"
#include "ui/MeterGui.h"

#include <QFileInfo>

// Combining data sets into one file, loading a data file, extra plots.

namespace {
// Field types: bit 1 marks PH (2) and mixed sets (3), whose values go to the
// "Peak Hold Table".
constexpr uchar mixedFields = 3;
constexpr uchar peakHoldBit = 0x02;
} // namespace

void Meter::onReadyCombine(QList<qint32> checkedList)
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onReadyCombine()";
    // Memory sets are fetched only when viewed: the checked ones not kept
    // are downloaded first, and the combine follows once all are in.
    if (properties->possFileHead && fetchThen(FetchPurpose::Combine, checkedList))
        return;
    combineNow(checkedList);
}

void Meter::combineNow(QList<qint32> checkedList)
{
    timer->stopAndReload();
    downloadPending = false;
    combining = true;
    if (properties->possFileHead)
        combineFlashBasedFiles(checkedList);
    else if (properties->sdCard)
        combineBufferedFiles(checkedList);
    combining = false;
    downloadPending = true;
    timer->stopAndReload();
    CONTROL_TRACE(lcMeterDataSets) << "Combine Complete";
}

void Meter::combineFlashBasedFiles(QList<qint32> checked)
{
    selectedDataSets = checked;
    downloadPosition = 0;
    emit clear_data();
    onReadyStop();
    DataManagerWidget* manager = gui ? gui->dataManager : nullptr;
    if (checked.isEmpty() || !manager) {
        emit setStatus(MeterTexts::saveFailed());
        return;
    }

    const DataSetEntry first = manager->getDataSet(checked.first());
    uchar fields = first.fieldType;
    for (int i = 1; i < checked.size(); ++i) {
        if (manager->getDataSetFieldType(uint(checked.at(i))) != first.fieldType)
            fields = mixedFields;
    }
    DataTable* table = (fields & peakHoldBit) ? gui->peakTable : gui->dataTable;

    // The combined file appears only whole.
    const QString name = makeFileName(1, first.setNumber);
    FileControl file(name, FileControl::Csv);
    if (name.isEmpty() || !file.openForSave()) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/COMBINE: Unable to open file";
        emit setStatus(MeterTexts::notSaved(MeterTexts::saveFailed(), name,
                                            name.isEmpty() ? MeterTexts::noFileName() : file.writeError()));
        return;
    }

    // Each set is loaded and written in the range it was recorded in; the
    // store's own format comes back after.
    const StoreFormat inForce(dataBuffer);
    bool anyLoaded = false;
    // Sets with records that could not be loaded: the combine would lack them.
    QList<qint64> missing;
    for (int i = 0; i < checked.size(); ++i) {
        downloadPosition = i;
        if (!loadSelectedDataSet(checked.at(i))) {
            CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: combineFlashBasedFiles() - download set out of bounds";
            continue;
        }
        const uint step = LoadStep::of(dataSetSize);
        timer->restart();
        storeInRangeOf(dataSetAdcIndex);
        BufferFileHeader header;
        if (!dataBuffer->loadDataSetBuffer(dataSetName, table, &header, step, false, true, settings)) {
            CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/COMBINE: No kept copy of data set " << dataSetName;
            if (dataSetSize > 0)
                missing.append(dataSetNumber);
            continue;
        }
        // The header line goes before the first set that is written, wherever
        // it stands in the list: the loaders take a file's first line as it.
        if (!anyLoaded)
            dataBuffer->writeColumnHeaders(&file, columnHeadersOf(header.adcIndex));
        anyLoaded = true;
        if (!dataBuffer->saveBufferData(&file, header.numChan, false)) {
            emit setStatus(MeterTexts::saveFailed());
            if (gui && gui->dataPlot)
                gui->dataPlot->clear();
            combining = false;
            downloadPending = true;
            file.close();
            return;
        }
    }

    emit clear_data();
    if (gui && gui->dataPlot)
        gui->dataPlot->clear();
    // Nothing loaded, or a set lacking: no file at all.
    const bool written = anyLoaded && missing.isEmpty() && file.commit();
    file.close();
    if (!missing.isEmpty())
        emit setStatus(MeterTexts::combineFailedFor(MeterTexts::dataSetNumbers(missing)));
    else if (!written)
        emit setStatus(MeterTexts::saveFailed());
    else
        emit setStatus(MeterTexts::combineComplete() + name);
}

void Meter::combineBufferedFiles(QList<qint32> checked)
{
    selectedDataSets = checked;
    downloadPosition = 0;
    emit clear_data();
    onReadyStop();
    DataManagerWidget* manager = gui ? gui->dataManager : nullptr;

    QString folder;
    QString base;
    if (!manager || !dataFolderPath(&folder)
        || !SafeFileName::pathInFolder(folder, settings->meterName.toLower() + QStringLiteral("_combine"), &base)) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/COMBINE: Unable to open file";
        emit setStatus(MeterTexts::saveFailed());
        return;
    }
    const QString name = uniqueFileName(base, QStringLiteral(".csv"));
    FileControl file(name);
    // The combined file appears only whole.
    if (!file.openForSave()) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/COMBINE: Unable to open file";
        emit setStatus(MeterTexts::notSaved(MeterTexts::saveFailed(), name, file.writeError()));
        return;
    }

    bool anyAppended = false;
    for (qint32 index : checked) {
        const DataSetEntry entry = manager->getDataSet(index);
        const uint step = LoadStep::of(entry.size);
        timer->restart();
        if (dataBuffer->appendToCombineFile(&file, entry.name, step))
            anyAppended = true;
        else
            CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/COMBINE: Combine failed on file: \"" << entry.name << "\"";
    }
    // None appended: no file at all.
    const bool written = anyAppended && file.commit();
    file.close();
    if (!written) {
        emit setStatus(MeterTexts::saveFailed());
        return;
    }
    emit setStatus(MeterTexts::combineComplete() + name);
}

void Meter::ready_load_data_file()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: ready_load_data_file()";
    // Nothing is stopped for a dialog that may be called off: the chosen
    // file's answer stops the meter (onSaveFileSelected).
    QString suggestion;
    const QFileInfoList files = meterDataDir().entryInfoList(QDir::Files, QDir::Time);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        if (name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
            || name.endsWith(QLatin1String(".tsv"), Qt::CaseInsensitive)) {
            suggestion = file.absoluteFilePath();
            break;
        }
    }
    savingImage = false;
    savingText = false;
    loadFileDialogPending = true;
    emit ready_open_file_dialog(suggestion, true);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: end of ready_load_data_file()";
}

void Meter::load_data_file(QString filename)
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: load_data_file()";
    setOperation(OP_NONE);
    emit setStatus(MeterTexts::loadingDataSet());
    // One file for the header lines and the data: the one the user named.
    const QFileInfo chosen(filename);
    if (!chosen.isFile()) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/LOAD: No such file " << filename;
        emit setStatus(MeterTexts::loadFailed());
        return;
    }
    const QString path = chosen.absoluteFilePath();

    selectRangeOfTextFile(path);
    emit clear_data();
    dataBuffer->updateSettings(properties, settings);
    triggerGUIUpdate(properties, settings);
    emit setStatus(MeterTexts::loadingDataSet());
    onReadyStop();
    dataBuffer->clearBuffers();
    emit showDataTable();

    const bool loaded = dataBuffer->loadDelimitedDataSet(path, gui ? gui->dataTable : nullptr, settings);
    // The lines a failed load took stay in the table and the store: the plot
    // shows the same lines.
    if (dataBuffer->getNumRecords() > 0) {
        setOverRange(dataBuffer->getDecPos());
        onSettingsRcvd(*settings);
        keepTextFileRange();
        plotT0 = storedSetOrigin();
        emit setT0(plotT0);
        if (gui && gui->dataPlot)
            gui->dataPlot->set_abs_time(settings->absoluteTime);
        emit ready_plot_all();
    }
    if (!loaded) {
        emit setStatus(MeterTexts::loadFailed());
        return;
    }
    emit setStatus(MeterTexts::dataSetLoaded());
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: end of load_data_file()";
}

void Meter::closeAllPlots()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: closeAllPlots()";
    qDeleteAll(extraPlots);
    extraPlots.clear();
}
