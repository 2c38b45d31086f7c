#ifndef TARNWICK_DATA_BUFFERFILEHEADER_H
#define TARNWICK_DATA_BUFFERFILEHEADER_H

#include <QtEndian>
#include <QtGlobal>

#include <cstring>

// The 20-byte header of a ".buf" file, all fields big-endian. Records follow
// it back to back to the end of the file: the time as 64-bit milliseconds
// since the epoch, then one 32-bit float per channel.
struct BufferFileHeader
{
    qint32 recordsPerBlock = 0;
    qint64 blockCount = 0;   // blocks appended before the newest one
    qint32 numChan = 0;
    qint32 adcIndex = 0;
};

namespace BufferFileFormat {

constexpr qint64 headerBytes = 20;
constexpr qint64 timeBytes = 8;
constexpr qint64 valueBytes = 4;
constexpr int maxChannels = 6;

constexpr qint64 recordBytes(int numChan)
{
    return timeBytes + valueBytes * numChan;
}

// Records are read with the store's channel count: a file of another layout
// (or no ".buf" file at all) would be read as garbage.
inline bool layoutMatches(const BufferFileHeader& header, int numChan)
{
    return header.numChan >= 1 && header.numChan <= maxChannels && header.numChan == numChan;
}

// The time (ms since the epoch) and the numChan values of one record's bytes.
inline void decodeRecord(const char* bytes, int numChan, qint64& msecs, float* values)
{
    msecs = qFromBigEndian<qint64>(bytes);
    bytes += timeBytes;
    for (int c = 0; c < numChan; ++c, bytes += valueBytes) {
        const quint32 bits = qFromBigEndian<quint32>(bytes);
        std::memcpy(&values[c], &bits, sizeof bits);
    }
}

} // namespace BufferFileFormat

#endif
