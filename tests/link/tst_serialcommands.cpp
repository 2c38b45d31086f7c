/*
 * Checks that SerialInterface puts the expected six-byte commands on a real pty, where an emulated
 * meter reads them back. It also checks the pauses between those commands and the read state each
 * request leaves behind. init starts a link and meter for every test and cleanup stops them. Most
 * tests open the port first; the others leave opening to the request under test. WriteClock
 * timestamps each write the meter reads, so the gaps between commands can be measured. The meter's
 * command log gives the bytes in arrival order, and QSignalSpy catches the completion signals
 * where an acknowledgement matters.
 */
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "link/PtyLinkTest.h"
#include "support/EmulatedMeter.h"
#include "support/TestMain.h"
#include "support/WireBytes.h"

#include <QSignalSpy>

#include <functional>
#include <memory>

// The command set on the wire, read back by the emulated meter over a real pty.
class SerialCommandsTest : public PtyLinkTest
{
    Q_OBJECT


    void openLink()
    {
        // A request may open the port itself; this opens it up front so the test sees only the
        // request's own writes.
        QVERIFY(link->port->open(QIODevice::ReadWrite));
    }

private slots:
    void init()
    {
        // The shared link and emulated meter for this test come from startLink, and a false result
        // fails the test here.
        QVERIFY(startLink());
    }

    void cleanup()
    {
        stopLink();
    }

    // Each command template is a single code byte repeated six times, built by six(). For example,
    // CMD_SET must equal six bytes of 0x0E and CMD_SYNC six bytes of 0xFF.
    void templatesAreSixBytesOfOneCode()
    {
        const QList<QPair<QByteArray, int>> table = {
            { link->CMD_SET, 0x0E },        { link->CMD_ERASE, 0x13 },       { link->CMD_ERASE_SD, 0x29 },
            { link->CMD_DELETE_SET, 0x0C }, { link->CMD_DELETE_FILE, 0x28 }, { link->CMD_GET_DATASET, 0x0B },
            { link->CMD_GET_FILE, 0x27 },   { link->CMD_GET_ADC, 0x1C },     { link->CMD_GET_PROP, 0x01 },
            { link->CMD_GET_SETT, 0x02 },   { link->CMD_NEXT_SAMPLE, 0x03 }, { link->CMD_ACK, 0x08 },
            { link->CMD_SYNC, 0xFF },       { link->CMD_STREAM, 0x04 },      { link->CMD_GETDIR, 0x05 },
            { link->CMD_GET_SD_DIR, 0x26 }, { link->CMD_STOP, 0x14 },        { link->CMD_SET_CLOCK, 0x0D },
        };
        // QCOMPARE stops at the first mismatching entry, so a failure names only that command.
        for (const auto& entry : table)
            QCOMPARE(entry.first, six(quint8(entry.second)));
    }

    void initialState()
    {
        // A fresh link is idle, has no field type (-1), no frame size, six zero offsets and the
        // description "default". Its port stays closed until something opens it.
        QCOMPARE(link->readState, int(SerialInterface::READ_IDLE));
        QCOMPARE(link->fieldType, -1);
        QCOMPARE(link->frameSize, 0);
        QCOMPARE(link->zeroOffsets, QList<float>({ 0, 0, 0, 0, 0, 0 }));
        QCOMPARE(link->description, QString("default"));
        QVERIFY(!link->port->isOpen());
    }

    // The termios settings are read from the meter's side of the pty. They show what the link
    // configured: 115200 baud both ways, eight data bits, no parity, one stop bit and no flow
    // control.
    void lineIsSetUpAs115200EightNOne()
    {
        openLink();
        const auto line = meter->lineSettings();
        QCOMPARE(line.inputSpeed, speed_t(B115200));
        QCOMPARE(line.outputSpeed, speed_t(B115200));
        QVERIFY(line.eightDataBits);
        QVERIFY(!line.parity);
        QVERIFY(!line.twoStopBits);
        QVERIFY(!line.hardwareFlowControl);
        QVERIFY(!line.softwareFlowControl);
    }

