/*
 * Publishes the server's start and the client's send as a table of two function pointers, reached
 * through one exported function with C linkage.
 */
#include "platform/modules.h"
#include "platform/remote_client.h"
#include "platform/remote_server.h"

namespace {

// The server gets no parent, so the caller owns the result; null means listening failed and
// neither handler was connected.
QObject* listen(const QString& runtimeDir, std::function<void()> stop, std::function<void()> end) {
    auto* server = new varnoli::RemoteServer;
    if (!server->listen(runtimeDir)) {
        delete server;
        return nullptr;
    }
    QObject::connect(server, &varnoli::RemoteServer::stopRequested, server, std::move(stop));
    QObject::connect(server, &varnoli::RemoteServer::endRequested, server, std::move(end));
    return server;
}

int send(const QString& runtimeDir, bool alsoEnd) {
    return varnoli::sendRemoteRequests(runtimeDir, alsoEnd);
}

const varnoli::RemoteModule table{&listen, &send};

} // namespace

extern "C" Q_DECL_EXPORT const varnoli::RemoteModule* varnoli_remote_module() {
    return &table;
}
