#pragma once

// The side file of an append: before the log's tail is overwritten in place, the new tail
// and the offset where it goes are saved beside the log ("<log>.neu"). Writing that tail
// again is harmless, so a side file found later (after a kill or a power cut) is simply
// applied again, and the log ends up as the new one.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace varnoli {

inline constexpr const char* kPendingAppendSuffix = ".neu";

struct PendingAppend {
    long long offset = 0; // where the new tail goes; nothing before it changes
    // A check over the bytes just before offset, so that a side file is never applied to a
    // log that was replaced in the meantime.
    std::uint64_t guard = 0;
    QByteArray tail;
    // What the log held from offset on before the append; absent in side files of the first
    // version. With it a side file whose append went through is told from one cut short.
    std::optional<QByteArray> old;
};

QByteArray pendingAppendText(const PendingAppend& append);
std::optional<PendingAppend> parsePendingAppend(QByteArrayView text);

QString pendingAppendPathFor(const QString& logPath);

// The check over up to 256 bytes of fd before offset; nullopt when they cannot be read.
std::optional<std::uint64_t> guardBefore(int fd, long long offset);

// Writes size bytes at offset of an open file; gives the count written or -1.
using WriteAt =
    std::function<long long(int fd, const char* data, long long size, long long offset)>;

// Writes the tail at its offset, cuts the file behind it when it was longer, syncs. oldSize:
// the file's size before, -1 when not known. False on any failure.
bool writeTailAt(int fd, const PendingAppend& append, const WriteAt& writeAt,
                 long long oldSize = -1);

enum class [[nodiscard]] Completion{
    Nothing,  // no side file
    Applied,  // the interrupted append is complete now (or was, and only the file was left)
    SetAside, // the side file does not fit the log; kept as "<log>.neu.defekt"
    Failed,   // could not be applied now; the side file stays for the next try
};
// Applies a side file left beside the log, then removes it. lockedFd is the log opened and
// locked by the caller; without it the log is opened here and locked without waiting (an
// append under way elsewhere finishes its own side file). A side file set aside gets its new
// name in *asidePath.
[[nodiscard]] Completion completePendingAppend(const QString& logPath, const WriteAt& writeAt,
                                               int lockedFd = -1, QString* asidePath = nullptr);

} // namespace varnoli