    // A stream period goes out as a sync run and then, at least 100 ms later, a SET command. The
    // period is in its last two bytes, high byte first: 0x1234 gives 0x12 then 0x34 after 0x0E
    // 0x0F 0x00 0x00. The link then waits for the SET acknowledgement.
    void streamPeriodIsSentAfterSyncAndPause()
    {
        openLink();
        WriteClock clock;
        link->setStreamPeriod(0x1234);
        QVERIFY(meter->waitForCommands(EmulatedMeter::SET, 1, 3000));
        const auto commands = meter->commands();
        QCOMPARE(commands.size(), 2);
        QCOMPARE(commands[0].bytes, six(0xFF));
        QCOMPARE(commands[1].bytes, bytes({ 0x0E, 0x0F, 0x00, 0x00, 0x12, 0x34 }));
        QVERIFY(clock.msBetween(0, 1) >= 100);
        QCOMPARE(link->readState, int(SerialInterface::READ_SET_ACK));
    }

    void streamPeriodSendsOnlyTheLow16Bits()
    {
        openLink();
        // 0x51234 is wider than 16 bits; the 0x5 above bit 15 is dropped and the same 0x12 0x34
        // goes out as for 0x1234.
        link->setStreamPeriod(0x51234);
        QVERIFY(meter->waitForCommands(EmulatedMeter::SET, 1, 3000));
        QCOMPARE(meter->commands(EmulatedMeter::SET).first().bytes, bytes({ 0x0E, 0x0F, 0x00, 0x00, 0x12, 0x34 }));
    }

    void adcSettingSendsTheLowByteAfterStopping_data()
    {
        // Rows 3 and 259 share a low byte, since 259 = 0x103, so both must send 0x03.
        QTest::addColumn<int>("index");
        QTest::newRow("3") << 3;
        QTest::newRow("259") << 259;
    }

    void adcSettingSendsTheLowByteAfterStopping()
    {
        QFETCH(int, index);
        openLink();
        // A field type is set beforehand so the test can see the call reset it to -1.
        link->fieldType = 1;
        WriteClock clock;
        link->setAdcSetting(index);
        QVERIFY(meter->waitForCommands(EmulatedMeter::SET, 1, 3000));
        // The wire is a sync run, a stop, then a SET with sub-code 0x12 and the index's low byte
        // in the last position.
        QCOMPARE(commandBytes(meter->commands()),
                 QList<QByteArray>({ six(0xFF), six(0x14), bytes({ 0x0E, 0x12, 0x00, 0x00, 0x00, 0x03 }) }));
        QCOMPARE(link->readState, int(SerialInterface::READ_SET_ACK));
        QCOMPARE(link->fieldType, -1);
        // Writes 1 and 2 are the stop and the SET; the link must wait at least 50 ms between them.
        QVERIFY(clock.msBetween(1, 2) >= 50);
    }

    void dateCommandCarriesTodaysDate()
    {
        // The port is not opened first, so setMeterDate has to open it itself. The date is read
        // before and after the call because midnight may fall in between.
        const QDate before = QDate::currentDate();
        WriteClock clock;
        link->setMeterDate();
        const QDate after = QDate::currentDate();
        QVERIFY(meter->waitForCommands(EmulatedMeter::SET_CLOCK, 1, 3000));
        auto expected = [](const QDate& d) {
            // Layout: 0x0D, sub-code 0x01, the year as high byte (year >> 8) then low byte, then
            // month and day, one byte each.
            return bytes({ 0x0D, 0x01, d.year() >> 8, d.year() & 0xFF, d.month(), d.day() });
        };
        const QByteArray sent = meter->commands(EmulatedMeter::SET_CLOCK).first().bytes;
        QVERIFY2(sent == expected(before) || sent == expected(after), sent.toHex().constData());
        // The clock command is preceded by a sync run, and the two are at least 150 ms apart.
        QCOMPARE(meter->commands().first().bytes, six(0xFF));
        QVERIFY(clock.msBetween(0, 1) >= 150);
        QCOMPARE(link->readState, int(SerialInterface::READ_SET_DATE));
    }

