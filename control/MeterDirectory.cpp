#include "control/Meter.h"

#include "control/ControlTrace.h"

#include <QThread>

// The meter's directory of data sets and their downloads.
//
// Minimal until the directory and download work lands: the starters trace
// their request and send nothing (downloadNextDataSet answers false, so
// OP_DOWNLOAD never becomes current), the handlers trace their call.

void Meter::onGetDirectory()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: getDirectory()";
    setOperation(OP_GET_DIRECTORY);
}

void Meter::requestDirectory()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: requestDirectory()";
}

void Meter::onDirSizeRcvd(qlonglong len)
{
    Q_UNUSED(len);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onDirSizeRcvd()";
}

void Meter::onDirectoryRcvd(int len)
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/DIR_RCVD: NumDir = " << len;
}

void Meter::onReadyDownload(QList<qint32> checkedList)
{
    Q_UNUSED(checkedList);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/DOWNLOAD: Starting Download, thread = "
                                   << QThread::currentThread();
}

bool Meter::downloadNextDataSet()
{
    CONTROL_TRACE(lcMeterDataSets) << "Get next dataset from list num =" << dataSetNumber;
    return false;
}

void Meter::onDownloadComplete(qlonglong num_downloaded)
{
    Q_UNUSED(num_downloaded);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onDownloadComplete()";
}

bool Meter::startNextFileDownload()
{
    return false;
}

void Meter::terminateAllFileDownloading()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: terminateAllFileDownloading()";
}

QList<qint32> Meter::collectDataSetEntries(QList<qint32> checked)
{
    Q_UNUSED(checked);
    return {};
}

bool Meter::loadSelectedDataSet(int index)
{
    Q_UNUSED(index);
    return false;
}

void Meter::updateDataSetColumns()
{
}

void Meter::disableDataManager()
{
    emit disable_data_manager(true);
}

void Meter::setDownloadSize(qint64 length)
{
    recordsToDownload = length;
}

void Meter::useFullDownloadSize()
{
    recordsToDownload = dataSetSize;
}

void Meter::removeNamedFile()
{
}
