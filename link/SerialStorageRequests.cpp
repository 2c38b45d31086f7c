/*
 * Each request opens the port or gives up, then parks readState at READ_IDLE while STOP, SYNC and
 * pauses run. It then calls expectReply to switch to the reply state just before the command goes
 * out. Counters in the shared SerialLinkState that the reply handlers add to are zeroed before the
 * command is sent. Set commands carry page and size as raw bytes, so both are range-checked first.
 * SD-card names are checked byte by byte and sent ending in one NUL.
 */
#include "link/SerialInterface.h"

#include "data/MeterDataBuffer.h"
#include "link/LinkTiming.h"
#include "link/LinkTrace.h"
#include "link/SerialLinkState.h"
#include "platform/Pacing.h"

#include <QElapsedTimer>
#include <QThread>

#include <climits>

// The requests for stored data sets: the two directories, downloads of memory
// sets and SD-card files, deletions and erasing. Whatever the meter sends
// while a request runs its waits and sleeps arrives in the idle state and is
// dropped; only what comes after the command counts as its reply.

namespace {
constexpr int directoryPageBytes = 512;
// These are the largest values two and three unsigned bytes hold. Above them, the shifts in the
// command builders would silently drop high bits: page 0x10000 would go out as 00 00.
constexpr qint64 largestPage = 0xFFFF;
constexpr qint64 largestSetSize = 0xFFFFFF;

// Page and size as the set commands carry them: two bytes and three bytes.
bool fitsSetCommand(qint64 page, qint64 size, const char* area)
{
    // Only upper bounds are checked here. Both callers run notNegative first, because a negative
    // value passes these tests.
    if (page > largestPage) {
        LINK_TRACE(lcSerial) << "ERROR/" << area << ": Requested page number out of bounds";
        return false;
    }
    if (size > largestSetSize) {
        LINK_TRACE(lcSerial) << "ERROR/" << area << ": Requested dataset size out of bounds";
        return false;
    }
    return true;
}

bool notNegative(qint64 page, qint64 size, const char* area)
{
    if (page >= 0 && size >= 0)
        return true;
    LINK_TRACE(lcSerial) << "ERROR/" << area << ": Page Number = " << page << ", size = " << size;
    return false;
}

// The bytes of an SD-card file name as the meter listed it: the directory's
// Latin-1 text, byte for byte. A name that cannot have come from there, or
// that would end the command early, is not sent.
bool sdNameBytes(const QString& name, QByteArray* bytes, const char* request)
{
    // toLatin1 turns characters outside Latin-1 into '?', so the round trip detects them. "é"
    // survives, while "€" comes back as "?" and is refused.
    const QByteArray latin1 = name.toLatin1();
    bool usable = !name.isEmpty() && QString::fromLatin1(latin1) == name;
    // The quint8 cast keeps bytes 0x80 and up, which a signed char would make negative. Anything
    // below 0x20, NUL included, is refused, since withName ends the name at the first NUL.
    for (const char byte : latin1)
        usable = usable && quint8(byte) >= 0x20;
    if (!usable) {
        LINK_TRACE(lcSerial) << "ERROR/SERIAL: " << request << "() file name refused = " << latin1.toHex();
        return false;
    }
    *bytes = latin1;
    return true;
}

// QByteArray plus a char appends exactly one byte, the terminating NUL.
QByteArray withName(const QByteArray& command, const QByteArray& name)
{
    return command + name + '\0';
}
} // namespace

// Input still queued is discarded and the reassembly buffer emptied. The handler for state
// therefore sees only bytes arriving after this call, which is why each request calls it directly
// before sending its command.
void SerialInterface::expectReply(int state)
{
    framesMayFollow = false;
    if (port->isOpen())
        dropPortBytes(QSerialPort::Input);
    byteBuffer.clear();
    chunkPending = false;
    readState = state;
}