    void timeCommandCarriesTheLocalTime()
    {
        // The stamp carries whole seconds only, so the earlier bound below is truncated to the
        // second.
        const QTime before = QTime::currentTime();
        WriteClock clock;
        link->setMeterTime();
        const QTime after = QTime::currentTime();
        QVERIFY(meter->waitForCommands(EmulatedMeter::SET_CLOCK, 1, 3000));
        const QByteArray sent = meter->commands(EmulatedMeter::SET_CLOCK).first().bytes;
        // Layout: 0x0D, sub-code 0x02, a zero byte, then hour, minute and second in bytes 3 to 5.
        QCOMPARE(sent.left(3), bytes({ 0x0D, 0x02, 0x00 }));
        // The three bytes are read as unsigned, and isValid rejects any out-of-range hour, minute
        // or second.
        const QTime stamped { quint8(sent[3]), quint8(sent[4]), quint8(sent[5]) };
        QVERIFY(stamped.isValid());
        QVERIFY2(stamped >= QTime(before.hour(), before.minute(), before.second()) && stamped <= after,
                 qPrintable(stamped.toString()));
        QVERIFY(clock.msBetween(0, 1) >= 150);
        QCOMPARE(link->readState, int(SerialInterface::READ_SET_TIME));
    }

    // A stream frame that arrives while a clock request pauses before its
    // command is no acknowledgement: only the meter's own answer to the
    // command sets the clock.
    void clockRequestsNeedTheirOwnAcknowledgement_data()
    {
        QTest::addColumn<bool>("date");
        QTest::newRow("time") << false;
        QTest::newRow("date") << true;
    }

