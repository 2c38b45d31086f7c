#include "data/MeterDataBuffer.h"

#include "data/DataTrace.h"
#include "data/FileControl.h"
#include "data/StoreFlags.h"
#include "data/TextDataFormat.h"

#include <QThread>
#include <QTimer>

namespace {
// A record file is written unbuffered: each write reaches the system at once,
// and one that fails leaves nothing behind in the file object to go out later.
constexpr QIODevice::OpenMode recordWriteMode = QIODevice::WriteOnly | QIODevice::Unbuffered;
} // namespace

bool MeterDataBuffer::initRecordFile(const QString& fileName, uint, const QList<quint32>& decimals,
                                     const QList<float>& maxList, const QList<float>& minList,
                                     const QList<QString>& labels)
{
    // Samples still waiting for an earlier record file go there first.
    writeRecordingAndStop();
    delete recordFile;
    recordFile = new FileControl(fileName);
    recordWriteError.clear();
    if (!recordFile->open(recordWriteMode | QIODevice::Truncate)) {
        DATA_TRACE(lcRecording) << "ERROR/RECORD: Unable to Open Record File";
        return false;
    }
    DATA_TRACE(lcRecording) << "STATUS/METERDATABUFFER: Initializing record file = " << fileName
                            << ", thread = " << QThread::currentThread();
    setOverRanges(maxList, minList);
    StoreFlags::headerWritten = false;

    const uint type = recordFile->getType();
    if (type != FileControl::Csv && type != FileControl::Tsv) {
        DATA_TRACE(lcRecording) << "ERROR/DATA_BUFFER/RECORD: Invalid file type selected = " << type;
        // Created empty and left so; nothing can resume into it later.
        delete recordFile;
        recordFile = nullptr;
        return false;
    }
    // A line needs a format for the time and every channel; without one every
    // recorded sample would be lost.
    if (decimals.size() <= numChan || intPos.size() <= numChan) {
        DATA_TRACE(lcBuffer) << "ERROR/BUFFER: Invalid decPos set";
        delete recordFile;
        recordFile = nullptr;
        return false;
    }

    StoreFlags::recording = true;
    if (!StoreFlags::bufferingHDD)
        writeColumnHeaders(recordFile, labels);
    // The header is in the file as the recording starts; a file that cannot
    // take it is refused as one that cannot be opened.
    if (!recordFile->flush()) {
        DATA_TRACE(lcRecording) << "ERROR/RECORD: Unable to Open Record File " << fileName << ": "
                                << recordFile->writeError();
        StoreFlags::recording = false;
        delete recordFile;
        recordFile = nullptr;
        return false;
    }
    if (decimals != decPos)
        decPos = decimals;
    return true;
}

bool MeterDataBuffer::resumeRecording()
{
    if (!recordFile)
        return false;
    if (!recordFile->open(recordWriteMode | QIODevice::Append)) {
        DATA_TRACE(lcRecording) << "ERROR/RECORD: Unable to Open Record File";
        return false;
    }
    recordWriteError.clear();
    // After the last line written, whatever the file holds.
    recordFile->seekToEnd();
    StoreFlags::recording = true;
    return true;
}

