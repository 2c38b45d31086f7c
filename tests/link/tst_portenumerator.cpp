/*
 * Checks the port enumeration seam and the emulated meter's packet format. With no source set,
 * PortEnumerator lists what QSerialPortInfo lists; a source installed with setSource replaces that
 * list entirely. EmulatedMeter::textPackets cuts a text reply into 21-byte packets: 20 bytes of
 * text, NUL-padded at the end, plus one marker byte that tells whether more packets follow.
 */
#include "link/PortEnumerator.h"
#include "support/EmulatedMeter.h"
#include "support/TestMain.h"

#include <QSerialPortInfo>

class PortEnumeratorTest : public QObject
{
    Q_OBJECT
private slots:
    void systemEnumerationByDefault()
    {
        PortEnumerator::setSource({});
        QCOMPARE(PortEnumerator::availablePorts().size(), QSerialPortInfo::availablePorts().size());
    }

    void testsPresentTheEmulatedMeterAsAnAdapter()
    {
        EmulatedMeter meter;
        PortEnumerator::setSource([&] { return QList<PortCandidate>({ { meter.portPath(), "FTDI" } }); });
        const auto ports = PortEnumerator::availablePorts();
        QCOMPARE(ports.size(), 1);
        QCOMPARE(ports[0].portName, meter.portPath());
        QCOMPARE(ports[0].manufacturer, QString("FTDI"));
        // Restores system enumeration for whatever runs next.
        PortEnumerator::setSource({});
    }

    void textRepliesAreCutInto21BytePackets()
    {
        const QByteArray text = ":METER_NAME=KTR_GAUSSMETER:FIRMWARE=1.2:";
        const auto packets = EmulatedMeter::textPackets(text);
        // The 40-byte text fills exactly two 20-byte payloads.
        QCOMPARE(packets.size(), 2);
        for (const QByteArray& packet : packets)
            QCOMPARE(packet.size(), 21);
        QCOMPARE(packets[0].left(20), text.left(20));
        QCOMPARE(packets[0].at(20), EmulatedMeter::morePackets);
        QCOMPARE(packets[1].left(20), text.mid(20).leftJustified(20, '\0'));
        QCOMPARE(packets[1].at(20), EmulatedMeter::lastPacket);
    }
};

TARNWICK_TEST_MAIN(PortEnumeratorTest)
#include "tst_portenumerator.moc"
