#ifndef TARNWICK_DATA_BUFFERRECORDREADER_H
#define TARNWICK_DATA_BUFFERRECORDREADER_H

#include "data/BufferFileHeader.h"

#include <QByteArray>
#include <QtGlobal>

class FileControl;

// Reads records of an open ".buf" file by index, at 64-bit positions, as
// plain big-endian integers and floats. Only whole records are handed out: a
// record cut off by the end of the file, or past the last one asked for, is
// not there. Reads that step through the file a few records at a time come
// from one larger read; wide strides read each record on its own, so the cost
// follows the number of records read, not the bytes passed over.
class BufferRecordReader
{
public:
    // Records 0 .. lastRecord (fewer when the file ends before) of a file
    // with numChan channels per record.
    BufferRecordReader(FileControl& file, int numChan, qint64 lastRecord);

    // Number of whole records that can be read.
    qint64 records() const { return available; }
    // Distance in records between the reads to come (1 for a sequential pass).
    void setStride(qint64 recordsApart);

    // Time of record k (ms since the epoch); false when there is no record k.
    bool time(qint64 k, qint64& msecs);
    // Time and the numChan values of record k.
    bool record(qint64 k, qint64& msecs, float* values);

private:
    const char* fetch(qint64 k);

    FileControl& file;
    int channels;
    qint64 recordSize;
    qint64 available = 0;
    qint64 readAhead = 1;   // records per read
    QByteArray chunk;
    qint64 chunkFirst = 0;
    qint64 chunkRecords = 0;
};

#endif
