#ifndef TARNWICK_LINK_SAMPLERECORDS_H
#define TARNWICK_LINK_SAMPLERECORDS_H

#include <QByteArray>
#include <QList>

class MeterDataBuffer;
class SampleRecordDecoder;

// Sample records into the store: the link owns the only path from meter
// bytes into a MeterDataBuffer. The records are read by SampleRecordDecoder;
// here they get their times and are kept.
namespace LegacyProtocol {

// Turns a block of records of numCols 6-byte values into samples of the
// store: one appendDataPoints per record, each with its own value list. With
// timeColumn, column 0 is the seconds since the start (read back as a local
// time of day since 00:00:00); without, the record's time is now. Column j's
// value has offsets[j] subtracted (entry 0 is the time column's and unused).
// Returns the number of records; 0, nothing appended, for a block that is not
// whole values or too few offsets.
qint32 parseLegacySamples(QByteArray bytes, MeterDataBuffer* buffer, quint8 numCols, QList<float> offsets,
                          bool timeColumn);

// True when the decoder has a block the store can take; traces why not.
bool storeTakesRecords(const SampleRecordDecoder& decoder, const MeterDataBuffer* buffer);

} // namespace LegacyProtocol

#endif
