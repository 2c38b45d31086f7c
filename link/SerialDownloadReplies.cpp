/*
 * Parses the meter's replies to storage downloads, one chunk per call, keeping partial data
 * between calls in byteBuffer and the shared link state. Memory-directory chunks are cut into
 * 16-byte entries, dropping those flagged unused, until the announced size plus page filler has
 * come. SD-directory chunks are counted by their ';' ends against the header's file count. Memory
 * data-set records go to the sample store as timed samples, and SD file bytes are written raw in
 * blocks of at least 512. Progress and completion go out as signals.
 */
#include "link/SerialInterface.h"

#include "data/MeterDataBuffer.h"
#include "link/LinkTrace.h"
#include "link/SampleRecords.h"
#include "link/SerialLinkState.h"

// The replies to the storage requests: the meter-memory directory (a size
// word, 16-byte entries, filler up to whole pages), the SD-card directory
// (a header, then "name,size;" texts), memory-set records and SD-file bytes.

namespace {
constexpr int entryBytes = 16;
constexpr int directoryPageBytes = 512;
// The directory's byte count is divided by this to give the progress step, so roughly this many
// progress signals come per directory.
constexpr int progressSignalsPerDirectory = 230;
// An entry whose first byte has this bit set is skipped.
constexpr quint8 unusedEntryBit = 0x80;
// Marks an SD error answer; the byte after it is the error code.
constexpr char sdErrorByte = 0x07;
// A zero byte, then a big-endian file count.
constexpr int sdHeaderBytes = 3;
// The longest entry a card can list: a long file name of 255 bytes, ',',
// a size below 4 GiB in decimal digits and ';'.
constexpr int longestSdEntry = 255 + 1 + 10 + 1;
constexpr int sdWriteBlock = 512;
// A data-set reply starting with this byte is traced and dropped rather than parsed.
constexpr quint8 noRecordByte = 0xFF;
// Bits 4 and 5 of a record's first byte hold the field-type code.
constexpr quint8 fieldTypeMask = 0x30;
constexpr int fieldTypeShift = 4;
constexpr quint8 decimalsMask = 0x07;
// The column count is clamped to this so it fits a quint8.
constexpr int maxRecordColumns = 255;

// Indexed by error code minus one, for codes 1 to 6.
const char* const sdErrorTexts[] = {
    "ERROR/SERIAL: parseSDReadError() - SD_ERROR_BAD_FILE",
    "ERROR/SERIAL: parseSDReadError() - SD_ERROR_NO_FILE",
    "ERROR/SERIAL: parseSDReadError() - SD_ERROR_FILE_OPEN",
    "ERROR/SERIAL: parseSDReadError() - SD_ERROR_FILE_READ",
    "ERROR/SERIAL: parseSDReadError() - SD_ERROR_FILE_CLOSE",
    "ERROR/SERIAL: parseSDReadError() - SD_ERROR_FILE_DELETE",
};
// Codes 7 to 9 have no text of their own; they read as the last one.
constexpr int lastSdErrorCode = 9;

// Reads the bytes at at and at + 1 as an unsigned big-endian number, e.g. 0x01 0x02 gives 258;
// both bytes must exist.
int bigEndianWord(const QByteArray& bytes, int at)
{
    return (quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1));
}
} // namespace

void SerialInterface::parseSDReadError(const QByteArray& bytes)
{
    // The last 0x07 is taken as the marker; a code that is missing (0x07 is the final byte) or
    // outside 1 to 9 traces nothing.
    const int at = bytes.lastIndexOf(sdErrorByte);
    if (at < 0)
        return;
    const int code = at + 1 < bytes.size() ? quint8(bytes.at(at + 1)) : 0;
    if (code < 1 || code > lastSdErrorCode)
        return;
    const int textCount = int(sizeof sdErrorTexts / sizeof sdErrorTexts[0]);
    // Codes above the six texts are clamped to the last one, so code 8 traces the sixth text.
    LINK_TRACE(lcSerial) << sdErrorTexts[qMin(code, textCount) - 1];
}

