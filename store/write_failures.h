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
};

inline void tellWriteFailure(WriteFailureSink* sink, FileKind kind, const QString& path,
                             int error) {
    if (sink != nullptr) {
        sink->writeFailed(kind, path, error);
    }
}

} // namespace varnoli
