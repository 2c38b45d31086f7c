#include "control/Meter.h"

#include "control/ControlTrace.h"

#include <QThread>

// Deleting data sets on the meter and erasing its memory.
//
// Minimal until the delete work lands: each traces its call and sends nothing.

void Meter::onReadyDelete(QList<qint32> checkedList)
{
    Q_UNUSED(checkedList);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/DELETE: Deleting set(s), thread = " << QThread::currentThread();
}

void Meter::requestFileDeletion()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/DELETE: Sending Delete Command";
}

void Meter::requestAllFileDeletion()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/DELETE: Deleting All";
}

void Meter::onDeleteComplete()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: Delete Complete, thread = " << QThread::currentThread();
}

void Meter::formatFlash()
{
}
