/*
 * Handles the user's stop, the full stop that also closes the serial port, the loss of the
 * connection, and a download that resumes after a suspension. onReadyStop resets the operation,
 * download and recording flags and the stream peaks. stopAll builds on it, and onConnectionLost
 * builds on stopAll. onSuspendComplete starts the waiting download only if its position still lies
 * inside the selected sets.
 */
#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/MeterTexts.h"
#include "link/SerialInterface.h"
#include "protocol/CommProtocol.h"

#include <QThread>

// Stopping, losing the meter, and the end of a download's suspension.

void Meter::onReadyStop()
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: Stopping, thread = " << QThread::currentThread();
    setOperation(OP_NONE);
    if (downloadOpen)
        abandonDownload();
    downloadFailure.clear();
    // No download goes on to be shown: a later one must not take its place.
    viewAfterDownload = false;
    savingImage = false;
    savingText = false;
    recordFileDialogPending = false;
    endRecording = true;
    clearOnStream = true;
    streamPeaks.clear();
    // Peaks restart at one zero per channel of the range in force.
    for (int i = 0; i < settings->adcSetting.numChan; ++i)
        streamPeaks.append(0.0);
    emit setStatus(MeterTexts::ready());
    emit set_buttons_state(false, false);
    CONTROL_TRACE(lcMeter) << "STATUS/METER: Meter stopped";
}

void Meter::stopAll()
{
    // Cleared so the next settings reply counts as the first one again: takeSettings then
    // re-announces the meter and reconnects data_rdy.
    settingsComplete = false;
    onReadyStop();
    if (properties->commProto == COMM_SERIAL && serialInterface) {
        emit stopTimeout();
        serialInterface->closePort();
    }
}

void Meter::onConnectionLost()
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: Connection Lost";
    emit setStatus(MeterTexts::connectionLost());
    stopAll();
    // The stop said "Ready"; the status bar must end on the loss.
    emit setStatus(MeterTexts::connectionLost());
    const QString title = QStringLiteral("USB Connection Lost");
    const QString message = QStringLiteral("USB connection lost to ");
    switch (properties->commProto) {
    case COMM_SERIAL:
        emit meter_ready(false, QStringLiteral("Reconnect meter USB connection"));
        emit connectionLost(title, message + settings->meterName);
        break;
    case COMM_USB: {
        // usbId is read as a NUL-terminated byte buffer. Only the bytes before the first '\0' go
        // into the message, or all of them if there is none.
        const int end = usbId.indexOf('\0');
        emit meter_ready(false, QStringLiteral("Reconnect meter USB connection"));
        emit connectionLost(title, message + QString::fromLatin1(end < 0 ? usbId : usbId.left(end)));
        break;
    }
    default:
        break;
    }
    CONTROL_TRACE(lcMeter) << "STATUS/METER: End connection Lost";
}

void Meter::onSuspendComplete()
{
    CONTROL_TRACE(lcMeter) << "Suspend complete";
    // Only a download that was waiting for the suspension goes on from here.
    if (!downloadPending)
        return;
    const bool inList = downloadPosition >= 0 && downloadPosition < selectedDataSets.size();
    if (inList && loadSelectedDataSet(selectedDataSets.at(downloadPosition)))
        setOperation(OP_DOWNLOAD);
    else
        CONTROL_TRACE(lcMeter) << "STATUS/METER: onSuspendComplete() - download set out of bounds";
}
