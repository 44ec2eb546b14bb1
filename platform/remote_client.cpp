#include "platform/remote_client.h"

#include "platform/remote_server.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

namespace varnoli {

int sendRemoteRequests(const QString& runtimeDir, bool alsoEnd, int timeoutMs) {
    if (runtimeDir.isEmpty()) {
        return 0;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(remoteSocketPath(runtimeDir));
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        return 0;
    }
    // Both in one write: the instance handles them in this order, the stop first.
    const QByteArray request = alsoEnd ? QByteArrayLiteral("stop\nend\n") : "stop\n";
    const int wanted = alsoEnd ? 2 : 1;
    socket.write(request);
    socket.flush();
    int acknowledged = 0;
    QByteArray reply;
    while (acknowledged < wanted && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        reply += socket.read(64);
        while (reply.startsWith("ok\n")) {
            reply.remove(0, 3);
            ++acknowledged;
        }
        if (reply.size() >= 3) {
            break; // not our protocol
        }
    }
    socket.abort();
    return acknowledged;
}

} // namespace varnoli
