#include "control/MeterFixture.h"
#include "control/eventTimer.h"
#include "link/SerialInterface.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include <QLoggingCategory>
#include <QTimer>

namespace {
constexpr int startUpLimitMs = 60000;
constexpr qint64 msNs = 1000000;

QList<int> codes(const QList<EmulatedMeter::Command>& commands)
{
    QList<int> list;
    for (const EmulatedMeter::Command& c : commands)
        list.append(c.code);
    return list;
}
} // namespace

// Start-up over a pty when the meter is slow or silent: the retries, the
// give-ups and what a stray byte does, the Meter driven directly.
class MeterStartupFaultsTest : public MeterFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.link.*=false\ntarnwick.data.*=false"));
    }

    void cleanup() { stopMeter(); }

private:
    qint64 requestedAtNs = -1;

    // When the first properties request began: its status comes just before
    // the time-out starts, on the emulator's clock.
    void stampFirstRequest()
    {
        requestedAtNs = -1;
        connect(meter.get(), &Meter::setStatus, this, [this](const QString& text) {
            if (requestedAtNs < 0 && text == QStringLiteral("Requesting Properties"))
                requestedAtNs = EmulatedMeter::nowNs();
        });
    }

    // The retry came after the time-out: the stop that precedes it is at
    // least the 3 s after the first request began. Measured from the request
    // itself, not from its first byte on the wire: opening the port and a
    // busy machine may hold that back by any amount.
    bool timedOutAfter(const EmulatedMeter::Command& retry) const
    {
        qint64 stopAt = -1;
        for (const EmulatedMeter::Command& c : em->commands()) {
            if (c.code == EmulatedMeter::STOP && c.atNs < retry.atNs)
                stopAt = c.atNs;
        }
        // A precise timer may end up to a millisecond early.
        return requestedAtNs >= 0 && stopAt >= 0 && stopAt - requestedAtNs >= 2999 * msNs;
    }

