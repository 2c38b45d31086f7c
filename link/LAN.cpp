/*
 * Runs a TCP server dialog for a networked meter. The constructor first tries to open a network
 * session. When none is opened, sessionOpened starts listening at once; otherwise the session's
 * opened signal calls it. Each new connection becomes the client that sendByte writes to, is
 * greeted with 0x01, and has its reads forwarded through dataReceived. A disconnect reports
 * connectionLost and, except on the standing port, schedules the dialog's deletion.
 */
#include "link/LAN.h"

#include "link/LinkTrace.h"
#include "link/NetworkTrace.h"
#include "protocol/CommProtocol.h"

#include <QLabel>
#include <QNetworkConfigurationManager>
#include <QNetworkInterface>
#include <QNetworkSession>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
// These four texts name where the chosen network configuration's identifier is read from and saved
// to between runs.
const char settingsOrganisation[] = "Trolltech";
const char settingsApplication[] = "QtNetwork";
const char settingsGroup[] = "QtNetwork";
const char settingsKey[] = "DefaultNetworkConfiguration";
} // namespace

LAN::LAN(int listenPort, QWidget* parent, const QHostAddress& address, Session session)
    : QDialog(parent)
    , port(listenPort)
    , statusLabel(new QLabel)
    , listenAddress(address)
{
    if (!openNetworkSession(session))
        sessionOpened();
}

LAN::~LAN()
{
    // Clients go with the dialog; their last disconnect must not reach it
    // while it is half destroyed.
    if (server) {
        for (QTcpSocket* socket : server->findChildren<QTcpSocket*>())
            socket->disconnect(this);
    }
}

bool LAN::openNetworkSession(Session session)
{
    // Warnings about deprecated API are silenced only until QT_WARNING_POP below.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QNetworkConfigurationManager manager;
    // With AsPlatformNeeds, a platform whose capabilities lack NetworkSessionRequired gets no
    // session; Always opens one regardless.
    if (session == Session::AsPlatformNeeds
        && !(manager.capabilities() & QNetworkConfigurationManager::NetworkSessionRequired))
        return false;

    QSettings settings(QSettings::UserScope, QLatin1String(settingsOrganisation), QLatin1String(settingsApplication));
    settings.beginGroup(QLatin1String(settingsGroup));
    const QString id = settings.value(QLatin1String(settingsKey)).toString();
    settings.endGroup();

    QNetworkConfiguration config = manager.configurationFromIdentifier(id);
    // A saved configuration that is not in the Discovered state is replaced by the manager's
    // default configuration.
    if ((config.state() & QNetworkConfiguration::Discovered) != QNetworkConfiguration::Discovered)
        config = manager.defaultConfiguration();

    auto* networkSessionObject = new QNetworkSession(config, this);
    networkSession = networkSessionObject;
    connect(networkSessionObject, &QNetworkSession::opened, this, [this, networkSessionObject] {
        // Remember the configuration the session used, for the next start.
        const QNetworkConfiguration used = networkSessionObject->configuration();
        // A UserChoice configuration stands for whatever was picked, so the identifier of the
        // actual pick is read from the session property and saved instead.
        const QString usedId = used.type() == QNetworkConfiguration::UserChoice
            ? networkSessionObject->sessionProperty(QStringLiteral("UserChoiceConfiguration")).toString()
            : used.identifier();
        QSettings saved(QSettings::UserScope, QLatin1String(settingsOrganisation), QLatin1String(settingsApplication));
        saved.beginGroup(QLatin1String(settingsGroup));
        saved.setValue(QLatin1String(settingsKey), usedId);
        saved.endGroup();
        sessionOpened();
    });
    // An error is only traced; it does not call sessionOpened.
    connect(networkSessionObject, QOverload<QNetworkSession::SessionError>::of(&QNetworkSession::error), this,
        [networkSessionObject](QNetworkSession::SessionError) {
            LINK_TRACE(lcNetwork) << "ERROR/LAN: Network session not opened: " << networkSessionObject->errorString();
        });
    statusLabel->setText(tr("Opening network session."));
    networkSessionObject->open();
    QT_WARNING_POP
    return true;
}

void LAN::sessionOpened()
{
    // Once a server has been created, later calls return at once, even if its listen failed.
    if (server)
        return;
    server = new QTcpServer(this);
    // Port 0 lets the system pick a free port; a failed listen traces the error and closes the
    // dialog.
    if (!server->listen(listenAddress, quint16(port))) {
        LINK_TRACE(lcNetwork) << "ERROR/LAN: Unable to listen on port " << port << ": " << server->errorString();
        close();
        return;
    }
    // The server exists only now, with or without a session.
    connect(server, &QTcpServer::newConnection, this, &LAN::onNewConnection);

    ownAddress.clear();
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address != QHostAddress(QHostAddress::LocalHost) && address.toIPv4Address()) {
            ownAddress = address.toString();
            break;
        }
    }
    if (ownAddress.isEmpty())
        ownAddress = QHostAddress(QHostAddress::LocalHost).toString();
    LINK_TRACE(lcNetwork) << "STATUS/LAN: Listening on " << server->serverAddress().toString() << ":"
                          << server->serverPort();
}

void LAN::onNewConnection()
{
    // Without a pending connection, nextPendingConnection gives null and nothing is set up.
    QTcpSocket* next = server->nextPendingConnection();
    if (!next)
        return;
    // The previous client stays open; it only stops being the one we write to.
    client = next;
    // Keep-alive is on, and the read buffer is limited to 256 bytes of unread input.
    next->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    next->setReadBufferSize(256);
    connect(next, &QTcpSocket::disconnected, this, &LAN::onDisconnect);
    // The socket deletes itself after disconnecting; client is a QPointer, so it then reads as
    // null and sendByte skips the write.
    connect(next, &QTcpSocket::disconnected, next, &QObject::deleteLater);
    connect(next, &QTcpSocket::readyRead, this, &LAN::onNewData);
    next->write(QByteArray(1, '\x01'));
}

void LAN::onNewData()
{
    // sender() tells which socket has data, since earlier clients stay connected to this slot.
    auto* from = qobject_cast<QTcpSocket*>(sender());
    if (!from)
        return;
    emit dataReceived(COMM_NETWORK, from->readAll());
}

void LAN::onDisconnect()
{
    emit connectionLost(ipAddress);
    if (port != standingPort)
        deleteLater();
}

void LAN::sendByte(char byte)
{
    if (client)
        client->write(&byte, 1);
}

bool LAN::isListening() const
{
    return server && server->isListening();
}

quint16 LAN::serverPort() const
{
    // 0 until sessionOpened has created the server; with port 0 this is the port the system chose.
    return server ? server->serverPort() : 0;
}

QString LAN::statusText() const
{
    return statusLabel->text();
}
