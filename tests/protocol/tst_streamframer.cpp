#include "protocol/StreamFramer.h"
#include "support/TestMain.h"
#include "support/WireBytes.h"

namespace {
// Three channels: a status group, three value groups and the closing 0x08.
constexpr int frameSize = 25;

QByteArray group(quint8 first, quint32 magnitude, int decimals)
{
    QByteArray out;
    out.append(char(first));
    out.append(char(decimals & 0x07));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((magnitude >> shift) & 0xFF));
    return out;
}

QByteArray frame(quint8 status, quint32 sample = 1)
{
    return group(status, sample, 0) + group(0, 1000 + sample, 1) + group(0, 2000 + sample, 1)
        + group(0, 3000 + sample, 1) + bytes({ 0x08 });
}

const QByteArray data = frame(0x08);
const QByteArray peak = frame(0x28);
const QByteArray rangeChange = frame(0x0A);

// The frame with one byte a noisy line added at `at`.
QByteArray withNoise(const QByteArray& bytes, int at, char noise = 0x55)
{
    QByteArray out = bytes;
    out.insert(at, noise);
    return out;
}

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
        const StreamFramer::Arrival arrival = framer.accept(chunk, size, awaitingAck);
        if (arrival.ackRemoved)
            events.append("ack removed");
        if (arrival.ackSettled)
            awaitingAck = false;
        events.append(fitName(arrival.fit));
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
    void cutting_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("awaitingAck");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QByteArray>("pending");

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
        QTest::newRow("stray acknowledgement in pieces")
            << QList<QByteArray>({ bytes({ 0x08 }) + data.left(5), data.mid(5, 19), data.mid(24) }) << false
            << QStringList({ "short", "additional", "additional", "frame 26 began short" }) << QByteArray();
        QTest::newRow("stray acknowledgement, then a frame")
            << QList<QByteArray>({ bytes({ 0x08 }) + data + peak }) << false
            << QStringList({ "longer", "frame 26", "frame 25" }) << QByteArray();
        QTest::newRow("no sample") << QList<QByteArray>({ QByteArray(frameSize, char(0xFF)) }) << false
                                   << QStringList({ "whole", "no sample 25" }) << QByteArray();
        QTest::newRow("noise inside a frame") << QList<QByteArray>({ withNoise(data, 10) }) << false
                                              << QStringList({ "longer", "resync, 26 dropped" }) << QByteArray();
        QTest::newRow("noise inside a frame in pieces")
            << QList<QByteArray>({ withNoise(data, 3).left(7), withNoise(data, 3).mid(7) }) << false
            << QStringList({ "short", "additional", "resync, 26 dropped" }) << QByteArray();
        // The frame is whole; what follows it is judged by its tail.
        QTest::newRow("noise behind a frame") << QList<QByteArray>({ withNoise(data, 25) }) << false
                                              << QStringList({ "longer", "frame 25" }) << bytes({ 0x55 });
        QTest::newRow("a byte lost: the reply waits for one more")
            << QList<QByteArray>({ data.left(10) + data.mid(11) }) << false << QStringList({ "short" })
            << data.left(10) + data.mid(11);
        QTest::newRow("a lost byte made up by the next reply")
            << QList<QByteArray>({ data.left(10) + data.mid(11), peak }) << false
            << QStringList({ "short", "additional", "resync, 49 dropped" }) << QByteArray();
    }

    void cutting()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, awaitingAck);
        QFETCH(QStringList, events);
        QFETCH(QByteArray, pending);
        QByteArray buffer;
        StreamFramer framer(buffer);
        QCOMPARE(feed(framer, chunks, awaitingAck), events);
        QCOMPARE(buffer, pending);
    }

    // The frame's bytes come out as they went in.
    void unitsAreTheFramesBytes()
    {
        QByteArray buffer;
        StreamFramer framer(buffer);
        framer.accept(bytes({ 0x08 }) + data + peak.left(20), frameSize, false);
        const StreamFramer::Cut first = framer.next(frameSize);
        QCOMPARE(first.kind, StreamFramer::CutKind::Frame);
        QCOMPARE(first.unit, bytes({ 0x08 }) + data);
        QCOMPARE(framer.next(frameSize).kind, StreamFramer::CutKind::None);
        framer.accept(peak.mid(20), frameSize, false);
        const StreamFramer::Cut second = framer.next(frameSize);
        QCOMPARE(second.unit, peak);
        QVERIFY(!second.beganShort);
        QVERIFY(buffer.isEmpty());
    }

    void aFrameOfNoGroupFramesNothing()
    {
        QByteArray buffer;
        StreamFramer framer(buffer);
        QCOMPARE(feed(framer, { data }, false, 1), QStringList({ "longer" }));
        QVERIFY(buffer.isEmpty());
    }

    void resetForgetsTheFrameUnderWay()
    {
        QByteArray buffer;
        StreamFramer framer(buffer);
        framer.accept(data.left(4), frameSize, false);
        framer.reset();
        QVERIFY(buffer.isEmpty());
        QCOMPARE(feed(framer, { data }, false), QStringList({ "whole", "frame 25" }));
    }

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
        const StreamFramer::Tail tail = StreamFramer::judgeTail(data, after);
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
        for (quint32 i = 0; i < 600; ++i) {
            QByteArray reply = frame(i % 7 == 3 ? 0x28 : 0x08, i);
            const bool noisy = i % 5 == 2;
            if (noisy)
                reply = withNoise(reply, int(i % 24) + 1, char(0x40 + i % 64));
            wireBytes += reply.size();

            QList<QByteArray> pieces;
            for (int at = 0; at < reply.size(); at += 7)
                pieces.append(reply.mid(at, 7));
            StreamFramer::Cut cut;
            while (cut.kind == StreamFramer::CutKind::None && !pieces.isEmpty()) {
                framer.accept(pieces.takeFirst(), frameSize, false);
                cut = framer.next(frameSize);
            }
            // The rest of the reply comes in before the request goes out.
            QByteArray after = buffer;
            buffer.clear();
            for (const QByteArray& piece : pieces)
                after += piece;

            if (cut.kind == StreamFramer::CutKind::Frame) {
                const StreamFramer::Tail tail = StreamFramer::judgeTail(cut.unit, after);
                QCOMPARE(tail.frameStands, !noisy);
                if (!noisy)
                    QCOMPARE(cut.unit, reply);
                framed += tail.frameStands ? cut.unit.size() : 0;
                dropped += tail.dropped;
            } else {
                QCOMPARE(cut.kind, StreamFramer::CutKind::Resync);
                QVERIFY(noisy);
                dropped += cut.dropped + after.size();
            }
        }
        QCOMPARE(framed + dropped, wireBytes);
        QCOMPARE(framed, qint64(600 - 120) * frameSize);
    }
};

TARNWICK_TEST_MAIN(StreamFramerTest)
#include "tst_streamframer.moc"
