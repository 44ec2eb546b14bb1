/*
 * Talks as a client to a running instance over its Unix socket: it sends request lines, counts the
 * "ok" answers and puts the result into a RemoteOutcome with a German message. Both public
 * functions go through sendLines, which checks the instance lock, connects, sends and reads, and
 * repeats this while nothing was answered and the channel deadline has not passed. An acknowledged
 * end is followed by waiting for the lock to be released, because the acknowledgement comes before
 * the process is gone.
 */
#include "platform/remote_client.h"

#include "platform/instance.h"
#include "platform/remote_server.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace varnoli {

namespace {

using Clock = std::chrono::steady_clock;

// Used between connection attempts and between looks at the lock, so a wait of 100 ms allows about
// five tries.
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
    // Cut off at 0, because poll takes a negative timeout as waiting without limit. With 0 it
    // still reports data that has already arrived.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A connected socket, or -1 with errno set.
int connectTo(const QByteArray& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The name must leave room for the terminating zero, which comes from the zeroed address and
    // not from the copy: with a sun_path of 108 bytes, 107 fit and 108 are refused.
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
        // close may change errno, and the caller reads it to name the reason.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        // send may take only part: if 5 of the 9 bytes of "stop\nend\n" go out, the next round
        // sends the remaining 4. MSG_NOSIGNAL turns a hung-up peer into an EPIPE error; without
        // it, SIGPIPE would end the client.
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
    // One deadline for all answers together, so an instance that sends its bytes slowly does not
    // extend the wait.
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
            // The wait is rounded up to whole seconds: 1500 ms is shown as 2, and 200 ms as 1 and
            // not 0.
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
        // The stream does not keep lines apart or whole. "ok\nok\n" in one read counts twice, and
        // a lone "ok" stays in reply until its line end arrives.
        while (reply.startsWith("ok\n")) {
            reply.remove(0, 3);
            ++acknowledged;
        }
        // Waits for the line end, so that the reason is complete. In "no belegt\n" the line end is
        // at index 9, which gives 9 - 3 = 6 bytes from index 3: "belegt".
        if (reply.startsWith("no ") && reply.contains('\n')) {
            return failure(RemoteOutcome::Kind::Refused,
                           QString::fromUtf8(reply.mid(3, reply.indexOf('\n') - 3)));
        }
        if (reply.startsWith("no\n")) {
            return failure(RemoteOutcome::Kind::NotAcknowledged,
                           QStringLiteral("abgelehnt, da es gerade endet oder ein -ende "
                                          "schon erhalten hat"));
        }
        // Three bytes are enough to decide, as both "ok\n" and "no\n" have been dealt with above;
        // fewer may still be the start of an answer.
        if (reply.size() >= 3 && !reply.startsWith("no ")) {
            break; // not our protocol
        }
        // Bounds the memory when a "no " is followed by a reason whose line never ends.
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

// The process holding the flock on path, as the kernel lists it ("<pid> (<name>)"); empty
// when it cannot be told.
QString lockHolder(const QString& path) {
    struct stat info {};
    // The lock file is identified by device and inode, since /proc/locks lists no paths. Device
    // numbers stand there in hexadecimal with at least two digits, the inode in decimal: major 8,
    // minor 1 and inode 123456 give "08:01:123456".
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return {};
    }
    // "1: FLOCK  ADVISORY  WRITE 4711 08:01:123456 0 EOF"
    const QByteArray file = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') +
                            ':' +
                            QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') +
                            ':' + QByteArray::number(static_cast<qulonglong>(info.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // simplified() reduces the runs of spaces to one, which keeps the field positions fixed: 1
        // the kind, 3 the mode, 4 the process, 5 the file. A process merely waiting for the lock
        // has "->" in field 1 and is passed over.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) != "FLOCK" || fields.at(5) != file ||
            fields.at(3) != "WRITE") {
            continue;
        }
        const QByteArray pid = fields.at(4);
        QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid)));
        // The process may have ended since the list was read, or its name may be unreadable; the
        // number alone is then given.
        const QByteArray name = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : "";
        return name.isEmpty() ? QString::fromLatin1(pid)
                              : QStringLiteral("%1 (%2)").arg(QString::fromLatin1(pid),
                                                              QString::fromLocal8Bit(name));
    }
    return {};
}

// After an acknowledged end: the instance is gone once its lock is free.
RemoteOutcome awaitEnd(const QString& runtimeDir, int waitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    // The lock is looked at before the deadline, so even a wait of 0 ms recognises an instance
    // that is already gone.
    while (instanceLockHeld(runtimeDir)) {
        if (Clock::now() >= deadline) {
            const QString path = runtimeDir + QStringLiteral("/instance.lock");
            // Looked up only for the message. If the lock is released just now, no holder is found
            // and the text names the lock file alone.
            const QString holder = lockHolder(path);
            return failure(
                RemoteOutcome::Kind::StillRunning,
                holder.isEmpty()
                    ? QStringLiteral("die Sperre %1 ist noch belegt").arg(path)
                    : QStringLiteral("Prozess %1 hält noch die Sperre %2").arg(holder, path));
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    RemoteOutcome outcome;
    outcome.kind = RemoteOutcome::Kind::Acknowledged;
    return outcome;
}

} // namespace

// Gives the sentence for the user, with reason filled in. It is empty for an acknowledged request
// and when no instance runs, as there is nothing to complain of.
QString RemoteOutcome::message() const {
    switch (kind) {
    case Kind::StillRunning:
        return QStringLiteral("Varnoli hat das Ende bestätigt, läuft aber noch: %1").arg(reason);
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

// Two time limits apply: channelWaitMs covers the repeated attempts as a whole, while replyWaitMs
// starts anew with each connection, so the call can last longer than channelWaitMs.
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
            // Saved at once, since the calls that follow may change errno. The deadline is checked
            // only after an attempt, so at least one is made even with a wait of 0 ms.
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
            // A failed send is handled like a hang-up without an answer and repeated until the
            // channel deadline; the outcome set here is returned only when that has passed.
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
                                 int replyWaitMs, int endWaitMs) {
    // Both in one write: the instance handles them in this order, the stop first.
    const QByteArray request = alsoEnd ? QByteArrayLiteral("stop\nend\n") : "stop\n";
    // Each line gets its own answer, so the number wanted must match the lines in the request:
    // with only the stop confirmed, the result is NotAcknowledged and awaitEnd is not entered.
    const RemoteOutcome outcome =
        sendLines(runtimeDir, request, alsoEnd ? 2 : 1, channelWaitMs, replyWaitMs);
    if (alsoEnd && outcome.kind == RemoteOutcome::Kind::Acknowledged) {
        return awaitEnd(runtimeDir, endWaitMs);
    }
    return outcome;
}

RemoteOutcome sendRemoteStart(const QString& runtimeDir, const QStringList& args, int channelWaitMs,
                              int replyWaitMs) {
    QByteArray request = "start";
    for (const QString& arg : args) {
        // Percent-encoding leaves no space or line end inside an argument, so a space separates
        // arguments and "\n" ends the request: the single argument "a b" gives "start a%20b\n".
        request += ' ' + arg.toUtf8().toPercentEncoding();
    }
    request += '\n';
    // Measured after encoding and with the line end included; an "ü" counts as the 6 bytes of
    // "%C3%BC". A request that is too long is refused here, before any connection is made.
    if (request.size() > RemoteServer::maxLineBytes) {
        return failure(RemoteOutcome::Kind::Refused, QStringLiteral("die Angaben sind zu lang"));
    }
    return sendLines(runtimeDir, request, 1, channelWaitMs, replyWaitMs);
}

} // namespace varnoli
