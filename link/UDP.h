#ifndef TARNWICK_LINK_UDP_H
#define TARNWICK_LINK_UDP_H

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QWidget>

class QTimer;
class QUdpSocket;

// Finds meters on the local network: sends the discovery datagram (the tag,
// this computer's IPv4 address as four bytes, a running number in decimal)
// and reads the meters' answers. Nothing in the program creates one yet; when
// it is wired, the answers are trusted only as far as readUDP checks them.
class UDP : public QWidget
{
    Q_OBJECT
public:
    static constexpr quint16 discoveryPort = 6001;

    // Sends the first datagram at once. An empty own address picks the last
    // non-loopback IPv4 address of this computer; tests give their own
    // address and destination so that nothing leaves the machine.
    explicit UDP(QWidget* parent = nullptr, const QString& ownAddress = QString(),
        const QHostAddress& destination = QHostAddress(QHostAddress::Broadcast),
        quint16 destinationPort = discoveryPort);
    ~UDP() override;

    QString ownAddress() const { return ownAddressText; }
    // The port answers come back to (0 until the socket is bound).
    quint16 localPort() const;

    // The last non-loopback IPv4 address among all interfaces, or empty.
    static QString pickOwnAddress();

public slots:
    void startBroadcasting();
    void broadcastDatagram();
    void listenTimeout();
    void readUDP();

signals:
    void broadcastSent();
    void meterResponseReceived(QByteArray meterID);

private:
    QString ownAddressText;
    QString tag;
    int port = discoveryPort;
    QUdpSocket* socket = nullptr;
    QTimer* timer = nullptr;
    int counter = 1;
    QHostAddress destination;
};

#endif