private slots:

    // The first request after connecting has one retry: a silent first
    // properties request is sent again after the time-out and the stop.
    void silentFirstPropertiesRequestIsRetriedOnce()
    {
        QVERIFY(startMeter(MeterModels::batteryImpedanceMeter()));
        em->setSilentFor(EmulatedMeter::GET_PROP, 1);
        stampFirstRequest();
        meter->onGuiInitComplete();
        QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready"), startUpLimitMs);

        const QList<EmulatedMeter::Command> props = em->commands(EmulatedMeter::GET_PROP);
        QCOMPARE(props.size(), 2);
        QVERIFY(timedOutAfter(props.at(1)));
        QList<EmulatedMeter::Command> between;
        for (const EmulatedMeter::Command& c : em->commands()) {
            if (c.atNs > props.at(0).atNs && c.atNs < props.at(1).atNs)
                between.append(c);
        }
        QCOMPARE(codes(between), QList<int>({ EmulatedMeter::SYNC, EmulatedMeter::STOP, EmulatedMeter::SYNC }));
        QCOMPARE(statusTexts().mid(0, 3), QStringList({ "Requesting Properties", "Time Out", "Requesting Properties" }));
        QCOMPARE(statusTexts().count("Time Out"), 1);
        QCOMPARE(lost->count(), 0);
    }

    // Properties never answered: the retry, then the give-up with the
    // connection lost, and the panel left disabled.
    void propertiesNeverAnswered()
    {
        QVERIFY(startMeter(MeterModels::batteryImpedanceMeter()));
        em->setSilent(true);
        TraceRecorder trace;
        stampFirstRequest();
        meter->onGuiInitComplete();
        QTRY_COMPARE_WITH_TIMEOUT(lost->count(), 1, startUpLimitMs);

        const QList<EmulatedMeter::Command> props = em->commands(EmulatedMeter::GET_PROP);
        QCOMPARE(props.size(), 2);
        QVERIFY(timedOutAfter(props.at(1)));
        QCOMPARE(statusTexts().count("Time Out"), 2);
        QVERIFY(trace.contains("ERROR/TIMEOUT: Get Prop Failed"));
        QVERIFY(trace.contains("ERROR/TIMEOUT: Out of retries"));
        QCOMPARE(lost->first().at(0).toString(), QStringLiteral("USB Connection Lost"));
        QCOMPARE(lost->first().at(1).toString(), QStringLiteral("USB connection lost to Quenmark Meter"));
        QCOMPARE(ready->last().at(0).toBool(), false);
        QCOMPARE(ready->last().at(1).toString(), QStringLiteral("Reconnect meter USB connection"));
        QCOMPARE(created->count(), 0);
        QVERIFY(!meter->timer->timer->isActive());
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QVERIFY(!meter->serialInterface->port->isOpen());
    }

    // Settings out of retries: the start-up begins again with the properties.
    void settingsGiveUpRestartsWithProperties()
    {
        QVERIFY(startMeter(MeterModels::batteryImpedanceMeter()));
        meter->timer->retries = 1;   // one retry per operation keeps the run short
        em->setSilentFor(EmulatedMeter::GET_SETT, 2);
        TraceRecorder trace;
        meter->onGuiInitComplete();
        QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready"), startUpLimitMs);

        QCOMPARE(requests(startUpRequests()),
                 QList<int>({ EmulatedMeter::GET_PROP, EmulatedMeter::GET_SETT, EmulatedMeter::GET_SETT,
                              EmulatedMeter::GET_PROP, EmulatedMeter::GET_SETT }));
        QCOMPARE(trace.count("ERROR/TIMEOUT: Get Settings Failed"), 2);
        QCOMPARE(trace.count("ERROR/TIMEOUT: Retry Get Settings"), 1);
        QCOMPARE(statusTexts().count("Time Out"), 2);
        QCOMPARE(created->count(), 1);
        QCOMPARE(lost->count(), 0);
    }

    // After the start-up, a stray byte from the meter starts no time-out.
    void strayByteAfterReadyStartsNoTimeout()
    {
        QVERIFY(startMeter(MeterModels::batteryImpedanceMeter()));
        meter->onGuiInitComplete();
        QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready"), startUpLimitMs);
        QSignalSpy read(meter->serialInterface, &SerialInterface::restartTimeout);
        em->send(QByteArray(1, 0x42));
        QTRY_VERIFY_WITH_TIMEOUT(read.count() >= 1, startUpLimitMs);
        // The byte was read and the Meter told: no operation runs, so no
        // time-out was started that could still come.
        QVERIFY(!meter->timer->timer->isActive());
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QVERIFY(!statusTexts().contains("Time Out"));
    }


    // The settings reply that a Stream press asks for starts the stream.
    void confirmedSettingsStartTheStream()
    {
        MeterModel model = MeterModels::batteryImpedanceMeter();
        model.settingsText = ":CURR_FREQ=1:REC_CHG=0:";   // 1 s
        QVERIFY(startMeter(model));
        meter->onGuiInitComplete();
        QTRY_VERIFY_WITH_TIMEOUT(lastStatusIs("Ready"), startUpLimitMs);
        status->clear();

        meter->onStreaming(true);
        QTRY_COMPARE_WITH_TIMEOUT(meter->currentOperation(), OP_STREAM, startUpLimitMs);
        QCOMPARE(statusTexts().mid(0, 2), QStringList({ "Confirming Settings", "Settings Received" }));
        QVERIFY(statusTexts().contains("Streaming Data"));
        QVERIFY(meter->timer->timer->isActive());
        QCOMPARE(meter->timer->interval, 3000);   // 1 s period, plus the grace
        QCOMPARE(meter->timer->retries, short(2));
        QTRY_COMPARE_WITH_TIMEOUT(em->commands(EmulatedMeter::STREAM).size(), 1, startUpLimitMs);

        meter->onReadyStop();
        QCOMPARE(meter->currentOperation(), OP_NONE);
        QCOMPARE(meter->timer->countdown, short(2));
    }
};

TARNWICK_TEST_MAIN(MeterStartupFaultsTest)
#include "tst_meterstartupfaults.moc"
