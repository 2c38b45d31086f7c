#include "data/MeterDataBuffer.h"
#include "data/StoreFlags.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStream.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include <QLoggingCategory>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {
constexpr int replyTimeoutMs = 8000;
constexpr qint64 nextSampleDelayNs = 25 * 1000000LL;
constexpr float streamPeriod = 0.1f;
// A meter's line falling silent inside a reply: well beyond a USB adapter's
// latency timer and the link's quiet time, well within a stop's wait.
constexpr int lineSilenceMs = 100;

using Kind = MeterStream::Kind;

QList<float> storedRow(const MeterDataBuffer& store, int row)
{
    QList<float> values;
    for (int c = 0; c < store.numChan; ++c)
        values.append(store.write_data_vecs[c]->at(row));
    return values;
}

// What the link stores for a data frame: each value in single precision,
// less the channel's zero offset (offsets[0] is the status group's).
QList<float> predictedRow(const MeterStream::Frame& frame, const QList<float>& offsets)
{
    QList<float> values;
    for (int c = 0; c + 1 < frame.decimals.size(); ++c)
        values.append(float(MeterStream::value(frame.sample, c, frame.decimals.at(c + 1))) - offsets.value(c + 1));
    return values;
}

// Sends bytes as a meter whose line falls silent for pauseMs after the first
// `at` of them. Called in the meter's thread, which it holds meanwhile.
void sendWithPause(EmulatedMeter& line, const QByteArray& bytes, int at, int pauseMs)
{
    line.send(bytes.left(at));
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    line.send(bytes.mid(at));
}

QList<quint32> decPosOf(const QSignalSpy& spy, int emission)
{
    return spy.at(emission).first().value<QList<quint32>>();
}
} // namespace

// A streaming meter over a real pty: frames paced by the link, decoded into
// the sample store with zero offsets, and the meter's peak, range and format
// reports passed on.
class StreamTest : public QObject
{
    Q_OBJECT

    MeterModel model;
    std::unique_ptr<EmulatedMeter> meter;
    std::unique_ptr<MeterStream> stream;
    std::unique_ptr<MeterDataBuffer> store;
    std::unique_ptr<SerialInterface> link;

    int rows() const { return int(store->writeIndex + 1); }

