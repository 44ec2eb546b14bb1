#pragma once

#include "engine/export.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace varnoli {

enum class RemoteRequest { Stop, End };

// The socket of the running instance inside the runtime directory.
QString remoteSocketPath(const QString& runtimeDir);

// The running instance's end of the remote control: a plain AF_UNIX stream socket, accessible
// to this user only. Peers of another user are dropped; each newline-terminated "stop" or "end"
// is handed to the acceptor, which says whether it will be carried out: then it is
// acknowledged with "ok\n", else answered "no\n" and the connection closed. "start" followed by
// its arguments (each percent-encoded UTF-8, separated by blanks) goes to the start acceptor,
// which answers later, once the start was carried out: "ok\n", or "no " and the German reason.
// Anything else, an overlong line, too many messages or an idle peer closes that connection.
// Requests of a client that hung up before they were read are dropped, since it reports them as
// failed. The acceptor must not run the work itself (RemoteControl queues it).
class VARNOLI_CORE_EXPORT RemoteServer : public QObject {
    Q_OBJECT

public:
    static constexpr int maxLineBytes = 2048;
    static constexpr int maxMessagesPerConnection = 8;
    static constexpr int maxConnections = 8;
    static constexpr int idleTimeoutMs = 5000;

    using Acceptor = std::function<bool(RemoteRequest)>;
    // reply: empty when the call runs, else why not; it may be called at once or later, and
    // does nothing once the peer is gone.
    using StartReply = std::function<void(const QString& refusal)>;
    using StartAcceptor = std::function<void(const QStringList& args, StartReply reply)>;

    explicit RemoteServer(Acceptor accept, QObject* parent = nullptr);
    // Without one, every start is refused.
    void setStartAcceptor(StartAcceptor accept) { m_acceptStart = std::move(accept); }
    ~RemoteServer() override;
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    // Only the holder of the instance lock may call this: it removes a stale socket first.
    // Needs no event loop: clients that connect meanwhile wait in the backlog until
    // startServing(), which needs the application object.
    bool listen(const QString& runtimeDir);
    void startServing();
    // Why listen() failed, in German.
    QString errorString() const { return m_error; }
    QString socketPath() const { return m_path; }
    bool isListening() const { return m_fd >= 0; }

    // The uid a peer must have; this user's by default.
    void setAllowedUid(uid_t uid) { m_allowedUid = uid; }
    // How long a peer may stay silent; idleTimeoutMs by default.
    void setIdleTimeout(int ms) { m_idleMs = ms; }
    // Whether a client waits in the backlog to be accepted, waiting up to waitMs for one.
    bool clientWaiting(int waitMs = 0) const;

private:
    struct Peer {
        std::unique_ptr<QSocketNotifier> notifier;
        std::unique_ptr<QTimer> idle;
        QByteArray line;
        int messages = 0;
        std::uint64_t serial = 0;
    };

    void takeStart(int fd, const QByteArray& line);

    void acceptPending();
    void readFrom(int fd);
    void drop(int fd);
    void buryDropped();
    bool peerAllowed(int fd) const;

    Acceptor m_accept;
    StartAcceptor m_acceptStart;
    std::uint64_t m_serial = 0;
    int m_fd = -1;
    QString m_path;
    QString m_error;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<int, Peer> m_peers;
    // Notifiers and timers of dropped peers, kept until no signal of theirs can be running.
    std::vector<std::unique_ptr<QObject>> m_dropped;
    uid_t m_allowedUid;
    int m_idleMs = idleTimeoutMs;
};

} // namespace varnoli
