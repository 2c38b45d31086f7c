#include "link/SerialInterface.h"

#include "link/LinkTrace.h"
#include "link/SerialLinkState.h"

// Cutting the stream into frames. A frame ends with 0x08 where its layout puts
// it; bytes that do not are not a frame, however the port cut them, and never
// reach the store or the range and peak tests.
//
// The meter answers each request with one reply: a frame, or a frame behind a
// stray acknowledgement. A reply that gained or lost a byte on the line cannot
// be mended (a frame-shaped window inside it may start anywhere), so it is
// dropped whole and the next sample asked for; that reply starts clean.

namespace {
constexpr char closingByte = 0x08;
constexpr quint8 noSampleByte = 0xFF;
constexpr int groupBytes = SerialInterface::valueGroupBytes;

bool startsWithAck(const QByteArray& bytes)
{
    return !bytes.isEmpty() && bytes.at(0) == SerialInterface::ackByte;
}

// A stray acknowledgement ahead of a frame whose status byte is 0x08.
bool startsWithStrayAck(const QByteArray& bytes)
{
    return bytes.size() >= 2 && bytes.at(0) == SerialInterface::ackByte && bytes.at(1) == SerialInterface::ackByte;
}

// The meter's answer that it has no sample: a value group of 0xFF.
bool startsWithNoSample(const QByteArray& bytes)
{
    if (bytes.size() < groupBytes)
        return false;
    for (int i = 0; i < groupBytes; ++i) {
        if (quint8(bytes.at(i)) != noSampleByte)
            return false;
    }
    return true;
}
} // namespace

void SerialInterface::reassembleStream(const QByteArray& chunk)
{
    LINK_TRACE(lcSerial) << "SERIAL:Read Data:" << chunk.toHex();
    QByteArray bytes = chunk;
    SerialLinkState& state = serialLinkState();
    if (state.awaitStreamAck) {
        LINK_TRACE(lcSerial) << "byteBuffer length=" << chunk.size();
        // The meter acknowledges the stream start with one byte before the
        // frames. Only the stream's first bytes can be it: a later chunk that
        // begins with 0x08 begins with a frame.
        if (startsWithAck(bytes)) {
            LINK_TRACE(lcSerial) << "Reset time ack received buffer length=" << chunk.size();
            bytes.remove(0, 1);
        }
        if (!chunk.isEmpty())
            state.awaitStreamAck = false;
    }
    if (bytes.isEmpty())
        return;

    if (!byteBuffer.isEmpty()) {
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: additional chunk read";
    } else if (bytes.size() < frameSize) {
        // The start of a frame: its status byte is tested for a range change
        // once the frame is whole and checked.
        unitBeganShort = true;
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: smaller chunk read: " << bytes.toHex();
    } else if (bytes.size() == frameSize) {
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: perfect size match";
    } else {
        LINK_TRACE(lcSerial) << "Midtoken chunk byteBuffer size=" << bytes.size();
    }
    byteBuffer.append(bytes);
    cutStreamFrames();
}

void SerialInterface::cutStreamFrames()
{
    while (readState == READ_STREAM && !byteBuffer.isEmpty()) {
        if (frameSize <= 1) {
            byteBuffer.clear();
            break;
        }
        // Behind a stray acknowledgement the frame's closing byte is the one
        // after a frame's length.
        const int unitSize = frameSize + (startsWithStrayAck(byteBuffer) ? 1 : 0);
        if (byteBuffer.size() < unitSize)
            break;
        const bool beganShort = unitBeganShort;
        unitBeganShort = false;

        if (byteBuffer.at(unitSize - 1) == closingByte) {
            const QByteArray unit = byteBuffer.left(unitSize);
            byteBuffer.remove(0, unitSize);
            // A range change whose frame came in pieces ends the stream here.
            if (beganShort && checkAdcChange(quint8(unit.at(0)))) {
                stop();
                return;
            }
            parseReply(unit);
        } else if (startsWithNoSample(byteBuffer)) {
            const QByteArray unit = byteBuffer.left(frameSize);
            byteBuffer.remove(0, frameSize);
            parseReply(unit);
        } else {
            resyncStream();
        }
    }
    chunkPending = !byteBuffer.isEmpty();
}

void SerialInterface::resyncStream()
{
    qint64 dropped = byteBuffer.size();
    byteBuffer.clear();
    chunkPending = false;
    // One request for the dropped reply, as for an invalid frame, so that the
    // polling goes on.
    QByteArray arrived;
    askForNextSample(&arrived);
    dropped += arrived.size();
    traceDropped(dropped);
}

bool SerialInterface::frameStandsAlone(const QByteArray& frame, const QByteArray& arrivedAfter)
{
    if (arrivedAfter.isEmpty())
        return true;
    // A reply longer than a frame: the frame's closing byte may have come by
    // chance, with the real one behind it. A single other byte was added
    // behind a whole frame.
    if (arrivedAfter.size() == 1 && arrivedAfter.at(0) != closingByte) {
        traceDropped(1);
        return true;
    }
    traceDropped(frame.size() + arrivedAfter.size());
    return false;
}

void SerialInterface::traceDropped(qint64 count)
{
    LINK_TRACE(lcSerial) << "ERROR/SERIAL: Not a frame, bytes dropped: " << count;
}
