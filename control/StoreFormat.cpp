#include "control/StoreFormat.h"

#include "data/MeterDataBuffer.h"

StoreFormat::StoreFormat(MeterDataBuffer* of)
    : store(of)
    , numChan(of->numChan)
    , adcIndex(of->adcIndex)
    , decPos(of->decPos)
    , intPos(of->intPos)
{
    for (int c = 0; c < MeterDataBuffer::maxChannels; ++c) {
        maxRanges.append(of->maxRanges[c]);
        minRanges.append(of->minRanges[c]);
    }
}

StoreFormat::~StoreFormat()
{
    // Field by field, as it was: the setters would refuse a format that the
    // store itself may have held (one without decimals, say).
    store->setADCSetting(numChan, uchar(adcIndex));
    for (int c = 0; c < MeterDataBuffer::maxChannels; ++c) {
        store->maxRanges[c] = maxRanges.at(c);
        store->minRanges[c] = minRanges.at(c);
    }
    store->decPos = decPos;
    store->intPos = intPos;
}
