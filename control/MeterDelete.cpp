/*
 * onReadyDelete stores the checked list in selectedDataSets, resets downloadPosition and chooses
 * OP_DELETE_ALL or OP_DELETE_FILE. The request methods then send the command and arm the timer
 * with deleteTimeout. Each acknowledgment reaches onDeleteComplete, which removes kept copies and
 * moves to the next set or to OP_GET_DIRECTORY. That shared state means onReadyDelete must run
 * first, and only serial links go past it.
 */
#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/MeterTiming.h"
#include "control/eventTimer.h"
#include "data/MeterDataBuffer.h"
#include "link/SerialInterface.h"
#include "protocol/CommProtocol.h"
#include "ui/DataManagerWidget.h"

#include <QThread>

// Deleting data sets on the meter, with their kept copies, and erasing its
// memory. Every set of the list at once is one erase; otherwise one command
// per set, each sent after the meter acknowledged the one before.

void Meter::onReadyDelete(QList<qint32> checkedList)
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/DELETE: Deleting set(s), thread = " << QThread::currentThread();
    onReadyStop();
    selectedDataSets = checkedList;
    // An empty list stops the meter but sends nothing.
    if (selectedDataSets.isEmpty())
        return;
    downloadPosition = 0;
    if (properties->commProto != COMM_SERIAL)
        return;
    DataManagerWidget* manager = dataManager();
    // With no manager the per-set path is taken; 5 listed and 5 checked gives one erase.
    if (manager && selectedDataSets.size() == manager->getDataSetCount()) {
        setOperation(OP_DELETE_ALL);
        return;
    }
    if (loadSelectedDataSet(selectedDataSets.first()))
        setOperation(OP_DELETE_FILE);
    else
        CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onReadyDelete() - download set out of bounds";
}

void Meter::requestFileDeletion()
{
    timer->start(MeterTiming::deleteTimeout);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/DELETE: Sending Delete Command";
    DataManagerWidget* manager = dataManager();
    if (!serialInterface || !manager)
        return;
    // The entry is read again: the panel may have changed meanwhile, and the
    // link refuses what no longer names a set.
    const qint32 index = selectedDataSets.value(downloadPosition, -1);
    // Binary headers are deleted by page and size, ASCII headers by the name in the panel.
    switch (dataSetMemType) {
    case LegacyProtocol::HEADER_BINARY:
        serialInterface->deleteDataSet(int(manager->getDataSetPage(uint(index))),
                                       int(manager->getDataSetSize(uint(index))));
        break;
    case LegacyProtocol::HEADER_ASCII:
        emit setDownloadingMessage(QStringLiteral("Deleting ") + dataSetName);
        serialInterface->deleteFile(manager->getDataSetName(index));
        break;
    default:
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/DELETE: Deleting File: headerType not recognized.";
        break;
    }
}

void Meter::requestAllFileDeletion()
{
    timer->start(MeterTiming::deleteTimeout);
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/DELETE: Deleting All";
    if (!serialInterface)
        return;
    // possFileHead is tested first, so a meter with both flags gets deleteAll.
    if (properties->possFileHead) {
        serialInterface->deleteAll();
    } else if (properties->sdCard) {
        emit setDownloadingMessage(QStringLiteral("Deleting All"));
        serialInterface->deleteAllSD();
    } else {
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/DELETE: Deleting File: headerType not recognized.";
    }
}

void Meter::removeKeptCopy()
{
    // The copy is found by dataSetName, so the set must be loaded first; a failure is only traced.
    if (!dataBuffer->deleteBufferedDataSet(dataSetName))
        CONTROL_TRACE(lcMeterDataSets) << "ERROR/DELETE: Delete Buffer Failed";
}

void Meter::onDeleteComplete()
{
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: Delete Complete, thread = " << QThread::currentThread();
    if (properties->commProto != COMM_SERIAL)
        return;
    onReadyStop();
    DataManagerWidget* manager = dataManager();
    const int listed = manager ? manager->getDataSetCount() : 0;

    // A list covering every listed set is taken as an erase: each set is loaded in turn so its
    // kept copy can go. If one load fails, the rest keep their copies and no deleteAllComplete is
    // sent.
    if (listed == selectedDataSets.size()) {
        for (int position = 0; position < selectedDataSets.size(); ++position) {
            if (!loadSelectedDataSet(selectedDataSets.at(position))) {
                CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onDeleteComplete() - download set out of bounds";
                return;
            }
            removeKeptCopy();
        }
        emit deleteAllComplete();
        setOperation(OP_GET_DIRECTORY);
        return;
    }

    // Stops an acknowledgment that arrives after the last set from removing anything.
    if (downloadPosition >= selectedDataSets.size())
        return;
    removeKeptCopy();
    // With 3 sets: the acknowledgment at position 0 moves to 1 and deletes set 1; after the third,
    // position is 3 and the directory is fetched.
    ++downloadPosition;
    if (downloadPosition >= selectedDataSets.size()) {
        setOperation(OP_GET_DIRECTORY);
        return;
    }
    if (loadSelectedDataSet(selectedDataSets.at(downloadPosition)))
        setOperation(OP_DELETE_FILE);
    else
        CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER: onDeleteComplete() - download set out of bounds";
}

void Meter::formatFlash()
{
    if (properties->commProto != COMM_SERIAL || !serialInterface)
        return;
    // The link is stopped before the erase; unlike requestAllFileDeletion, no timeout is armed.
    serialInterface->stop();
    serialInterface->deleteAll();
}
