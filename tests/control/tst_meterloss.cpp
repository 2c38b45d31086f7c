#include "control/LiveFixture.h"
#include "control/eventTimer.h"
#include "link/SerialInterface.h"
#include "support/TestMain.h"

#include <QLoggingCategory>

namespace {
constexpr int sampleLimitMs = 15000;
constexpr int lossLimitMs = 20000;
} // namespace

// A stream that stalls and a line that drops, against an emulated meter over
// a pty: the time-outs and retries on the wire, then the loss reported once,
// the port closed, and "Connection Lost" left on the status bar.
class MeterLossTest : public LiveFixture
{
    Q_OBJECT

    QStringList statusesAfter(const QString& text) const
    {
        const QStringList all = statusTexts();
        const int at = all.lastIndexOf(text);
        return at < 0 ? QStringList() : all.mid(at + 1);
    }

    void verifyLost()
    {
        QTRY_COMPARE_WITH_TIMEOUT(lost->count(), 1, lossLimitMs);
        QCOMPARE(lost->first().at(0).toString(), QStringLiteral("USB Connection Lost"));
        QCOMPARE(lost->first().at(1).toString(), QStringLiteral("USB connection lost to ") + meter->settings->meterName);
        QVERIFY(lastStatusIs("Connection Lost"));
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QVERIFY(!meter->timer->timer->isActive());
        QVERIFY(!meter->serialInterface->port->isOpen());
        QCOMPARE(ready->last(), QList<QVariant>({ false, QStringLiteral("Reconnect meter USB connection") }));
        // Nothing retries on the dead port.
        const int statuses = status->count();
        QTest::qWait(2500);
        QCOMPARE(status->count(), statuses);
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false")); }

    void cleanup() { stopLive(); }

    // At 1 s the stall times out after about 3 s; the retry stops the
    // stream, waits 250 ms and starts it again; two more time-outs without a
    // sample give up.
    void stallEndsInConnectionLost()
    {
        QVERIFY(startLive(MeterModels::threeAxisGaussmeter()));
        QCOMPARE(meter->settings->streamPeriod, 1.0f);
        stream->setFrameLimit(3);
        QList<qint64> timeOutsNs;
        connect(meter.get(), &Meter::setStatus, this, [&](const QString& text) {
            if (text == QLatin1String("Time Out"))
                timeOutsNs.append(EmulatedMeter::nowNs());
        });
        meter->onStreaming(true);
        QTRY_COMPARE_WITH_TIMEOUT(dataReady->count(), 3, sampleLimitMs);
        verifyLost();

        QCOMPARE(timeOutsNs.size(), 3);
        const double firstMs = double(timeOutsNs.first() - stream->frames().last().atNs) / 1e6;
        QVERIFY2(firstMs > 2800.0 && firstMs < 3600.0, qPrintable(QString::number(firstMs)));
        // Each retry: SYNC and STOP (the time-out's stop), SYNC and STOP
        // again, 250 ms, and the stream command.
        const QList<EmulatedMeter::Command> commands = em->commands();
        QList<int> streamAt;
        for (int i = 0; i < commands.size(); ++i) {
            if (commands.at(i).code == EmulatedMeter::STREAM)
                streamAt.append(i);
        }
        QCOMPARE(streamAt.size(), 3);
        for (int retry = 1; retry < 3; ++retry) {
            const int at = streamAt.at(retry);
            QList<int> before;
            for (int i = at - 4; i < at; ++i)
                before.append(commands.at(i).code);
            QCOMPARE(before, QList<int>({ EmulatedMeter::SYNC, EmulatedMeter::STOP, EmulatedMeter::SYNC,
                                          EmulatedMeter::STOP }));
            const double pauseMs = double(commands.at(at).atNs - commands.at(at - 1).atNs) / 1e6;
            QVERIFY2(pauseMs >= 250.0, qPrintable(QString::number(pauseMs)));
        }
        QVERIFY(statusesAfter("Connection Lost").isEmpty());
    }

    // The line drops mid-stream: the time-outs find it.
    void droppedLineMidStream()
    {
        QVERIFY(startLive(withPeriodCode(MeterModels::threeAxisGaussmeter(), 1)));
        meter->onStreaming(true);
        QTRY_VERIFY_WITH_TIMEOUT(dataReady->count() >= 5, sampleLimitMs);
        em->dropLine();
        verifyLost();
    }
};

TARNWICK_TEST_MAIN(MeterLossTest)
#include "tst_meterloss.moc"
