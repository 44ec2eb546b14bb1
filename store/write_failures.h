#pragma once

#include <QString>
#include <functional>

namespace varnoli {

// The program's files whose writes can fail; the user hears of each kind once per run.
enum class FileKind { Addresses, OwnTariffs, Profile, Log };

// Told of every failed write with the file's path and the error (see writeErrorReason).
// The program shows a message box; without a handler, failures go unreported (tests, tools).
using WriteFailureHandler = std::function<void(FileKind kind, const QString& path, int error)>;
void setWriteFailureHandler(WriteFailureHandler handler);
void reportWriteFailure(FileKind kind, const QString& path, int error);

} // namespace varnoli
