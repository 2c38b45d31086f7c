#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/MeterTexts.h"
#include "control/MeterTiming.h"
#include "control/eventTimer.h"
#include "data/MeterDataBuffer.h"
#include "link/SerialInterface.h"
#include "platform/Pacing.h"
#include "protocol/CommProtocol.h"

#include <QTimer>

// The operation state machine: one operation at a time, started here,
// supervised by the eventTimer, retried or given up by onTimeout.

namespace {
bool isTracked(int op)
{
    return op > OP_NONE && op <= OP_SET_DATE;
}
} // namespace

void Meter::setOperation(MeterOperation op)
{
    ++operationGeneration;
    if (isTracked(currentOp)) {
        // Cleared before the stop: the link's waits inside it may deliver a
        // late reply or sample, which must not see the old operation running.
        const MeterOperation old = currentOp;
        currentOp = OP_NONE;
        stopOperation(old);
        // Another operation in its place ends an open download; a stop's
        // caller (the set whole, a give-up, onReadyStop) says how it ended.
        if (old == OP_DOWNLOAD && downloadOpen && isTracked(op) && op != OP_DOWNLOAD)
            abandonDownload();
    } else {
        currentOp = OP_NONE;   // an unknown value has nothing to stop
    }
    if (!isTracked(op))
        return;
    // Current before the starter runs: a reply can arrive inside the link's
    // waits, and its handler must see the operation it answers.
    currentOp = op;
    if (!startOperation(op) && currentOp == op)
        currentOp = OP_NONE;
}

bool Meter::startOperation(MeterOperation op)
{
    switch (op) {
    case OP_GET_PROPERTIES:
        requestProperties();
        return true;
    case OP_GET_SETTINGS:
    case OP_SETTINGS_THEN_STREAM:
    case OP_SETTINGS_THEN_RECORD:
        requestSettings(op);
        return true;
    case OP_GET_ADC_SETTINGS:
        requestAdcSettings();
        return true;
    case OP_SET_STREAM_PERIOD:
        setStreamPeriod(lastPeriodIndex);
        return true;
    case OP_SET_ADC:
        return setAdc(adcIndexToSet);
    case OP_STREAM:
        startStreaming();
        return true;
    case OP_RECORD:
        startRecording();
        return true;
    case OP_DOWNLOAD:
        return downloadNextDataSet();
    case OP_DELETE_FILE:
        requestFileDeletion();
        return true;
    case OP_DELETE_ALL:
        requestAllFileDeletion();
        return true;
    case OP_GET_DIRECTORY:
        requestDirectory();
        return true;
    case OP_LOAD_FILE:
    case OP_RESERVED:
        return true;
    case OP_SET_TIME:
        return setMeterTime();
    case OP_SET_DATE:
        return setMeterDate();
    case OP_NONE:
        break;
    }
    return false;
}

void Meter::stopOperation(MeterOperation op)
{
    timer->stopAndReload();
    if (serialInterface)
        serialInterface->stop();
    if (op == OP_STREAM)
        stopStreaming();
    else if (op == OP_RECORD)
        stopRecording(!endRecording);
    else if (op == OP_DOWNLOAD && !downloadEnding)
        abandonFetch();
}

void Meter::onTimeoutRestart()
{
    // Bytes keep a running operation's time-out alive; a stray byte after a
    // stop must not start one, nor revive a time-out that has run out.
    if (isTracked(currentOp) && timer->timer->isActive())
        timer->restart();
}

void Meter::onTimeout()
{
    CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Time out event";
    const MeterOperation op = currentOp;
    const bool exhausted = timer->isExpired();
    // The stops below read the line: a late reply to the timed-out request
    // may arrive inside their waits and its handler start the next operation.
    // That reply answered the request, so it is neither retried nor given up,
    // and the new operation is not stopped again.
    const quint64 generation = operationGeneration + (exhausted ? 1 : 0);
    const auto answeredWhileStopping = [this, generation] { return operationGeneration != generation; };

    if (exhausted) {
        // Also when no operation is current: nothing else would stop the
        // repeating timer then.
        emit stopTimeout();
        setOperation(OP_NONE);   // the one change of the generation that is ours
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Out of retries";
    } else {
        emit stopTimeout();
        const bool streaming = op == OP_STREAM || op == OP_RECORD;
        if (settings->streamPeriod == 0.0f && streaming && sampleReceived) {
            // The one sample of a single-sample start has arrived.
            CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Stream Single";
            timer->stopAndReload();
            return;
        }
        if (downloadPending && serialInterface)
            serialInterface->startStreaming(serialInterface->port->portName(), settings->streamPeriod);
    }

    if (serialInterface && !answeredWhileStopping())
        serialInterface->stopStreaming();
    if (answeredWhileStopping()) {
        CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT: Answered while stopping, no retry";
        return;
    }
    emit setStatus(MeterTexts::timeOut());

    // The give-ups of the properties, stream and recording end with the
    // connection lost, and a combine's restart runs on its own: these leave
    // the control panel and the countdown alone.
    const bool combineRestart = !exhausted && op == OP_DOWNLOAD && !downloadPending && combining;
    const bool endsHere = combineRestart
        || (exhausted && (op == OP_GET_PROPERTIES || op == OP_STREAM || op == OP_RECORD));
    // The retry is counted before it is sent: its reply may arrive inside the
    // link's waits and start the next operation with a fresh countdown.
    if (!endsHere)
        timer->countDown();

    if (exhausted)
        giveUp(op);
    else
        retry(op);

    if (!endsHere)
        emit meter_ready(true, MeterTexts::ready());
}

