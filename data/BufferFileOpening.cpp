/*
 * Carries out the open-then-check steps on the store's buff_file and traces each failure in the
 * caller's category. readHeader is the plain header read, and it works on any open FileControl.
 */
#include "data/BufferFileOpening.h"

#include "data/BufferFileHeader.h"
#include "data/DataTrace.h"
#include "data/FileControl.h"
#include "data/MeterDataBuffer.h"

BufferFileOpening::BufferFileOpening(MeterDataBuffer& s, TraceCategory c, QIODevice::OpenMode m)
    : store(s)
    , category(c)
    , mode(m)
{
}

bool BufferFileOpening::open(const char* failure, const QString& detail)
{
    if (!store.buff_file || !store.buff_file->open(mode)) {
        DATA_TRACE(category) << failure << detail;
        return false;
    }
    return true;
}

bool BufferFileOpening::checkLayout(const char* site)
{
    BufferFileHeader header;
    if (!store.readBinaryHeader(&header) || !BufferFileFormat::layoutMatches(header, store.numChan)) {
        DATA_TRACE(category) << site << "Buffer file channel count = " << header.numChan
                             << ", store channel count = " << store.numChan;
        if (store.buff_file)
            store.buff_file->close();
        return false;
    }
    return true;
}

bool BufferFileOpening::openWithLayout(const char* openFailure, const char* site)
{
    // && short-circuits, so the layout is checked only on a file that opened, and a failed open
    // leaves nothing to close.
    return open(openFailure) && checkLayout(site);
}

bool BufferFileOpening::readHeader(FileControl& file, BufferFileHeader* header)
{
    // 20 bytes: 4 + 8 + 4 + 4 for the four fields below.
    if (file.size() < BufferFileFormat::headerBytes)
        return false;
    // Rewinds so the header comes from byte 0 whatever position the caller left. The fields are
    // read in file order, which leaves the position at the first record.
    file.rewind();
    return file.read(header->recordsPerBlock) && file.read(header->blockCount) && file.read(header->numChan)
        && file.read(header->adcIndex);
}