    // Streams until the meter sent `frames` frames and the link asked for the
    // next one after each that it polls for.
    void streamFrames(float period, int frames, int requests)
    {
        stream->setFrameLimit(frames);
        link->startStreaming(meter->portPath(), period);
        QTRY_COMPARE_WITH_TIMEOUT(stream->frames().size(), frames, replyTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(meter->commands(EmulatedMeter::NEXT_SAMPLE).size(), requests, replyTimeoutMs);
        // Time for a request too many, or a row too many, to show.
        QTest::qWait(150);
        QCOMPARE(meter->commands(EmulatedMeter::NEXT_SAMPLE).size(), requests);
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.data.*=false"));
        qRegisterMetaType<QList<quint32>>();
        qRegisterMetaType<QList<double>>();
        qRegisterMetaType<Settings>();
    }

    void init()
    {
        resetSerialLinkState();
        StoreFlags::reset();
        model = MeterModels::threeAxisGaussmeter();
        meter = std::make_unique<EmulatedMeter>();
        QVERIFY(meter->isOpen());
        stream = std::make_unique<MeterStream>(*meter, model);
        store = std::make_unique<MeterDataBuffer>();
        store->init(0, 4096, QStringLiteral("KTR"));
        store->setADCSetting(model.channels(), 1);
        link = std::make_unique<SerialInterface>();
        link->init(meter->portPath(), store.get());
        link->setNumChan(model.channels() + 1);
    }

    void cleanup()
    {
        link.reset();
        stream.reset();
        meter.reset();
        store.reset();
    }

    void framesBecomeRows_data()
    {
        QTest::addColumn<int>("seed");
        QTest::newRow("whole frames") << 0;
        QTest::newRow("frames in pieces") << 5;
    }

    void framesBecomeRows()
    {
        QFETCH(int, seed);
        if (seed != 0)
            meter->setChunking(true, quint32(seed), 7);
        TraceRecorder traces;
        QSignalSpy samples(link.get(), &SerialInterface::readyDataSample);
        QSignalSpy formats(link.get(), &SerialInterface::overRangeChanged);
        const QDateTime before = QDateTime::currentDateTime();

        streamFrames(streamPeriod, 5, 5);

        // The port was closed: the stream opened it.
        QVERIFY(traces.contains("ERROR/STREAM: Unable to Open Port"));
        QCOMPARE(meter->commands().first().code, quint8(EmulatedMeter::STREAM));
        QCOMPARE(meter->commands(EmulatedMeter::STREAM).size(), 1);
        QCOMPARE(link->frameSize, 25);
        QCOMPARE(link->port->readBufferSize(), qint64(25));
        QCOMPARE(link->readState, int(SerialInterface::READ_STREAM));
        QVERIFY(!serialLinkState().awaitStreamAck);

        const QList<MeterStream::Frame> frames = stream->frames();
        QCOMPARE(rows(), 5);
        QCOMPARE(samples.count(), 5);
        for (int r = 0; r < rows(); ++r) {
            QCOMPARE(storedRow(*store, r), predictedRow(frames[r], link->zeroOffsets));
            const QDateTime time = store->write_time_vector->at(r);
            QCOMPARE(time.timeSpec(), Qt::LocalTime);
            QVERIFY(time >= before && time <= QDateTime::currentDateTime());
            if (r > 0)
                QVERIFY(time >= store->write_time_vector->at(r - 1));
        }
        QCOMPARE(link->lastSampleIndex, 4);
        QCOMPARE(link->fieldType, 0);
        // However the port cut them, five replies were five frames.
        QCOMPARE(link->counters.frames, quint64(5));
        QCOMPARE(link->counters.droppedBytes, quint64(0));
        QCOMPARE(link->counters.resyncs, quint64(0));
        QCOMPARE(link->counters.timeouts, quint64(0));
        // Only the first frame changes the format: field type and decimals are new.
        QCOMPARE(formats.count(), 1);
        QCOMPARE(decPosOf(formats, 0), QList<quint32>({ 0, 1, 1, 1, 0, 0 }));

        // Each request follows its frame by the pacing delay, and comes before the next frame.
        const QList<EmulatedMeter::Command> requests = meter->commands(EmulatedMeter::NEXT_SAMPLE);
        for (int j = 0; j < requests.size(); ++j) {
            QVERIFY2(requests[j].atNs - frames[j].atNs >= nextSampleDelayNs,
                     qPrintable(QString::number((requests[j].atNs - frames[j].atNs) / 1000) + " us"));
            if (j + 1 < frames.size())
                QVERIFY(requests[j].atNs < frames[j + 1].atNs);
        }
    }

    // Without a period the link asks for nothing: the meter's first frame only.
    void periodZeroAsksForNothing()
    {
        QSignalSpy samples(link.get(), &SerialInterface::readyDataSample);
        link->startStreaming(meter->portPath(), 0.0f);
        QTRY_COMPARE_WITH_TIMEOUT(samples.count(), 1, replyTimeoutMs);
        QTest::qWait(300);
        QCOMPARE(meter->commands(EmulatedMeter::NEXT_SAMPLE).size(), 0);
        QCOMPARE(rows(), 1);
        QCOMPARE(storedRow(*store, 0), predictedRow(stream->frames().first(), link->zeroOffsets));
    }

    void peakFrames()
    {
        stream->planFrame(1, Kind::Peak);
        stream->planFrame(2, Kind::ZeroPeak);
        link->zeroOffsets[1] = 0.5f;
        TraceRecorder traces;
        QSignalSpy peaks(link.get(), &SerialInterface::newPeakReceived);
        QSignalSpy samples(link.get(), &SerialInterface::readyDataSample);

        streamFrames(streamPeriod, 4, 4);

        QCOMPARE(peaks.count(), 2);
        const QList<MeterStream::Frame> frames = stream->frames();
        QList<double> expected;
        for (int c = 0; c < model.channels(); ++c)
            expected.append(MeterStream::value(1, c, frames[1].decimals.at(c + 1)) - (c == 0 ? 0.5 : 0.0));
        const QList<double> first = peaks.at(0).at(0).value<QList<double>>();
        QCOMPARE(first.size(), expected.size());
        for (int c = 0; c < expected.size(); ++c)
            QCOMPARE(first[c], expected[c]);
        QCOMPARE(peaks.at(0).at(1).toBool(), false);
        // The meter's zeros after a peak-hold reset, whatever the offsets make of them.
        QCOMPARE(peaks.at(1).at(0).value<QList<double>>(), QList<double>({ -0.5, 0.0, 0.0 }));
        QCOMPARE(peaks.at(1).at(1).toBool(), true);
        QCOMPARE(traces.count("STATUS/PEAKHOLD: Peak reset detected"), 1);
        QCOMPARE(traces.count("STATUS/SERIAL: New Peak Received"), 2);

        // Peak rows hold the channel peaks only, channel 1 first.
        QCOMPARE(rows(), 4);
        QCOMPARE(samples.count(), 2);
        QCOMPARE(storedRow(*store, 1), QList<float>({ float(expected[0]), float(expected[1]), float(expected[2]) }));
        QCOMPARE(storedRow(*store, 2), QList<float>({ -0.5f, 0.0f, 0.0f }));
        QCOMPARE(storedRow(*store, 3), predictedRow(frames[3], link->zeroOffsets));
        QCOMPARE(link->fieldType, 0);
    }

    void rangeChangedAtTheMeter_data()
    {
        QTest::addColumn<bool>("inPieces");
        QTest::newRow("whole frame") << false;
        QTest::newRow("frame in pieces") << true;
    }

    void rangeChangedAtTheMeter()
    {
        QFETCH(bool, inPieces);
        stream->planFrame(1, Kind::RangeChange);
        stream->setFrameLimit(2);
        // Pieces shorter than a frame: the first carries the status byte.
        if (inPieces)
            meter->setChunking(true, 3, 7);
        TraceRecorder traces;
        QSignalSpy stops(link.get(), &SerialInterface::readyStop);

        link->startStreaming(meter->portPath(), streamPeriod);
        QTRY_COMPARE_WITH_TIMEOUT(stops.count(), 1, replyTimeoutMs);
        QTest::qWait(150);

        QCOMPARE(stops.count(), 1);
        QCOMPARE(rows(), 1);
        QVERIFY(traces.contains("STATUS/SERIAL: ADC setting change detected"));
        if (inPieces) {
            // A frame that began short ends the stream in the link.
            QCOMPARE(link->readState, int(SerialInterface::READ_IDLE));
            QCOMPARE(link->fieldType, -1);
            QCOMPARE(meter->commands(EmulatedMeter::NEXT_SAMPLE).size(), 1);
            QCOMPARE(meter->commands().last().code, quint8(EmulatedMeter::STOP));
        } else {
            // A whole frame leaves the stopping to Meter; the request went out before it was read.
            QCOMPARE(link->readState, int(SerialInterface::READ_STREAM));
            QVERIFY(meter->commands(EmulatedMeter::NEXT_SAMPLE).size() >= 1);
        }
    }

    // Bytes inserted by a noisy line: every row in the store is a sample the
    // meter sent, every frame whose reply came through clean is stored, and
    // neither a range change nor a peak is read from garbled bytes. The
    // polling goes on: the meter is asked for every frame it has.
    void noisyLine_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("inPieces");
        QTest::newRow("0.1 %") << 0.001 << 7u << false;
        QTest::newRow("1 %") << 0.01 << 11u << false;
        QTest::newRow("1 %, in pieces") << 0.01 << 29u << true;
    }

