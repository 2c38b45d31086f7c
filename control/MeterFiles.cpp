#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/MeterDataFolder.h"
#include "control/MeterTexts.h"
#include "control/MeterTiming.h"
#include "control/StoreFormat.h"
#include "control/eventTimer.h"
#include "data/FileControl.h"
#include "data/MeterDataBuffer.h"
#include "data/SafeFileName.h"
#include "data/StoreFlags.h"
#include "link/SerialInterface.h"
#include "platform/ThreadCall.h"
#include "protocol/CommProtocol.h"
#include "ui/MeterGui.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>

// The meter's files: the data folder, suggested names, saving and transfer.
// Everything here runs in the worker thread.

namespace {
// What makeFileName's types name.
constexpr int combineFile = 1;
constexpr int plotImage = 2;

// The record buffer's length handed to the record file; the store takes its own.
constexpr uint recordBufferLength = 1000;
constexpr int imageQuality = 100;

QString fileNameInfix(int type)
{
    switch (type) {
    case combineFile:
        return QStringLiteral("_combine_");
    case plotImage:
        return QStringLiteral("_plot_img_");
    default:
        return QStringLiteral("_set_");
    }
}

QString fileNameExtension(int type)
{
    return type == plotImage ? QStringLiteral(".png") : QStringLiteral(".csv");
}

// The image in the file format of the name's suffix, encoded before any file
// is opened: a file is never emptied for an image that cannot be written.
QByteArray encodeImage(const QImage* image, const QByteArray& format)
{
    QByteArray bytes;
    if (!image || image->isNull() || format.isEmpty())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image->save(&buffer, format.constData(), imageQuality))
        bytes.clear();
    return bytes;
}

// The bytes take the save's name only when all of them were written;
// otherwise the file of that name stays as it was.
bool saveWhole(FileControl& file, const QByteArray& bytes)
{
    return file.writeRaw(bytes, false) && file.commit();
}
} // namespace

bool Meter::dataFolderPath(QString* path)
{
    QDir folder;
    if (!MeterDataFolder::make(settings->meterName, &folder))
        return false;
    dataDir = folder;
    *path = dataDir.absolutePath();
    return true;
}

QDir Meter::meterDataDir()
{
    QString path;
    dataFolderPath(&path);
    return dataDir;
}

QString Meter::makeFileName(int type, int n)
{
    QString folder;
    if (!dataFolderPath(&folder))
        return QString();
    const QString stem = MeterDataFolder::folderName(settings->meterName) + fileNameInfix(type) + QString::number(n);
    const QString extension = fileNameExtension(type);
    QString path;
    if (!SafeFileName::pathInFolder(folder, stem, &path, extension))
        return QString();
    const QString composedFolder = QDir::cleanPath(QFileInfo(path).absolutePath());
    if (composedFolder != QDir::cleanPath(folder))
        CONTROL_TRACE(lcMeterDataSets) << "Wrong save img location = " << composedFolder;
    for (int i = 1; QFileInfo::exists(path); ++i) {
        if (!SafeFileName::pathInFolder(folder, stem + QLatin1Char('_') + QString::number(i), &path, extension))
            return QString();
    }
    return path;
}

QString Meter::uniqueFileName(QString base, QString ext)
{
    if (!ext.contains(QLatin1Char('.')))
        ext.prepend(QLatin1Char('.'));
    // Only an extension of the file-name part goes: a "." in a folder stays.
    const int nameStart = base.lastIndexOf(QLatin1Char('/')) + 1;
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= nameStart)
        base.truncate(dot);
    QString candidate = base + ext;
    for (int i = 1; QFileInfo::exists(candidate); ++i)
        candidate = base + QLatin1Char('(') + QString::number(i) + QLatin1Char(')') + ext;
    return candidate;
}

void Meter::stopTimeoutForDialog()
{
    // A stream or a recording goes on while the dialog is open: its samples
    // stay supervised, or a meter falling silent then would never be told.
    if (currentOp != OP_STREAM && currentOp != OP_RECORD)
        emit stopTimeout();
}

void Meter::onReadySave()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onReadySave()";
    stopTimeoutForDialog();
    const QString suggestion = makeFileName(0, 0);
    savingText = true;
    savingImage = false;
    if (dataBuffer->hasDataToSave())
        emit ready_open_file_dialog(suggestion, false);
}

