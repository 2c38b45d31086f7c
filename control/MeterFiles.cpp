#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/MeterDataFolder.h"

#include <QThread>

// The meter's files: the data folder, suggested names, saving and transfer.
//
// Minimal until the data-set file work lands, except meterDataDir: each
// traces its call and writes nothing; the name functions answer empty names.

QDir Meter::meterDataDir()
{
    MeterDataFolder::make(settings->meterName, &dataDir);
    return dataDir;
}

QString Meter::makeFileName(int type, int n)
{
    Q_UNUSED(type);
    Q_UNUSED(n);
    return QString();
}

QString Meter::uniqueFileName(QString base, QString ext)
{
    Q_UNUSED(base);
    Q_UNUSED(ext);
    return QString();
}

void Meter::onReadySave()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onReadySave()";
}

bool Meter::saveImg(QImage qPix, bool saveAs)
{
    Q_UNUSED(qPix);
    Q_UNUSED(saveAs);
    CONTROL_TRACE(lcMeterDataSets) << "saveImg()";
    return false;
}

void Meter::onSaveFileSelected(QString fileName)
{
    Q_UNUSED(fileName);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/SAVING: File selected, thread = " << QThread::currentThread();
}

void Meter::save_buffered_data_set(uint data_set_number, uint data_set_size)
{
    Q_UNUSED(data_set_number);
    Q_UNUSED(data_set_size);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: save_buffered_data_set()";
}

void Meter::transferBufferedDataSet(QString bufferedFileName)
{
    Q_UNUSED(bufferedFileName);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: transferBufferedDataSet()";
}

int Meter::saveAllHdd(QFile* saveDataSetFile)
{
    Q_UNUSED(saveDataSetFile);
    return 0;
}

bool Meter::saveBuffHdd(QFile* file)
{
    Q_UNUSED(file);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: saveBuffHdd()";
    return false;
}