    void noisyLine()
    {
        QFETCH(double, rate);
        QFETCH(quint32, seed);
        QFETCH(bool, inPieces);
        constexpr int frameCount = 90;
        for (int sample : { 7, 41, 77 })
            stream->planFrame(sample, Kind::Peak);
        stream->planFrame(23, Kind::ZeroPeak);
        for (int sample : { 15, 60 })
            stream->planFrame(sample, Kind::StrayAck);
        stream->setDecimalsFrom(30, 2, 3);
        stream->setFieldTypeFrom(80, 1);
        // Last, so that the stream it ends has nothing more to send.
        stream->planFrame(frameCount - 1, Kind::RangeChange);
        if (inPieces)
            meter->setChunking(true, seed, 7);
        meter->setNoise(rate, seed);
        TraceRecorder traces;
        QSignalSpy stops(link.get(), &SerialInterface::readyStop);
        QSignalSpy peaks(link.get(), &SerialInterface::newPeakReceived);

        stream->setFrameLimit(frameCount);
        link->startStreaming(meter->portPath(), streamPeriod);
        QTRY_COMPARE_WITH_TIMEOUT(stream->frames().size(), frameCount, 30000);
        QTest::qWait(150);

        const QList<MeterStream::Frame> frames = stream->frames();
        int garbled = 0;
        int cleanRangeChanges = 0;
        int row = 0;
        int peak = 0;
        for (const MeterStream::Frame& frame : frames) {
            const bool clean = frame.inserted == 0;
            garbled += clean ? 0 : 1;
            if (frame.kind == Kind::RangeChange) {
                cleanRangeChanges += clean ? 1 : 0;
                continue;
            }
            const bool isPeak = frame.kind == Kind::Peak || frame.kind == Kind::ZeroPeak;
            QList<float> expected = predictedRow(frame, link->zeroOffsets);
            if (frame.kind == Kind::ZeroPeak)
                expected = QList<float>({ 0.0f, 0.0f, 0.0f });
            const bool stored = row < rows() && storedRow(*store, row) == expected;
            QVERIFY2(stored || !clean, qPrintable(QStringLiteral("clean frame %1 not stored").arg(frame.sample)));
            if (stored)
                ++row;
            if (isPeak && stored) {
                QVERIFY(peak < peaks.count());
                QCOMPARE(peaks.at(peak).at(1).toBool(), frame.kind == Kind::ZeroPeak);
                ++peak;
            }
        }
        QVERIFY2(row == rows(), qPrintable(QStringLiteral("row %1 is no sample the meter sent").arg(row)));
        QCOMPARE(peak, peaks.count());
        QVERIFY(garbled > 0);
        QVERIFY(traces.countStartingWith("ERROR/SERIAL: Not a frame, bytes dropped: ") > 0);
        QVERIFY(stops.count() >= cleanRangeChanges && stops.count() <= 1);
        // One request per reply, whatever became of it.
        const int requests = meter->commands(EmulatedMeter::NEXT_SAMPLE).size();
        QVERIFY(requests <= frameCount);

        // The counters account for every reply and every dropped byte: each
        // reply read as a frame or dropped whole asked for the next, except a
        // range change whose frame came in pieces, which ends the stream.
        const LinkCounters& counted = link->counters;
        quint64 tracedDrops = 0;
        const QString dropTrace = QStringLiteral("ERROR/SERIAL: Not a frame, bytes dropped: ");
        for (const QString& line : traces.lines()) {
            if (line.startsWith(dropTrace))
                tracedDrops += line.mid(dropTrace.size()).toULongLong();
        }
        QCOMPARE(counted.droppedBytes, tracedDrops);
        QVERIFY(counted.droppedBytes > 0);
        QVERIFY(counted.frames >= quint64(rows()));
        const quint64 replies = counted.frames + counted.resyncs;
        QVERIFY2(replies == quint64(requests) || replies == quint64(requests) + 1,
                 qPrintable(QStringLiteral("%1 frames, %2 resyncs, %3 requests")
                                .arg(counted.frames)
                                .arg(counted.resyncs)
                                .arg(requests)));
        QCOMPARE(counted.timeouts, quint64(0));
    }