void SerialInterface::getDirectory()
{
    if (!openOrGiveUp())
        return;
    readState = READ_IDLE;
    fieldType = -1;
    serialLinkState().dirBytesReceived = 0;
    // One page is expected at first; the directory handler works from dirExpectedBytes and
    // dirBytesReceived.
    serialLinkState().dirExpectedBytes = directoryPageBytes;
    requestDirectory(READ_DIRECTORY, CMD_GETDIR, 0, LinkTiming::directoryWait);
}

void SerialInterface::getSDDirectory()
{
    if (!openOrGiveUp())
        return;
    readState = READ_IDLE;
    fieldType = -1;
    serialLinkState().sdFileCount = 0;
    serialLinkState().sdEntryEnds = 0;
    // The SD directory pauses before the command and waits only commandWait after it, where the
    // flash directory waits directoryWait.
    requestDirectory(READ_SD_DIRECTORY, CMD_GET_SD_DIR, LinkTiming::sdDirectoryPause, LinkTiming::commandWait);
}

void SerialInterface::requestDirectory(int state, const QByteArray& command, unsigned long pauseMs, int afterWait)
{
    SerialLinkState& shared = serialLinkState();
    stopStreaming();
    send(CMD_STOP);
    waitWritten(LinkTiming::commandWait);
    // In Qt a read buffer size of 0 means unlimited, so a whole directory page can queue in the
    // port.
    port->setReadBufferSize(0);
    send(CMD_SYNC);
    waitWritten(LinkTiming::commandWait);
    if (pauseMs > 0)
        Pacing::sleepMs(pauseMs);
    expectReply(state);
    // The directory accumulators are cleared after expectReply and before the command, so nothing
    // from an earlier request is counted in this one.
    shared.dirSize = 0;
    shared.directoryBytes.clear();
    dirEntryCount = 0;
    if (state == READ_DIRECTORY)
        LINK_TRACE(lcSerial) << "STATUS/GETDIR: Sending directory request";
    else
        LINK_TRACE(lcSerial) << "STATUS/GETDIR: Sending SD directory request";
    send(command);
    waitWritten(afterWait);
}

// Returns false if page or size is rejected or the port cannot be opened, and true once the
// command has been written.
bool SerialInterface::downloadDataSet(qint64 page, qint64 size)
{
    if (!notNegative(page, size, "DOWNLOAD"))
        return false;
    if (!openOrGiveUp())
        return false;
    if (!fitsSetCommand(page, size, "DOWNLOAD"))
        return false;
    if (dataBuffer)
        dataBuffer->clearView();
    lastSampleIndex = 0;
    port->setReadBufferSize(0);
    // One unit is one record. reassembleDataSet reads nothing unless this is a positive multiple
    // of six.
    frameSize = serialNumChan * valueGroupBytes;
    port->flush();
    readState = READ_IDLE;
    for (int i = 0; i < 2; ++i) {
        send(CMD_STOP);
        settleAfterStop();
        Pacing::sleepMs(LinkTiming::downloadStepPause);
    }
    send(CMD_SYNC);
    waitWritten(LinkTiming::commandWait);
    Pacing::sleepMs(LinkTiming::downloadStepPause);
    port->flush();
    expectReply(READ_DATASET);
    serialLinkState().recordsReceived = 0;
    // size has passed fitsSetCommand, so it is at most 0xFFFFFF and fits an int.
    recordsToDownload = int(size);
    // Page 0x0102 with size 0x030405 is sent as bytes 01 02 03 04 05 after the command; each
    // quint8 keeps the low byte of its shift.
    send(buildCommand(CMD_GET_DATASET, quint8(page >> 8), quint8(page & 0xFF), quint8(size >> 16),
                      quint8(size >> 8), quint8(size & 0xFF)));
    waitWritten(LinkTiming::commandWait);
    LINK_TRACE(lcSerial) << "Download command sent size= " << size;
    return true;
}

