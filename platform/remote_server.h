#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace varnoli {

// The socket of the running instance inside the runtime directory.
QString remoteSocketPath(const QString& runtimeDir);

// The running instance's end of the remote control. Peers of another user are dropped; each
// newline-terminated "stop" or "end" is acknowledged with "ok\n" and then signalled. Anything
// else, an overlong line, too many messages or an idle peer closes that connection. Receivers
// should not block in the signals; RemoteControl defers the real work.
class RemoteServer : public QObject {
    Q_OBJECT

public:
    static constexpr int maxLineBytes = 64;
    static constexpr int maxMessagesPerConnection = 8;
    static constexpr int maxConnections = 8;
    static constexpr int idleTimeoutMs = 5000;

    explicit RemoteServer(QObject* parent = nullptr);
    ~RemoteServer() override;

    // Only the holder of the instance lock may call this: it removes a stale socket first.
    bool listen(const QString& runtimeDir);
    QString socketPath() const;
    bool isListening() const;

    // The uid a peer must have; this user's by default.
    void setAllowedUid(uid_t uid) { m_allowedUid = uid; }

signals:
    void stopRequested();
    void endRequested();

private:
    struct Peer {
        QByteArray line;
        int messages = 0;
        QTimer* idle = nullptr;
    };

    void acceptPending();
    void readFrom(QLocalSocket* socket);
    void drop(QLocalSocket* socket);
    bool peerAllowed(QLocalSocket* socket) const;

    QLocalServer* m_server = nullptr;
    QHash<QLocalSocket*, Peer> m_peers;
    uid_t m_allowedUid;
};

} // namespace varnoli