    void stopWithAFrameInFlight_data()
    {
        QTest::addColumn<bool>("strayAck");
        QTest::addColumn<bool>("headRead"); // the link read the frame's first byte before the stop
        QTest::addColumn<int>("pauseAt");   // bytes of the frame before the meter's pause; negative: from its end
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("the rest byte by byte") << false << false << 1 << 0;
        QTest::newRow("a pause after the status byte") << false << false << 1 << lineSilenceMs;
        QTest::newRow("a pause after the status byte the link read") << false << true << 1 << lineSilenceMs;
        QTest::newRow("a pause before the closing byte") << false << false << -1 << lineSilenceMs;
        QTest::newRow("a pause after a stray acknowledgement") << true << false << 1 << lineSilenceMs;
    }

    // The meter's answer to the last request is still on the line when the
    // stream is stopped, and its rest may come after a pause: the settings
    // asked for next are read right.
    void stopWithAFrameInFlight()
    {
        QFETCH(bool, strayAck);
        QFETCH(bool, headRead);
        QFETCH(int, pauseAt);
        QFETCH(int, pauseMs);
        model.installInto(*meter);
        QSignalSpy samples(link.get(), &SerialInterface::readyDataSample);
        link->startStreaming(meter->portPath(), 0.0f);
        QTRY_COMPARE_WITH_TIMEOUT(samples.count(), 1, replyTimeoutMs);
        QByteArray lateFrame = stream->frames().first().bytes;
        if (strayAck)
            lateFrame.prepend(char(EmulatedMeter::ACK));
        const int restPause = (pauseAt < 0 ? lateFrame.size() + pauseAt : pauseAt) - 1;
        // The frame's first byte is on the line before the stop is written.
        meter->send(lateFrame.left(1));
        if (headRead)
            QTRY_COMPARE_WITH_TIMEOUT(link->byteBuffer.size(), 1, replyTimeoutMs);
        // Its rest follows once the stop reached the meter, byte by byte. The
        // handler outlives this function in the meter's thread.
        auto inFlight = std::make_shared<std::atomic<bool>>(true);
        const QByteArray rest = lateFrame.mid(1);
        EmulatedMeter* line = meter.get();
        meter->addHandler([inFlight, rest, restPause, pauseMs, line](const EmulatedMeter::Command& command) {
            if (command.code == EmulatedMeter::SYNC && inFlight->exchange(false))
                sendWithPause(*line, rest, restPause, pauseMs);
        });
        meter->setChunking(true, 5, 1);
        QSignalSpy settings(link.get(), &SerialInterface::settingsReceived);
        TraceRecorder traces;

        link->stop();
        link->getSettings();
        QTRY_COMPARE_WITH_TIMEOUT(settings.count(), 1, replyTimeoutMs);

        QVERIFY(!*inFlight);
        QCOMPARE(traces.countStartingWith("STATUS/SERIAL: Bytes dropped after stop: "), 1);
        const Settings received = settings.first().first().value<Settings>();
        QCOMPARE(int(received.currFreq), 10);
        QCOMPARE(int(received.adcIndex), 1);
        QVERIFY(received.dcWithPh);
        QCOMPARE(rows(), 1);
        QCOMPARE(link->counters.frames, quint64(1));
    }

