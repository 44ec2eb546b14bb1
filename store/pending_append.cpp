/*
 * Completes an in-place overwrite of the log's tail that a kill or power cut may have interrupted.
 * pendingAppendText and parsePendingAppend turn the append into side-file bytes and back, so a
 * change to one needs the same change in the other. completePendingAppend drives the recovery: it
 * parses the side file, locks the log, compares the guard hash and, where the old bytes were
 * saved, lets tailState judge what the log holds now. Only then does writeTailAt write, cut and
 * sync, and the side file goes last, so that a failure at an earlier step can be tried again.
 */
#include "store/pending_append.h"

#include "store/call_journal.h"
#include "store/folder_files.h"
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

constexpr const char* kVersionLine = "Varnoli-Anhang 2";
// Read too, without the old bytes.
constexpr const char* kFirstVersionLine = "Varnoli-Anhang 1";
constexpr long long kGuardBytes = 256;
// The new tail is at most the 64-KiB window an append looks at plus the entry.
constexpr qsizetype kMaxSideFileSize = 256 * 1024;

// 64-bit FNV-1a. The cast to unsigned char keeps bytes above 127 from being sign-extended into the
// upper bits. The result is stored in side files, so a changed hash would no longer match those
// already on disk.
std::uint64_t fnv1a(const char* data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The whole text has to be the number: "12x", an empty text, a leading blank or plus sign and a
// value too large for T all give nothing.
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
    // A line without its newline counts as missing, so a header cut off in the middle of a number
    // is not read as a shorter number.
    const qsizetype end = text.indexOf('\n');
    if (end < 0) {
        return std::nullopt;
    }
    const QByteArrayView line = text.first(end);
    // The line is consumed before its key is checked, so after a mismatch the caller cannot try
    // another key on it.
    text = text.sliced(end + 1);
    const QByteArrayView prefix(key);
    if (!line.startsWith(prefix) || line.size() <= prefix.size() || line[prefix.size()] != '=') {
        return std::nullopt;
    }
    return line.sliced(prefix.size() + 1);
}

} // namespace

// Both lengths stand before the raw bytes because the log text contains newlines itself. With 3
// old bytes and a tail of 5, the header ends in "alt=3" and "laenge=5", and exactly 8 bytes
// follow.
QByteArray pendingAppendText(const PendingAppend& append) {
    QByteArray text = QByteArray(append.old ? kVersionLine : kFirstVersionLine) + '\n';
    text += "offset=" + QByteArray::number(append.offset) + '\n';
    text += "pruefung=" + QByteArray::number(static_cast<qulonglong>(append.guard), 16) + '\n';
    if (append.old) {
        text += "alt=" + QByteArray::number(append.old->size()) + '\n';
    }
    text += "laenge=" + QByteArray::number(append.tail.size()) + '\n';
    if (append.old) {
        text += *append.old;
    }
    text += append.tail;
    return text;
}

std::optional<PendingAppend> parsePendingAppend(QByteArrayView text) {
    if (text.size() > kMaxSideFileSize) {
        return std::nullopt;
    }
    bool withOld = false;
    // The newline right after the version is part of the test; a mere prefix match would also take
    // "Varnoli-Anhang 12" for the first version.
    if (const QByteArrayView first(kFirstVersionLine);
        text.startsWith(first) && text.size() > first.size() && text[first.size()] == '\n') {
        text = text.sliced(first.size() + 1);
    } else if (const QByteArrayView version(kVersionLine); text.startsWith(version) &&
                                                           text.size() > version.size() &&
                                                           text[version.size()] == '\n') {
        text = text.sliced(version.size() + 1);
        withOld = true;
    } else {
        return std::nullopt;
    }
    // Each call consumes one line, so these four must stay in the order in which pendingAppendText
    // writes them.
    const auto offset = field(text, "offset");
    const auto guard = field(text, "pruefung");
    const auto oldLength = withOld ? field(text, "alt") : std::optional<QByteArrayView>("0");
    const auto length = field(text, "laenge");
    if (!offset || !guard || !oldLength || !length) {
        return std::nullopt;
    }
    PendingAppend append;
    const auto o = readNumber<long long>(*offset);
    const auto g = readNumber<std::uint64_t>(*guard, 16);
    const auto a = readNumber<long long>(*oldLength);
    const auto l = readNumber<long long>(*length);
    // The old length is checked against the remaining bytes before it is subtracted, and the tail
    // must fill the rest exactly. With alt=3 and laenge=5, 7 remaining bytes are refused, as are
    // 9.
    if (!o || !g || !a || !l || *o < 0 || *a < 0 || *l < 0 || *a > text.size() ||
        *l != text.size() - *a) {
        return std::nullopt;
    }
    append.offset = *o;
    append.guard = *g;
    if (withOld) {
        append.old = text.first(static_cast<qsizetype>(*a)).toByteArray();
    }
    append.tail = text.sliced(static_cast<qsizetype>(*a)).toByteArray();
    return append;
}

