#include "control/LiveFixture.h"
#include "control/eventTimer.h"
#include "link/SerialInterface.h"
#include "support/TestMain.h"

#include <QLoggingCategory>

namespace {
constexpr int sampleLimitMs = 15000;
// Eleven time-outs of a recording at 0.1 s, with their retries.
constexpr int lossLimitMs = 45000;
} // namespace

// The line drops mid-recording, against an emulated meter over a pty: every
// sample that came before is in the record file, and the loss ends on
// "Connection Lost" with the port closed. (A program of its own: a
// recording's ten retries take half a minute.)
class MeterRecordLossTest : public LiveFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false")); }

    void cleanup() { stopLive(); }

    void droppedLineMidRecording()
    {
        constexpr int n = 12;
        QVERIFY(startLive(withPeriodCode(MeterModels::threeAxisGaussmeter(), 1)));
        stream->setFrameLimit(n);
        answerFileDialogWith(QStringLiteral("dropped.csv"));
        meter->onReadyRecord(true);
        QTRY_COMPARE_WITH_TIMEOUT(dataReady->count(), n, sampleLimitMs);
        em->dropLine();

        QTRY_COMPARE_WITH_TIMEOUT(lost->count(), 1, lossLimitMs);
        QVERIFY(lastStatusIs("Connection Lost"));
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QVERIFY(!meter->timer->timer->isActive());
        QVERIFY(!meter->serialInterface->port->isOpen());
        QCOMPARE(statusTexts().count("Time Out"), 11);

        const QStringList lines = recordLines();
        const QList<MeterStream::Frame> frames = dataFrames();
        QCOMPARE(lines.size(), n);
        const QList<quint32> decPos = meter->settings->adcSetting.rangeFormat.decPos;
        for (int i = 0; i < n; ++i)
            QVERIFY2(lineHoldsFrame(lines.at(i), frames.at(i), decPos, model.channels()), qPrintable(lines.at(i)));
    }
};

TARNWICK_TEST_MAIN(MeterRecordLossTest)
#include "tst_meterrecordloss.moc"