    void lateFrameBeforeAnErase_data()
    {
        QTest::addColumn<int>("pauseAt"); // bytes of the frame before the meter's pause; negative: from its end
        QTest::newRow("a pause after the status byte") << 1;
        QTest::newRow("a pause before the closing byte") << -1;
    }

    // The meter answers the request before the stop only once the stop is
    // over, with a pause inside the frame: no byte of it acknowledges the
    // erase that follows.
    void lateFrameBeforeAnErase()
    {
        QFETCH(int, pauseAt);
        static constexpr int eraseMs = 300;
        QSignalSpy samples(link.get(), &SerialInterface::readyDataSample);
        link->startStreaming(meter->portPath(), 0.0f);
        QTRY_COMPARE_WITH_TIMEOUT(samples.count(), 1, replyTimeoutMs);
        const QByteArray lateFrame = stream->frames().first().bytes;
        const int at = pauseAt < 0 ? lateFrame.size() + pauseAt : pauseAt;
        auto stopped = std::make_shared<std::atomic<bool>>(false);
        auto inFlight = std::make_shared<std::atomic<bool>>(true);
        EmulatedMeter* line = meter.get();
        meter->addHandler([stopped, inFlight, lateFrame, at, line](const EmulatedMeter::Command& command) {
            if (command.code == EmulatedMeter::STOP)
                *stopped = true;
            else if (command.code == EmulatedMeter::SYNC && *stopped && inFlight->exchange(false))
                sendWithPause(*line, lateFrame, at, lineSilenceMs);
            else if (command.code == EmulatedMeter::ERASE) {
                std::this_thread::sleep_for(std::chrono::milliseconds(eraseMs));
                line->send(QByteArray(1, char(EmulatedMeter::ACK)));
            }
        });
        meter->setChunking(true, 5, 1);
        QSignalSpy erased(link.get(), &SerialInterface::deleteComplete);
        qint64 erasedAtNs = 0;
        connect(link.get(), &SerialInterface::deleteComplete, this,
                [&erasedAtNs] { erasedAtNs = EmulatedMeter::nowNs(); });

        link->stop();
        link->deleteAll();
        QTRY_COMPARE_WITH_TIMEOUT(erased.count(), 1, replyTimeoutMs);
        QVERIFY(meter->waitForQuiet(150, replyTimeoutMs));
        QTest::qWait(50);

        QVERIFY(!*inFlight);
        QCOMPARE(erased.count(), 1);
        QCOMPARE(meter->commands(EmulatedMeter::ERASE).size(), 1);
        // The meter's own acknowledgement, not a byte of the frame before it.
        QVERIFY(erasedAtNs - meter->commands(EmulatedMeter::ERASE).first().atNs >= (eraseMs - 50) * 1000000LL);
        QCOMPARE(rows(), 1);
    }

