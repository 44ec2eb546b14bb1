#pragma once

#include <QString>

namespace varnoli {

// The program's files whose writes can fail; the user hears of each kind once per run.
enum class FileKind { Addresses, OwnTariffs, Profile, Log, Journal };

// Told of every failed write with the file's path and the error (see writeErrorReason). The
// program hands one to what it writes through (AppState::setWriteFailureSink); without one,
// failures go untold (tests, tools) and are known only by what the writes return.
class WriteFailureSink {
public:
    virtual ~WriteFailureSink() = default;
    virtual void writeFailed(FileKind kind, const QString& path, int error) = 0;
    // What the program left beside path for its next start (the side file of an append cut
    // short) no longer fits path and was renamed to asidePath instead of applied.
    virtual void setAside(FileKind kind, const QString& path, const QString& asidePath) {
        static_cast<void>(kind);
        static_cast<void>(path);
        static_cast<void>(asidePath);
    }
};

inline void tellWriteFailure(WriteFailureSink* sink, FileKind kind, const QString& path,
                             int error) {
    if (sink != nullptr) {
        sink->writeFailed(kind, path, error);
    }
}

inline void tellSetAside(WriteFailureSink* sink, FileKind kind, const QString& path,
                         const QString& asidePath) {
    if (sink != nullptr) {
        sink->setAside(kind, path, asidePath);
    }
}

} // namespace varnoli
