// Apart from the rest of RemoteControl, which needs no Qt Network: the program reaches the
// server through the remote module, tests link it directly.

#include "platform/remote_control.h"
#include "platform/remote_server.h"

namespace varnoli {

void RemoteControl::attach(RemoteServer* server) {
    connect(server, &RemoteServer::stopRequested, this, &RemoteControl::requestStop);
    connect(server, &RemoteServer::endRequested, this, &RemoteControl::requestEnd);
}

} // namespace varnoli
