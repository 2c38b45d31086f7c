#include "control/LiveFixture.h"
#include "support/FileSizeLimit.h"
#include "support/TestMain.h"

#include <QLoggingCategory>

#include <cerrno>

namespace {
constexpr int sampleLimitMs = 20000;
// Room for the header line and a few data lines of the gaussmeter.
constexpr qint64 smallDisk = 400;
} // namespace

// A recording's file while the recording runs, against an emulated meter
// streaming every 0.1 s: the samples reach the disk about a second after they
// came, and a file that cannot take more ends the recording as a pause does,
// with the user told why, while the stream goes on.
class MeterRecordWritesTest : public LiveFixture
{
    Q_OBJECT

    // The record file as it stands, read through a handle of its own.
    QByteArray recordBytes() const
    {
        QFile file(recordPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString lastStatus() const { return status->isEmpty() ? QString() : status->last().first().toString(); }

    // Every line of the file holds the frame of its place, in order.
    bool linesHoldTheFrames(const QStringList& lines) const
    {
        const QList<MeterStream::Frame> frames = dataFrames();
        const QList<quint32> decPos = meter->settings->adcSetting.rangeFormat.decPos;
        if (lines.size() > frames.size())
            return false;
        for (int i = 0; i < lines.size(); ++i) {
            if (!lineHoldsFrame(lines.at(i), frames.at(i), decPos, model.channels())) {
                qWarning() << "line" << i << lines.at(i);
                return false;
            }
        }
        return true;
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false")); }

    void cleanup() { stopLive(); }

    // The header is there as the recording starts; once the stream stops,
    // every sample is there while the recording still runs, and the stop
    // adds nothing.
    void recordingIsOnDiskWhileItRuns()
    {
        constexpr int n = 25;
        QVERIFY(startLive(withPeriodCode(MeterModels::threeAxisGaussmeter(), 1)));
        stream->setFrameLimit(n);
        answerFileDialogWith(QStringLiteral("live.csv"));
        meter->onReadyRecord(true);
        QTRY_VERIFY_WITH_TIMEOUT(recordBytes().startsWith("#Time,Bx (gauss),By (gauss),Bz (gauss)\n"), sampleLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(dataReady->count(), n, sampleLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(recordLines().size(), n, sampleLimitMs);
        QCOMPARE(meter->currentOperation(), OP_RECORD);
        const QByteArray during = recordBytes();

        meter->onReadyStop();
        QCOMPARE(recordBytes(), during);
        QCOMPARE(during.count('#'), 1);
        QCOMPARE(during.count("\r\n"), n);
        QVERIFY(linesHoldTheFrames(recordLines()));
    }

    // The disk fills up a second into the recording: the recording stops as
    // a pause would, keeping the whole lines written; the status and a
    // warning give the file and the system's reason; the stream goes on;
    // with room again, the next recording works.
    void aRecordFileThatFillsUpStopsTheRecording()
    {
        QVERIFY(startLive(withPeriodCode(MeterModels::threeAxisGaussmeter(), 1)));
        QSignalSpy warned(meter.get(), &Meter::recordingFailed);
        answerFileDialogWith(QStringLiteral("full.csv"));
        FileSizeLimit full(smallDisk);
        QVERIFY(full.isActive());
        meter->onReadyRecord(true);
        QTRY_COMPARE_WITH_TIMEOUT(warned.count(), 1, sampleLimitMs);
        const QString reason = qt_error_string(EFBIG);
        const QString message = warned.first().at(1).toString();
        QVERIFY2(message.contains(recordPath) && message.contains(reason), qPrintable(message));
        QVERIFY(!warned.first().at(0).toString().isEmpty());

        QVERIFY(!StoreFlags::recording);
        QCOMPARE(meter->currentOperation(), OP_STREAM);
        QVERIFY(!meter->endRecording);
        QCOMPARE(buttons->last(), QList<QVariant>({ true, false }));
        const int before = dataReady->count();
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= before + 5, sampleLimitMs);
        QCOMPARE(meter->currentOperation(), OP_STREAM);
        const QString shown = lastStatus();
        QVERIFY2(shown.contains(recordPath) && shown.contains(reason), qPrintable(shown));

        const QByteArray bytes = recordBytes();
        QVERIFY(bytes.size() <= smallDisk);
        QVERIFY(bytes.startsWith("#Time,"));
        QVERIFY(bytes.endsWith("\r\n"));
        const QStringList lines = recordLines();
        QCOMPARE(bytes.count("\r\n"), lines.size());
        QVERIFY(!lines.isEmpty());
        QVERIFY(linesHoldTheFrames(lines));
        QCOMPARE(warned.count(), 1);

        full.lift();
        meter->onReadyStop();
        answerFileDialogWith(QStringLiteral("second.csv"));
        meter->onReadyRecord(true);
        QTRY_VERIFY_WITH_TIMEOUT(recordLines().size() >= 3, sampleLimitMs);
        QCOMPARE(meter->currentOperation(), OP_RECORD);
        QVERIFY(StoreFlags::recording);
        meter->onReadyStop();
        QCOMPARE(warned.count(), 1);
        QVERIFY(recordBytes().startsWith("#Time,"));
    }
};

TARNWICK_TEST_MAIN(MeterRecordWritesTest)
#include "tst_meterrecordwrites.moc"