void Meter::retry(MeterOperation op)
{
    switch (op) {
    case OP_GET_PROPERTIES:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Get Prop Failed";
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Retry Get Properties";
        requestProperties();
        break;
    case OP_GET_SETTINGS:
    case OP_SETTINGS_THEN_STREAM:
    case OP_SETTINGS_THEN_RECORD:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Get Settings Failed";
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Retry Get Settings";
        requestSettings(op);
        break;
    case OP_GET_ADC_SETTINGS:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Get ADC Settings Failed";
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Retry Get ADC Settings";
        requestAdcSettings();
        break;
    case OP_SET_STREAM_PERIOD:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Set Stream Freq";
        CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT: Retry Setting Stream Period";
        setStreamPeriod(lastPeriodIndex);
        break;
    case OP_SET_ADC:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Setting ADC setting";
        CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT: Retry Setting ADC Index";
        setAdc(adcIndexToSet);
        break;
    case OP_STREAM:
    case OP_RECORD:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Streaming";
        CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT: Retry Streaming";
        if (properties->commProto == COMM_SERIAL && serialInterface) {
            serialInterface->stop();
            Pacing::sleepMs(MeterTiming::streamRetryPause);
            timer->start(streamTimeoutMs());
            serialInterface->startStreaming(serialInterface->port->portName(), settings->streamPeriod);
        }
        break;
    case OP_DOWNLOAD:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Downloading Data Set";
        if (downloadPending) {
            CONTROL_TRACE(lcMeterTimeout) << "viewing timeout event";
            downloadNextDataSet();
            break;
        }
        CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT: Retry Downloading";
        if (combining) {
            onReadyCombine(selectedDataSets);
            break;
        }
        if (compareMode) {
            CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT/DOWNLOAD: Timed out while comparing buffer";
            // The progress bar steps back by the records asked for.
            emit recordsDownloaded(qulonglong(-10));
        } else {
            CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT/DOWNLOAD: Timed out while downloading full set";
            emit recordsDownloaded(qulonglong(-dataSetSize));
        }
        downloadNextDataSet();
        break;
    case OP_DELETE_FILE:
        CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT: Meter file not deleted - requestFileDeletion()";
        requestFileDeletion();
        break;
    case OP_DELETE_ALL:
        CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT: Meter directory not deleted - requestAllFileDeletion()";
        requestAllFileDeletion();
        break;
    case OP_GET_DIRECTORY:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Get Directory";
        CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT: Retry Getting Directory";
        requestDirectory();
        break;
    case OP_SET_TIME:
        CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT: Meter time failed to reset - setMeterTime()";
        setMeterTime();
        break;
    case OP_SET_DATE:
        CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT: Meter date failed to reset - setMeterDate()";
        setMeterDate();
        break;
    default:
        CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT: Untracked:" << int(op);
        setOperation(OP_NONE);
        break;
    }
}

void Meter::giveUp(MeterOperation op)
{
    switch (op) {
    case OP_GET_PROPERTIES:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Get Prop Failed";
        stopAll();
        onConnectionLost();
        break;
    case OP_GET_SETTINGS:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Get Settings Failed";
        setOperation(OP_GET_PROPERTIES);
        break;
    case OP_GET_ADC_SETTINGS:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Get ADC Settings Failed";
        setOperation(OP_GET_PROPERTIES);
        break;
    case OP_SET_STREAM_PERIOD:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Set Stream Freq";
        abandonPeriodChange();
        break;
    case OP_SET_ADC:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Setting ADC setting";
        stopAll();
        onConnectionLost();
        break;
    case OP_STREAM:
    case OP_RECORD:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Streaming";
        stopAll();
        onConnectionLost();
        break;
    case OP_SETTINGS_THEN_STREAM:
    case OP_SETTINGS_THEN_RECORD:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Get Settings Failed";
        setOperation(OP_NONE);
        break;
    case OP_DOWNLOAD:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Downloading Data Set";
        // The sets are still on the meter: the list stays as its directory gave it.
        giveUpDownload(MeterTexts::downloadTimedOut(downloadLabel()));
        break;
    case OP_DELETE_FILE:
    case OP_DELETE_ALL:
    case OP_SET_TIME:
    case OP_SET_DATE:
        break;
    case OP_GET_DIRECTORY:
        CONTROL_TRACE(lcMeterTimeout) << "ERROR/TIMEOUT: Get Directory";
        emit reset_download_prog_bar();
        emit clear_data_sets();
        break;
    default:
        CONTROL_TRACE(lcMeterTimeout) << "TIMEOUT: Untracked:" << int(op);
        setOperation(OP_NONE);
        break;
    }
}
