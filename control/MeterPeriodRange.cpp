#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/MeterTexts.h"

#include <QThread>

// Stream period, measurement range and the meter's clock.
//
// The three starters are minimal until the period, range and clock work
// lands: each traces its request and sends nothing (false: the period and
// clock operations then stay or become current without a time-out, as an
// unsent change does).

void Meter::onSetStreamPeriod(int streamFreqIndex)
{
    lastPeriodIndex = streamFreqIndex;
    setOperation(OP_SET_STREAM_PERIOD);
}

bool Meter::setStreamPeriod(int index)
{
    Q_UNUSED(index);
    CONTROL_TRACE(lcMeter) << "STATUS/METER: setStreamPeriod()";
    return false;
}

void Meter::onSetADC(ushort adcSettingIndex)
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: onSetADC()";
    adcIndexToSet = adcSettingIndex;
    setOperation(OP_SET_ADC);
}

bool Meter::setAdc(ushort index)
{
    Q_UNUSED(index);
    CONTROL_TRACE(lcMeter) << "setAdc()";
    return false;
}

bool Meter::setMeterTime()
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: setMeterTime(), thread =" << QThread::currentThread();
    return false;
}

bool Meter::setMeterDate()
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: setMeterDate(), thread =" << QThread::currentThread();
    return false;
}

void Meter::onSetTimeComplete(bool success)
{
    setOperation(OP_NONE);
    emit setStatus(MeterTexts::ready());
    if (success) {
        CONTROL_TRACE(lcMeter) << "STATUS/METER: setMeterTime() SUCCESS!!!";
        setOperation(OP_SET_DATE);
    }
}

void Meter::onSetDateComplete(bool success)
{
    setOperation(OP_NONE);
    emit setStatus(MeterTexts::ready());
    if (success)
        CONTROL_TRACE(lcMeter) << "STATUS/METER: setMeterDate() SUCCESS!!!";
}
