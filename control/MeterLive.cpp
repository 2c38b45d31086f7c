#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/MeterTexts.h"
#include "control/MeterTiming.h"
#include "control/eventTimer.h"
#include "data/MeterDataBuffer.h"
#include "link/SerialInterface.h"
#include "protocol/CommProtocol.h"

#include <QThread>

// Streaming, recording and the live samples.

void Meter::onStreaming(bool checked)
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: Starting streaming, thread= " << QThread::currentThread();
    if (checked) {
        setOperation(OP_SETTINGS_THEN_STREAM);
    } else {
        clearOnStream = false;
        setOperation(OP_NONE);
    }
}

void Meter::onReadyRecord(bool checked)
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: Record button pressed, thread = " << QThread::currentThread();
    if (checked) {
        setOperation(OP_SETTINGS_THEN_RECORD);
    } else {
        endRecording = false;
        setOperation(OP_NONE);
    }
}

void Meter::resetPeakValues(int count)
{
    meterPeaks.clear();
    for (int i = 0; i < count; ++i)
        meterPeaks.append(0.0f);
}

void Meter::startStreaming()
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: Starting streaming, thread= " << QThread::currentThread();
    emit reset_download_prog_bar();
    sampleReceived = false;
    if (clearOnStream) {
        const int channels = settings->adcSetting.numChan;
        resetPeakValues(channels);
        streamPeaks.clear();
        for (int i = 0; i < channels; ++i)
            streamPeaks.append(0.0);
        clearOnStream = false;
        setT0Pending = true;
        dataBuffer->stopBufferingHDD(false);
        dataBuffer->clearBuffers();
        emit clear_data();
        triggerGUIUpdate(properties, settings);
    }
    // Status and buttons go first: the first sample may arrive inside the
    // link's waits, and a single sample stops the stream again at once.
    emit setStatus(MeterTexts::streamingData());
    if (properties->commProto == COMM_SERIAL && serialInterface) {
        timer->start(streamTimeoutMs(), MeterTiming::streamRetries);
        emit set_buttons_state(true, false);
        serialInterface->startStreaming(serialInterface->port->portName(), settings->streamPeriod);
    }
}

void Meter::startRecording()
{
    sampleReceived = false;
    if (endRecording) {
        CONTROL_TRACE(lcMeterLive) << "STATUS/METER: Starting a new recording session, thread = "
                                   << QThread::currentThread();
        // The recording is current while its file is chosen; this stop ends
        // what ran before it, not the recording itself.
        const MeterOperation self = currentOp;
        currentOp = OP_NONE;
        onReadyStop();
        currentOp = self;
        endRecording = false;
        setT0Pending = true;
        savingText = true;
        savingImage = false;
        recordFileDialogPending = true;
        emit ready_open_file_dialog(makeFileName(0, 0), false);
        return;
    }
    dataBuffer->resumeRecording();
    timer->restart(streamTimeoutMs(), MeterTiming::recordRetries);
    if (properties->commProto == COMM_SERIAL && serialInterface)
        serialInterface->startStreaming(serialInterface->port->portName(), settings->streamPeriod);
}

void Meter::stopStreaming()
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: Stopping streaming, thread= " << QThread::currentThread();
    emit reset_download_prog_bar();
    setT0Pending = false;
    emit setStatus(MeterTexts::ready());
}

void Meter::stopRecording(bool pause)
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: stopRecording()";
    if (properties->commProto != COMM_SERIAL || !serialInterface)
        return;
    if (pause)
        dataBuffer->pauseRecording();
    else
        dataBuffer->stopRecording();
    serialInterface->stop();
}

void Meter::onReZero()
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: onReZero()";
    if (serialInterface)
        serialInterface->rezeroRequested = true;
}

// Minimal: the stream's supervision only (every sample reloads and re-arms
// the time-out). The texts, peaks and time origin of each sample are built
// with the live-data work.
void Meter::onDataRcvd()
{
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: Data Received, thread = " << QThread::currentThread();
    if (currentOp != OP_STREAM && currentOp != OP_RECORD)
        return;
    timer->stopAndReload();
    sampleReceived = true;
    emit data_rdy();
    if (settings->streamPeriod != 0.0f)
        timer->restart();
    else if (currentOp == OP_RECORD && properties->commProto == COMM_SERIAL)
        setOperation(OP_NONE);
    emit setStatus(MeterTexts::streamingData());
}

// Minimal: built with the live-data work.
void Meter::onNewPeakReceived(QList<double> newData, bool meterReset)
{
    Q_UNUSED(newData);
    Q_UNUSED(meterReset);
    CONTROL_TRACE(lcMeterLive) << "STATUS/METER: onNewPeakReceived()";
}
