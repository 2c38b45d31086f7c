#ifndef TARNWICK_PROTOCOL_SAMPLERECORDDECODER_H
#define TARNWICK_PROTOCOL_SAMPLERECORDDECODER_H

#include <QByteArray>
#include <QList>
#include <QVector>
#include <QtGlobal>

// One sample record as a block of them carries it.
struct SampleRecord
{
    // The time column's value: seconds since the recording started, the
    // meter's decimal as exact as a double holds it (a float would put a
    // record's time off the meter's period grid). 0 without a time column.
    double elapsedSeconds = 0.0;
    // Columns 1 on, each less its offset, in single precision.
    QList<double> values;
};

// Reads a block of records of numCols six-byte values, as streamed frames and
// downloaded data sets carry them. Column j's value has offsets[j] subtracted
// (entry 0 is the time column's and unused); with timeColumn, column 0 is the
// seconds since the start, else it is not read. Values left over after the
// last whole record are not read. Touches no clock and no store: the caller
// gives each record its time and keeps it.
class SampleRecordDecoder
{
public:
    enum class Fault {
        None,
        NotWholeValues, // the block is no whole number of values: nothing is read
        NoOffset,       // fewer offsets than columns: nothing is read
        NoColumns       // no columns: nothing to read
    };

    SampleRecordDecoder(QByteArray bytes, quint8 numCols, QList<float> offsets, bool timeColumn);

    Fault fault() const { return blockFault; }
    // Whole records in the block; 0 with a fault.
    qint32 recordCount() const { return records; }
    int byteCount() const { return bytes.size(); }
    int columnCount() const { return numCols; }
    // The next record into `record` (its value list reused); false after the last.
    bool next(SampleRecord& record);
    // Every record of the block.
    QVector<SampleRecord> all();

    static constexpr int valueBytes = 6;

private:
    QByteArray bytes;
    QList<float> offsets;
    quint8 numCols = 0;
    bool timeColumn = false;
    Fault blockFault = Fault::None;
    qint32 records = 0;
    qint32 read = 0;
    int position = 0; // of the next value in bytes
    QByteArray scratch;
};

#endif
