#pragma once

#include <QString>

namespace varnoli {

// The client start's side: asks the instance listening in runtimeDir to stop its call and, with
// alsoEnd, to end afterwards. Waits at most timeoutMs in all for the acknowledgements and shows
// nothing. Gives the number of requests acknowledged; without an instance that is 0.
int sendRemoteRequests(const QString& runtimeDir, bool alsoEnd, int timeoutMs = 2000);

} // namespace varnoli
