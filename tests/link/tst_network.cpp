/*
 * Exercises the UDP discovery and the LAN TCP server entirely over loopback. UDP is built with its
 * own address, a target and a port. It sends one datagram from its constructor and one per
 * broadcastDatagram, each made of the tag, four address bytes and a running count digit, and it
 * reads answers only when readUDP is called. Answers are QDataStream byte arrays, accepted only
 * when the tag leads the first array and the second reports our sender. LAN listens on a given or
 * free port, greets each client with one byte, passes client bytes on through dataReceived and
 * deletes itself when its client disconnects.
 */
#include "link/LAN.h"
#include "link/UDP.h"
#include "protocol/CommProtocol.h"
#include "protocol/NetworkTag.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"

#include <QDataStream>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

// Everything here runs on 127.0.0.1: the discovery is pointed at a local
// receiver and the server listens on the loopback address only.
namespace {

// Every socket in these tests binds or connects here, so nothing leaves the machine.
const QHostAddress loopback(QHostAddress::LocalHost);

// A meter's answer: three byte arrays in stream version 9.
QByteArray answer(const QByteArray& tag, const QByteArray& meterID)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_3);
    // Each QByteArray goes out as a 32-bit length and then its bytes, which is how the reader
    // finds where each array ends; the third array is filler.
    out << tag << meterID << QByteArray("unused");
    return bytes;
}

// The network reply of a found meter: tag, 10-byte name field, address.
QByteArray meterReply(const QByteArray& name, const QByteArray& address)
{
    // leftJustified with truncation pads with NULs or cuts to exactly 10 bytes, so the address
    // always starts at the same offset: "PW7" becomes PW7 followed by seven NULs.
    return NetworkTag::bytes() + name.leftJustified(10, '\0', true) + address;
}

const QByteArray loopbackBytes("\x7F\x00\x00\x01", 4);

QByteArray receive(QUdpSocket& receiver)
{
    // Waits up to five seconds; an empty result makes the caller's comparison fail instead of
    // hanging.
    if (!receiver.hasPendingDatagrams() && !receiver.waitForReadyRead(5000))
        return QByteArray();
    // Sizes the buffer to the waiting datagram so it is read whole.
    QByteArray datagram(int(receiver.pendingDatagramSize()), '\0');
    receiver.readDatagram(datagram.data(), datagram.size());
    return datagram;
}

} // namespace

class NetworkTest : public QObject
{
    Q_OBJECT
private slots:
    void discoveryDatagram_data()
    {
        QTest::addColumn<QString>("ownAddress");
        QTest::addColumn<QByteArray>("addressBytes");
        // Each row pairs an address with the four bytes the datagram must carry for it.
        QTest::newRow("192.168.1.20") << "192.168.1.20" << QByteArray("\xC0\xA8\x01\x14", 4);
        QTest::newRow("loopback") << "127.0.0.1" << loopbackBytes;
        QTest::newRow("10.0.0.255") << "10.0.0.255" << QByteArray("\x0A\x00\x00\xFF", 4);
    }

    void discoveryDatagram()
    {
        QFETCH(QString, ownAddress);
        QFETCH(QByteArray, addressBytes);
        QUdpSocket receiver;
        QVERIFY(receiver.bind(loopback, 0));

        // Discovery goes to the local receiver's port rather than to a broadcast address.
        UDP udp(nullptr, ownAddress, loopback, receiver.localPort());
        QSignalSpy sent(&udp, &UDP::broadcastSent);
        // The constructor sent the first datagram already.
        QCOMPARE(receive(receiver), NetworkTag::bytes() + addressBytes + "1");

        udp.broadcastDatagram();
        QCOMPARE(receive(receiver), NetworkTag::bytes() + addressBytes + "2");
        // The spy was attached after the constructor, so only the explicit broadcast is counted.
        QCOMPARE(sent.count(), 1);
        udp.broadcastDatagram();
        // The trailing digit counts datagrams: 1 from the constructor, then 2, then 3.
        QVERIFY(receive(receiver).endsWith(addressBytes + "3"));
    }

    void noIPv4AddressSendsNothing_data()
    {
        QTest::addColumn<QString>("ownAddress");
        QTest::newRow("IPv6") << "::1";
        QTest::newRow("not an address") << "meter.local";
    }

    void noIPv4AddressSendsNothing()
    {
        QFETCH(QString, ownAddress);
        QUdpSocket receiver;
        QVERIFY(receiver.bind(loopback, 0));
        TraceRecorder trace;
        UDP udp(nullptr, ownAddress, loopback, receiver.localPort());
        QSignalSpy sent(&udp, &UDP::broadcastSent);
        udp.broadcastDatagram();
        QCOMPARE(sent.count(), 0);
        // 100 ms without a datagram counts as nothing sent.
        QVERIFY(!receiver.waitForReadyRead(100));
        // Neither the constructor nor the explicit call sends, and each traces the same error,
        // hence two lines.
        QCOMPARE(trace.count("ERROR/UDP: No IPv4 address of our own, nothing sent"), 2);
    }

