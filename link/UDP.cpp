/*
 * Sends a discovery datagram and checks the answers meters send back. The constructor binds the
 * socket to the own IPv4 address and sends the first datagram at once. broadcastDatagram builds
 * each datagram from the tag, the own address and a running counter. readUDP drains the socket,
 * parses the last datagram as two length-prefixed byte arrays, and emits meterResponseReceived
 * only when the tag matches and the reported address is the sender's.
 */
#include "link/UDP.h"

#include "link/LinkTrace.h"
#include "link/NetworkTrace.h"
#include "protocol/DetectionReply.h"
#include "protocol/NetworkTag.h"

#include <QDataStream>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

UDP::UDP(QWidget* parent, const QString& ownAddress, const QHostAddress& destinationAddress, quint16 destinationPort)
    : QWidget(parent)
    , ownAddressText(ownAddress.isEmpty() ? pickOwnAddress() : ownAddress)
    , tag(QString::fromLatin1(NetworkTag::text))
    , port(destinationPort)
    , socket(new QUdpSocket)
    , timer(new QTimer)
    , destination(destinationAddress)
{
    // Answers are read on this socket; tie it to the one interface whose
    // address the datagram announces. Where that is not an address of this
    // computer the system picks the source when the first datagram goes out.
    const QHostAddress own(ownAddressText);
    // Port 0 lets the system choose the port that answers come back to; a failed bind is only
    // traced, and a non-IPv4 own address skips binding.
    if (own.protocol() == QAbstractSocket::IPv4Protocol && !socket->bind(own, 0))
        LINK_TRACE(lcNetwork) << "STATUS/UDP: Not bound to " << ownAddressText << ": " << socket->errorString();
    broadcastDatagram();
}

UDP::~UDP()
{
    delete timer;
    delete socket;
}

quint16 UDP::localPort() const
{
    return socket->localPort();
}

QString UDP::pickOwnAddress()
{
    QString picked;
    // Each qualifying address overwrites the previous one, so the last in the list wins; empty
    // when none qualifies.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            picked = address.toString();
    }
    return picked;
}

void UDP::startBroadcasting()
{
    timer->start(1000);
}

void UDP::broadcastDatagram()
{
    QByteArray datagram = tag.toUtf8();
    const QHostAddress own(ownAddressText);
    if (own.protocol() != QAbstractSocket::IPv4Protocol) {
        LINK_TRACE(lcNetwork) << "ERROR/UDP: No IPv4 address of our own, nothing sent";
        return;
    }
    const quint32 ipv4 = own.toIPv4Address();
    // The address goes out most significant byte first: shift 24 gives the first octet, shift 0
    // the last.
    for (int shift = 24; shift >= 0; shift -= 8)
        datagram.append(char((ipv4 >> shift) & 0xFF));
    // The counter is appended as decimal text, so counter 12 adds the two bytes "12"; it starts at
    // 1.
    datagram.append(QByteArray::number(counter));
    socket->writeDatagram(datagram, destination, quint16(port));
    ++counter;
    emit broadcastSent();
}

void UDP::listenTimeout()
{
}

void UDP::readUDP()
{
    QByteArray datagram;
    QHostAddress sender;
    while (socket->hasPendingDatagrams()) {
        // Each pass overwrites the buffer, so only the last pending datagram is parsed; a negative
        // size or read count becomes 0.
        datagram.resize(int(qMax<qint64>(0, socket->pendingDatagramSize())));
        const qint64 read = socket->readDatagram(datagram.data(), datagram.size(), &sender);
        datagram.resize(int(qMax<qint64>(0, read)));
    }
    if (datagram.isEmpty())
        return;

    QDataStream in(datagram);
    in.setVersion(QDataStream::Qt_4_3); // stream version 9, big-endian
    QByteArray answerTag;
    QByteArray meterID;
    QByteArray unused;
    in >> answerTag >> meterID;
    // Each array is read as a 32-bit length and then its bytes; a datagram too short for both sets
    // the stream status.
    if (in.status() != QDataStream::Ok) {
        LINK_TRACE(lcNetwork) << "ERROR/UDP: Short answer from " << sender.toString() << " ignored";
        return;
    }
    in >> unused;

    const int end = answerTag.indexOf('\0');
    if (QString::fromUtf8(end < 0 ? answerTag : answerTag.left(end)) != tag) {
        LINK_TRACE(lcNetwork) << "ERROR/UDP: Answer from " << sender.toString() << " without the tag ignored";
        return;
    }

    // Anyone who knows the tag can answer; the meter's address is believed
    // only when the answer came from it.
    const QString reported = DetectionReply::startsWithTag(meterID)
        ? DetectionReply::fromNetworkReply(meterID).address
        : QString();
    // ConvertV4MappedToIPv4 lets an IPv4-mapped IPv6 sender match a reported IPv4 address.
    if (!QHostAddress(reported).isEqual(sender, QHostAddress::ConvertV4MappedToIPv4)) {
        LINK_TRACE(lcNetwork) << "ERROR/UDP: Answer from " << sender.toString() << " reports address \""
                              << reported << "\", ignored";
        return;
    }
    emit meterResponseReceived(meterID);
}