void SerialInterface::parseDirectoryChunk(const QByteArray& chunk)
{
    SerialLinkState& shared = serialLinkState();
    // The reply is the 2-byte size word plus whole pages, so it ends after dirExpectedBytes + 2
    // bytes.
    const qint64 lastByte = shared.dirExpectedBytes + 2;
    // Before any byte has come, the check is skipped, since dirExpectedBytes is set only by the
    // first chunk; after the end, chunks are dropped whole.
    if (shared.dirBytesReceived > 0 && shared.dirBytesReceived >= lastByte) {
        LINK_TRACE(lcSerial) << "ERROR/SERIAL: Directory bytes after its end dropped = " << chunk.size();
        return;
    }

    QByteArray bytes = chunk;
    const bool first = shared.dirBytesReceived == 0;
    if (first) {
        // A size word cut after its first byte waits for its second.
        if (chunkPending) {
            bytes.prepend(byteBuffer);
            byteBuffer.clear();
            chunkPending = false;
        }
        // A lone byte is kept in byteBuffer with chunkPending set; an empty chunk leaves nothing
        // pending.
        if (bytes.size() < 2) {
            LINK_TRACE(lcSerial) << "ERROR/GETDIR: Directory size bytes=" << bytes.size();
            byteBuffer = bytes;
            chunkPending = !bytes.isEmpty();
            return;
        }
        // A 0xFFFF size word returns before any byte is counted, so the next chunk is again
        // treated as the first.
        if (quint8(bytes.at(0)) == 0xFF && quint8(bytes.at(1)) == 0xFF) {
            LINK_TRACE(lcSerial) << "size invalid";
            return;
        }
        // The word counts entries, e.g. 0x0003 gives dirSize 48, progressStep 0 and
        // dirExpectedBytes 512 (one page), so the reply ends after 514 bytes.
        shared.dirSize = bigEndianWord(bytes, 0) * entryBytes;
        progressStep = uint(shared.dirSize / progressSignalsPerDirectory);
        shared.dirExpectedBytes = directoryPageBytes * (shared.dirSize / directoryPageBytes + 1);
        emit dirSizeRcvd(uint(shared.dirSize), QStringLiteral("Downloading Directory Size= %1B").arg(shared.dirSize));
    }

    // Where this chunk begins among the bytes after the size word.
    const qint64 entryOffset = first ? 0 : qint64(shared.dirBytesReceived) - 2;
    const qint64 before = shared.dirBytesReceived;
    shared.dirBytesReceived += uint(bytes.size());
    if (first)
        bytes.remove(0, 2);
    // progressBytes accumulates until it reaches progressStep; with a step of 0, every chunk
    // emits.
    progressBytes += uint(bytes.size());
    if (progressBytes >= progressStep) {
        emit recordsDownloaded(progressBytes);
        progressBytes = 0;
    }

    // Only the announced entries are read; the filler of the last page is counted, not read.
    const qint64 entriesLeft = qMax<qint64>(0, shared.dirSize - entryOffset);
    // Bytes past dirSize - entryOffset are filler and are not buffered, e.g. with dirSize 48 and a
    // chunk starting at entry offset 40, only 8 bytes are kept.
    byteBuffer.append(bytes.left(int(qMin<qint64>(entriesLeft, bytes.size()))));
    // Entries are cut off in whole 16-byte pieces; a remainder waits in byteBuffer for the next
    // chunk.
    while (byteBuffer.size() >= entryBytes) {
        const QByteArray entry = byteBuffer.left(entryBytes);
        byteBuffer.remove(0, entryBytes);
        if (quint8(entry.at(0)) & unusedEntryBit)
            continue;
        shared.directoryBytes.append(entry);
        ++dirEntryCount;
    }

    const qint64 received = shared.dirBytesReceived;
    // Completion is reported once, on the chunk that crosses lastByte, and byteBuffer is replaced
    // by all kept entries.
    if (before < lastByte && received >= lastByte) {
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: All dir bytes rcvd = " << received;
        if (port && port->bytesAvailable() > 0)
            LINK_TRACE(lcSerial) << "ERROR/SERIAL: All dir bytes received but atleast " << port->bytesAvailable()
                                 << " bytes are remaining";
        byteBuffer = shared.directoryBytes;
        emit directoryComplete(dirEntryCount);
    }
}