bool SerialInterface::downloadFile(QString name, qint64 size)
{
    QByteArray nameBytes;
    if (!sdNameBytes(name, &nameBytes, "downloadFile"))
        return false;
    if (!openOrGiveUp())
        return false;
    if (dataBuffer)
        dataBuffer->clearView();
    // Bytes left over from an earlier file would otherwise be written together with this one.
    serialLinkState().sdFileBuffer.clear();
    lastSampleIndex = 0;
    // Clamped because fileSize and frameSize are int: a size of 5,000,000,000 becomes
    // 2,147,483,647, and -1 becomes 0.
    fileSize = int(qBound<qint64>(0, size, INT_MAX));
    port->setReadBufferSize(0);
    frameSize = fileSize;
    port->flush();
    readState = READ_IDLE;
    send(CMD_SYNC);
    waitWritten(LinkTiming::commandWait);
    port->flush();
    Pacing::sleepMs(LinkTiming::sdFilePause);
    expectReply(READ_SD_FILE);
    send(withName(CMD_GET_FILE, nameBytes));
    waitWritten(LinkTiming::commandWait);
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: downloadFile() sent size =" << size << "     filename =" << name;
    return true;
}

// Completion is reported by reassemble, which emits deleteComplete when the reply's first byte is
// the ACK byte. Nothing here waits for the command to be written.
void SerialInterface::deleteDataSet(int page, int size)
{
    if (!notNegative(page, size, "DELETE") || !fitsSetCommand(page, size, "DELETE"))
        return;
    readState = READ_IDLE;
    port->setReadBufferSize(2);
    send(CMD_SYNC);
    waitWritten(LinkTiming::commandWait);
    expectReply(READ_DELETE_SET);
    send(buildCommand(CMD_DELETE_SET, quint8(page >> 8), quint8(page & 0xFF), quint8(size >> 16),
                      quint8(size >> 8), quint8(size & 0xFF)));
}

void SerialInterface::deleteFile(QString name)
{
    QByteArray nameBytes;
    if (!sdNameBytes(name, &nameBytes, "deleteFile"))
        return;
    if (!openOrGiveUp())
        return;
    if (dataBuffer)
        dataBuffer->clearView();
    lastSampleIndex = 0;
    serialLinkState().sdFileBuffer.clear();
    // A one-byte reply is expected; READ_DELETE_FILE only looks at its first byte.
    fileSize = 1;
    port->setReadBufferSize(0);
    frameSize = 1;
    port->flush();
    readState = READ_IDLE;
    send(CMD_SYNC);
    waitWritten(LinkTiming::commandWait);
    Pacing::sleepMs(LinkTiming::deleteFilePause);
    port->flush();
    expectReply(READ_DELETE_FILE);
    send(withName(CMD_DELETE_FILE, nameBytes));
    waitWritten(LinkTiming::commandWait);
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: deleteFile() sent filename =" << name;
}

// deleteAll and deleteAllSD share requestErase and differ only in the command and the reply state.
void SerialInterface::deleteAll()
{
    requestErase(CMD_ERASE, READ_ERASE);
}

void SerialInterface::deleteAllSD()
{
    requestErase(CMD_ERASE_SD, READ_ERASE_SD);
}

void SerialInterface::requestErase(const QByteArray& command, int state)
{
    if (!openOrGiveUp())
        return;
    readState = READ_IDLE;
    port->setReadBufferSize(1);
    send(CMD_SYNC);
    waitWritten(LinkTiming::commandWait);
    dropArrivalsBeforeErase();
    expectReply(state);
    LINK_TRACE(lcSerial) << "Sending delete chip command. thread = " << QThread::currentThread();
    send(command);
}

// holdingReads makes readData return without reading, so arriving bytes stay in the port for
// waitForInput to notice. The previous value is restored rather than cleared. If input arrives,
// the rest of the budget goes to letting the line fall quiet: with a 500 ms budget and input at
// 120 ms, 380 ms remain.
void SerialInterface::dropArrivalsBeforeErase()
{
    QElapsedTimer clock;
    clock.start();
    const bool wasHolding = holdingReads;
    holdingReads = true;
    const bool arrived = waitForInput(LinkTiming::eraseReadWait);
    holdingReads = wasHolding;
    if (arrived)
        letLineFallQuiet(int(LinkTiming::eraseReadWait - clock.elapsed()));
}
