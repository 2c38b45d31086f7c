/*
 * Drives the serial link against an emulated meter over a pseudo-terminal and checks how it reads
 * replies: text replies split into packets, rejoined from seeded chunkings and acknowledged one
 * packet at a time, one-byte acknowledgements, and stream and record frames cut out of a byte
 * stream. Each slot gets a fresh link from init() and stops it in cleanup(). A test sets the
 * meter's reply or a handler, calls a request on the link, waits on a QSignalSpy, then calls
 * settle(). It then checks the emitted values, the commands the meter recorded and the link's read
 * state and buffers. Some tests set readState, frameSize or serialLinkState directly to reach one
 * reading branch without sending a request.
 */
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "link/PtyLinkTest.h"
#include "support/EmulatedMeter.h"
#include "support/LogTail.h"
#include "support/MeterModels.h"
#include "support/TestMain.h"
#include "support/WireBytes.h"
#include "support/TraceRecorder.h"

#include <QSignalSpy>

#include <chrono>
#include <memory>
#include <thread>

namespace {
// Blocks the calling thread, which spaces out the emulated meter's sends in time inside its
// handlers.
void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Upper bound for every wait in these tests, whether on a signal, a log line or a command the
// meter records.
constexpr int replyTimeoutMs = 8000;

// Three packets: 56 bytes of text.
const QByteArray threePacketProperties = ":METER_NAME=PW7_GAUSSMETER:TABLE_HEADERS=Time,B (gauss):";
// Four packets: 67 bytes of settings, one packet more than a settings reply may take.
const QByteArray fourPacketSettings = ":CURR_FREQ=10:VAR_ADC=1:REC_CHG=0:DC_WITH_PH=1:FILE_HEAD=0:TRACK=1:";
} // namespace

// The link's replies over a real pty: units reassembled from any chunking,
// text packets acknowledged one by one, one-byte acknowledgements.
class ReassemblyTest : public PtyLinkTest
{
    Q_OBJECT


    void chunkWith(int seed)
    {
        // Seed 0 leaves chunking off, so packets arrive whole. Any other seed turns on seeded
        // chunking, so each data row replays the same reply split at different points.
        if (seed != 0)
            meter->setChunking(true, quint32(seed), 7);
    }

    void openWithUnlimitedReads()
    {
        // Opens the port only if it is not open yet, because some tests call this right after a
        // request. For a Qt I/O device, a read buffer size of 0 means no limit on buffered input.
        QVERIFY(link->port->isOpen() || link->port->open(QIODevice::ReadWrite));
        link->port->setReadBufferSize(0);
    }

    // Waits until the meter went quiet and the link read everything.
    void settle()
    {
        // Fails the test if the meter has not gone quiet within replyTimeoutMs. The extra
        // event-loop wait gives the link time to handle the last bytes before the checks run.
        QVERIFY(meter->waitForQuiet(200, replyTimeoutMs));
        QTest::qWait(100);
    }

    // Shared data rows: one with whole packets and two with different chunking seeds.
    static void addSeeds()
    {
        QTest::addColumn<int>("seed");
        QTest::newRow("whole packets") << 0;
        QTest::newRow("seed 7") << 7;
        QTest::newRow("seed 4242") << 4242;
    }

private slots:
    // The metatypes must be registered so that QSignalSpy can record signal arguments of these
    // types and value<>() can extract them.
    void initTestCase()
    {
        qRegisterMetaType<Properties>();
        qRegisterMetaType<Settings>();
    }

    // Every slot starts on a new link, and a failed start aborts that slot.
    void init()
    {
        QVERIFY(startLink());
    }

    void cleanup()
    {
        stopLink();
    }

    void propertiesInThreePackets_data()
    {
        addSeeds();
    }

    void propertiesInThreePackets()
    {
        QFETCH(int, seed);
        // Checks the premise first: the text must split into exactly three packets, or the ACK
        // count below would measure something else.
        QCOMPARE(EmulatedMeter::textPackets(threePacketProperties).size(), 3);
        meter->setTextReply(EmulatedMeter::GET_PROP, threePacketProperties);
        chunkWith(seed);
        LogTail log;
        QSignalSpy received(link.get(), &SerialInterface::serialPropRcvd);

        link->getProperties();
        // The count is checked again after settle(), so a second, late emission of the same reply
        // also fails the test.
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, replyTimeoutMs);
        settle();