void SerialInterface::parseSDDirectoryChunk(const QByteArray& chunk)
{
    SerialLinkState& shared = serialLinkState();
    // fresh marks where this chunk's bytes begin in byteBuffer, so the ';' count below sees each
    // byte once.
    int fresh = byteBuffer.size();
    byteBuffer.append(chunk);
    // A file count of 0 means no header has been read yet.
    if (shared.sdFileCount == 0) {
        // 0x07 in place of the header: an error answer, whatever its code.
        if (byteBuffer.startsWith(sdErrorByte)) {
            // Its code may still be on its way.
            if (byteBuffer.size() < 2)
                return;
            // The code is reported as a negative directoryComplete value, e.g. code 2 gives -2.
            const int code = quint8(byteBuffer.at(1));
            LINK_TRACE(lcSerial) << "ERROR/GET_SD_DIR: Error detected = " << byteBuffer.toHex();
            // Nothing after it belongs to a directory.
            byteBuffer.clear();
            readState = READ_IDLE;
            emit directoryComplete(-code);
            return;
        }
        if (byteBuffer.size() < sdHeaderBytes)
            return;
        // A first header byte other than 0 ends the directory with zero entries.
        if (byteBuffer.at(0) != 0) {
            LINK_TRACE(lcSerial) << "ERROR/GET_SD_DIR: SD Directory size bytes=" << byteBuffer.size();
            emit directoryComplete(0);
            return;
        }
        // Bytes 1 and 2 give the file count, e.g. 00 00 05 announces five entries; the header is
        // then removed and fresh reset so the count covers what follows it.
        shared.sdFileCount = uint(bigEndianWord(byteBuffer, 1));
        shared.sdEntryEnds = 0;
        byteBuffer.remove(0, sdHeaderBytes);
        fresh = 0;
        emit dirSizeRcvd(shared.sdFileCount,
                         QStringLiteral("Downloading Directory Size = %1B").arg(shared.sdFileCount));
        // An empty card directory completes at once.
        if (shared.sdFileCount == 0) {
            emit directoryComplete(0);
            return;
        }
    }

    // Only the bytes that came now are looked at.
    const QByteArray arrived = QByteArray::fromRawData(byteBuffer.constData() + fresh, byteBuffer.size() - fresh);
    // Any 0x07 among the new bytes is traced as an SD error, but reading goes on.
    if (arrived.contains(sdErrorByte))
        parseSDReadError(arrived);
    shared.sdEntryEnds += uint(arrived.count(';'));
    // A text longer than fileCount times 267 bytes cannot be a listing, e.g. more than 534 bytes
    // for two files, and ends the download with an error.
    if (qint64(byteBuffer.size()) > qint64(shared.sdFileCount) * longestSdEntry) {
        LINK_TRACE(lcSerial) << "ERROR/GET_SD_DIR: Garbled directory, " << byteBuffer.size() << " bytes for "
                             << shared.sdFileCount << " files";
        byteBuffer.clear();
        readState = READ_IDLE;
        emit downloadError();
        return;
    }
    // Progress is emitted only once all announced entries have ended.
    if (shared.sdEntryEnds < shared.sdFileCount)
        return;
    emit recordsDownloaded(shared.sdEntryEnds);
    // Whole when the last of the announced entries ends the text.
    if (shared.sdEntryEnds != shared.sdFileCount || !byteBuffer.endsWith(';'))
        return;
    // The last entry's ';' is dropped, so byteBuffer holds the entries joined by ';'.
    byteBuffer.chop(1);
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: All SD dir files rcvd = " << shared.sdFileCount;
    if (port && port->bytesAvailable() > 0)
        LINK_TRACE(lcSerial) << "ERROR/SERIAL: All SD dir bytes received but atleast " << port->bytesAvailable()
                             << " bytes are remaining";
    emit directoryComplete(int(shared.sdFileCount));
}