    void clockRequestsNeedTheirOwnAcknowledgement()
    {
        // Each row runs the same scenario for the date request and for the time request.
        QFETCH(bool, date);
        openLink();
        // Inside the pause between the sync and the clock command, on any machine.
        const SyncRunAnswer frame(*meter, bytes({ 0x08, 0x00, 0x01, 0x00, 0x00, 0x12, 0x34, 0x08 }));
        QSignalSpy answers(link.get(), date ? &SerialInterface::setDateComplete : &SerialInterface::setTimeComplete);
        if (date)
            link->setMeterDate();
        else
            link->setMeterTime();
        // Waiting for the clock command, then 150 ms of quiet, then another 100 ms, gives the
        // stray frame every chance to be misread before the count is checked.
        QVERIFY(meter->waitForCommands(EmulatedMeter::SET_CLOCK, 1, 3000));
        QVERIFY(meter->waitForQuiet(150, 3000));
        QTest::qWait(100);
        QCOMPARE(frame.answered(), 1);
        QCOMPARE(answers.count(), 0);

        // Only a lone 0x08 sent after the command completes the request, and the signal then
        // carries true.
        meter->send(bytes({ 0x08 }));
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 3000);
        QCOMPARE(answers.first().first().toBool(), true);
    }

    void requestSequences_data()
    {
        // For each request the rows give the commands expected on the wire, the read state and
        // frame size it must leave, and the least gap before its last command. The three property
        // reads need 50, 150 and 250 ms and set a 21-byte frame. The stop-type requests keep the
        // earlier frame size of 7 and have no gap checked. stopStreaming leaves the earlier
        // READ_PROPERTIES in place, while stop goes to idle. terminateDownload sends its stop
        // before the sync run.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QList<QByteArray>>("wire");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("frameSize");
        QTest::addColumn<int>("pauseMs"); // before the last command
        QTest::newRow("getProperties") << "getProperties" << QList<QByteArray>({ six(0xFF), six(0x01) })
                                       << int(SerialInterface::READ_PROPERTIES) << 21 << 50;
        QTest::newRow("getSettings") << "getSettings" << QList<QByteArray>({ six(0xFF), six(0x02) })
                                     << int(SerialInterface::READ_SETTINGS) << 21 << 150;
        QTest::newRow("getAdcSettings") << "getAdcSettings" << QList<QByteArray>({ six(0xFF), six(0x1C) })
                                        << int(SerialInterface::READ_ADC_SETTINGS) << 21 << 250;
        QTest::newRow("stopStreaming") << "stopStreaming" << QList<QByteArray>({ six(0xFF), six(0x14) })
                                       << int(SerialInterface::READ_PROPERTIES) << 7 << 0;
        QTest::newRow("stop") << "stop" << QList<QByteArray>({ six(0xFF), six(0x14) })
                              << int(SerialInterface::READ_IDLE) << 7 << 0;
        QTest::newRow("terminateDownload") << "terminateDownload" << QList<QByteArray>({ six(0x14), six(0xFF) })
                                           << int(SerialInterface::READ_IDLE) << 7 << 0;
    }

    void requestSequences()
    {
        QFETCH(QString, request);
        QFETCH(QList<QByteArray>, wire);
        QFETCH(int, state);
        QFETCH(int, frameSize);
        QFETCH(int, pauseMs);
        openLink();
        // A state and unit size from an earlier exchange, to see what each request changes.
        link->readState = SerialInterface::READ_PROPERTIES;
        link->frameSize = 7;
        link->byteBuffer = "partial";
        link->chunkPending = true;
        serialLinkState().replyText = "old text";

        // Each row's request name picks its call here. Every name in the data table has an entry,
        // so value() never returns an empty function.
        const QMap<QString, std::function<void()>> requests = {
            { "getProperties", [&] { link->getProperties(); } },
            { "getSettings", [&] { link->getSettings(); } },
            { "getAdcSettings", [&] { link->getAdcSettings(); } },
            { "stopStreaming", [&] { link->stopStreaming(); } },
            { "stop", [&] { link->stop(); } },
            { "terminateDownload", [&] { link->terminateDownload(); } },
        };
        WriteClock clock;
        requests.value(request)();
        // Waits for the code byte of the last expected command, then for 100 ms of quiet, so no
        // later write is missed.
        QVERIFY(meter->waitForCommands(quint8(wire.last()[0]), 1, 3000));
        QVERIFY(meter->waitForQuiet(100, 3000));
        QCOMPARE(commandBytes(meter->commands()), wire);
        // The pacing sleeps stay, however fast the writes go out.
        QVERIFY(clock.msBetween(0, 1) >= pauseMs);
        QCOMPARE(link->readState, state);
        QCOMPARE(link->frameSize, frameSize);
        // terminateDownload is not held to clearing the partial buffer and pending chunk; the
        // other requests must drop both.
        if (request != "terminateDownload") {
            QVERIFY(link->byteBuffer.isEmpty());
            QVERIFY(!link->chunkPending);
        }
        // The 21-byte replies start with no text left over from an earlier exchange.
        if (frameSize == 21)
            QVERIFY(serialLinkState().replyText.isEmpty());
    }

    // A next-sample request has no sync run in front of it, but it waits at least 25 ms before
    // writing. The wait is measured in nanoseconds from just before the call to the meter's
    // arrival stamp.
    void nextSampleWaits25Ms()
    {
        openLink();
        const qint64 before = EmulatedMeter::nowNs();
        link->requestNextSample();
        QVERIFY(meter->waitForCommands(EmulatedMeter::NEXT_SAMPLE, 1, 3000));
        QCOMPARE(commandBytes(meter->commands()), QList<QByteArray>({ six(0x03) }));
        QVERIFY(meter->commands().first().atNs - before >= 25 * 1000000LL);
    }

    void propertiesRetryOnAnOpenPortReachesTheMeter()
    {
        // The port starts closed: the first call must open it, and the second must still reach the
        // meter on the port that is already open.
        link->getProperties();
        QVERIFY(meter->waitForCommands(EmulatedMeter::GET_PROP, 1, 3000));
        QVERIFY(link->port->isOpen());
        link->getProperties();
        QVERIFY(meter->waitForCommands(EmulatedMeter::GET_PROP, 2, 3000));
    }

    // An empty payload, a zero length and a negative length are each dropped before writing. So
    // lastCommand keeps its earlier value and the meter reads nothing in 100 ms of quiet.
    void sendDataIgnoresEmptyWrites()
    {
        openLink();
        link->lastCommand = six(0x02);
        link->sendData(QByteArray(), 6);
        link->sendData(six(0x03), 0);
        link->sendData(six(0x03), -1);
        QCOMPARE(link->lastCommand, six(0x02));
        QVERIFY(meter->waitForQuiet(100, 1000));
        QVERIFY(meter->received().isEmpty());
    }

    void requestOnAPortThatCannotOpenGivesUp_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("getProperties") << "getProperties";
        QTest::newRow("getSettings") << "getSettings";
        QTest::newRow("getAdcSettings") << "getAdcSettings";
        QTest::newRow("setMeterTime") << "setMeterTime";
        QTest::newRow("setMeterDate") << "setMeterDate";
    }

    void requestOnAPortThatCannotOpenGivesUp()
    {
        QFETCH(QString, request);
        // A separate interface on a path that cannot open. Its stream state and field type are
        // preset so their reset can be seen.
        SerialInterface dead;
        dead.init(QStringLiteral("/dev/tarnwick-no-such-port"), nullptr);
        dead.fieldType = 2;
        dead.readState = SerialInterface::READ_STREAM;
        const QMap<QString, std::function<void()>> requests = {
            { "getProperties", [&] { dead.getProperties(); } },
            { "getSettings", [&] { dead.getSettings(); } },
            { "getAdcSettings", [&] { dead.getAdcSettings(); } },
            { "setMeterTime", [&] { dead.setMeterTime(); } },
            { "setMeterDate", [&] { dead.setMeterDate(); } },
        };
        requests.value(request)();
        QCOMPARE(dead.readState, int(SerialInterface::READ_IDLE));
        QCOMPARE(dead.fieldType, -1);
        // Only the stop sequence was attempted, and it could not reach the closed port.
        QCOMPARE(dead.lastCommand, six(0x14));
        QVERIFY(!dead.port->isOpen());
    }

    void replyInIdleIsReadAndDropped()
    {
        openLink();
        // Bytes that arrive while idle are read off the port and thrown away. restartTimeout marks
        // when that has happened.
        QSignalSpy restart(link.get(), &SerialInterface::restartTimeout);
        meter->send("stray bytes");
        QVERIFY(restart.wait(2000));
        QVERIFY(link->byteBuffer.isEmpty());
        QCOMPARE(link->readState, int(SerialInterface::READ_IDLE));
        // Nothing is left unread on the port, so the stray bytes cannot be taken for the start of
        // a later reply.
        QCOMPARE(link->port->bytesAvailable(), qint64(0));
    }

    void destructorClosesThePort()
    {
        openLink();
        // Destroying the link must release the pty, or the second interface below could not open
        // the same path.
        link.reset();
        // The emulator's line is free again: a new link can open it.
        SerialInterface again;
        again.init(meter->portPath(), nullptr);
        QVERIFY(again.port->open(QIODevice::ReadWrite));
    }
};

// Expands to the test program's main for this class. The .moc include below is needed because a
// Q_OBJECT class is declared in a .cpp file.
TARNWICK_TEST_MAIN(SerialCommandsTest)
#include "tst_serialcommands.moc"
