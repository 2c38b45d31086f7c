#include "control/Meter.h"

#include "control/ControlTrace.h"

// Combining data sets into one file, loading a data file, extra plots.
//
// Minimal until the combine and load work lands: each traces its call.

void Meter::onReadyCombine(QList<qint32> checkedList)
{
    Q_UNUSED(checkedList);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onReadyCombine()";
}

void Meter::combineFlashBasedFiles(QList<qint32> checked)
{
    Q_UNUSED(checked);
}

void Meter::combineBufferedFiles(QList<qint32> checked)
{
    Q_UNUSED(checked);
}

void Meter::ready_load_data_file()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: ready_load_data_file()";
}

void Meter::load_data_file(QString filename)
{
    Q_UNUSED(filename);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: load_data_file()";
}

void Meter::closeAllPlots()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: closeAllPlots()";
}
