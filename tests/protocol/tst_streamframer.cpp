/*
 * Checks how StreamFramer cuts a meter's byte stream into 25-byte frames. accept() takes a chunk
 * and reports how it fits; next(), called until it returns None, cuts frames, no-sample units,
 * resyncs that drop garbled bytes, and rests of earlier dropped replies. judgeTail() decides from
 * the bytes behind a frame whether it stands. droppedWithReply() tells the framer what followed a
 * dropped reply, which settles whether that reply's rest is still to come. Table rows give chunks
 * and the expected event log, and two long loops replay hundreds of clean and noisy replies and
 * account for every byte.
 */
#include "protocol/StreamFramer.h"
#include "support/TestMain.h"
#include "support/WireBytes.h"

namespace {
// Three channels: a status group, three value groups and the closing 0x08.
constexpr int frameSize = 25;

// Same six-byte layout as in the frame tests, without the sign flag, since every magnitude here is
// positive.
QByteArray group(quint8 first, quint32 magnitude, int decimals)
{
    QByteArray out;
    out.append(char(first));
    out.append(char(decimals & 0x07));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((magnitude >> shift) & 0xFF));
    return out;
}

// The values follow sample, so successive replies in the loops differ byte for byte. The status
// group holds sample itself.
QByteArray frame(quint8 status, quint32 sample = 1)
{
    return group(status, sample, 0) + group(0, 1000 + sample, 1) + group(0, 2000 + sample, 1)
        + group(0, 3000 + sample, 1) + bytes({ 0x08 });
}

// Fixed frames for the table rows, all with sample 1: data, peak and range change.
const QByteArray data = frame(0x08);
const QByteArray peak = frame(0x28);
const QByteArray rangeChange = frame(0x0A);

// The frame with one byte a noisy line added at `at`.
QByteArray withNoise(const QByteArray& bytes, int at, char noise = 0x55)
{
    // Inserting at `at` shifts everything from there on by one. With `at` at 24 or less, the
    // closing 0x08 moves to index 25.
    QByteArray out = bytes;
    out.insert(at, noise);
    return out;
}

// Names each Fit for the event log. The empty string is only reached by a value outside the enum.
QString fitName(StreamFramer::Fit fit)
{
    switch (fit) {
    case StreamFramer::Fit::Nothing:
        return "nothing";
    case StreamFramer::Fit::Additional:
        return "additional";
    case StreamFramer::Fit::Short:
        return "short";
    case StreamFramer::Fit::Whole:
        return "whole";
    case StreamFramer::Fit::Longer:
        return "longer";
    }
    return QString();
}

// Feeds the chunks in order and writes down what the framer reports: each
// chunk's fit, then every unit it cuts.
QStringList feed(StreamFramer& framer, const QList<QByteArray>& chunks, bool awaitingAck, int size = frameSize)
{
    QStringList events;
    for (const QByteArray& chunk : chunks) {
        // size is the frame length to cut. awaitingAck tells the framer that the stream's first
        // bytes may be its acknowledgement.
        const StreamFramer::Arrival arrival = framer.accept(chunk, size, awaitingAck);
        if (arrival.ackRemoved)
            events.append("ack removed");
        // Once the acknowledgement is settled, later chunks are fed as no longer awaiting it.
        if (arrival.ackSettled)
            awaitingAck = false;
        events.append(fitName(arrival.fit));
        // Drains every unit the buffered bytes allow before the next chunk arrives.
        for (;;) {
            const StreamFramer::Cut cut = framer.next(size);
            if (cut.kind == StreamFramer::CutKind::None)
                break;
            switch (cut.kind) {
            case StreamFramer::CutKind::Frame:
                events.append(QString("frame %1%2").arg(cut.unit.size()).arg(cut.beganShort ? " began short" : ""));
                break;
            case StreamFramer::CutKind::NoSample:
                events.append(QString("no sample %1").arg(cut.unit.size()));
                break;
            case StreamFramer::CutKind::Resync:
                events.append(QString("resync, %1 dropped").arg(cut.dropped));
                break;
            case StreamFramer::CutKind::Rest:
                events.append(QString("rest, %1 dropped").arg(cut.dropped));
                break;
            case StreamFramer::CutKind::None:
                break;
            }
        }
    }
    return events;
}
} // namespace