    // The frame after the request is read as it is and becomes the zero of
    // every later frame.
    void rezeroing()
    {
        link->zeroOffsets = { 0.0f, 5.0f, 5.0f, 5.0f, 0.0f, 0.0f };
        TraceRecorder traces;
        QSignalSpy samples(link.get(), &SerialInterface::readyDataSample);
        connect(link.get(), &SerialInterface::readyDataSample, this, [&] {
            // The spy has counted this sample already.
            if (samples.count() == 1)
                link->rezeroRequested = true;
        });

        streamFrames(streamPeriod, 4, 4);

        const QList<MeterStream::Frame> frames = stream->frames();
        QCOMPARE(rows(), 4);
        QCOMPARE(storedRow(*store, 0), predictedRow(frames[0], { 0.0f, 5.0f, 5.0f, 5.0f }));
        const QList<float> zero = predictedRow(frames[1], { 0.0f, 0.0f, 0.0f, 0.0f });
        QCOMPARE(storedRow(*store, 1), zero);
        QCOMPARE(link->zeroOffsets, QList<float>({ 0.0f, zero[0], zero[1], zero[2], 0.0f, 0.0f }));
        for (int r = 2; r < 4; ++r)
            QCOMPARE(storedRow(*store, r), predictedRow(frames[r], link->zeroOffsets));
        QVERIFY(!link->rezeroRequested);
        QCOMPARE(traces.count("STATUS/SERIAL: Rezeroing"), 1);
    }