void SerialInterface::parseDataSetChunk(const QByteArray& record)
{
    SerialLinkState& shared = serialLinkState();
    if (!record.isEmpty() && quint8(record.at(0)) == noRecordByte) {
        LINK_TRACE(lcSerial) << "ERROR/SERIAL DATA: Data = " << record.toHex();
        return;
    }
    // Records must come in whole frames, e.g. with frameSize 12, 24 bytes pass while 18 are traced
    // and dropped; an empty record fails here too.
    if (frameSize <= 0 || record.size() < frameSize || record.size() % frameSize != 0) {
        LINK_TRACE(lcSerial) << "ERROR/DOWNLOAD: Chunk contains partial";
        return;
    }
    // The field type is taken from the first value's flags byte.
    fieldType = (quint8(record.at(0)) & fieldTypeMask) >> fieldTypeShift;
    if (record.size() <= 5) {
        LINK_TRACE(lcSerial) << "Incomplete data point";
        return;
    }
    // A stored set is read as the meter recorded it: no live zero offsets.
    QList<float> noOffsets;
    // One zero per channel, since parseLegacySamples returns 0 when it has fewer offsets than
    // columns.
    for (int k = 0; k < serialNumChan; ++k)
        noOffsets.append(0.0f);
    const quint8 columns = quint8(qMin(serialNumChan, maxRecordColumns));
    // A result of 0 means the block was refused (not whole values, too few offsets, no columns or
    // no store), which aborts the download.
    const qint32 parsed = LegacyProtocol::parseLegacySamples(record, dataBuffer, columns, noOffsets, true);
    if (parsed == 0) {
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: Parse Error";
        emit downloadError();
        return;
    }
    ++shared.recordsReceived;
    // Here lastSampleIndex counts samples; processSDDataSetChunk uses it for bytes.
    lastSampleIndex += parsed;

    // Only groups with a decimal position of their own are followed.
    QList<quint32>& decPos = shared.decPosList;
    const int groups = qMin(serialNumChan, decPos.size());
    bool changed = false;
    for (int k = 0; k < groups; ++k) {
        // Each channel's flags byte sits at offset 1 of its value group, and its low three bits
        // are the decimals, e.g. flags 0x13 gives 3.
        const int flagsAt = k * valueGroupBytes + 1;
        const quint32 decimals = flagsAt < record.size() ? quint8(record.at(flagsAt)) & decimalsMask : 0;
        if (decimals == decPos.at(k))
            continue;
        // A new decimal count for a data channel needs an over-range entry at that index; the time
        // column (k = 0) is exempt.
        if (k > 0 && overRangeList.size() <= int(decimals)) {
            LINK_TRACE(lcSerial) << "ERROR/SERIAL DOWNLOAD: No overrange specified for decPos received";
            emit downloadError();
            return;
        }
        decPos[k] = decimals;
        changed = true;
    }
    if (changed) {
        LINK_TRACE(lcSerial) << "STATUS/SERIAL/DATASET: Changing overrange";
        emit overRangeChanged(decPos);
    }

    // Until recordsToDownload records have come, each record only adds one to the progress; the
    // last one ends the download, stops streaming and reports the record count (a negative target
    // counts as 0).
    if (shared.recordsReceived < uint(qMax(0, recordsToDownload))) {
        emit recordsDownloaded(1);
        return;
    }
    terminateDownload();
    readState = READ_IDLE;
    fieldType = -1;
    stopStreaming();
    LINK_TRACE(lcSerial) << "STATUS/GET_DATASET/SERIAL: download complete bufferCounter=" << shared.recordsReceived
                         << " recordsToDownload=" << recordsToDownload;
    emit fileDownloadComplete(qlonglong(shared.recordsReceived));
}

void SerialInterface::processSDDataSetChunk(const QByteArray& chunk)
{
    SerialLinkState& shared = serialLinkState();
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: processSDDataSetChunk()";
    // The file is complete (or has no bytes): nothing more belongs to it.
    if (lastSampleIndex >= fileSize) {
        LINK_TRACE(lcSerial) << "ERROR/SERIAL: Bytes after the end of the SD file dropped = " << chunk.size();
        return;
    }
    // Any 0x07 byte in a chunk is taken as an SD error and ends the download.
    if (chunk.contains(sdErrorByte)) {
        LINK_TRACE(lcSerial) << "ERROR/SERIAL: SD data file request triggered TERMINATION";
        parseSDReadError(chunk);
        emit downloadError();
        return;
    }
    QByteArray bytes = chunk;
    // Bytes beyond fileSize are cut off, e.g. with fileSize 1000, 900 already in and a 150-byte
    // chunk, 100 are kept.
    const int room = fileSize - lastSampleIndex;
    if (bytes.size() > room) {
        LINK_TRACE(lcSerial) << "ERROR/SERIAL: Bytes after the end of the SD file dropped = " << bytes.size() - room;
        bytes.truncate(room);
    }
    shared.sdFileBuffer.append(bytes);
    lastSampleIndex += bytes.size();
    const bool complete = lastSampleIndex >= fileSize;
    // Bytes are gathered to at least 512 before each write; the file's last bytes are written
    // whatever their count.
    if (!complete && shared.sdFileBuffer.size() < sdWriteBlock)
        return;

    emit recordsDownloaded(uint(shared.sdFileBuffer.size()));
    // A missing store counts as a failed write, and the gathered bytes are discarded either way.
    const bool written = dataBuffer && dataBuffer->writeRawData(shared.sdFileBuffer);
    const int blockSize = shared.sdFileBuffer.size();
    shared.sdFileBuffer.clear();
    if (!written) {
        LINK_TRACE(lcSerial) << "ERROR/SERIAL: SD file bytes not written to the buffer file = " << blockSize;
        emit downloadError();
        return;
    }
    if (complete) {
        LINK_TRACE(lcSerial) << "STATUS/DOWNLOAD: Set successfully in ram";
        emit fileDownloadComplete(qlonglong(lastSampleIndex));
    }
}
