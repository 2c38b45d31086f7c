#include "data/MeterDataBuffer.h"
#include "data/StoreFlags.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "link/PtyLinkTest.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStream.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QList>
#include <QLoggingCategory>
#include <QSignalSpy>

#include <functional>
#include <memory>

// A meter that misbehaves: garbage in any reply state, silence, a line that
// drops in the middle of a stream. The link must neither crash nor hang, and
// must answer the next good reply as if nothing had happened.
class LinkFaultsTest : public PtyLinkTest
{
    Q_OBJECT

    MeterModel model;

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false"));
        qRegisterMetaType<Properties>();
        qRegisterMetaType<Settings>();
        qRegisterMetaType<QList<double>>();
    }

    void init()
    {
        StoreFlags::reset();
        model = MeterModels::threeAxisGaussmeter();
        QVERIFY(startLink());
    }

    void cleanup()
    {
        stopLink();
    }

    void garbageInAReplyStateIsSurvived_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("properties") << int(SerialInterface::READ_PROPERTIES) << 3u;
        QTest::newRow("settings") << int(SerialInterface::READ_SETTINGS) << 17u;
        QTest::newRow("ADC settings") << int(SerialInterface::READ_ADC_SETTINGS) << 5u;
        QTest::newRow("detect") << int(SerialInterface::READ_DETECT) << 11u;
        QTest::newRow("set time") << int(SerialInterface::READ_SET_TIME) << 23u;
    }

    void garbageInAReplyStateIsSurvived()
    {
        QFETCH(int, state);
        QFETCH(quint32, seed);
        QVERIFY(link->port->open(QIODevice::ReadWrite));
        link->readState = state;
        link->frameSize = SerialInterface::textPacketSize;
        meter->setChunking(true, seed, 13);
        meter->sendGarbage(300, seed);
        QVERIFY(meter->waitForQuiet(300, 10000));
        // Whatever the link made of it (and whatever it asked back), it settles.
        QTRY_VERIFY_WITH_TIMEOUT(meter->isQuietFor(500), 10000);
        QCoreApplication::processEvents();

        // A good reply afterwards is read as usual.
        meter->setChunking(false);
        meter->clearRecord();
        model.installInto(*meter);
        QSignalSpy settings(link.get(), &SerialInterface::settingsReceived);
        link->getSettings();
        // The reply may be read inside the request's own waits.
        QTRY_COMPARE_WITH_TIMEOUT(settings.count(), 1, 8000);
        const Settings received = settings.last().first().value<Settings>();
        QCOMPARE(int(received.currFreq), 10);
        QCOMPARE(int(received.adcIndex), 1);
    }

    void garbageStreamFramesAreDropped()
    {
        MeterDataBuffer store;
        store.init(0, 4096, QStringLiteral("KTR"));
        store.setADCSetting(3, 1);
        link->init(meter->portPath(), &store);
        link->setNumChan(4);
        link->startStreaming(meter->portPath(), 0.0f);
        QSignalSpy samples(link.get(), &SerialInterface::readyDataSample);
        QSignalSpy peaks(link.get(), &SerialInterface::newPeakReceived);
        meter->setChunking(true, 99, 9);
        meter->sendGarbage(25 * 40, 99);
        QVERIFY(meter->waitForQuiet(300, 10000));
        QTest::qWait(300);
        // Rows only come from frames that decoded (samples or peaks); never more than were sent.
        QVERIFY(store.getNumRecords() <= 40);
        QCOMPARE(qint64(samples.count() + peaks.count()), store.getNumRecords());
    }

    void silentMeterGivesNoReplyUntilItSpeaks()
    {
        model.installInto(*meter);
        meter->setSilent(true);
        QSignalSpy props(link.get(), &SerialInterface::serialPropRcvd);
        link->getProperties();
        QVERIFY(!props.wait(1500));
        QCOMPARE(link->readState, int(SerialInterface::READ_PROPERTIES));

        // The retry on the same open port reaches the meter once it answers.
        meter->setSilent(false);
        link->getProperties();
        QTRY_COMPARE_WITH_TIMEOUT(props.count(), 1, 8000);
        QCOMPARE(props.last().first().value<Properties>().meterName, QString("KTR"));
    }

    void droppedLineEndsTheStreamWithoutAHang()
    {
        MeterStream stream(*meter, model);
        MeterDataBuffer store;
        store.init(0, 4096, QStringLiteral("KTR"));
        store.setADCSetting(model.channels(), 1);
        link->init(meter->portPath(), &store);
        link->setNumChan(model.channels() + 1);
        link->startStreaming(meter->portPath(), 0.05f);
        QTRY_VERIFY_WITH_TIMEOUT(store.getNumRecords() >= 3, 8000);

        meter->dropLine();
        QTest::qWait(300);
        const qint64 rows = store.getNumRecords();
        QVERIFY(rows <= stream.frames().size());

        // Requests on the dead line give up or time out within their own waits.
        QSignalSpy settings(link.get(), &SerialInterface::settingsReceived);
        QElapsedTimer clock;
        clock.start();
        link->getSettings();
        link->stop();
        QVERIFY(clock.elapsed() < 15000);
        QVERIFY(!settings.wait(500));
        QCOMPARE(store.getNumRecords(), rows);
    }
};

TARNWICK_TEST_MAIN(LinkFaultsTest)
#include "tst_linkfaults.moc"
