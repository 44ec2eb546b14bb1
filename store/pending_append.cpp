#include "store/pending_append.h"

#include "store/call_journal.h"
#include "store/safe_file.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnoli {

namespace {

constexpr const char* kVersionLine = "Varnoli-Anhang 1";
constexpr long long kGuardBytes = 256;
// The new tail is at most the 64-KiB window an append looks at plus the entry.
constexpr qsizetype kMaxSideFileSize = 256 * 1024;

std::uint64_t fnv1a(const char* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 1099511628211ULL;
    }
    return hash;
}

template <typename T>
std::optional<T> readNumber(QByteArrayView text, int base = 10) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (text.isEmpty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// The next "key=value" line of text, which it consumes.
std::optional<QByteArrayView> field(QByteArrayView& text, const char* key) {
    const qsizetype end = text.indexOf('\n');
    if (end < 0) {
        return std::nullopt;
    }
    const QByteArrayView line = text.first(end);
    text = text.sliced(end + 1);
    const QByteArrayView prefix(key);
    if (!line.startsWith(prefix) || line.size() <= prefix.size() || line[prefix.size()] != '=') {
        return std::nullopt;
    }
    return line.sliced(prefix.size() + 1);
}

} // namespace

QByteArray pendingAppendText(const PendingAppend& append) {
    QByteArray text = QByteArray(kVersionLine) + '\n';
    text += "offset=" + QByteArray::number(append.offset) + '\n';
    text += "pruefung=" + QByteArray::number(static_cast<qulonglong>(append.guard), 16) + '\n';
    text += "laenge=" + QByteArray::number(append.tail.size()) + '\n';
    text += append.tail;
    return text;
}

std::optional<PendingAppend> parsePendingAppend(QByteArrayView text) {
    if (text.size() > kMaxSideFileSize) {
        return std::nullopt;
    }
    const QByteArrayView version(kVersionLine);
    if (!text.startsWith(version) || text.size() <= version.size() ||
        text[version.size()] != '\n') {
        return std::nullopt;
    }
    text = text.sliced(version.size() + 1);
    const auto offset = field(text, "offset");
    const auto guard = field(text, "pruefung");
    const auto length = field(text, "laenge");
    if (!offset || !guard || !length) {
        return std::nullopt;
    }
    PendingAppend append;
    const auto o = readNumber<long long>(*offset);
    const auto g = readNumber<std::uint64_t>(*guard, 16);
    const auto l = readNumber<long long>(*length);
    if (!o || !g || !l || *o < 0 || *l != text.size()) {
        return std::nullopt;
    }
    append.offset = *o;
    append.guard = *g;
    append.tail = text.toByteArray();
    return append;
}

QString pendingAppendPathFor(const QString& logPath) {
    return logPath + QLatin1String(kPendingAppendSuffix);
}

std::optional<std::uint64_t> guardBefore(int fd, long long offset) {
    const long long start = std::max(0LL, offset - kGuardBytes);
    QByteArray bytes(static_cast<qsizetype>(offset - start), '\0');
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done,
                                  static_cast<std::size_t>(bytes.size() - done), start + done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        done += n;
    }
    return fnv1a(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool writeTailAt(int fd, const PendingAppend& append, const WriteAt& writeAt) {
    const long long size = append.tail.size();
    const long long written =
        writeAt ? writeAt(fd, append.tail.constData(), size, append.offset)
                : ::pwrite(fd, append.tail.constData(), static_cast<std::size_t>(size),
                           static_cast<off_t>(append.offset));
    return written == size && ::ftruncate(fd, static_cast<off_t>(append.offset + size)) == 0 &&
           ::fsync(fd) == 0;
}

Completion completePendingAppend(const QString& logPath, const WriteAt& writeAt, int lockedFd) {
    const QString sidePath = pendingAppendPathFor(logPath);
    int error = 0;
    const auto bytes = readOwnFile(sidePath, kMaxSideFileSize + 1, &error);
    if (!bytes && error == ENOENT) {
        return Completion::Nothing;
    }
    const auto append = bytes ? parsePendingAppend(*bytes) : std::nullopt;
    if (!append) {
        return moveAside(sidePath).isEmpty() ? Completion::Failed : Completion::SetAside;
    }

    const int fd = lockedFd >= 0 ? lockedFd : openOwnFile(logPath, O_RDWR, &error);
    if (fd < 0 && error != ENOENT) {
        return Completion::Failed;
    }
    const auto release = [fd, lockedFd] {
        if (fd >= 0 && fd != lockedFd) {
            ::close(fd);
        }
    };
    if (fd >= 0 && fd != lockedFd && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        release();
        return Completion::Failed;
    }
    struct stat info {};
    const bool fits = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      info.st_size >= append->offset &&
                      guardBefore(fd, append->offset) == append->guard;
    if (!fits) {
        release();
        return moveAside(sidePath).isEmpty() ? Completion::Failed : Completion::SetAside;
    }
    const bool written = writeTailAt(fd, *append, writeAt);
    release();
    if (!written || !removeSyncing(sidePath)) {
        return Completion::Failed;
    }
    return Completion::Applied;
}

} // namespace varnoli