    void ownAddressIsTheLastNonLoopbackIPv4()
    {
        // Reads the machine's own interfaces, so the result depends on where the test runs; only
        // its kind is checked.
        const QString picked = UDP::pickOwnAddress();
        if (picked.isEmpty())
            return; // a machine with loopback only: nothing to pick, nothing sent
        const QHostAddress address(picked);
        QCOMPARE(address.protocol(), QAbstractSocket::IPv4Protocol);
        QVERIFY(!address.isLoopback());
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QString>("ignoredTrace"); // empty: the answer is passed on
        const QByteArray fromHere = meterReply("PW7", loopbackBytes);
        QTest::newRow("tag and our sender") << answer(NetworkTag::bytes(), fromHere) << "";
        // The tag is matched as a prefix of the first array, so trailing bytes after it are
        // allowed.
        QTest::newRow("tag, zero and more") << answer(NetworkTag::bytes() + QByteArray("\0xyz", 4), fromHere) << "";
        QTest::newRow("other tag") << answer("12345678", fromHere) << "without the tag";
        // Only seven of the tag's bytes are not enough.
        QTest::newRow("tag in lower digits") << answer(NetworkTag::bytes().left(7), fromHere) << "without the tag";
        // A sender address other than ours is refused, and the trace quotes it.
        QTest::newRow("reports another host") << answer(NetworkTag::bytes(), meterReply("PW7", "\x0A\x01\x02\x03"))
                                              << "reports address \"10.1.2.3\"";
        // Without the tag ahead of the name, the reply is refused with an empty quoted address.
        QTest::newRow("identity without tag") << answer(NetworkTag::bytes(), QByteArray("PW7\0\0\0\0\0\0\0", 10) + loopbackBytes)
                                              << "reports address \"\"";
        // The stream stops partway, so the arrays cannot all be read.
        QTest::newRow("cut short") << answer(NetworkTag::bytes(), fromHere).left(14) << "Short answer";
        // A hand-built stream whose second array claims a length running past the datagram's end.
        QTest::newRow("length past the end") << QByteArray("\x00\x00\x00\x08", 4) + NetworkTag::bytes()
                + QByteArray("\x7F\xFF\xFF\xFF", 4) + "x"
                                             << "Short answer";
    }