QString pendingAppendPathFor(const QString& logPath) {
    return logPath + QLatin1String(kPendingAppendSuffix);
}

std::optional<std::uint64_t> guardBefore(int fd, long long offset) {
    // Offset 1000 hashes bytes 744 to 999, offset 100 hashes the first 100, and offset 0 hashes
    // nothing, which gives the hash's start value.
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

bool writeTailAt(int fd, const PendingAppend& append, const WriteAt& writeAt, long long oldSize) {
    const long long size = append.tail.size();
    const long long written =
        writeAt ? writeAt(fd, append.tail.constData(), size, append.offset)
                : ::pwrite(fd, append.tail.constData(), static_cast<std::size_t>(size),
                           static_cast<off_t>(append.offset));
    // A write that reaches the old end or beyond leaves nothing behind it to cut.
    const bool cut = oldSize < 0 || oldSize > append.offset + size;
    // The order matters: cut only after a full write, sync only after the cut. With offset 100 and
    // a tail of 20, an old size of 150 is cut to 120, while one of 110 needs no cut. A short write
    // counts as failure.
    return written == size &&
           (!cut || ::ftruncate(fd, static_cast<off_t>(append.offset + size)) == 0) &&
           ::fsync(fd) == 0;
}

namespace {

enum class TailState { Applied, CutShort, Other };

// What the log holds from the append's offset on: its new tail, what a write of it cut short
// can leave (each byte the new one, the old one or a zero of a grown file), or anything else,
// which a change after the append made.
TailState tailState(int fd, long long size, const PendingAppend& append) {
    const QByteArray& tail = append.tail;
    const QByteArray& old = *append.old;
    // Not negative, since the caller has checked that the file reaches the offset.
    const long long length = size - append.offset;
    if (length > std::max(tail.size(), old.size())) {
        return TailState::Other;
    }
    QByteArray bytes(static_cast<qsizetype>(length), '\0');
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done),
                    static_cast<off_t>(append.offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return TailState::Other;
        }
        done += n;
    }
    // This has to come before the loop below, which would let a complete tail pass as cut short. A
    // log still holding just its old bytes does pass there, and so gets the tail written.
    if (bytes == tail) {
        return TailState::Applied;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\0' && (i >= tail.size() || c != tail[i]) && (i >= old.size() || c != old[i])) {
            return TailState::Other;
        }
    }
    return TailState::CutShort;
}

} // namespace

Completion completePendingAppend(const QString& logPath, const WriteAt& writeAt, int lockedFd,
                                 QString* asidePath) {
    const QString sidePath = pendingAppendPathFor(logPath);
    const auto setAside = [&sidePath, asidePath] {
        const QString aside = moveAside(sidePath);
        if (asidePath != nullptr) {
            *asidePath = aside;
        }
        return aside.isEmpty() ? Completion::Failed : Completion::SetAside;
    };
    int error = 0;
    const auto bytes = readOwnFile(sidePath, kMaxSideFileSize + 1, &error);
    if (!bytes && error == ENOENT) {
        return Completion::Nothing;
    }
    const auto append = bytes ? parsePendingAppend(*bytes) : std::nullopt;
    if (!append) {
        return setAside();
    }

    // A log that does not exist goes on with a negative descriptor, fails the fit test and has its
    // side file set aside. Other open errors leave the side file for a later try.
    const int fd = lockedFd >= 0 ? lockedFd : openOwnFile(logPath, O_RDWR, &error);
    if (fd < 0 && error != ENOENT) {
        return Completion::Failed;
    }
    // Closes only a descriptor opened here, which also gives up its lock; the caller's stays open
    // and locked.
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
    // fstat must come first, as it fills in the size tested after it. An unreadable guard is an
    // empty optional, which never equals the stored value.
    const bool fits = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      info.st_size >= append->offset &&
                      guardBefore(fd, append->offset) == append->guard;
    if (!fits) {
        release();
        return setAside();
    }
    // The file of an append that went through may be left when its removal did not reach the
    // disk: its tail is then in place, or the log went on after it and must not be cut back.
    const TailState state =
        append->old ? tailState(fd, info.st_size, *append) : TailState::CutShort;
    if (state == TailState::Other) {
        release();
        return setAside();
    }
    // In place but perhaps not yet on the disk, when a kill came before the sync.
    const bool written = state == TailState::Applied
                             ? ::fsync(fd) == 0
                             : writeTailAt(fd, *append, writeAt, info.st_size);
    release();
    // If only the removal fails, the log is already complete; with old bytes saved, the next try
    // finds the tail in place, syncs and removes the file again.
    if (!written || !removeSyncing(sidePath)) {
        return Completion::Failed;
    }
    return Completion::Applied;
}

} // namespace varnoli
