#include "platform/remote_server.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace varnoli {

QString remoteSocketPath(const QString& runtimeDir) {
    return runtimeDir + QStringLiteral("/remote.socket");
}

RemoteServer::RemoteServer(QObject* parent)
    : QObject(parent), m_server(new QLocalServer(this)), m_allowedUid(::getuid()) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &RemoteServer::acceptPending);
}

RemoteServer::~RemoteServer() {
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        it.key()->disconnect(this);
    }
    m_server->close();
}

bool RemoteServer::listen(const QString& runtimeDir) {
    if (runtimeDir.isEmpty()) {
        return false;
    }
    const QString path = remoteSocketPath(runtimeDir);
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

QString RemoteServer::socketPath() const {
    return m_server->fullServerName();
}

bool RemoteServer::isListening() const {
    return m_server->isListening();
}

bool RemoteServer::peerAllowed(QLocalSocket* socket) const {
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0) {
        return false;
    }
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        len != sizeof cred) {
        return false;
    }
    return cred.uid == m_allowedUid;
}

void RemoteServer::acceptPending() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (m_peers.size() >= maxConnections || !peerAllowed(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A flooding peer is dropped after a line's worth; never buffer more than that.
        socket->setReadBufferSize(maxLineBytes * 4);
        Peer peer;
        peer.idle = new QTimer(socket);
        peer.idle->setSingleShot(true);
        connect(peer.idle, &QTimer::timeout, socket, [this, socket] { drop(socket); });
        peer.idle->start(idleTimeoutMs);
        m_peers.insert(socket, peer);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        // Bytes may have arrived before the connections above were made.
        if (socket->bytesAvailable() > 0) {
            readFrom(socket);
        }
    }
}

void RemoteServer::readFrom(QLocalSocket* socket) {
    // true for a stop, false for an end, in the order the client sent them
    std::vector<bool> requests;
    bool bad = false;
    {
        auto it = m_peers.find(socket);
        if (it == m_peers.end()) {
            return;
        }
        Peer& peer = it.value();
        peer.idle->start(idleTimeoutMs); // idle counts from the last bytes received
        char c = 0;
        while (!bad && socket->getChar(&c)) {
            if (c != '\n') {
                peer.line.append(c);
                bad = peer.line.size() > maxLineBytes;
                continue;
            }
            if (++peer.messages > maxMessagesPerConnection) {
                bad = true;
            } else if (peer.line == "stop") {
                requests.push_back(true);
            } else if (peer.line == "end") {
                requests.push_back(false);
            } else {
                bad = true;
            }
            peer.line.clear();
            if (!bad) {
                socket->write("ok\n");
            }
        }
    }
    if (bad) {
        drop(socket);
    } else {
        socket->flush();
    }
    // Signalled only once the socket is dealt with, so a receiver may do anything.
    for (const bool stop : requests) {
        if (stop) {
            emit stopRequested();
        } else {
            emit endRequested();
        }
    }
}

void RemoteServer::drop(QLocalSocket* socket) {
    if (m_peers.remove(socket) == 0) {
        return;
    }
    socket->disconnect(this);
    socket->flush(); // the acknowledgements already given still reach the client
    socket->abort();
    socket->deleteLater();
}

} // namespace varnoli
