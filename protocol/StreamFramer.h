#ifndef TARNWICK_PROTOCOL_STREAMFRAMER_H
#define TARNWICK_PROTOCOL_STREAMFRAMER_H

#include "protocol/ReplyText.h"

#include <QByteArray>
#include <QtGlobal>

// Cuts the bytes of a streaming meter into frames, however the port cut them.
// A frame is value groups of six bytes and a closing 0x08 where its layout
// puts it; bytes that do not end that way are no frame and never reach the
// decoding.
//
// The meter answers each request with one reply: a frame, or a frame behind a
// stray acknowledgement. A reply that gained or lost a byte on the line cannot
// be mended (a frame-shaped window inside it may start anywhere), so it is
// dropped whole: the framer reports a resynchronisation, and the reply to the
// next request starts clean.
//
// The framer touches no port: it works on the pending bytes it is given,
// which hold the frame under way from one chunk to the next, and says what it
// found. Whoever owns the port decides what to write about it.
class StreamFramer
{
public:
    // How a chunk stands to the frame under way (the link traces it).
    enum class Fit {
        Nothing,    // no bytes left once the stream's acknowledgement is removed
        Additional, // the continuation of a frame under way
        Short,      // the start of a frame, shorter than one
        Whole,      // exactly one frame
        Longer      // a frame and more
    };

    struct Arrival
    {
        Fit fit = Fit::Nothing;
        QByteArray bytes;        // what was added: the chunk without the acknowledgement
        bool ackRemoved = false; // the chunk began with the stream-start acknowledgement
        bool ackSettled = false; // the acknowledgement is no longer awaited
    };

    enum class CutKind {
        None,     // what is pending is no whole unit yet
        Frame,    // a frame, its closing byte in place (a stray acknowledgement included)
        NoSample, // the meter's answer that it has no sample
        Resync    // no frame: every pending byte was dropped
    };

    struct Cut
    {
        CutKind kind = CutKind::None;
        QByteArray unit;         // the frame's bytes, for Frame and NoSample
        qint64 dropped = 0;      // bytes dropped, for Resync
        bool beganShort = false; // the frame began with a chunk shorter than a frame
    };

    // What came in behind a frame before the next request: whether the frame
    // stands, and how many bytes are dropped with the verdict.
    struct Tail
    {
        bool frameStands = true;
        qint64 dropped = 0;
    };

    static constexpr char closingByte = 0x08;
    // The meter acknowledges commands with the byte that asks for a next packet.
    static constexpr char ackByte = ReplyText::nextPacket;

    explicit StreamFramer(QByteArray& pending);

    // One chunk as the port delivered it, for frames of frameSize bytes. While
    // awaitingAck, the meter's one-byte acknowledgement of the stream start
    // is removed from the front; only the stream's first bytes can be it.
    Arrival accept(const QByteArray& chunk, int frameSize, bool awaitingAck);
    // The next unit at the front of the pending bytes, taken off them.
    Cut next(int frameSize);
    // Drops the pending bytes and the frame under way.
    void reset();
    // The pending bytes begin a unit that is not whole yet.
    bool unitUnderWay() const { return !pending.isEmpty(); }

    // A reply longer than a frame may carry a closing byte by chance, with the
    // real one behind it; a single other byte behind a whole frame was added
    // to it on the line.
    static Tail judgeTail(const QByteArray& frame, const QByteArray& arrivedAfter);

private:
    QByteArray& pending;
    // The unit at the front of the pending bytes began with a chunk shorter
    // than a frame.
    bool frontBeganShort = false;
};

#endif