bool MeterDataBuffer::recordData()
{
    DATA_TRACE(lcRecording) << "STATUS/RECORD: recordData()";
    if (!recordFile)
        return false;
    const int values = numChan > 0 ? record_data_vecs[0]->size() : 0;
    const int times = record_time_vector->size();
    if ((values == 0 && !absoluteTime) || (absoluteTime && times == 0)) {
        DATA_TRACE(lcRecording) << "ERROR/RECORD: Nothing in RecordBuff";
        return false;
    }
    if (!recordFile->isOpen()) {
        DATA_TRACE(lcRecording) << "ERROR/DATA_BUFFER/RECORD: record file has been closed";
        return false;
    }
    DATA_TRACE(lcRecording) << "Recording, len = " << times << ", decPosLen=" << decPos.size()
                            << "Record file=" << recordFile->getFilePath() << ", thread = " << QThread::currentThread();

    const QChar delimiter = TextDataFormat::writeDelimiter(recordFile->getType());
    const qint64 origin = t0.toMSecsSinceEpoch();
    QString lines;
    float row[maxChannels];
    for (int i = 0; i < values && i < times; ++i) {
        for (int c = 0; c < numChan; ++c)
            row[c] = record_data_vecs[c]->value(i);
        const int at = lines.size();
        if (!appendTableLine(lines, record_time_vector->at(i).toMSecsSinceEpoch(), row, numChan, delimiter,
                             absoluteTime, origin))
            continue;
        DATA_TRACE(lcTextLines) << "STATUS/BUFFER: Recording a line = " << lines.midRef(at);
    }
    const qint64 before = recordFile->size();
    const bool written = recordFile->write(lines, true) && recordFile->flush();
    if (written)
        DATA_TRACE(lcRecording) << "STATUS/RECORD: All data written";

    record_time_vector->clear();
    for (int c = 0; c < numChan; ++c)
        record_data_vecs[c]->clear();
    if (!written)
        stopOnWriteFailure(before);
    return written;
}

void MeterDataBuffer::stopOnWriteFailure(qint64 writtenFrom)
{
    const QString path = recordFile->getFilePath();
    QString reason = recordFile->writeError();
    if (reason.isEmpty())
        reason = QStringLiteral("Unknown error");
    DATA_TRACE(lcRecording) << "ERROR/RECORD: Unable to write record file " << path << ": " << reason;
    // As a pause: the whole lines that reached the file stay, the file is
    // closed for a resume, and nothing is tried again until then.
    StoreFlags::recording = false;
    if (!recordFile->cutTornLine(writtenFrom))
        DATA_TRACE(lcRecording) << "ERROR/RECORD: Unable to cut the torn last line of " << path;
    recordFile->close();
    recordWriteError = reason;
    emit recordWriteFailed(path, reason);
}

void MeterDataBuffer::noteRecordLine(qint64 msecs)
{
    // The oldest line waits a second at most: by the samples' own times
    // while they come, by the clock when they stop coming.
    if (record_time_vector->size() == 1) {
        oldestRecordMsecs = msecs;
        recordAgeTimer->start(recordAgeMs);
    } else if (msecs - oldestRecordMsecs >= recordAgeMs) {
        recordData();
    }
}

void MeterDataBuffer::writeWaitingLines()
{
    if (StoreFlags::recording && !record_time_vector->isEmpty())
        recordData();
}

bool MeterDataBuffer::writeRemainingRecords()
{
    // Lines written before left nothing to write: the recording is whole
    // unless a write failed.
    if (record_time_vector->isEmpty() && (numChan == 0 || record_data_vecs[0]->isEmpty()))
        return recordFile && recordWriteError.isEmpty();
    return recordData();
}

bool MeterDataBuffer::pauseRecording()
{
    DATA_TRACE(lcRecording) << "STATUS/BUFFER/RECORDING: Pausing recording";
    StoreFlags::recording = false;
    const bool written = writeRemainingRecords();
    if (recordFile)
        recordFile->close();
    return written;
}

bool MeterDataBuffer::stopRecording()
{
    DATA_TRACE(lcRecording) << "STATUS/BUFFER/RECORDING: Stopping recording";
    StoreFlags::recording = false;
    StoreFlags::headerWritten = false;
    const bool written = writeRemainingRecords();
    if (recordFile)
        recordFile->close();
    clearBuffers();
    DATA_TRACE(lcRecording) << "STATUS/RECORDING: Record file closed";
    return written;
}

void MeterDataBuffer::writeRecordingAndStop()
{
    if (StoreFlags::recording)
        recordData();
    StoreFlags::recording = false;
}
