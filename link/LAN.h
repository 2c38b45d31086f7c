#ifndef TARNWICK_LINK_LAN_H
#define TARNWICK_LINK_LAN_H

#include <QByteArray>
#include <QDialog>
#include <QHostAddress>
#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QTcpServer;
class QTcpSocket;

// A TCP server dialog that accepts a meter's connection, greets it with the
// byte 0x01 and passes on what it sends as network meter data. Nothing in the
// program creates one yet.
class LAN : public QDialog
{
    Q_OBJECT
public:
    // The port at which the dialog stays when its client goes.
    static constexpr int standingPort = 6001;

    enum class Session {
        AsPlatformNeeds, // open a network session only where the platform needs one
        Always           // open one in any case (tests take this path)
    };

    // Listens on every address unless told otherwise; tests give 127.0.0.1.
    // Port 0 takes any free port (see serverPort).
    explicit LAN(int port, QWidget* parent = nullptr,
        const QHostAddress& listenAddress = QHostAddress(QHostAddress::Any),
        Session session = Session::AsPlatformNeeds);
    ~LAN() override;

    void sendByte(char byte);

    bool isListening() const;
    quint16 serverPort() const;
    // This computer's address as the server found it.
    QString localAddress() const { return ownAddress; }
    QString statusText() const;

public slots:
    void sessionOpened();
    void onNewConnection();
    void onNewData();
    void onDisconnect();

signals:
    void dataReceived(int commProto, QByteArray data);
    void propReceived(QByteArray data);
    void connectionLost(QString ipAddress);

private:
    // The one user of Qt's network-session classes: opens a session when the
    // platform needs one (or always) and calls sessionOpened once it is open.
    // Returns false when no session is needed.
    bool openNetworkSession(Session session);

    QString ipAddress; // sent with connectionLost; nothing fills it
    int port;
    QPointer<QTcpSocket> client;
    std::unique_ptr<QLabel> statusLabel;
    QTcpServer* server = nullptr;
    QString ownAddress;
    QObject* networkSession = nullptr;
    QHostAddress listenAddress;
};

#endif