bool Meter::saveImg(QImage qPix, bool saveAs)
{
    CONTROL_TRACE(lcMeterDataSets) << "saveImg()";
    stopTimeoutForDialog();
    if (qPix.isNull())
        return false;
    if (!pixmap)
        pixmap = new QImage;
    *pixmap = qPix;
    const QString suggestion = makeFileName(plotImage, 0);
    savingText = false;
    savingImage = true;
    if (saveAs) {
        emit ready_open_file_dialog(suggestion, false);
        return true;
    }

    const QByteArray bytes = encodeImage(pixmap, "PNG");
    if (bytes.isEmpty()) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/SAVEIMG: Unable to save file";
        emit setStatus(MeterTexts::notSaved(MeterTexts::imageSaveFailed(), suggestion, MeterTexts::notAnImageType()));
        return false;
    }
    FileControl file(suggestion, FileControl::Other);
    if (suggestion.isEmpty() || !file.openForSave()) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/SAVEIMG: Unable to open file=\"" << suggestion << "\"";
        emit setStatus(MeterTexts::notSaved(MeterTexts::imageSaveFailed(), suggestion,
                                            suggestion.isEmpty() ? MeterTexts::noFileName() : file.writeError()));
        return false;
    }
    if (!saveWhole(file, bytes)) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/SAVEIMG: Unable to save file";
        emit setStatus(MeterTexts::notSaved(MeterTexts::imageSaveFailed(), suggestion, file.writeError()));
        return false;
    }
    emit setStatus(QFileInfo(suggestion).fileName() + QStringLiteral(" Saved"));
    savingImage = false;
    savingText = false;
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/SAVEIMG: Image saved successfully";
    return true;
}

QString Meter::selectedFilterExtension() const
{
    if (!gui || !gui->saveDialog)
        return QString();
    QFileDialog* dialog = gui->saveDialog;
    const QString filter = ThreadCall::blocking(dialog, [dialog] { return dialog->selectedNameFilter(); });
    const int star = filter.indexOf(QLatin1Char('*'));
    if (star < 0)
        return QString();
    QString extension = filter.mid(star + 1);
    extension.chop(1);
    return extension;
}

void Meter::onSaveFileSelected(QString fileName)
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/SAVING: File selected, thread = " << QThread::currentThread();
    // Whatever was asked for, its answer is here.
    const bool recordFileAnswer = recordFileDialogPending;
    const bool loadAnswer = loadFileDialogPending;
    recordFileDialogPending = false;
    loadFileDialogPending = false;
    if (fileName.isEmpty()) {
        endCalledOffDialog(recordFileAnswer, loadAnswer);
        return;
    }
    if (loadAnswer) {
        // The meter stops for a chosen file only.
        onReadyStop();
        load_data_file(fileName);
        return;
    }
    if (!fileName.contains(QLatin1Char('.')))
        fileName += selectedFilterExtension();

    if (recordFileAnswer && currentOp != OP_RECORD) {
        // The recording was called off while its file was chosen.
        CONTROL_TRACE(lcMeterDataSets) << "STATUS/SAVING: No recording waits for the file " << fileName;
        return;
    }
    if (recordFileAnswer)
        startRecordingInto(fileName);
    else if (savingImage)
        saveImageAs(fileName);
    else if (savingText)
        saveBufferAsText(fileName);
    else
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/SAVE: Save Dialog closed but not in img or txt state";
}

void Meter::endCalledOffDialog(bool recordFileAnswer, bool loadAnswer)
{
    // Only the recording that waits for its file ends with its dialog; it
    // says "Ready". A save, an image or a load called off asks nothing of
    // the meter: a stream or a recording, running or paused, goes on as it
    // was, and so does its status.
    if (recordFileAnswer) {
        if (currentOp == OP_RECORD)
            onReadyStop();
        return;
    }
    if (loadAnswer)
        return;
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/SAVING: Save dialog called off";
    savingImage = false;
    savingText = false;
}

void Meter::startRecordingInto(const QString& fileName)
{
    emit set_buttons_state(false, true);
    emit setStatus(MeterTexts::recordingData());
    timer->stopAndReload();
    dataBuffer->stopBufferingHDD(false);
    dataBuffer->clearBuffers();
    const AdcSetting& range = settings->adcSetting;
    if (!dataBuffer->initRecordFile(fileName, recordBufferLength, range.rangeFormat.decPos,
                                    range.rangeFormat.maxRanges, range.rangeFormat.minRanges, range.tableHeaders)) {
        emit setStatus(QStringLiteral("Error opening record data file: ") + fileName);
        return;
    }
    emit clear_data();
    triggerGUIUpdate(properties, settings);
    setT0Pending = true;
    timer->start(streamTimeoutMs(), MeterTiming::recordRetries);
    if (properties->commProto == COMM_SERIAL && serialInterface)
        serialInterface->startStreaming(serialInterface->port->portName(), settings->streamPeriod);
}

