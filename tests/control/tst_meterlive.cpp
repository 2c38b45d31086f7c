#include "control/LiveFixture.h"
#include "control/eventTimer.h"
#include "link/SerialInterface.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace {
constexpr int sampleLimitMs = 20000;

// The commands of these codes the meter received, in order.
QList<int> codesOf(const QList<EmulatedMeter::Command>& commands, const QList<int>& kinds)
{
    QList<int> codes;
    for (const EmulatedMeter::Command& c : commands) {
        if (kinds.contains(c.code))
            codes.append(c.code);
    }
    return codes;
}
} // namespace

// Streaming and recording from an emulated meter over a pty, the Meter driven
// directly: the samples' values and texts, stops, zeroing, single samples,
// recording to a file, and a peak-hold stream's supervision.
class MeterLiveTest : public LiveFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false"));
    }

    void cleanup() { stopLive(); }

    // Stream: every stored value is the meter's, the texts show the newest;
    // Stop ends the stream on the wire and in the panel; the next Stream
    // starts afresh.
    void streamAndStop()
    {
        QVERIFY(startLive(MeterModels::threeAxisGaussmeter()));
        status->clear();
        meter->onStreaming(true);
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= 5, sampleLimitMs);
        QCOMPARE(meter->currentOperation(), OP_STREAM);
        QVERIFY(meter->timer->timer->isActive());
        QCOMPARE(statusTexts().mid(0, 3),
                 QStringList({ "Confirming Settings", "Settings Received", "Streaming Data" }));
        QVERIFY(lastStatusIs("Streaming Data"));
        QCOMPARE(buttons->last().at(0).toBool(), true);

        const int n = meter->settings->adcSetting.numChan;
        const QList<MeterStream::Frame> frames = dataFrames();
        {
            QMutexLocker lock(meter->dataBuffer->new_data_mutex);
            const qint64 newest = meter->dataBuffer->writeIndex;
            QVERIFY2(newest >= 4 && newest < frames.size(),
                     qPrintable(QString("%1 of %2 frames").arg(newest).arg(frames.size())));
            for (int i = 0; i <= newest; ++i) {
                for (int c = 0; c < n; ++c)
                    QCOMPARE(meter->dataBuffer->write_data_vecs[c]->at(i), float(frameValue(frames.at(i), c)));
            }
            // The texts are those of the newest sample, in the range's format.
            const QList<QString> texts = *meter->dataBuffer->new_data;
            QCOMPARE(texts.size(), n + 1);
            QVERIFY2(QRegularExpression("^\\d+:\\d\\d:\\d\\d\\.\\d\\d\\d$").match(texts.first()).hasMatch(),
                     qPrintable(texts.first()));
            const RangeFormat& format = meter->settings->adcSetting.rangeFormat;
            for (int c = 0; c < n; ++c)
                QCOMPARE(texts.at(c + 1),
                         LegacyProtocol::formatDisplayValue(float(frameValue(frames.at(int(newest)), c)),
                                                            qint32(format.decPos.at(c + 1)),
                                                            qint32(format.intPos.at(c + 1)), format.maxRanges.at(c)));
        }
        QVERIFY(meter->plotT0.isValid());

        meter->onReadyStop();
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QVERIFY(!meter->timer->timer->isActive());
        QVERIFY(lastStatusIs("Ready"));
        QCOMPARE(buttons->last(), QList<QVariant>({ false, false }));
        QVERIFY(em->waitForQuiet(300, 3000));
        const QList<int> tail = codesOf(em->commands(), { EmulatedMeter::NEXT_SAMPLE, EmulatedMeter::STOP });
        QCOMPARE(tail.last(), int(EmulatedMeter::STOP));
        const int samples = dataReady->count();
        QTest::qWait(300);
        QCOMPARE(dataReady->count(), samples);

        // After a stop the next stream clears the view and the peaks.
        QSignalSpy cleared(meter.get(), &Meter::clear_data);
        meter->onStreaming(true);
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= samples + 2, sampleLimitMs);
        QCOMPARE(cleared.count(), 1);
        QVERIFY(meter->dataBuffer->writeIndex < samples);
        meter->onReadyStop();
    }

    // A recording of N samples holds exactly N data lines, with the values
    // the meter sent; a Stop closes it, and the next Record asks for a new file.
    void recordNSamples()
    {
        constexpr int n = 40;
        QVERIFY(startLive(MeterModels::threeAxisGaussmeter()));
        stream->setFrameLimit(n);
        answerFileDialogWith(QStringLiteral("record.csv"));
        meter->onReadyRecord(true);
        QTRY_COMPARE_WITH_TIMEOUT(dataReady->count(), n, sampleLimitMs);
        QCOMPARE(fileDialog->count(), 1);
        QCOMPARE(meter->currentOperation(), OP_RECORD);
        QTest::qWait(200);

        meter->onReadyStop();
        const QStringList lines = recordLines();
        QCOMPARE(lines.size(), n);
        const QList<MeterStream::Frame> frames = dataFrames();
        QCOMPARE(frames.size(), n);
        const QList<quint32> decPos = meter->settings->adcSetting.rangeFormat.decPos;
        for (int i = 0; i < n; ++i)
            QVERIFY2(lineHoldsFrame(lines.at(i), frames.at(i), decPos, model.channels()), qPrintable(lines.at(i)));

        meter->onReadyRecord(true);
        QTRY_COMPARE_WITH_TIMEOUT(fileDialog->count(), 2, sampleLimitMs);
        meter->onReadyStop();
    }

    // Pause a recording, Stream (which clears the store and its record
    // file), then Record: a new file is asked for, not a recording into nothing.
    void recordAfterStreamAsksForAFile()
    {
        QVERIFY(startLive(MeterModels::threeAxisGaussmeter()));
        answerFileDialogWith(QStringLiteral("paused.csv"));
        meter->onReadyRecord(true);
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= 3, sampleLimitMs);
        meter->onReadyRecord(false);
        QCOMPARE(meter->endRecording, false);

        meter->onStreaming(true);
        const int before = dataReady->count();
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= before + 2, sampleLimitMs);
        meter->onStreaming(false);

        TraceRecorder trace;
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false\ntarnwick.control.live=true"));
        meter->onReadyRecord(true);
        QTRY_COMPARE_WITH_TIMEOUT(fileDialog->count(), 2, sampleLimitMs);
        initTestCase();
        QVERIFY(trace.containsText(QStringLiteral("ERROR/METER: No record file to resume")));
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= before + 5, sampleLimitMs);
        meter->onReadyStop();
        QVERIFY(!recordLines().isEmpty());
    }

    // Zero: the sample after the request is the zero of every later one.
    void zero()
    {
        QVERIFY(startLive(MeterModels::threeAxisGaussmeter()));
        meter->onStreaming(true);
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= 3, sampleLimitMs);
        meter->onReZero();
        const int asked = dataReady->count();
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= asked + 4, sampleLimitMs);
        meter->onReadyStop();

        const QList<MeterStream::Frame> frames = dataFrames();
        const int n = model.channels();
        QMutexLocker lock(meter->dataBuffer->new_data_mutex);
        const int stored = int(meter->dataBuffer->writeIndex) + 1;
        int zeroAt = -1;
        for (int i = 0; i < stored && zeroAt < 0; ++i) {
            if (meter->dataBuffer->write_data_vecs[0]->at(i) != float(frameValue(frames.at(i), 0)))
                zeroAt = i - 1;
        }
        QVERIFY(zeroAt >= asked - 1);
        QVERIFY(zeroAt < stored - 2);
        for (int i = zeroAt + 1; i < stored; ++i) {
            for (int c = 0; c < n; ++c) {
                const float expected = float(frameValue(frames.at(i), c)) - float(frameValue(frames.at(zeroAt), c));
                QCOMPARE(meter->dataBuffer->write_data_vecs[c]->at(i), expected);
            }
        }
    }

    // Period 0: each press brings one sample and ends on "Ready"; the next
    // press continues the same view and the same record file.
    void singleSamples()
    {
        QVERIFY(startLive(MeterModels::batteryImpedanceMeter()));
        QVERIFY(meter->singleSample);
        answerFileDialogWith(QStringLiteral("single.csv"));
        QSignalSpy cleared(meter.get(), &Meter::clear_data);

        meter->onStreaming(true);
        QTRY_COMPARE_WITH_TIMEOUT(dataReady->count(), 1, sampleLimitMs);
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QVERIFY(lastStatusIs("Ready"));
        QCOMPARE(buttons->last(), QList<QVariant>({ false, false }));
        QCOMPARE(newDataTexts().size(), 3);

        status->clear();
        meter->onStreaming(true);
        QTRY_COMPARE_WITH_TIMEOUT(dataReady->count(), 2, sampleLimitMs);
        QVERIFY(lastStatusIs("Ready"));
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(meter->dataBuffer->writeIndex, qint64(1));
        // The single sample ended its operation and its time-out with it:
        // nothing is left that could time out.
        QVERIFY(!meter->timer->timer->isActive());
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QVERIFY(!statusTexts().contains("Time Out"));

        // Recorded single samples go on into one file.
        meter->onReadyRecord(true);
        QTRY_COMPARE_WITH_TIMEOUT(dataReady->count(), 3, sampleLimitMs);
        QTRY_VERIFY(lastStatusIs("Ready"));
        meter->onReadyRecord(true);
        QTRY_COMPARE_WITH_TIMEOUT(dataReady->count(), 4, sampleLimitMs);
        QTRY_VERIFY(lastStatusIs("Ready"));
        QCOMPARE(fileDialog->count(), 1);
        const QList<MeterStream::Frame> frames = dataFrames();
        const QStringList lines = recordLines();
        QCOMPARE(lines.size(), 2);
        const QList<quint32> decPos = meter->settings->adcSetting.rangeFormat.decPos;
        QVERIFY2(lineHoldsFrame(lines.at(0), frames.at(2), decPos, 2), qPrintable(lines.at(0)));
        QVERIFY2(lineHoldsFrame(lines.at(1), frames.at(3), decPos, 2), qPrintable(lines.at(1)));
    }

    // A peak-hold stream brings peak frames only: they fill the peak texts,
    // and their stall times out one period and 2 s after the last of them.
    void peakHoldStreamIsSupervised()
    {
        QVERIFY(startLive(MeterModels::threeAxisGaussmeter()));
        stream->setFieldTypeFrom(0, 2);
        stream->setFrameLimit(4);
        QSignalSpy peaks(meter.get(), &Meter::newPeakRCVD);
        qint64 timedOutAtNs = 0;
        connect(meter.get(), &Meter::setStatus, this, [&](const QString& text) {
            if (text == QLatin1String("Time Out") && timedOutAtNs == 0)
                timedOutAtNs = EmulatedMeter::nowNs();
        });
        meter->onStreaming(true);
        QTRY_COMPARE_WITH_TIMEOUT(stream->frames().size(), 4, sampleLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(timedOutAtNs != 0, 8000);
        meter->onReadyStop();

        QVERIFY(!peaks.isEmpty());
        QCOMPARE(peaks.last().first().value<QList<QString>>().size(), model.channels() + 1);
        const double afterLastMs = double(timedOutAtNs - stream->frames().last().atNs) / 1e6;
        const double limitMs = double(meter->settings->streamPeriod) * 1000.0 + 2000.0;
        QVERIFY2(afterLastMs > limitMs - 200.0 && afterLastMs < limitMs + 600.0, qPrintable(QString::number(afterLastMs)));
    }
};

TARNWICK_TEST_MAIN(MeterLiveTest)
#include "tst_meterlive.moc"
