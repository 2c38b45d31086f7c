#include "protocol/StreamFramer.h"

namespace {
constexpr quint8 noSampleByte = 0xFF;
constexpr int groupBytes = 6;

bool startsWithAck(const QByteArray& bytes)
{
    return !bytes.isEmpty() && bytes.at(0) == StreamFramer::ackByte;
}

// A stray acknowledgement ahead of a frame whose status byte is 0x08.
bool startsWithStrayAck(const QByteArray& bytes)
{
    return bytes.size() >= 2 && bytes.at(0) == StreamFramer::ackByte && bytes.at(1) == StreamFramer::ackByte;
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

StreamFramer::StreamFramer(QByteArray& pending)
    : pending(pending)
{
}

StreamFramer::Arrival StreamFramer::accept(const QByteArray& chunk, int frameSize, bool awaitingAck)
{
    Arrival arrival;
    QByteArray bytes = chunk;
    if (awaitingAck) {
        // A later chunk that begins with 0x08 begins with a frame.
        if (startsWithAck(bytes)) {
            arrival.ackRemoved = true;
            bytes.remove(0, 1);
        }
        arrival.ackSettled = !chunk.isEmpty();
    }
    if (bytes.isEmpty())
        return arrival;

    if (!pending.isEmpty()) {
        arrival.fit = Fit::Additional;
    } else if (bytes.size() < frameSize) {
        // Its status byte is tested for a range change once the frame is
        // whole and checked.
        arrival.fit = Fit::Short;
        frontBeganShort = true;
    } else {
        arrival.fit = bytes.size() == frameSize ? Fit::Whole : Fit::Longer;
    }
    pending.append(bytes);
    arrival.bytes = bytes;
    return arrival;
}

StreamFramer::Cut StreamFramer::next(int frameSize)
{
    Cut cut;
    if (pending.isEmpty())
        return cut;
    // No room for a value group and its closing byte: nothing can be a frame.
    if (frameSize <= 1) {
        reset();
        return cut;
    }
    // Behind a stray acknowledgement the frame's closing byte is the one
    // after a frame's length.
    const int unitSize = frameSize + (startsWithStrayAck(pending) ? 1 : 0);
    if (pending.size() < unitSize)
        return cut;
    // Where the bytes begin, a whole reply is read as it stands.
    if (pending.at(unitSize - 1) == closingByte) {
        cut.kind = CutKind::Frame;
        cut.unit = pending.left(unitSize);
        pending.remove(0, unitSize);
        restToCome = false;
    } else if (startsWithNoSample(pending)) {
        cut.kind = CutKind::NoSample;
        cut.unit = pending.left(frameSize);
        pending.remove(0, frameSize);
        restToCome = false;
    } else if (restToCome && pending.contains(closingByte)) {
        return dropRest();
    } else {
        cut.kind = CutKind::Resync;
        cut.dropped = pending.size();
        droppedWithReply(pending);
        pending.clear();
    }
    cut.beganShort = frontBeganShort;
    frontBeganShort = false;
    return cut;
}

// The next reply begins behind the rest; it did not begin a chunk of its own.
StreamFramer::Cut StreamFramer::dropRest()
{
    Cut cut;
    cut.kind = CutKind::Rest;
    cut.dropped = pending.indexOf(closingByte) + 1;
    pending.remove(0, int(cut.dropped));
    restToCome = false;
    frontBeganShort = false;
    return cut;
}

void StreamFramer::reset()
{
    pending.clear();
    frontBeganShort = false;
    restToCome = false;
}

bool StreamFramer::unitUnderWay() const
{
    if (!restToCome)
        return !pending.isEmpty();
    // Behind the rest's closing byte the next unit begins.
    const int restEnd = pending.indexOf(closingByte) + 1;
    return restEnd == 0 || restEnd < pending.size();
}

StreamFramer::Tail StreamFramer::judgeTail(const QByteArray& frame, const QByteArray& arrivedAfter)
{
    Tail tail;
    if (arrivedAfter.isEmpty())
        return tail;
    if (arrivedAfter.size() == 1 && arrivedAfter.at(0) != closingByte) {
        tail.dropped = 1;
        return tail;
    }
    tail.frameStands = false;
    tail.dropped = frame.size() + arrivedAfter.size();
    droppedWithReply(arrivedAfter);
    return tail;
}

// When nothing came behind the reply, its own last bytes tell.
void StreamFramer::droppedWithReply(const QByteArray& bytes)
{
    if (!bytes.isEmpty())
        restToCome = !bytes.endsWith(closingByte);
}
