/*
 * Holds one process-wide handler and passes each reported write failure to it; while none is set,
 * reports are dropped.
 */
#include "store/write_failures.h"

namespace varnoli {

namespace {

WriteFailureHandler& handler() {
    static WriteFailureHandler h;
    return h;
}

} // namespace

void setWriteFailureHandler(WriteFailureHandler h) {
    handler() = std::move(h);
}

void reportWriteFailure(FileKind kind, const QString& path, int error) {
    if (handler()) {
        handler()(kind, path, error);
    }
}

} // namespace varnoli