    void formatChanges_data()
    {
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QList<quint32>>("decPos");
        QTest::addColumn<QString>("trace");
        QTest::newRow("field type DC to AC (0x08 to 0x18)") << 1 << -1 << 0 << QList<quint32>({ 0, 1, 1, 1, 0, 0 })
                                                            << "";
        QTest::newRow("decimals of group 2 from 1 to 3") << 0 << 2 << 3 << QList<quint32>({ 0, 1, 3, 1, 0, 0 }) << "";
        // Passed on unclamped; the column format decides what it shows.
        QTest::newRow("decimals of group 1 to 7") << 0 << 1 << 7 << QList<quint32>({ 0, 7, 1, 1, 0, 0 })
                                                  << "decPos= 7 serialNumChan 4";
    }

    void formatChanges()
    {
        QFETCH(int, fieldType);
        QFETCH(int, group);
        QFETCH(int, decimals);
        QFETCH(QList<quint32>, decPos);
        QFETCH(QString, trace);
        stream->setFieldTypeFrom(2, fieldType);
        if (group >= 0)
            stream->setDecimalsFrom(2, group, decimals);
        TraceRecorder traces;
        QSignalSpy formats(link.get(), &SerialInterface::overRangeChanged);

        streamFrames(streamPeriod, 3, 3);

        QCOMPARE(formats.count(), 2);
        QCOMPARE(decPosOf(formats, 1), decPos);
        QCOMPARE(link->fieldType, fieldType);
        QCOMPARE(rows(), 3);
        QCOMPARE(storedRow(*store, 2), predictedRow(stream->frames().at(2), link->zeroOffsets));
        if (!trace.isEmpty())
            QVERIFY2(traces.contains(trace), qPrintable(traces.lines().join('\n')));
    }

    // A stray acknowledgement shifts the frames by one byte from then on;
    // they are still read right.
    void strayAcknowledgement()
    {
        stream->planFrame(1, Kind::StrayAck);
        streamFrames(streamPeriod, 4, 4);
        const QList<MeterStream::Frame> frames = stream->frames();
        QCOMPARE(rows(), 4);
        for (int r = 0; r < 4; ++r)
            QCOMPARE(storedRow(*store, r), predictedRow(frames[r], link->zeroOffsets));
    }

    void noSampleEndsThePolling()
    {
        stream->planFrame(1, Kind::NoSample);
        TraceRecorder traces;
        link->startStreaming(meter->portPath(), streamPeriod);
        QTRY_COMPARE_WITH_TIMEOUT(stream->frames().size(), 2, replyTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(traces.contains("ERROR/SERIAL DATA: Data = 0xFFFFFFFFFFFF"), replyTimeoutMs);
        QTest::qWait(300);
        QCOMPARE(meter->commands(EmulatedMeter::NEXT_SAMPLE).size(), 1);
        QCOMPARE(stream->frames().size(), 2);
        QCOMPARE(rows(), 1);
    }

    // A frame without its valid bit is dropped and asks for exactly one next.
    void invalidStatusAsksOnce()
    {
        stream->planFrame(1, Kind::InvalidStatus);
        streamFrames(streamPeriod, 4, 4);
        const QList<MeterStream::Frame> frames = stream->frames();
        QCOMPARE(rows(), 3);
        QCOMPARE(storedRow(*store, 0), predictedRow(frames[0], link->zeroOffsets));
        QCOMPARE(storedRow(*store, 1), predictedRow(frames[2], link->zeroOffsets));
        QCOMPARE(storedRow(*store, 2), predictedRow(frames[3], link->zeroOffsets));
    }

    void noChannelsSendsNothing()
    {
        link->setNumChan(0);
        QVERIFY(link->port->open(QIODevice::ReadWrite));
        TraceRecorder traces;
        link->startStreaming(meter->portPath(), streamPeriod);
        QVERIFY(traces.contains("ERROR/STREAM: Properties not saved properly2"));
        QTest::qWait(200);
        QVERIFY(meter->received().isEmpty());
        QCOMPARE(link->readState, int(SerialInterface::READ_IDLE));
    }
};

TARNWICK_TEST_MAIN(StreamTest)
#include "tst_stream.moc"