    void answers()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QString, ignoredTrace);
        QUdpSocket receiver;
        QVERIFY(receiver.bind(loopback, 0));
        UDP udp(nullptr, QStringLiteral("127.0.0.1"), loopback, receiver.localPort());
        // UDP listens for answers on a socket of its own, separate from the receiver that gets its
        // datagrams.
        QVERIFY(udp.localPort() != 0);
        QSignalSpy found(&udp, &UDP::meterResponseReceived);

        QUdpSocket meter;
        QVERIFY(meter.bind(loopback, 0));
        TraceRecorder trace;
        QCOMPARE(meter.writeDatagram(datagram, loopback, udp.localPort()), qint64(datagram.size()));
        // Nothing reads answers by itself: the socket's readyRead goes nowhere.
        QTest::qWait(20);
        QCOMPARE(found.count(), 0);

        if (ignoredTrace.isEmpty()) {
            // The comma expression calls readUDP on every retry and then checks; an accepted
            // answer passes on the reply array exactly.
            QTRY_VERIFY_WITH_TIMEOUT((udp.readUDP(), found.count() == 1), 5000);
            QCOMPARE(found.at(0).at(0).toByteArray(), meterReply("PW7", loopbackBytes));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT((udp.readUDP(), trace.containsText(ignoredTrace)), 5000);
            QCOMPARE(found.count(), 0);
        }
    }

    void lanGreetsAndPassesData_data()
    {
        QTest::addColumn<bool>("forceSession");
        QTest::newRow("no session") << false;
        QTest::newRow("session forced") << true;
    }

    void lanGreetsAndPassesData()
    {
        QFETCH(bool, forceSession);
        TraceRecorder trace;
        // Port 0 lets the system pick a free port, read back through serverPort.
        LAN lan(0, nullptr, loopback, forceSession ? LAN::Session::Always : LAN::Session::AsPlatformNeeds);
        if (forceSession) {
            QCOMPARE(lan.statusText(), QStringLiteral("Opening network session."));
            // A forced session opens later, so the test waits for either listening or the failure
            // trace.
            QTRY_VERIFY_WITH_TIMEOUT(lan.isListening() || trace.containsText("ERROR/LAN: Network session not opened"),
                10000);
            if (!lan.isListening())
                QSKIP("this machine has no network configuration to open a session on");
            // A successful forced session leaves a default network configuration in Qt's network
            // settings.
            QSettings settings(QStringLiteral("Trolltech"), QStringLiteral("QtNetwork"));
            QVERIFY(!settings.value(QStringLiteral("QtNetwork/DefaultNetworkConfiguration")).toString().isEmpty());
        } else {
            QVERIFY(lan.isListening());
        }
        QVERIFY(lan.serverPort() != 0);
        QSignalSpy data(&lan, &LAN::dataReceived);

        QTcpSocket client;
        client.connectToHost(loopback, lan.serverPort());
        QVERIFY(client.waitForConnected(5000));
        // Each new client is greeted with one byte before anything else.
        QTRY_COMPARE_WITH_TIMEOUT(client.bytesAvailable(), qint64(1), 5000);
        QCOMPARE(client.readAll(), QByteArray(1, '\x01'));

        const QByteArray bytes("\x08:METER_NAME=PW7:", 17);
        client.write(bytes);
        QTRY_COMPARE_WITH_TIMEOUT(data.count(), 1, 5000);
        // Client bytes come on tagged as COMM_NETWORK and unchanged, 17 bytes in and 17 out.
        QCOMPARE(data.at(0).at(0).toInt(), int(COMM_NETWORK));
        QCOMPARE(data.at(0).at(1).toByteArray(), bytes);
    }

    void lanKeepsTheOldClientOpen()
    {
        LAN lan(0, nullptr, loopback);
        QTcpSocket first;
        QTcpSocket second;
        // Each client reads its greeting so later checks see only new bytes.
        for (QTcpSocket* client : { &first, &second }) {
            client->connectToHost(loopback, lan.serverPort());
            QVERIFY(client->waitForConnected(5000));
            QTRY_COMPARE_WITH_TIMEOUT(client->bytesAvailable(), qint64(1), 5000);
            client->readAll();
        }
        // Bytes go to the newer client; the first is replaced, not closed.
        lan.sendByte('Z');
        QTRY_COMPARE_WITH_TIMEOUT(second.bytesAvailable(), qint64(1), 5000);
        QCOMPARE(second.readAll(), QByteArray("Z"));
        // A short pause gives any stray byte time to reach the first client.
        QTest::qWait(50);
        QCOMPARE(first.bytesAvailable(), qint64(0));
        QCOMPARE(first.state(), QAbstractSocket::ConnectedState);
    }

    void lanGoesWhenItsClientGoes()
    {
        // The QPointer turns null once the LAN deletes itself.
        QPointer<LAN> lan = new LAN(0, nullptr, loopback);
        QSignalSpy lost(lan.data(), &LAN::connectionLost);
        QTcpSocket client;
        client.connectToHost(loopback, lan->serverPort());
        QVERIFY(client.waitForConnected(5000));
        QTRY_COMPARE_WITH_TIMEOUT(client.bytesAvailable(), qint64(1), 5000);
        client.disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(lan.isNull(), 5000);
        QCOMPARE(lost.count(), 1);
        // Losing the client reports an empty message.
        QCOMPARE(lost.at(0).at(0).toString(), QString());
    }

    void lanClosedWithItsClientReportsNothing()
    {
        auto* lan = new LAN(0, nullptr, loopback);
        QSignalSpy lost(lan, &LAN::connectionLost);
        QTcpSocket client;
        client.connectToHost(loopback, lan->serverPort());
        QVERIFY(client.waitForConnected(5000));
        QTRY_COMPARE_WITH_TIMEOUT(client.bytesAvailable(), qint64(1), 5000);
        // Deleting the LAN directly is not reported as a lost connection, but it still closes the
        // client's connection.
        delete lan;
        QCOMPARE(lost.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 5000);
    }

    void lanWithoutClientSendsNothing()
    {
        LAN lan(0, nullptr, loopback);
        // With no client, sendByte leaves the server listening.
        lan.sendByte('Z');
        QVERIFY(lan.isListening());
    }

    void lanPortTaken()
    {
        QTcpServer holder;
        QVERIFY(holder.listen(loopback, 0));
        TraceRecorder trace;
        // The port is already held, so listening fails and the trace names the port.
        LAN lan(holder.serverPort(), nullptr, loopback);
        QVERIFY(!lan.isListening());
        QVERIFY(trace.containsText(QStringLiteral("ERROR/LAN: Unable to listen on port %1").arg(holder.serverPort())));
    }
};

TARNWICK_TEST_MAIN(NetworkTest)
#include "tst_network.moc"