        QCOMPARE(received.count(), 1);
        // Three packets take two ACKs, one after each packet except the last.
        QCOMPARE(meter->commands(EmulatedMeter::ACK).size(), 2);
        // Each packet is acknowledged after the pause, never sooner.
        const QList<EmulatedMeter::Command> sent = meter->commands();
        // atNs is in nanoseconds, so 50 * 1000000 is 50 ms. The loop starts at index 2, so the gap
        // between the first two recorded commands is not checked.
        for (int i = 2; i < sent.size(); ++i)
            QVERIFY(sent[i].atNs - sent[i - 1].atNs >= 50 * 1000000LL);
        // The spy's first() is the first emission, and that emission's first() is its first
        // argument.
        const Properties props = received.first().first().value<Properties>();
        QCOMPARE(props.meterName, QString("PW7"));
        QCOMPARE(QStringList(props.adcSetting.tableHeaders), QStringList({ "Time", "B (gauss)" }));
        QCOMPARE(QStringList(props.adcSetting.units), QStringList({ "G" }));
        QCOMPARE(props.commProto, 0);
        QVERIFY(props.commInfo.isEmpty());
        // After a complete reply the link is idle again, with no buffered bytes, no pending chunk
        // and no leftover reply text in the shared link state.
        QCOMPARE(link->readState, int(SerialInterface::READ_IDLE));
        QVERIFY(link->byteBuffer.isEmpty());
        QVERIFY(!link->chunkPending);
        QVERIFY(serialLinkState().replyText.isEmpty());
        // There is one "get next packet" line for each of the two ACKs, then the received header
        // and one line per property.
        QCOMPARE(log.lines(), QStringList({ "Meter properties - get next packet.", "Meter properties - get next packet.",
                                            "Meter properties received:", "METER_NAME=PW7_GAUSSMETER",
                                            "TABLE_HEADERS=Time,B (gauss)" }));
    }

    void settingsInThreePackets_data()
    {
        addSeeds();
    }

    void settingsInThreePackets()
    {
        QFETCH(int, seed);
        const MeterModel model = MeterModels::threeAxisGaussmeter();
        // The model's settings text must also span three packets, which gives the two-ACK
        // expectation below.
        QCOMPARE(EmulatedMeter::textPackets(model.settingsText).size(), 3);
        model.installInto(*meter);
        chunkWith(seed);
        // Preset with nonzero values so the check after the reply can show that reading the
        // settings set all six entries to 0.
        serialLinkState().decPosList = { 1, 2, 3, 1, 2, 3 };
        QSignalSpy received(link.get(), &SerialInterface::settingsReceived);

        link->getSettings();
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, replyTimeoutMs);
        settle();

        QCOMPARE(received.count(), 1);
        QCOMPARE(meter->commands(EmulatedMeter::ACK).size(), 2);
        const Settings settings = received.first().first().value<Settings>();
        QCOMPARE(int(settings.currFreq), 10);
        QCOMPARE(int(settings.adcIndex), 1);
        QVERIFY(!settings.recChg);
        QVERIFY(settings.dcWithPh);
        // The reply names no range, so its channel count is 0 until Meter sets the range.
        QCOMPARE(link->serialNumChan, settings.adcSetting.numChan + 1);
        QCOMPARE(serialLinkState().decPosList, QList<quint32>({ 0, 0, 0, 0, 0, 0 }));
        QCOMPARE(link->readState, int(SerialInterface::READ_IDLE));
        QVERIFY(serialLinkState().replyText.isEmpty());
    }

    void fourthSettingsPacketFails_data()
    {
        QTest::addColumn<int>("seed");
        QTest::newRow("whole packets") << 0;
        QTest::newRow("seed 3") << 3;
    }

    void fourthSettingsPacketFails()
    {
        QFETCH(int, seed);
        // Four packets is one more than a settings reply may take, so this reply has to be
        // rejected.
        QCOMPARE(EmulatedMeter::textPackets(fourPacketSettings).size(), 4);
        meter->setTextReply(EmulatedMeter::GET_SETT, fourPacketSettings);
        chunkWith(seed);
        LogTail log;
        TraceRecorder traces;
        QSignalSpy received(link.get(), &SerialInterface::settingsReceived);

        link->getSettings();
        // Waits for the failure log line rather than a signal, because settingsReceived must not
        // be emitted at all.
        QTRY_VERIFY_WITH_TIMEOUT(log.lines().contains("Meter Settings failed!"), replyTimeoutMs);
        settle();

        QCOMPARE(received.count(), 0);
        // The meter records two ACKs while the link logs three next-packet lines. After the
        // failure, readState stays READ_SETTINGS instead of returning to idle.
        QCOMPARE(meter->commands(EmulatedMeter::ACK).size(), 2);
        QVERIFY(traces.contains("ERROR/SERIAL: Settings packet isn't correct"));
        QCOMPARE(log.lines().count("Meter Settings - get next packet."), 3);
        QCOMPARE(link->readState, int(SerialInterface::READ_SETTINGS));
    }

    void adcSettingsList_data()
    {
        // Each row gives the text the meter sends, the range list the link is expected to emit
        // from it, and a chunking seed.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("ranges");
        QTest::addColumn<int>("seed");
        const QStringList example = { "0:first", "1:second" };
        QTest::newRow("numbered parts only") << QByteArray(";0:first;1:second;3:third") << example << 0;
        QTest::newRow("numbered parts only, chunked") << QByteArray(";0:first;1:second;3:third") << example << 8;
        QTest::newRow("number must be a number") << QByteArray(";0:a;x:b;2:c") << QStringList({ "0:a", "2:c" })
                                                 << 0;
        QTest::newRow("empty number") << QByteArray(";0:a;:b") << QStringList({ "0:a" }) << 0;
        QTest::newRow("without leading ';'") << QByteArray("0:a;1:b;") << QStringList({ "0:a", "1:b" }) << 0;
        QStringList gaussRanges;
        const MeterModel model = MeterModels::threeAxisGaussmeter();
        for (const QByteArray& range : model.rangeTexts)
            gaussRanges.append(QString::fromLatin1(range));
        // The expected list is the model's own range texts read as Latin-1, sent in the model's
        // ADC settings text with seed 21.
        QTest::newRow("gaussmeter ranges") << model.adcSettingsText() << gaussRanges << 21;
    }

    void adcSettingsList()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, ranges);
        QFETCH(int, seed);
        meter->setTextReply(EmulatedMeter::GET_ADC, text);
        chunkWith(seed);
        QSignalSpy received(link.get(), &SerialInterface::adcSettRecv);

        link->getAdcSettings();
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, replyTimeoutMs);
        settle();

        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().value<QList<QString>>(), QList<QString>(ranges));
        // Every packet but the last is acknowledged, so the ACK count is the packet count minus
        // one.
        QCOMPARE(meter->commands(EmulatedMeter::ACK).size(), EmulatedMeter::textPackets(text).size() - 1);
        QCOMPARE(link->readState, int(SerialInterface::READ_IDLE));
    }

    void modelsAreReadWhole_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("seed");
        QTest::newRow("gaussmeter") << "gaussmeter" << 0;
        QTest::newRow("gaussmeter, seed 99") << "gaussmeter" << 99;
        QTest::newRow("impedance meter, seed 17") << "impedance" << 17;
    }

    void modelsAreReadWhole()
    {
        QFETCH(QString, model);
        QFETCH(int, seed);
        // Any model name other than "gaussmeter" selects the battery impedance meter.
        const bool gauss = model == "gaussmeter";
        const MeterModel meterModel = gauss ? MeterModels::threeAxisGaussmeter() : MeterModels::batteryImpedanceMeter();
        meterModel.installInto(*meter);
        chunkWith(seed);
        QSignalSpy props(link.get(), &SerialInterface::serialPropRcvd);
        QSignalSpy settings(link.get(), &SerialInterface::settingsReceived);
        QSignalSpy ranges(link.get(), &SerialInterface::adcSettRecv);

        link->getProperties();
        QTRY_COMPARE_WITH_TIMEOUT(props.count(), 1, replyTimeoutMs);
        // Only the first emission is read, and the count check at the end rules out a second one.
        const Properties p = props.first().first().value<Properties>();
        if (gauss) {
            QCOMPARE(p.meterName, QString("KTR"));
            QCOMPARE(p.firmware, QString("2.14"));
            QCOMPARE(p.serial, QString("KT40127"));
            QCOMPARE(p.baseFreq, 0.1f);
            QCOMPARE(p.avblFreqs, QList<qint16>({ 1, 2, 5, 10, 20, 50 }));
            QCOMPARE(int(p.adcSetting.numChan), 3);
            QCOMPARE(QStringList(p.adcSetting.units), QStringList({ "G", "G", "G" }));
            QCOMPARE(p.overRange, QList<float>({ 19999, 1999.9f, 199.99f, 19.999f }));
            QVERIFY(p.varAdcSett && p.possFileHead && p.remoteZero && p.trackTime && p.dcWithPh);
            QVERIFY(!p.sdCard && !p.noSettings);
        } else {
            QCOMPARE(p.meterName, QString("RZT"));
            QCOMPARE(QStringList(p.adcSetting.tableHeaders),
                     QStringList({ "Time", "Impedance (mOhm)", "Battery Volts (V)" }));
            QCOMPARE(QStringList(p.adcSetting.units), QStringList({ "mOhm", "V" }));
            QCOMPARE(p.avblFreqs, QList<qint16>({ 0 }));
            QCOMPARE(p.overRange, QList<float>({ 0, 999.9f, 99.99f, 9.999f }));
            QVERIFY(p.trackTime && !p.varAdcSett);
        }

        link->getSettings();
        QTRY_COMPARE_WITH_TIMEOUT(settings.count(), 1, replyTimeoutMs);
        QCOMPARE(int(settings.first().first().value<Settings>().currFreq), gauss ? 10 : 0);

        // Ranges are requested only for the gaussmeter. The impedance meter path checks properties
        // and settings only.
        if (gauss) {
            link->getAdcSettings();
            QTRY_COMPARE_WITH_TIMEOUT(ranges.count(), 1, replyTimeoutMs);
            const QList<QString> texts = ranges.first().first().value<QList<QString>>();
            QCOMPARE(texts.size(), meterModel.rangeTexts.size());
            for (int i = 0; i < texts.size(); ++i)
                QCOMPARE(texts[i].toLatin1(), meterModel.rangeTexts[i]);
        }
        settle();
        // Checked after settle(), so neither reply was emitted twice.
        QCOMPARE(props.count() + settings.count(), 2);
    }

    void propertiesRefused()
    {
        // The handler answers GET_PROP with a 21-byte packet (two 0xFF bytes, 18 zero bytes and
        // the lastPacket marker) that the link must refuse.
        meter->setHandler([this](const EmulatedMeter::Command& command) {
            if (command.code == EmulatedMeter::GET_PROP)
                meter->send(bytes({ 0xFF, 0xFF }) + QByteArray(18, '\0') + char(EmulatedMeter::lastPacket));
        });
        LogTail log;
        QSignalSpy received(link.get(), &SerialInterface::serialPropRcvd);
        // Set to 1 beforehand so the test can see that the refusal resets it to -1.
        link->fieldType = 1;

        link->getProperties();
        // No signal is emitted on a refused reply, so the test waits for the STOP command the
        // meter records instead.
        QTRY_COMPARE_WITH_TIMEOUT(meter->commands(EmulatedMeter::STOP).size(), 1, replyTimeoutMs);
        settle();

        QCOMPARE(received.count(), 0);
        QCOMPARE(link->readState, int(SerialInterface::READ_IDLE));
        QCOMPARE(link->fieldType, -1);
        // The link sends exactly four six-byte commands and no ACK for the refused packet.
        QCOMPARE(commandBytes(meter->commands()),
                 QList<QByteArray>({ QByteArray(6, char(0xFF)), QByteArray(6, 0x01), QByteArray(6, char(0xFF)),
                                     QByteArray(6, 0x14) }));
        QCOMPARE(log.lines(), QStringList({ "Meter properties malformed!" }));
    }

    void packetInPieces_data()
    {
        QTest::addColumn<QList<int>>("pieces");
        // Every row adds up to the 21-byte packet: 8 + 13, 5 + 9 + 7, or 21 single bytes.
        QTest::newRow("8 and 13") << QList<int>({ 8, 13 });
        QTest::newRow("three pieces") << QList<int>({ 5, 9, 7 });
        QTest::newRow("byte by byte") << QList<int>({ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 });
    }

    void packetInPieces()
    {
        QFETCH(QList<int>, pieces);
        // The text fits in one packet, so the link must rejoin it from pieces without sending an
        // ACK.
        const QByteArray packet = EmulatedMeter::textPackets(":SERIAL=P7:").first();
        // The handler captures pieces and packet by reference; both outlive it because the test
        // waits here until the reply is received.
        meter->setHandler([&](const EmulatedMeter::Command& command) {
            if (command.code != EmulatedMeter::GET_PROP)
                return;
            int at = 0;
            for (int size : pieces) {
                meter->send(packet.mid(at, size));
                at += size;
                // Sends each piece 30 ms after the previous one, so the pieces arrive spread out
                // in time.
                pause(30);
            }
        });
        QSignalSpy received(link.get(), &SerialInterface::serialPropRcvd);

        link->getProperties();
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, replyTimeoutMs);
        settle();

        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().value<Properties>().serial, QString("P7"));
        QCOMPARE(meter->commands(EmulatedMeter::ACK).size(), 0);
        QVERIFY(link->byteBuffer.isEmpty());
    }

    // 21 bytes of one packet and 4 of the next in one chunk: the 4 wait.
    void unitAndTheStartOfTheNext()
    {
        // The name splits into exactly two packets, checked on the next line.
        const QList<QByteArray> packets = EmulatedMeter::textPackets(":METER_NAME=PW7_GAUSSMETER:");
        QCOMPARE(packets.size(), 2);
        meter->setHandler([&](const EmulatedMeter::Command& command) {
            if (command.code == EmulatedMeter::GET_PROP) {
                pause(150);
                // Sends the first packet plus 4 bytes of the second. The rest follows 300 ms after
                // the ACK, which leaves a window to inspect the held bytes.
                meter->send(packets[0] + packets[1].left(4));
            } else if (command.code == EmulatedMeter::ACK) {
                pause(300);
                meter->send(packets[1].mid(4));
            }
        });
        QSignalSpy received(link.get(), &SerialInterface::serialPropRcvd);

        link->getProperties();
        // Called after the request; the helper skips open() if the request already opened the
        // port.
        openWithUnlimitedReads();
        QTRY_COMPARE_WITH_TIMEOUT(meter->commands(EmulatedMeter::ACK).size(), 1, replyTimeoutMs);
        // While the remainder is delayed, the 4 early bytes wait in byteBuffer and chunkPending
        // stays set.
        QCOMPARE(link->byteBuffer, packets[1].left(4));
        QVERIFY(link->chunkPending);

        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, replyTimeoutMs);
        QCOMPARE(received.first().first().value<Properties>().meterName, QString("PW7_GAUSSMETER"));
        // The pending flag is cleared once the second packet is complete.
        QVERIFY(!link->chunkPending);
    }

    void twoSettingsPacketsInOneChunk()
    {
        // Two packets arrive in one chunk, so the link has to split them, acknowledge the first
        // and still parse the settings.
        const QList<QByteArray> packets = EmulatedMeter::textPackets(":CURR_FREQ=25:VAR_ADC=2:REC_CHG=1:");
        QCOMPARE(packets.size(), 2);
        meter->setHandler([&](const EmulatedMeter::Command& command) {
            if (command.code == EmulatedMeter::GET_SETT) {
                pause(200);
                meter->send(packets[0] + packets[1]);
            }
        });
        QSignalSpy received(link.get(), &SerialInterface::settingsReceived);

        link->getSettings();
        openWithUnlimitedReads();
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, replyTimeoutMs);

        const Settings settings = received.first().first().value<Settings>();
        QCOMPARE(int(settings.currFreq), 25);
        QCOMPARE(int(settings.adcIndex), 2);
        QVERIFY(settings.recChg);
        // The ACK may still be on its way to the meter.
        QVERIFY(meter->waitForCommands(EmulatedMeter::ACK, 1, replyTimeoutMs));
        settle();
        // Exactly one ACK for two packets, checked after settle() so a late extra ACK would also
        // fail.
        QCOMPARE(meter->commands(EmulatedMeter::ACK).size(), 1);
    }

    // A meter that sends its next packet before the ACK: the packet comes in
    // while the link writes that ACK, and must still be read.
    void packetReadDuringTheAcknowledgement()
    {
        const QList<QByteArray> packets = EmulatedMeter::textPackets(threePacketProperties);
        meter->setHandler([&](const EmulatedMeter::Command& command) {
            if (command.code == EmulatedMeter::GET_PROP)
                meter->send(packets[0] + packets[1] + packets[2]);
        });
        QSignalSpy received(link.get(), &SerialInterface::serialPropRcvd);

        link->getProperties();
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, replyTimeoutMs);
        QCOMPARE(received.first().first().value<Properties>().meterName, QString("PW7"));
    }

    void setAcknowledgementRereadsTheSettings_data()
    {
        QTest::addColumn<int>("reply");
        // One row replies with the ACK byte and the other with a letter; both expect the settings
        // to be read again.
        QTest::newRow("ACK byte") << 0x08;
        QTest::newRow("a letter") << int('A');
    }

    void setAcknowledgementRereadsTheSettings()
    {
        QFETCH(int, reply);
        MeterModels::threeAxisGaussmeter().installInto(*meter);
        meter->setHandler([&](const EmulatedMeter::Command& command) {
            if (command.code == EmulatedMeter::SET)
                meter->send(QByteArray(1, char(reply)));
        });
        // The port is opened explicitly because setStreamPeriod is called without a prior request.
        QVERIFY(link->port->open(QIODevice::ReadWrite));
        TraceRecorder traces;
        QSignalSpy received(link.get(), &SerialInterface::settingsReceived);

        link->setStreamPeriod(10);
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, replyTimeoutMs);

        QList<quint8> codes;
        for (const auto& command : meter->commands())
            codes.append(command.code);
        // The two trailing ACKs match the three-packet settings text of this model, checked in
        // settingsInThreePackets.
        QCOMPARE(codes, QList<quint8>({ EmulatedMeter::SYNC, EmulatedMeter::SET, EmulatedMeter::SYNC,
                                        EmulatedMeter::GET_SETT, EmulatedMeter::ACK, EmulatedMeter::ACK }));
        // A non-ACK reply byte shows up in the trace as its character.
        if (reply == 'A')
            QVERIFY(traces.contains("STATUS/SERIAL/SET_SETTINGS: Response = A"));
    }

    void acknowledgements_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("deletes");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("date");
        // Each row gives the read state, the reply bytes, the expected deleteComplete count, and
        // the expected bool of setTimeComplete and setDateComplete; an empty string means the
        // signal must not fire.
        const QByteArray ack(1, 0x08);
        QTest::newRow("delete set") << int(SerialInterface::READ_DELETE_SET) << ack << 1 << "" << "";
        QTest::newRow("delete set refused") << int(SerialInterface::READ_DELETE_SET) << bytes({ 0x01 }) << 0 << ""
                                            << "";
        // Only the leading 0x08 counts: the extra byte still yields one deleteComplete.
        QTest::newRow("delete file, more bytes") << int(SerialInterface::READ_DELETE_FILE) << bytes({ 0x08, 0x33 })
                                                 << 1 << "" << "";
        QTest::newRow("erase") << int(SerialInterface::READ_ERASE) << ack << 1 << "" << "";
        QTest::newRow("erase SD") << int(SerialInterface::READ_ERASE_SD) << ack << 1 << "" << "";
        QTest::newRow("time set") << int(SerialInterface::READ_SET_TIME) << ack << 0 << "true" << "";
        QTest::newRow("time refused") << int(SerialInterface::READ_SET_TIME) << bytes({ 0x01 }) << 0 << "false"
                                      << "";
        QTest::newRow("date set") << int(SerialInterface::READ_SET_DATE) << ack << 0 << "" << "true";
        QTest::newRow("date refused") << int(SerialInterface::READ_SET_DATE) << bytes({ 0x00 }) << 0 << ""
                                      << "false";
    }

    void acknowledgements()
    {
        QFETCH(int, state);
        QFETCH(QByteArray, reply);
        QFETCH(int, deletes);
        QFETCH(QString, time);
        QFETCH(QString, date);
        QVERIFY(link->port->open(QIODevice::ReadWrite));
        // The state is forced without a request, and the check at the end shows the reply does not
        // change it.
        link->readState = state;
        QSignalSpy restart(link.get(), &SerialInterface::restartTimeout);
        QSignalSpy deleted(link.get(), &SerialInterface::deleteComplete);
        QSignalSpy timeSet(link.get(), &SerialInterface::setTimeComplete);
        QSignalSpy dateSet(link.get(), &SerialInterface::setDateComplete);

        meter->send(reply);
        // restartTimeout is the marker that the link has handled the incoming bytes.
        QVERIFY(restart.wait(replyTimeoutMs));
        settle();

        QCOMPARE(deleted.count(), deletes);
        QCOMPARE(timeSet.count(), time.isEmpty() ? 0 : 1);
        if (!time.isEmpty())
            QCOMPARE(timeSet.first().first().toBool(), time == "true");
        QCOMPARE(dateSet.count(), date.isEmpty() ? 0 : 1);
        if (!date.isEmpty())
            QCOMPARE(dateSet.first().first().toBool(), date == "true");
        QCOMPARE(link->readState, state);
    }

    void timeRequestAnsweredWithoutAck()
    {
        meter->setHandler([this](const EmulatedMeter::Command& command) {
            if (command.code == EmulatedMeter::SET_CLOCK)
                meter->send(bytes({ 0x01 }));
        });
        QSignalSpy timeSet(link.get(), &SerialInterface::setTimeComplete);
        link->setMeterTime();
        QTRY_COMPARE_WITH_TIMEOUT(timeSet.count(), 1, replyTimeoutMs);
        QCOMPARE(timeSet.first().first().toBool(), false);
    }

    // Directory and download replies that come while the link is idle (before
    // their request, or after it ended) are dropped: nothing may look like a
    // result. (Read in their own states: tst_storedsets.)
    void storageRepliesInIdleReportNothing_data()
    {
        QTest::addColumn<int>("frameSize");
        QTest::addColumn<QByteArray>("reply");
        // Each row gives a frameSize for the link and a reply that the link must ignore in the
        // idle state.
        QTest::newRow("directory") << 0 << bytes({ 0x00, 0x03 }) + QByteArray(512, 0x01);
        QTest::newRow("SD directory") << 0 << bytes({ 0x00, 0x00, 0x02 }) + QByteArray("a.csv,10;b.csv,20;");
        QTest::newRow("data set") << 12 << QByteArray(24, 0x08);
        QTest::newRow("SD file") << 100 << QByteArray(100, 'x');
        QTest::newRow("acknowledgement") << 0 << bytes({ 0x08 });
    }

    void storageRepliesInIdleReportNothing()
    {
        QFETCH(int, frameSize);
        QFETCH(QByteArray, reply);
        openWithUnlimitedReads();
        link->readState = SerialInterface::READ_IDLE;
        // frameSize and serialNumChan are set so that frame-sized branches would have values to
        // work with if idle input ever reached them.
        link->frameSize = frameSize;
        link->serialNumChan = 2;

        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const QMetaObject* meta = link->metaObject();
        // Starting at methodOffset() covers only signals declared by the link's own class, not
        // those inherited from QObject. restartTimeout is left out because it is the expected
        // marker.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal && method.name() != "restartTimeout")
                spies.push_back(std::make_unique<QSignalSpy>(link.get(), ("2" + method.methodSignature()).constData()));
        }
        QSignalSpy restart(link.get(), &SerialInterface::restartTimeout);

        meter->send(reply);
        QVERIFY(restart.wait(replyTimeoutMs));
        settle();

        for (const auto& spy : spies)
            QVERIFY2(spy->isEmpty(), spy->signal().constData());
        QCOMPARE(link->readState, int(SerialInterface::READ_IDLE));
        QVERIFY(link->byteBuffer.isEmpty());
    }

    void streamAndRecordCutting_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("frameSize");
        QTest::addColumn<bool>("awaitAck");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("pending");
        QTest::addColumn<int>("readyStops");
        QTest::addColumn<int>("endState");
        // Each row gives the read state, frame size and stream-ACK flag, the chunks sent one by
        // one, the bytes expected left in byteBuffer, the readyStop count and the final state.
        const int stream = SerialInterface::READ_STREAM;
        const int dataSet = SerialInterface::READ_DATASET;
        // One leading 0x08 is dropped as the awaited acknowledgement, so 4 bytes leave 3 pending.
        QTest::newRow("stream acknowledgement removed")
            << stream << 13 << true << QList<QByteArray>({ bytes({ 0x08, 0x08, 0x01, 0x02 }) })
            << bytes({ 0x08, 0x01, 0x02 }) << 0 << stream;
        // The status byte of a frame that came in pieces is tested once the
        // frame is whole and ends in 0x08.
        QTest::newRow("range change in a short first chunk")
            << stream << 13 << false
            << QList<QByteArray>({ bytes({ 0x0A, 0x01, 0x02 }), QByteArray(9, 0x00) + bytes({ 0x08 }) })
            << QByteArray() << 1 << int(SerialInterface::READ_IDLE);
        // 3 + 10 bytes make a whole 13-byte unit that ends in 0x00, not 0x08, so no stop happens;
        // in the row above, 3 + 9 + 1 ends in 0x08 and stops the stream.
        QTest::newRow("range bit in a short chunk of no frame")
            << stream << 13 << false << QList<QByteArray>({ bytes({ 0x0A, 0x01, 0x02 }), QByteArray(10, 0x00) })
            << QByteArray() << 0 << stream;
        // 1 + 11 + 1 is a whole 13-byte unit ending in 0x05, so the 0x0A at its start causes no
        // stop.
        QTest::newRow("range bit in a whole unit of no frame")
            << stream << 13 << false << QList<QByteArray>({ bytes({ 0x0A }) + QByteArray(11, 0x00) + bytes({ 0x05 }) })
            << QByteArray() << 0 << stream;
        // 2 + 2 bytes are short of a 13-byte frame, so all four stay pending.
        QTest::newRow("range bit inside a frame")
            << stream << 13 << false << QList<QByteArray>({ bytes({ 0x08, 0x01 }), bytes({ 0x0A, 0x05 }) })
            << bytes({ 0x08, 0x01, 0x0A, 0x05 }) << 0 << stream;
        // The first 13 of the 15 bytes form a frame ending in 0x08; the remaining 0x08 0x03 stay
        // pending.
        QTest::newRow("a frame and the start of the next")
            << stream << 13 << false
            << QList<QByteArray>({ bytes({ 0x08 }) + QByteArray(11, 0x00) + bytes({ 0x08, 0x08, 0x03 }) })
            << bytes({ 0x08, 0x03 }) << 0 << stream;
        // 20 + 10 = 30 bytes at frameSize 12 make two records (24 bytes), leaving 6 pending.
        QTest::newRow("records and a part") << dataSet << 12 << false
                                            << QList<QByteArray>({ QByteArray(20, 0x08), QByteArray(10, 0x08) })
                                            << QByteArray(6, 0x08) << 0 << dataSet;
        // 30 bytes at frameSize 7 leave nothing pending.
        QTest::newRow("records of no whole group") << dataSet << 7 << false
                                                   << QList<QByteArray>({ QByteArray(30, 0x08) }) << QByteArray() << 0
                                                   << dataSet;
    }

    void streamAndRecordCutting()
    {
        QFETCH(int, state);
        QFETCH(int, frameSize);
        QFETCH(bool, awaitAck);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, pending);
        QFETCH(int, readyStops);
        QFETCH(int, endState);
        openWithUnlimitedReads();
        link->readState = state;
        link->frameSize = frameSize;
        serialLinkState().awaitStreamAck = awaitAck;
        QSignalSpy restart(link.get(), &SerialInterface::restartTimeout);
        QSignalSpy stops(link.get(), &SerialInterface::readyStop);

        // Each chunk is sent only after the link has handled the previous one (restartTimeout
        // count rose), so every chunk is a separate read.
        for (const QByteArray& chunk : chunks) {
            const int before = restart.count();
            meter->send(chunk);
            QTRY_VERIFY_WITH_TIMEOUT(restart.count() > before, replyTimeoutMs);
        }
        settle();

        QCOMPARE(link->byteBuffer, pending);
        QCOMPARE(link->chunkPending, !pending.isEmpty());
        QCOMPARE(stops.count(), readyStops);
        QCOMPARE(link->readState, endState);
        // Holds in every row: the stream-ACK flag ends cleared.
        QVERIFY(!serialLinkState().awaitStreamAck);
        // When the stream stops, fieldType is reset to -1 and the link sends exactly two six-byte
        // commands.
        if (readyStops > 0) {
            QCOMPARE(link->fieldType, -1);
            QCOMPARE(commandBytes(meter->commands()),
                     QList<QByteArray>({ QByteArray(6, char(0xFF)), QByteArray(6, 0x14) }));
        }
    }
};

TARNWICK_TEST_MAIN(ReassemblyTest)
#include "tst_reassembly.moc"