void Meter::saveImageAs(const QString& fileName)
{
    const QByteArray bytes = encodeImage(pixmap, QFileInfo(fileName).suffix().toLower().toLatin1());
    if (bytes.isEmpty()) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/SAVEIMG: Unable to save file";
        savingImage = false;
        savingText = false;
        emit setStatus(MeterTexts::notSaved(MeterTexts::imageSaveFailed(), fileName, MeterTexts::notAnImageType()));
        return;
    }
    FileControl file(fileName, FileControl::Other);
    if (!file.openForSave()) {
        savingImage = false;
        savingText = false;
        const QFileDevice::Permissions userAccess = QFileDevice::ReadUser | QFileDevice::WriteUser;
        if (QFileInfo(fileName).permissions() & userAccess)
            emit setStatus(QStringLiteral("The file ") + fileName
                           + QStringLiteral(" is in use by another application and cannot be accessed."));
        else
            emit setStatus(QStringLiteral("You don't currently have permission to access the file or directory"));
        return;
    }
    if (!saveWhole(file, bytes)) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/SAVEIMG: Unable to save file";
        savingImage = false;
        savingText = false;
        emit setStatus(MeterTexts::notSaved(MeterTexts::imageSaveFailed(), fileName, file.writeError()));
        return;
    }
    emit setDownloadingMessage(QFileInfo(fileName).fileName() + QStringLiteral(" Saved"));
}

QList<QString> Meter::columnHeadersOf(qint32 adcIndex) const
{
    if (properties->varAdcSett && adcIndex >= 0 && adcIndex < properties->numAdcSettings
        && adcIndex < properties->adcSettings.size())
        return properties->adcSettings.at(adcIndex).tableHeaders;
    return properties->adcSetting.tableHeaders;
}

void Meter::saveBufferAsText(const QString& fileName)
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/SAVING: File = \"" << fileName << "\"";
    const QString keptSet = savingKeptSet;
    const bool recording = StoreFlags::recording;
    // Pending records go to the buffer file first.
    dataBuffer->flushForSave();
    if (settings->adcSetting.tableHeaders.size() < settings->adcSetting.numChan)
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/SAVE: Not enough channel name strings for column headers";

    // The target is opened (and emptied) only once there are records to write.
    BufferFileHeader header;
    qint64 records = 0;
    const bool readable = keptSet.isEmpty() ? dataBuffer->bufferFileLayout(&header, &records)
                                            : dataBuffer->keptSetLayout(keptSet, &header, &records);
    if (!readable && keptSet.isEmpty() && dataBuffer->holdsTextSet()) {
        saveTextSet(fileName);
        return;
    }
    if (!readable || records < 1) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/SAVE: Buffer file failed to open.";
        emit setStatus(MeterTexts::saveFailed());
        return;
    }
    // A kept set is written in the range it was recorded in; the store's own
    // format comes back after.
    const StoreFormat inForce(dataBuffer);
    if (!keptSet.isEmpty())
        storeInRangeOf(header.adcIndex);
    FileControl target(fileName);
    if (!target.openForSave()) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/SAVE: Target file failed to open.";
        emit setStatus(MeterTexts::saveFailed());
        return;
    }
    dataBuffer->writeColumnHeaders(&target, columnHeadersOf(header.adcIndex));
    const bool converted = keptSet.isEmpty()
        ? dataBuffer->saveBufferData(&target, header.numChan, false)
        : dataBuffer->saveKeptSetData(&target, keptSet, header.numChan, false);
    // The chosen file is replaced only by a whole save.
    const bool written = converted && target.commit();
    target.close();
    // The conversion wrote out and ended the recording's bookkeeping; the
    // record file is still open, so a running recording goes on recording.
    StoreFlags::recording = recording;
    endTextSave(fileName, written);
}

void Meter::saveTextSet(const QString& fileName)
{
    // A card set's kept copy is the card's own file: its lines, header lines
    // and all, as the transfer and the combine take them.
    FileControl target(fileName);
    if (!target.openForSave()) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/SAVE: Target file failed to open.";
        emit setStatus(MeterTexts::saveFailed());
        return;
    }
    const bool written = dataBuffer->saveTextSetData(&target) && target.commit();
    target.close();
    endTextSave(fileName, written);
}

void Meter::endTextSave(const QString& fileName, bool written)
{
    if (!written) {
        emit setStatus(MeterTexts::saveFailed());
        return;
    }
    savingImage = false;
    savingText = false;
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/SAVING: File saved = " << fileName;
    emit setStatus(QStringLiteral("File saved at ") + fileName);
}

