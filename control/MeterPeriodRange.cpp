#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/MeterTexts.h"
#include "control/MeterTiming.h"
#include "control/eventTimer.h"
#include "data/MeterDataBuffer.h"
#include "link/SerialInterface.h"
#include "protocol/CommProtocol.h"

#include <QThread>

// Stream period, measurement range and the meter's clock.

void Meter::onSetStreamPeriod(int streamFreqIndex)
{
    lastPeriodIndex = streamFreqIndex;
    periodSends = 0;   // a new choice of the user
    setOperation(OP_SET_STREAM_PERIOD);
}

bool Meter::setStreamPeriod(int index)
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: setStreamPeriod()";
    const QList<qint16>& codes =
        settings->adcSetting.avblFreqs.isEmpty() ? properties->avblFreqs : settings->adcSetting.avblFreqs;
    // Nothing is sent, so no settings reply will come to release the control
    // panel, which shows "Updating Meter..." since the choice: it is handed
    // the settings in force instead.
    if (index < 0 || index >= codes.size()) {
        triggerGUIUpdate(properties, settings);
        return false;
    }
    const quint16 code = quint16(codes.at(index));
    if (float(code) * properties->baseFreq == settings->streamPeriod) {
        triggerGUIUpdate(properties, settings);
        return false;
    }
    // A meter that keeps another period would be asked for ever, the panel
    // blocked: after a few sends the choice is given up.
    if (periodSends >= MeterTiming::periodSendLimit) {
        CONTROL_TRACE(lcMeter) << "ERROR/METER: The meter did not take stream period code " << code << " after "
                               << periodSends << " requests; it keeps code " << reportedCurrFreq;
        timer->stopAndReload();
        currentOp = OP_NONE;
        abandonPeriodChange();
        emit meter_ready(true, MeterTexts::ready());
        emit setStatus(MeterTexts::ready());
        return false;
    }

    savingImage = false;
    savingText = false;
    setT0Pending = true;
    lastPeriodIndex = index;
    if (properties->commProto == COMM_SERIAL && serialInterface) {
        settings->currFreq = code;
        timer->start(MeterTiming::setPeriodTimeout);
        ++periodSends;
        serialInterface->setStreamPeriod(settings->currFreq);
    } else {
        triggerGUIUpdate(properties, settings);
    }
    CONTROL_TRACE(lcMeter) << "STATUS/METER: end of setStreamPeriod()";
    return true;
}

void Meter::onSetAcknowledged()
{
    // No settings reply will end the change: the acknowledgement is the
    // meter's word that it runs at the period it was sent.
    if (currentOp != OP_SET_STREAM_PERIOD)
        return;
    CONTROL_TRACE(lcMeter) << "STATUS/METER: Stream period acknowledged, code = " << settings->currFreq;
    setOperation(OP_NONE);
    settings->streamPeriod = float(settings->currFreq) * properties->baseFreq;
    reportedCurrFreq = settings->currFreq;
    lastPeriodIndex = -1;
    singleSample = settings->currFreq == 0;
    dataBuffer->updateSettings(properties, settings);
    triggerGUIUpdate(properties, settings);
    emit meter_ready(true, MeterTexts::ready());
    emit setStatus(MeterTexts::ready());
}

void Meter::abandonPeriodChange()
{
    // The meter runs at the period of its last settings reply, not at the one
    // that was asked for, and no change is pending any more.
    settings->currFreq = reportedCurrFreq;
    lastPeriodIndex = -1;
    dataBuffer->updateSettings(properties, settings);
    triggerGUIUpdate(properties, settings);
}

void Meter::onSetADC(ushort adcSettingIndex)
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: onSetADC()";
    adcIndexToSet = adcSettingIndex;
    setOperation(OP_SET_ADC);
}

bool Meter::setAdc(ushort index)
{
    CONTROL_TRACE(lcMeter) << "setAdc()";
    if (properties->commProto == COMM_SERIAL && serialInterface) {
        CONTROL_TRACE(lcMeter) << "New index=" << index;
        if (index >= properties->numAdcSettings) {
            CONTROL_TRACE(lcMeter) << "ERROR/SETADC: Trying to set an invalid ADC setting = " << index;
            // Nothing sent: the panel waits for no reply.
            triggerGUIUpdate(properties, settings);
            return false;
        }
        timer->start(MeterTiming::setAdcTimeout);
        serialInterface->setAdcSetting(index);
    } else {
        triggerGUIUpdate(properties, settings);
    }
    CONTROL_TRACE(lcMeter) << "STATUS/METER: end of setAdc()";
    return true;
}

bool Meter::setMeterTime()
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: setMeterTime(), thread =" << QThread::currentThread();
    return startClockSet(QStringLiteral("Sync Time"), &SerialInterface::setMeterTime);
}

bool Meter::setMeterDate()
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: setMeterDate(), thread =" << QThread::currentThread();
    return startClockSet(QStringLiteral("Sync Date"), &SerialInterface::setMeterDate);
}

bool Meter::startClockSet(const QString& status, void (SerialInterface::*command)())
{
    if (!properties->trackTime)
        return false;
    if (properties->commProto != COMM_SERIAL || !serialInterface)
        return true;
    emit setStatus(status);
    // Armed before the command: its answer may arrive inside the link's waits.
    timer->start(MeterTiming::clockTimeout);
    (serialInterface->*command)();
    return true;
}

void Meter::onSetTimeComplete(bool success)
{
    setOperation(OP_NONE);
    emit setStatus(idleStatus());
    if (success) {
        CONTROL_TRACE(lcMeter) << "STATUS/METER: setMeterTime() SUCCESS!!!";
        setOperation(OP_SET_DATE);
    }
}

void Meter::onSetDateComplete(bool success)
{
    setOperation(OP_NONE);
    emit setStatus(idleStatus());
    if (success)
        CONTROL_TRACE(lcMeter) << "STATUS/METER: setMeterDate() SUCCESS!!!";
}
