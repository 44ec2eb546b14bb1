#include "platform/remote_client.h"

#include "platform/instance.h"
#include "platform/remote_server.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace varnoli {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRetryPause = std::chrono::milliseconds(20);

// The client sets no locale, so the system's texts would be English.
QString reasonOf(int error) {
    switch (error) {
    case ENOENT:
        return QStringLiteral("es hat seinen Kanal nicht geöffnet");
    case ECONNREFUSED:
        return QStringLiteral("es nimmt an seinem Kanal keine Verbindung an");
    case EACCES:
    case EPERM:
        return QStringLiteral("der Zugriff auf seinen Kanal wurde verweigert");
    case ENAMETOOLONG:
        return QStringLiteral("der Pfad seines Kanals ist zu lang");
    case EAGAIN:
        return QStringLiteral("es hat zu viele Verbindungen offen");
    case EPIPE:
    case ECONNRESET:
        return QStringLiteral("es hat die Verbindung getrennt");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A connected socket, or -1 with errno set.
int connectTo(const QByteArray& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

RemoteOutcome failure(RemoteOutcome::Kind kind, const QString& reason) {
    RemoteOutcome outcome;
    outcome.kind = kind;
    outcome.reason = reason;
    return outcome;
}

// The answers to `wanted` requests on fd. unanswered: the instance hung up before it answered
// anything.
RemoteOutcome readAnswers(int fd, int wanted, int waitMs, bool* unanswered) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    QByteArray reply;
    int acknowledged = 0;
    while (acknowledged < wanted) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, msLeft(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return failure(
                RemoteOutcome::Kind::NotAcknowledged,
                QStringLiteral("keine Antwort in %1 Sekunden").arg((waitMs + 999) / 1000));
        }
        char buffer[64];
        const ssize_t got = ready < 0 ? -1 : ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Hung up before every answer, also after a "no"
            *unanswered = acknowledged == 0 && reply.isEmpty();
            break;
        }
        reply.append(buffer, got);
        while (reply.startsWith("ok\n")) {
            reply.remove(0, 3);
            ++acknowledged;
        }
        if (reply.startsWith("no ") && reply.contains('\n')) {
            return failure(RemoteOutcome::Kind::Refused,
                           QString::fromUtf8(reply.mid(3, reply.indexOf('\n') - 3)));
        }
        if (reply.startsWith("no\n")) {
            return failure(RemoteOutcome::Kind::NotAcknowledged,
                           QStringLiteral("abgelehnt, da es gerade endet oder ein -ende "
                                          "schon erhalten hat"));
        }
        if (reply.size() >= 3 && !reply.startsWith("no ")) {
            break; // not our protocol
        }
        if (reply.size() > RemoteServer::maxLineBytes + 8) {
            break;
        }
    }
    if (acknowledged < wanted) {
        return failure(RemoteOutcome::Kind::NotAcknowledged,
                       QStringLiteral("die Verbindung wurde ohne Bestätigung getrennt"));
    }
    RemoteOutcome outcome;
    outcome.kind = RemoteOutcome::Kind::Acknowledged;
    return outcome;
}

} // namespace

QString RemoteOutcome::message() const {
    switch (kind) {
    case Kind::Unreachable:
        return QStringLiteral("Varnoli läuft, ist aber nicht erreichbar: %1").arg(reason);
    case Kind::NotAcknowledged:
        return QStringLiteral("Varnoli läuft, hat den Auftrag aber nicht bestätigt: %1")
            .arg(reason);
    case Kind::Refused:
        return QStringLiteral("Varnoli hat kein Gespräch gestartet: %1").arg(reason);
    case Kind::NoInstance:
    case Kind::Acknowledged:
        break;
    }
    return {};
}

namespace {

RemoteOutcome sendLines(const QString& runtimeDir, const QByteArray& request, int wanted,
                        int channelWaitMs, int replyWaitMs) {
    if (runtimeDir.isEmpty()) {
        return {};
    }
    const QByteArray name = QFile::encodeName(remoteSocketPath(runtimeDir));
    const auto channelDeadline = Clock::now() + std::chrono::milliseconds(channelWaitMs);
    for (;;) {
        // Asked each time: an instance that ends meanwhile leaves nothing to do.
        if (!instanceLockHeld(runtimeDir)) {
            return {};
        }
        const int fd = connectTo(name);
        if (fd < 0) {
            const int error = errno;
            if (Clock::now() >= channelDeadline) {
                return failure(RemoteOutcome::Kind::Unreachable, reasonOf(error));
            }
            std::this_thread::sleep_for(kRetryPause);
            continue;
        }
        bool unanswered = false;
        RemoteOutcome outcome;
        if (!sendAll(fd, request.constData(), static_cast<std::size_t>(request.size()))) {
            unanswered = true;
            outcome = failure(RemoteOutcome::Kind::Unreachable, reasonOf(errno));
        } else {
            outcome = readAnswers(fd, wanted, replyWaitMs, &unanswered);
        }
        ::close(fd);
        // Hung up on without a word (too many connections, an instance closing its channel):
        // nothing was taken, so asking again is safe.
        if (!unanswered || Clock::now() >= channelDeadline) {
            return outcome;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

} // namespace

RemoteOutcome sendRemoteRequests(const QString& runtimeDir, bool alsoEnd, int channelWaitMs,
                                 int replyWaitMs) {
    // Both in one write: the instance handles them in this order, the stop first.
    const QByteArray request = alsoEnd ? QByteArrayLiteral("stop\nend\n") : "stop\n";
    return sendLines(runtimeDir, request, alsoEnd ? 2 : 1, channelWaitMs, replyWaitMs);
}

RemoteOutcome sendRemoteStart(const QString& runtimeDir, const QStringList& args, int channelWaitMs,
                              int replyWaitMs) {
    QByteArray request = "start";
    for (const QString& arg : args) {
        request += ' ' + arg.toUtf8().toPercentEncoding();
    }
    request += '\n';
    if (request.size() > RemoteServer::maxLineBytes) {
        return failure(RemoteOutcome::Kind::Refused, QStringLiteral("die Angaben sind zu lang"));
    }
    return sendLines(runtimeDir, request, 1, channelWaitMs, replyWaitMs);
}

} // namespace varnoli