// Cutting a meter's stream into frames from byte fixtures alone: chunks of
// any size, the stream's acknowledgement, stray acknowledgements, noise.
class StreamFramerTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row feeds chunks in order, lists the events the framer must report, and gives the bytes
    // left pending. In the rows, whole means exactly a frame, short means less, longer means more,
    // additional means a chunk added to a unit under way, and nothing means no bytes once the
    // acknowledgement is removed.
    void cutting_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("awaitingAck");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QByteArray>("pending");
        const QByteArray ac = frame(0x18, 2);
        // 26 bytes: the 0x55 at index 10 pushes the closing 0x08 to index 25, so the first 25
        // bytes end in a value byte.
        const QByteArray noisy = withNoise(data, 10);
        // 27 bytes, with the closing 0x08 at index 26.
        const QByteArray noisyTwice = withNoise(withNoise(data, 5), 15);
        QByteArray closingChanged = data;
        // Frame-sized, but its last byte is not the closing 0x08.
        closingChanged[frameSize - 1] = 0x55;

        QTest::newRow("a whole frame") << QList<QByteArray>({ data }) << false << QStringList({ "whole", "frame 25" })
                                       << QByteArray();
        QTest::newRow("the stream's acknowledgement, then a frame")
            << QList<QByteArray>({ bytes({ 0x08 }) + data }) << true
            << QStringList({ "ack removed", "whole", "frame 25" }) << QByteArray();
        QTest::newRow("the acknowledgement alone, then a frame")
            << QList<QByteArray>({ bytes({ 0x08 }), data }) << true
            << QStringList({ "ack removed", "nothing", "whole", "frame 25" }) << QByteArray();
        // Only the stream's first bytes can be its acknowledgement.
        QTest::newRow("no acknowledgement awaited: 0x08 begins a frame")
            << QList<QByteArray>({ data.left(10), data.mid(10) }) << false
            << QStringList({ "short", "additional", "frame 25 began short" }) << QByteArray();
        QTest::newRow("short chunks") << QList<QByteArray>({ data.left(3), data.mid(3, 9), data.mid(12) }) << false
                                      << QStringList({ "short", "additional", "additional", "frame 25 began short" })
                                      << QByteArray();
        QTest::newRow("all but the closing byte, then it")
            << QList<QByteArray>({ data.left(24), data.mid(24) }) << false
            << QStringList({ "short", "additional", "frame 25 began short" }) << QByteArray();
        // The peak's first four bytes stay in the buffer, waiting for the rest.
        QTest::newRow("a frame and the start of the next")
            << QList<QByteArray>({ data + peak.left(4) }) << false << QStringList({ "longer", "frame 25" })
            << peak.left(4);
        QTest::newRow("the next completed by the following chunk")
            << QList<QByteArray>({ data + peak.left(4), peak.mid(4) }) << false
            << QStringList({ "longer", "frame 25", "additional", "frame 25" }) << QByteArray();
        QTest::newRow("peak frame") << QList<QByteArray>({ peak }) << false << QStringList({ "whole", "frame 25" })
                                    << QByteArray();
        QTest::newRow("range change in a short first chunk")
            << QList<QByteArray>({ rangeChange.left(3), rangeChange.mid(3) }) << false
            << QStringList({ "short", "additional", "frame 25 began short" }) << QByteArray();
        QTest::newRow("range change, whole") << QList<QByteArray>({ rangeChange }) << false
                                             << QStringList({ "whole", "frame 25" }) << QByteArray();
        // 08 08 ...: the closing byte is one further on.
        QTest::newRow("stray acknowledgement") << QList<QByteArray>({ bytes({ 0x08 }) + data }) << false
                                               << QStringList({ "longer", "frame 26" }) << QByteArray();
        // Even spread over three chunks, the leading 08 08 still yields a 26-byte unit.
        QTest::newRow("stray acknowledgement in pieces")
            << QList<QByteArray>({ bytes({ 0x08 }) + data.left(5), data.mid(5, 19), data.mid(24) }) << false
            << QStringList({ "short", "additional", "additional", "frame 26 began short" }) << QByteArray();
        QTest::newRow("stray acknowledgement, then a frame")
            << QList<QByteArray>({ bytes({ 0x08 }) + data + peak }) << false
            << QStringList({ "longer", "frame 26", "frame 25" }) << QByteArray();
        // An all-0xFF unit is cut as its own kind, not as a frame.
        QTest::newRow("no sample") << QList<QByteArray>({ QByteArray(frameSize, char(0xFF)) }) << false
                                   << QStringList({ "whole", "no sample 25" }) << QByteArray();
        // 26 bytes with no closing byte where a frame should end, so all of them are dropped.
        QTest::newRow("noise inside a frame") << QList<QByteArray>({ withNoise(data, 10) }) << false
                                              << QStringList({ "longer", "resync, 26 dropped" }) << QByteArray();
        QTest::newRow("noise inside a frame in pieces")
            << QList<QByteArray>({ withNoise(data, 3).left(7), withNoise(data, 3).mid(7) }) << false
            << QStringList({ "short", "additional", "resync, 26 dropped" }) << QByteArray();
        // The frame is whole; what follows it is judged by its tail.
        QTest::newRow("noise behind a frame") << QList<QByteArray>({ withNoise(data, 25) }) << false
                                              << QStringList({ "longer", "frame 25" }) << bytes({ 0x55 });
        // 24 bytes never make a unit, so they stay pending and no cut comes.
        QTest::newRow("a byte lost: the reply waits for one more")
            << QList<QByteArray>({ data.left(10) + data.mid(11) }) << false << QStringList({ "short" })
            << data.left(10) + data.mid(11);
        // The 24 pending bytes and the peak behind them, 49 in all, are dropped in one resync, and
        // the peak is lost with them.
        QTest::newRow("a lost byte made up by the next reply")
            << QList<QByteArray>({ data.left(10) + data.mid(11), peak }) << false
            << QStringList({ "short", "additional", "resync, 49 dropped" }) << QByteArray();
        // The rest of a reply dropped as garbled may come behind the next
        // request: up to its closing byte it is dropped, unless the next reply
        // reads as a whole where the bytes begin.
        QTest::newRow("the closing byte of a dropped reply ahead of the next frame")
            << QList<QByteArray>({ noisy.left(25), noisy.mid(25) + ac }) << false
            << QStringList({ "whole", "resync, 25 dropped", "longer", "rest, 1 dropped", "frame 25" }) << QByteArray();
        // The lone 0x08 comes as a short chunk. It is dropped as a rest only once ac follows.
        QTest::newRow("the closing byte of a dropped reply alone, then the next frame")
            << QList<QByteArray>({ noisy.left(25), noisy.mid(25), ac }) << false
            << QStringList({ "whole", "resync, 25 dropped", "short", "additional", "rest, 1 dropped", "frame 25" })
            << QByteArray();
        // The last value byte and the closing 0x08 left behind the first 25 are dropped together
        // as the rest.
        QTest::newRow("the last two bytes of a reply that gained two, then a peak frame")
            << QList<QByteArray>({ noisyTwice.left(25), noisyTwice.mid(25) + peak }) << false
            << QStringList({ "whole", "resync, 25 dropped", "longer", "rest, 2 dropped", "frame 25" }) << QByteArray();
        // 08 08 ...: read as a stray acknowledgement ahead of the frame.
        QTest::newRow("the closing byte of a dropped reply ahead of a frame with status 0x08")
            << QList<QByteArray>({ noisy.left(25), noisy.mid(25) + frame(0x08, 2) }) << false
            << QStringList({ "whole", "resync, 25 dropped", "longer", "frame 26" }) << QByteArray();
        // The rest is dropped ahead of a no-sample unit just as it is ahead of a frame.
        QTest::newRow("the closing byte of a dropped reply ahead of no sample")
            << QList<QByteArray>({ noisy.left(25), noisy.mid(25) + QByteArray(frameSize, char(0xFF)) }) << false
            << QStringList({ "whole", "resync, 25 dropped", "longer", "rest, 1 dropped", "no sample 25" })
            << QByteArray();
        // After the rest, the garbled ac goes whole, 26 bytes, on its own resync.
        QTest::newRow("a garbled reply behind the rest of a dropped one")
            << QList<QByteArray>({ noisy.left(25), noisy.mid(25) + withNoise(ac, 3) }) << false
            << QStringList({ "whole", "resync, 25 dropped", "longer", "rest, 1 dropped", "resync, 26 dropped" })
            << QByteArray();
        // With no 0x08 among them, the 25 bytes behind are dropped as a garbled unit, not as a
        // rest.
        QTest::newRow("no closing byte behind a dropped reply")
            << QList<QByteArray>({ noisy.left(25), QByteArray(frameSize, 0x55) }) << false
            << QStringList({ "whole", "resync, 25 dropped", "whole", "resync, 25 dropped" }) << QByteArray();
        // Dropped with its closing byte: nothing of it is still to come.
        QTest::newRow("a reply dropped whole, then a frame")
            << QList<QByteArray>({ noisy, ac }) << false
            << QStringList({ "longer", "resync, 26 dropped", "whole", "frame 25" }) << QByteArray();
        // A byte changed on the line: the reply was whole when it was dropped.
        QTest::newRow("a reply with its closing byte changed, then a frame")
            << QList<QByteArray>({ closingChanged, ac }) << false
            << QStringList({ "whole", "resync, 25 dropped", "whole", "frame 25" }) << QByteArray();
        // Nothing of the dropped reply is awaited here, so 08 08 is not read as a stray
        // acknowledgement and the frame is cut at 25.
        QTest::newRow("a reply with its closing byte changed, then a frame with status 0x08")
            << QList<QByteArray>({ closingChanged, frame(0x08, 2) }) << false
            << QStringList({ "whole", "resync, 25 dropped", "whole", "frame 25" }) << QByteArray();
    }

    void cutting()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, awaitingAck);
        QFETCH(QStringList, events);
        QFETCH(QByteArray, pending);
        QByteArray buffer;
        // The framer keeps uncut bytes in the buffer it is given, and the test then reads that
        // buffer as the pending bytes.
        StreamFramer framer(buffer);
        QCOMPARE(feed(framer, chunks, awaitingAck), events);
        QCOMPARE(buffer, pending);
    }

    // The frame's bytes come out as they went in.
    void unitsAreTheFramesBytes()
    {
        QByteArray buffer;
        StreamFramer framer(buffer);
        // One chunk holding a stray 0x08, a whole frame and 20 bytes of the peak.
        framer.accept(bytes({ 0x08 }) + data + peak.left(20), frameSize, false);
        const StreamFramer::Cut first = framer.next(frameSize);
        QCOMPARE(first.kind, StreamFramer::CutKind::Frame);
        // The stray byte stays in the unit, which is cut as 26 bytes.
        QCOMPARE(first.unit, bytes({ 0x08 }) + data);
        QCOMPARE(framer.next(frameSize).kind, StreamFramer::CutKind::None);
        framer.accept(peak.mid(20), frameSize, false);
        const StreamFramer::Cut second = framer.next(frameSize);
        QCOMPARE(second.unit, peak);
        // The peak began inside a chunk longer than a frame, and is expected not to count as
        // having begun short.
        QVERIFY(!second.beganShort);
        QVERIFY(buffer.isEmpty());
    }

    void aFrameOfNoGroupFramesNothing()
    {
        QByteArray buffer;
        StreamFramer framer(buffer);
        // With a frame size of 1 the 25 bytes fit as longer, yet no cut comes and the buffer still
        // ends empty.
        QCOMPARE(feed(framer, { data }, false, 1), QStringList({ "longer" }));
        QVERIFY(buffer.isEmpty());
    }

    void resetForgetsTheFrameUnderWay()
    {
        QByteArray buffer;
        StreamFramer framer(buffer);
        framer.accept(data.left(4), frameSize, false);
        // reset() also empties the buffer, so the next frame fits as whole instead of joining the
        // four stale bytes.
        framer.reset();
        QVERIFY(buffer.isEmpty());
        QCOMPARE(feed(framer, { data }, false), QStringList({ "whole", "frame 25" }));
    }

    // judgeTail(frame, after) tells whether the frame stands and how many bytes to drop. A single
    // non-0x08 byte behind it is dropped and the frame kept. A 0x08, or two or more bytes, drops
    // the frame too, counted with them: from 25 + 1 = 26 up to 25 + 25 = 50.
    void tails_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("stands");
        QTest::addColumn<int>("dropped");
        QTest::newRow("nothing") << QByteArray() << true << 0;
        QTest::newRow("one added byte") << bytes({ 0x55 }) << true << 1;
        // The frame's own closing byte may be the one behind it.
        QTest::newRow("a closing byte") << bytes({ 0x08 }) << false << 26;
        QTest::newRow("two bytes") << bytes({ 0x55, 0x56 }) << false << 27;
        QTest::newRow("a whole frame more") << data << false << 50;
    }

    void tails()
    {
        QFETCH(QByteArray, after);
        QFETCH(bool, stands);
        QFETCH(int, dropped);
        QByteArray buffer;
        StreamFramer framer(buffer);
        const StreamFramer::Tail tail = framer.judgeTail(data, after);
        QCOMPARE(tail.frameStands, stands);
        QCOMPARE(tail.dropped, qint64(dropped));
    }

    // Replies as the meter sends them, one per request, some with a byte a
    // noisy line added, each in pieces of 7 bytes. The next request goes out
    // once a frame or a resynchronisation came; what arrived until then is
    // the reply's tail. Every clean reply stands as it was sent, no garbled
    // one does, and every byte is either in a frame or counted as dropped.
    void requestedRepliesOnANoisyLine()
    {
        QByteArray buffer;
        StreamFramer framer(buffer);
        qint64 wireBytes = 0;
        qint64 framed = 0;
        qint64 dropped = 0;
        // Replies with i % 5 == 2 are noisy, 120 of the 600. Those with i % 7 == 3 are peaks.
        for (quint32 i = 0; i < 600; ++i) {
            QByteArray reply = frame(i % 7 == 3 ? 0x28 : 0x08, i);
            const bool noisy = i % 5 == 2;
            // The noise lands at index 1 to 24, behind the status byte. Its value runs from 0x40
            // to 0x7F, so it never equals the closing 0x08.
            if (noisy)
                reply = withNoise(reply, int(i % 24) + 1, char(0x40 + i % 64));
            wireBytes += reply.size();

            QList<QByteArray> pieces;
            for (int at = 0; at < reply.size(); at += 7)
                pieces.append(reply.mid(at, 7));
            StreamFramer::Cut cut;
            // Pieces go in until the first cut. The pieces still unsent are the rest of this
            // reply.
            while (cut.kind == StreamFramer::CutKind::None && !pieces.isEmpty()) {
                framer.accept(pieces.takeFirst(), frameSize, false);
                cut = framer.next(frameSize);
            }
            // The rest of the reply comes in before the request goes out.
            QByteArray after = buffer;
            // Clears the pending bytes so the next reply starts on an empty buffer, while after
            // keeps them to be judged.
            buffer.clear();
            for (const QByteArray& piece : pieces)
                after += piece;

            if (cut.kind == StreamFramer::CutKind::Frame) {
                const StreamFramer::Tail tail = framer.judgeTail(cut.unit, after);
                // A frame cut from a noisy reply must be rejected by its tail, and then none of
                // its bytes count as framed.
                QCOMPARE(tail.frameStands, !noisy);
                if (!noisy)
                    QCOMPARE(cut.unit, reply);
                framed += tail.frameStands ? cut.unit.size() : 0;
                dropped += tail.dropped;
            } else {
                QCOMPARE(cut.kind, StreamFramer::CutKind::Resync);
                QVERIFY(noisy);
                // Tells the framer what followed the dropped reply, so it knows whether any rest
                // of that reply is still to come.
                framer.droppedWithReply(after);
                // The resync's bytes and the tail behind it both count as dropped.
                dropped += cut.dropped + after.size();
            }
        }
        QCOMPARE(framed + dropped, wireBytes);
        // The 480 clean replies of 25 bytes each all stand as frames.
        QCOMPARE(framed, qint64(600 - 120) * frameSize);
    }

    void restOfADroppedReply_data()
    {
        // byTail rows reject a frame through judgeTail. The others drop a 25-byte garbled unit by
        // resync and then pass behind to droppedWithReply.
        QTest::addColumn<bool>("byTail"); // dropped for its tail, else as no frame
        QTest::addColumn<QByteArray>("behind");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("events");
        const QByteArray ac = frame(0x18, 2);
        // Noise at index 1 sits right behind the status byte, and the rows expect such a reply to
        // be dropped whole as 26 bytes.
        const QByteArray garbled = withNoise(frame(0x08, 2), 1);
        QTest::newRow("a tail without the closing byte")
            << true << bytes({ 0x55, 0x56 }) << QList<QByteArray>({ bytes({ 0x08 }) + ac })
            << QStringList({ "longer", "rest, 1 dropped", "frame 25" });
        // Nothing of it is to come: a garbled reply is dropped whole, not cut
        // behind its status byte.
        QTest::newRow("a tail with the closing byte") << true << bytes({ 0x55, 0x08 }) << QList<QByteArray>({ garbled })
                                                      << QStringList({ "longer", "resync, 26 dropped" });
        // The closing byte came before the request, so no rest is awaited and garbled is judged on
        // its own.
        QTest::newRow("the closing byte before the request")
            << false << bytes({ 0x08 }) << QList<QByteArray>({ garbled })
            << QStringList({ "longer", "resync, 26 dropped" });
        QTest::newRow("bytes without the closing byte before the request")
            << false << bytes({ 0x55 }) << QList<QByteArray>({ bytes({ 0x08 }) + ac })
            << QStringList({ "longer", "rest, 1 dropped", "frame 25" });
        // Nothing followed the 25 dropped bytes, so their closing byte is still awaited and the
        // next leading 0x08 is dropped as the rest.
        QTest::newRow("nothing before the request") << false << QByteArray()
                                                    << QList<QByteArray>({ bytes({ 0x08 }) + ac })
                                                    << QStringList({ "longer", "rest, 1 dropped", "frame 25" });
    }

    // What came behind a dropped reply before the next request tells whether
    // its rest is still to come.
    void restOfADroppedReply()
    {
        QFETCH(bool, byTail);
        QFETCH(QByteArray, behind);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, events);
        QByteArray buffer;
        StreamFramer framer(buffer);
        if (byTail) {
            // Only tails that reject the frame are used, so the framer treats the reply as
            // dropped.
            QVERIFY(!framer.judgeTail(data, behind).frameStands);
        } else {
            // The first 25 bytes of a reply with noise at 10 end in a value byte and are dropped,
            // while its closing byte is still to come.
            QCOMPARE(feed(framer, { withNoise(data, 10).left(frameSize) }, false),
                     QStringList({ "whole", "resync, 25 dropped" }));
            framer.droppedWithReply(behind);
        }
        QCOMPARE(feed(framer, chunks, false), events);
        QVERIFY(buffer.isEmpty());
    }

    // While the rest of a dropped reply is to come a unit is under way; behind
    // its closing byte the next one begins.
    void restUnderWay_data()
    {
        QTest::addColumn<QByteArray>("dropped");
        QTest::addColumn<QByteArray>("behind");
        QTest::addColumn<bool>("underWay");
        const QByteArray noisy = withNoise(data, 10);
        QTest::newRow("dropped with its closing byte") << noisy << QByteArray() << false;
        QTest::newRow("its closing byte to come") << noisy.left(frameSize) << QByteArray() << true;
        QTest::newRow("a byte of its rest") << noisy.left(frameSize) << bytes({ 0x55 }) << true;
        QTest::newRow("its closing byte") << noisy.left(frameSize) << bytes({ 0x08 }) << false;
        // Past the closing byte, 0x18 begins the next unit, so a unit is under way again.
        QTest::newRow("its closing byte and more") << noisy.left(frameSize) << bytes({ 0x08, 0x18 }) << true;
    }

    void restUnderWay()
    {
        QFETCH(QByteArray, dropped);
        QFETCH(QByteArray, behind);
        QFETCH(bool, underWay);
        QByteArray buffer;
        StreamFramer framer(buffer);
        framer.accept(dropped, frameSize, false);
        // The rest of the 26-byte reply is either in this unit already or still to come.
        QCOMPARE(framer.next(frameSize).kind, StreamFramer::CutKind::Resync);
        framer.accept(behind, frameSize, false);
        QCOMPARE(framer.next(frameSize).kind, StreamFramer::CutKind::None);
        QCOMPARE(framer.unitUnderWay(), underWay);
        // reset() also forgets an awaited rest.
        framer.reset();
        QVERIFY(!framer.unitUnderWay());
    }

    // As on a noisy line, but the rest of every reply dropped as garbled
    // comes only behind the next request, ahead of the next reply, in pieces
    // of 5 bytes: every clean reply stands as it was sent, and every byte is
    // either in a frame or counted as dropped.
    void lateRestsOfDroppedReplies()
    {
        QByteArray buffer;
        StreamFramer framer(buffer);
        static const quint8 statuses[] = { 0x08, 0x18, 0x28 };
        qint64 wireBytes = 0;
        qint64 framed = 0;
        qint64 dropped = 0;
        int clean = 0;
        QByteArray late;
        for (quint32 i = 0; i < 300; ++i) {
            const QByteArray sent = frame(statuses[i % 3], i);
            QByteArray reply = sent;
            // One byte is added when i % 4 == 1 and two when i % 8 == 3. The cases never meet,
            // since the second has i % 4 == 3.
            const int gained = i % 4 == 1 ? 1 : i % 8 == 3 ? 2 : 0;
            for (int g = 0; g < gained; ++g)
                reply = withNoise(reply, 7 + int(i % 11) + g, char(0x40 + i % 32));
            wireBytes += reply.size();
            clean += gained == 0 ? 1 : 0;

            QList<QByteArray> pieces;
            // What was left of the previous reply comes first, as it would behind the request.
            for (int at = 0; at < late.size(); at += 5)
                pieces.append(late.mid(at, 5));
            for (int at = 0; at < reply.size(); at += 5)
                pieces.append(reply.mid(at, 5));
            StreamFramer::Cut cut;
            while (!pieces.isEmpty()) {
                framer.accept(pieces.takeFirst(), frameSize, false);
                cut = framer.next(frameSize);
                // A rest is counted as dropped and cutting goes on, since the next reply may
                // already be whole in the buffer.
                if (cut.kind == StreamFramer::CutKind::Rest) {
                    dropped += cut.dropped;
                    cut = framer.next(frameSize);
                }
                if (cut.kind != StreamFramer::CutKind::None)
                    break;
            }
            // Nothing more came before the request: the rest is late.
            late.clear();
            for (const QByteArray& piece : pieces)
                late += piece;
            const QByteArray after = buffer;
            buffer.clear();

            if (gained == 0) {
                QCOMPARE(cut.kind, StreamFramer::CutKind::Frame);
                // A late 0x08 ahead of a clean reply with status 0x08 joins the unit as a stray
                // acknowledgement. So only the last 25 bytes are compared, and the extra byte
                // counts as dropped.
                QCOMPARE(cut.unit.right(frameSize), sent);
                QVERIFY(framer.judgeTail(cut.unit, after).frameStands);
                framed += frameSize;
                dropped += cut.unit.size() - frameSize;
            } else {
                QCOMPARE(cut.kind, StreamFramer::CutKind::Resync);
                // The first 25 bytes of a garbled reply are cut before its last byte or two are
                // fed, and the test expects those bytes to be late.
                QVERIFY(!late.isEmpty());
                framer.droppedWithReply(after);
                dropped += cut.dropped + after.size();
            }
        }
        // Bytes still late after the last reply were never cut, so they count as dropped.
        dropped += late.size();
        QCOMPARE(framed + dropped, wireBytes);
        // Only the clean replies add to framed, 25 bytes each.
        QCOMPARE(framed, qint64(clean) * frameSize);
    }
};

TARNWICK_TEST_MAIN(StreamFramerTest)
#include "tst_streamframer.moc"
