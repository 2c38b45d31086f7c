#include "data/BufferRecordReader.h"

#include "data/FileControl.h"

#include <QtEndian>


using namespace BufferFileFormat;

namespace {
// One read brings this many bytes when the records wanted lie close together.
constexpr qint64 chunkBytes = 64 * 1024;
// Records further apart than this are read one by one: copying the bytes in
// between would cost more than another read.
constexpr qint64 widestGapBytes = 4 * 1024;
} // namespace

BufferRecordReader::BufferRecordReader(FileControl& f, int numChan, qint64 lastRecord)
    : file(f)
    , channels(numChan)
    , recordSize(recordBytes(numChan))
{
    const qint64 inFile = qMax<qint64>(0, (file.size() - headerBytes) / recordSize);
    available = qBound<qint64>(0, lastRecord + 1, inFile);
    setStride(1);
}

void BufferRecordReader::setStride(qint64 recordsApart)
{
    const qint64 gap = qMax<qint64>(1, recordsApart) * recordSize;
    readAhead = gap > widestGapBytes ? 1 : qMax<qint64>(1, chunkBytes / recordSize);
}

const char* BufferRecordReader::fetch(qint64 k)
{
    if (k < 0 || k >= available)
        return nullptr;
    if (k >= chunkFirst && k < chunkFirst + chunkRecords)
        return chunk.constData() + (k - chunkFirst) * recordSize;

    const qint64 wanted = qMin(readAhead, available - k);
    chunk.resize(int(wanted * recordSize));
    const qint64 got = file.readBlockAt(headerBytes + k * recordSize, chunk.data(), wanted * recordSize);
    chunkFirst = k;
    chunkRecords = qMax<qint64>(0, got) / recordSize;
    if (chunkRecords == 0) {
        // The file is shorter than it was: nothing from here on.
        available = k;
        return nullptr;
    }
    return chunk.constData();
}

bool BufferRecordReader::time(qint64 k, qint64& msecs)
{
    const char* bytes = fetch(k);
    if (!bytes)
        return false;
    msecs = qFromBigEndian<qint64>(bytes);
    return true;
}

bool BufferRecordReader::record(qint64 k, qint64& msecs, float* values)
{
    const char* bytes = fetch(k);
    if (!bytes)
        return false;
    BufferFileFormat::decodeRecord(bytes, channels, msecs, values);
    return true;
}
