#ifndef TARNWICK_CONTROL_STOREFORMAT_H
#define TARNWICK_CONTROL_STOREFORMAT_H

#include <QList>

class MeterDataBuffer;

// The sample store's column format (channel count, range index, limits and
// decimals), taken when made and given back to the store when it goes: a
// stored set may be formatted in the range it was recorded in meanwhile,
// and what the store held before is in force again after.
class StoreFormat
{
public:
    explicit StoreFormat(MeterDataBuffer* store);
    ~StoreFormat();
    StoreFormat(const StoreFormat&) = delete;
    StoreFormat& operator=(const StoreFormat&) = delete;

private:
    MeterDataBuffer* store;
    int numChan;
    int adcIndex;
    QList<float> maxRanges;
    QList<float> minRanges;
    QList<quint32> decPos;
    QList<quint32> intPos;
};

#endif
