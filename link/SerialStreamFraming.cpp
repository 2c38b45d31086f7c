#include "link/SerialInterface.h"

#include "link/LinkTrace.h"
#include "link/SerialLinkState.h"

// The stream's chunks through the framer, and what the link does about each
// unit it cuts: a frame is read, a reply that is no frame is dropped whole and
// the next sample asked for, so that the polling goes on. Frames that come
// once the stream is over are cut the same way, to be dropped whole.

void SerialInterface::reassembleStream(const QByteArray& chunk)
{
    LINK_TRACE(lcSerial) << "SERIAL:Read Data:" << chunk.toHex();
    SerialLinkState& state = serialLinkState();
    if (state.awaitStreamAck)
        LINK_TRACE(lcSerial) << "byteBuffer length=" << chunk.size();
    const StreamFramer::Arrival arrival = framer.accept(chunk, frameSize, state.awaitStreamAck);
    if (arrival.ackRemoved)
        LINK_TRACE(lcSerial) << "Reset time ack received buffer length=" << chunk.size();
    if (arrival.ackSettled)
        state.awaitStreamAck = false;

    switch (arrival.fit) {
    case StreamFramer::Fit::Nothing:
        return;
    case StreamFramer::Fit::Additional:
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: additional chunk read";
        break;
    case StreamFramer::Fit::Short:
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: smaller chunk read: " << arrival.bytes.toHex();
        break;
    case StreamFramer::Fit::Whole:
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: perfect size match";
        break;
    case StreamFramer::Fit::Longer:
        LINK_TRACE(lcSerial) << "Midtoken chunk byteBuffer size=" << arrival.bytes.size();
        break;
    }
    cutStreamFrames();
}

void SerialInterface::cutStreamFrames()
{
    // A handler may end the stream, or take what is pending as the rest of its reply.
    while (readState == READ_STREAM) {
        const StreamFramer::Cut cut = framer.next(frameSize);
        if (cut.kind == StreamFramer::CutKind::None)
            break;
        if (cut.kind == StreamFramer::CutKind::Resync) {
            resyncStream(cut.dropped);
            continue;
        }
        // A range change whose frame came in pieces ends the stream here.
        if (cut.kind == StreamFramer::CutKind::Frame && cut.beganShort && checkAdcChange(quint8(cut.unit.at(0)))) {
            ++counters.frames;
            stop();
            return;
        }
        parseReply(cut.unit);
    }
    chunkPending = !byteBuffer.isEmpty();
}

void SerialInterface::resyncStream(qint64 dropped)
{
    chunkPending = false;
    // One request for the dropped reply, as for an invalid frame.
    QByteArray arrived;
    askForNextSample(&arrived);
    countDropped(dropped + arrived.size());
    ++counters.resyncs;
}

void SerialInterface::countDropped(qint64 count)
{
    counters.droppedBytes += quint64(count);
    LINK_TRACE(lcSerial) << "ERROR/SERIAL: Not a frame, bytes dropped: " << count;
}

int SerialInterface::streamFrameSize() const
{
    return serialNumChan * valueGroupBytes + 1;
}

bool SerialInterface::dropLateFrames(const QByteArray& bytes)
{
    if (!framesMayFollow)
        return false;
    SerialLinkState& state = serialLinkState();
    const int size = streamFrameSize();
    if (framer.accept(bytes, size, state.awaitStreamAck).ackSettled)
        state.awaitStreamAck = false;
    while (framer.next(size).kind != StreamFramer::CutKind::None) {
    }
    chunkPending = false;
    return framer.unitUnderWay();
}
