#include "platform/remote_server.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace varnoli {

namespace {

QString reasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

void sendBytes(int fd, const char* bytes, std::size_t size) {
    // A few bytes into an empty buffer; a peer that does not read loses them, nothing blocks.
    while (::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
    }
}

} // namespace

QString remoteSocketPath(const QString& runtimeDir) {
    return runtimeDir + QStringLiteral("/remote.socket");
}

RemoteServer::RemoteServer(Acceptor accept, QObject* parent)
    : QObject(parent), m_accept(std::move(accept)), m_allowedUid(::getuid()) {}

bool RemoteServer::clientWaiting(int waitMs) const {
    if (m_fd < 0) {
        return false;
    }
    pollfd listening{m_fd, POLLIN, 0};
    return ::poll(&listening, 1, waitMs) > 0 && (listening.revents & POLLIN) != 0;
}

RemoteServer::~RemoteServer() {
    while (!m_peers.empty()) {
        drop(m_peers.begin()->first);
    }
    m_dropped.clear();
    if (m_fd >= 0) {
        m_notifier.reset();
        ::close(m_fd);
        // Ours while the lock is held; a client that finds no socket then knows to wait.
        ::unlink(QFile::encodeName(m_path).constData());
    }
}

bool RemoteServer::listen(const QString& runtimeDir) {
    if (runtimeDir.isEmpty()) {
        m_error = QStringLiteral("kein Ordner dafür");
        return false;
    }
    const QString path = remoteSocketPath(runtimeDir);
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) {
        m_error = QStringLiteral("der Pfad %1 ist zu lang").arg(path);
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_error = reasonOf(errno);
        return false;
    }
    ::unlink(name.constData());
    // The socket file is made with the umask's mode: user-only from the start, no window in
    // which another user could connect.
    const mode_t oldMask = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int bindError = errno;
    ::umask(oldMask);
    if (!bound || ::listen(fd, SOMAXCONN) != 0) {
        m_error = reasonOf(bound ? errno : bindError);
        ::close(fd);
        if (bound) {
            ::unlink(name.constData());
        }
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

void RemoteServer::startServing() {
    if (m_fd < 0 || m_notifier != nullptr) {
        return;
    }
    m_notifier =
        std::make_unique<QSocketNotifier>(static_cast<qintptr>(m_fd), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &RemoteServer::acceptPending);
    // Clients that connected before now wait in the backlog.
    acceptPending();
}

bool RemoteServer::peerAllowed(int fd) const {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
        return false;
    }
    return cred.uid == m_allowedUid;
}

void RemoteServer::acceptPending() {
    buryDropped();
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return; // EAGAIN: none left; anything else: the next notification tries again
        }
        if (m_peers.size() >= static_cast<std::size_t>(maxConnections) || !peerAllowed(fd)) {
            ::close(fd);
            continue;
        }
        Peer& peer = m_peers[fd];
        peer.serial = ++m_serial;
        peer.notifier =
            std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), QSocketNotifier::Read);
        connect(peer.notifier.get(), &QSocketNotifier::activated, this,
                [this, fd] { readFrom(fd); });
        peer.idle = std::make_unique<QTimer>();
        peer.idle->setSingleShot(true);
        connect(peer.idle.get(), &QTimer::timeout, this, [this, fd] { drop(fd); });
        peer.idle->start(m_idleMs);
    }
}

void RemoteServer::readFrom(int fd) {
    buryDropped();
    const auto it = m_peers.find(fd);
    if (it == m_peers.end()) {
        return;
    }
    Peer& peer = it->second;
    // A client that gave up waiting (the program was busy) and closed has told its user that
    // nothing happened; what it sent is not carried out. One that only shut down its sending
    // side still waits for the answers (no POLLHUP then).
    pollfd hangUp{fd, 0, 0};
    if (::poll(&hangUp, 1, 0) > 0 && (hangUp.revents & POLLHUP) != 0) {
        drop(fd);
        return;
    }
    // A flooding peer is dropped after a line's worth; never more than that is read.
    char buffer[maxLineBytes * 4];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (got <= 0) {
        drop(fd); // hung up
        return;
    }
    peer.idle->start(m_idleMs); // idle counts from the last bytes received
    bool bad = false;
    for (ssize_t i = 0; i < got && !bad; ++i) {
        const char c = buffer[i];
        if (c != '\n') {
            peer.line.append(c);
            bad = peer.line.size() > maxLineBytes;
            continue;
        }
        if (peer.line.startsWith("start ") && ++peer.messages <= maxMessagesPerConnection) {
            const QByteArray line = std::exchange(peer.line, QByteArray());
            takeStart(fd, line);
            // The answer may have closed the connection; the rest of the bytes go with it.
            if (m_peers.find(fd) == m_peers.end()) {
                return;
            }
            continue;
        }
        std::optional<RemoteRequest> request;
        if (peer.line == "stop") {
            request = RemoteRequest::Stop;
        } else if (peer.line == "end") {
            request = RemoteRequest::End;
        }
        peer.line.clear();
        if (!request || ++peer.messages > maxMessagesPerConnection) {
            bad = true;
        } else if (m_accept && m_accept(*request)) {
            sendBytes(fd, "ok\n", 3);
        } else {
            sendBytes(fd, "no\n", 3);
            bad = true;
        }
    }
    if (bad) {
        drop(fd);
    }
}

void RemoteServer::takeStart(int fd, const QByteArray& line) {
    QStringList args;
    for (const QByteArray& part : line.mid(6).split(' ')) {
        if (!part.isEmpty()) {
            args << QString::fromUtf8(QByteArray::fromPercentEncoding(part));
        }
    }
    const std::uint64_t serial = m_peers.at(fd).serial;
    StartReply reply = [this, fd, serial](const QString& refusal) {
        const auto it = m_peers.find(fd);
        if (it == m_peers.end() || it->second.serial != serial) {
            return;
        }
        if (refusal.isEmpty()) {
            sendBytes(fd, "ok\n", 3);
            return;
        }
        // One line, whatever the reason holds.
        QByteArray answer = "no " + refusal.toUtf8().left(maxLineBytes);
        for (char& c : answer) {
            if (static_cast<unsigned char>(c) < 0x20) {
                c = ' ';
            }
        }
        answer += '\n';
        sendBytes(fd, answer.constData(), static_cast<std::size_t>(answer.size()));
        drop(fd);
    };
    if (m_acceptStart) {
        m_acceptStart(args, std::move(reply));
    } else {
        reply(QStringLiteral("Varnoli nimmt keinen Start von außen an."));
    }
}

void RemoteServer::drop(int fd) {
    const auto it = m_peers.find(fd);
    if (it == m_peers.end()) {
        return;
    }
    // Possibly from inside the notifier's or the timer's own signal: disabled now, deleted
    // at the next event of another one. The answers already sent stay in the socket for the
    // client to read.
    it->second.notifier->setEnabled(false);
    it->second.idle->stop();
    m_dropped.push_back(std::move(it->second.notifier));
    m_dropped.push_back(std::move(it->second.idle));
    ::close(fd);
    m_peers.erase(it);
}

void RemoteServer::buryDropped() {
    m_dropped.clear();
}

} // namespace varnoli
