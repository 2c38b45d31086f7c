#ifndef TARNWICK_DATA_BUFFERFILEHEADER_H
#define TARNWICK_DATA_BUFFERFILEHEADER_H

#include <QtGlobal>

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

} // namespace BufferFileFormat

#endif