void Meter::save_buffered_data_set(uint data_set_number, uint data_set_size)
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: save_buffered_data_set()";
    if (makeFileName(0, int(data_set_number)).isEmpty()) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/SAVE: Target file failed to open.";
        emit setStatus(MeterTexts::saveFailed());
        return;
    }
    const int row = rowOfSet(LegacyProtocol::HEADER_BINARY, data_set_number, QString());
    // Saves wait their turn behind the downloads of the saves before them.
    if (row >= 0 && joinSaves(row))
        return;
    // A whole kept copy is only read: a stream or a recording goes on. A set
    // not kept is fetched first, the meter stopped as for a view.
    if (!keptCopyExists(keptSetName(data_set_number), LegacyProtocol::HEADER_BINARY, qint64(data_set_size))) {
        if (row < 0) {
            emit setStatus(MeterTexts::saveFailedFor(MeterTexts::dataSetNumbers({ qint64(data_set_number) })));
            return;
        }
        if (fetchThen(FetchPurpose::Save, { row }))
            return;
    }
    // A download writes through the store, which the save flushes.
    if (currentOp == OP_DOWNLOAD)
        onReadyStop();
    saveKeptSet(data_set_number);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: end of save_buffered_data_set()";
}

void Meter::saveKeptSet(uint number)
{
    const QString target = makeFileName(0, int(number));
    if (target.isEmpty()) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/SAVE: Target file failed to open.";
        emit setStatus(MeterTexts::saveFailed());
        return;
    }
    // The set's own kept copy, whatever the store shows; a dialog's pending
    // request keeps its meaning.
    const bool image = savingImage;
    const bool text = savingText;
    savingKeptSet = keptSetName(number);
    saveBufferAsText(target);
    savingKeptSet.clear();
    savingImage = image;
    savingText = text;
}

void Meter::transferBufferedDataSet(QString bufferedFileName)
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: transferBufferedDataSet()";
    // Copying a whole kept file is no action on the meter; a file not kept
    // is fetched first, the meter stopped as for a view.
    const int row = rowOfSet(LegacyProtocol::HEADER_ASCII, -1, bufferedFileName);
    if (row >= 0 && (joinSaves(row) || fetchThen(FetchPurpose::Save, { row })))
        return;
    copyKeptFile(bufferedFileName);
}

void Meter::copyKeptFile(const QString& bufferedFileName)
{
    QString source;
    int type = FileControl::Other;
    if (!dataBuffer->getBufferFilePath(bufferedFileName, source, type) || !QFileInfo(source).isFile()) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER: file not found: "
                                       << (source.isEmpty() ? bufferedFileName : source);
        return;
    }
    QString folder;
    QString base;
    if (!dataFolderPath(&folder) || !SafeFileName::pathInFolder(folder, bufferedFileName, &base)) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER: file not copied to new directory" << source;
        return;
    }
    const QString destination = uniqueFileName(base, QStringLiteral("csv"));
    if (!QFile::copy(source, destination)) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER: file not copied to new directory" << source;
        return;
    }
    emit setStatus(bufferedFileName + QStringLiteral(" saved!"));
}

int Meter::saveAllHdd(QFile* saveDataSetFile)
{
    QVector<float> values[MeterDataBuffer::maxChannels];
    const int count = dataBuffer->readAllData(values);
    writeBuffHdd(saveDataSetFile, values);
    return count;
}

bool Meter::saveBuffHdd(QFile* file)
{
    QVector<float> values[MeterDataBuffer::maxChannels];
    dataBuffer->readAllData(values);
    return writeBuffHdd(file, values);
}

bool Meter::writeBuffHdd(QFile* file, const QVector<float>* values)
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: saveBuffHdd()";
    const int channels = dataBuffer->numChan;
    // Only these counts have data lines; any other is refused before the
    // file is opened (and emptied).
    if (!file || channels < 1 || channels > AdcSetting::maxChannels)
        return false;
    const QString lineEnd = QStringLiteral("\r\n");
    const QList<QString>& headers = settings->adcSetting.tableHeaders;
    QString text = QLatin1Char('#') + QString::number(dataBuffer->getNumRecords())
        + QStringLiteral(" = Number of records") + lineEnd;
    text += QLatin1Char('#') + QStringLiteral("-----").repeated(headers.size()) + lineEnd;
    for (const QString& header : headers)
        text += header + QLatin1Char('\t');
    text += lineEnd;
    text += QLatin1Char('#') + QStringLiteral("-----\t").repeated(headers.size()) + lineEnd;
    if (channels == 2 || channels == 5) {
        for (int i = 0; i < values[0].size(); ++i) {
            QStringList row;
            for (int c = 0; c < channels; ++c)
                row.append(QString::number(double(values[c].value(i)), 'g', 6));
            text += row.join(QLatin1Char('\t')) + lineEnd;
        }
    }
    FileControl save(file->fileName(), FileControl::Other);
    if (!save.openForSave()) {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/SAVE: Unable to open data save file";
        return false;
    }
    const bool written = save.write(text, false) && save.commit();
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/SAVE: Data successfully saved file";
    return written;
}
