#include "store/call_log.h"

#include "store/call_journal.h"
#include "store/numbers.h"
#include "store/pending_append.h"
#include "store/places.h"
#include "store/safe_file.h"
#include "store/text_codec.h"
#include "store/verified_write.h"
#include "store/write_failures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace varnoli {

namespace {

constexpr const char* kLineEnd = "\r\n";
// An append looks this far back for the rule line and the total line.
constexpr long long kTailWindow = 64 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;

// What the entry shows, so that a total is the sum of the amounts as they stand.
Money shownCosts(Money costs) {
    return Money::fromCents(costs.roundedCents());
}

// Repeats a pread or pwrite until size bytes are done, the file ends or an error comes.
template <typename Data, typename Op>
long long transferAll(Op op, int fd, Data* data, long long size, long long offset) {
    long long done = 0;
    while (done < size) {
        const ssize_t n = op(fd, data + done, static_cast<std::size_t>(size - done),
                             static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? -1 : done;
        }
        done += n;
    }
    return done;
}

long long preadAll(int fd, char* data, long long size, long long offset) {
    return transferAll(::pread, fd, data, size, offset);
}

long long pwriteAll(int fd, const char* data, long long size, long long offset) {
    return transferAll(::pwrite, fd, data, size, offset);
}

// An exclusive lock on the whole log, waiting at most waitMs for another writer.
bool lockWithin(int fd, int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= until) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

std::optional<std::size_t> findLogRuleLine(const char* tail, std::size_t size,
                                           bool startsAtLineStart) {
    bool sawTotal = false;
    std::size_t lineEnd = size; // where the current line ends, at its line feed or the end
    for (;;) {
        std::size_t start = lineEnd;
        while (start > 0 && tail[start - 1] != '\n') {
            --start;
        }
        if (start == 0 && !startsAtLineStart) {
            return std::nullopt; // the line begins before what we were given
        }
        const char* line = tail + start;
        const std::size_t length = lineEnd - start;
        if (length > 0 && line[0] == '_') {
            // A rule is underscores only; "__ Notiz" below the total is the user's text.
            const bool rule =
                std::all_of(line, line + length, [](char c) { return c == '_' || isLogBlank(c); });
            return rule ? std::optional<std::size_t>(start) : std::nullopt;
        }
        if (!std::all_of(line, line + length, isLogBlank)) {
            if (sawTotal || !looksLikeTotalLine(line, length)) {
                return std::nullopt;
            }
            sawTotal = true;
        }
        if (start == 0) {
            return std::nullopt;
        }
        lineEnd = start - 1;
    }
}

CallLog::CallLog() : m_logFileName(QStringLiteral("varnoli.log")), m_writeAt(pwriteAll) {}

bool CallLog::setLogFileName(const QString& name) {
    const QString base = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (base.contains(QChar(u'\0'))) {
        return false;
    }
    const QString cut = QString::fromUtf8(cutUtf8(base, 99));
    if (cut.isEmpty() || cut == QLatin1String(".") || cut == QLatin1String("..")) {
        return false;
    }
    // Logging into, or deleting as the log, the profile, a data file or the program itself
    // would destroy it.
    QStringList ownFiles{QString::fromLatin1(kProfileFileName),
                         QString::fromLatin1(kAddressFileName),
                         QString::fromLatin1(kTariffFileName)};
    if (QCoreApplication::instance() != nullptr) {
        ownFiles << QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    }
    if (ownFiles.contains(cut)) {
        return false;
    }
    m_logFileName = cut;
    return true;
}

QString CallLog::logPath() const {
    return inProgramDirectory(m_logFileName);
}

std::uint32_t CallLog::totalUnits() const {
    readLogTotalsIfDue();
    return m_totalUnits;
}

Money CallLog::totalCosts() const {
    readLogTotalsIfDue();
    return m_totalCosts;
}

void CallLog::readLogTotalsIfDue() const {
    if (m_totalsUnread) {
        readTotals();
    }
}

void CallLog::resetTotals() {
    m_totalsUnread = false;
    m_totalUnits = 0;
    m_totalCosts = Money();
    m_mark.reset();
}

CallLog::FileMark CallLog::markOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return {};
    }
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<long long>(info.st_size),
            static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

bool CallLog::recountFrom(int fd, bool withPending, int* error) const {
    LogTotalsScanner scanner;
    std::vector<char> buffer(kReadChunk);
    for (long long offset = 0;;) {
        const long long n =
            preadAll(fd, buffer.data(), static_cast<long long>(buffer.size()), offset);
        if (n < 0) {
            *error = errno == 0 ? EIO : errno;
            return false;
        }
        if (n == 0) {
            break;
        }
        scanner.feed(buffer.data(), static_cast<std::size_t>(n));
        offset += n;
    }
    const LogTotals totals = scanner.finish();
    m_totalUnits = totals.units;
    m_totalCosts = totals.costs;
    if (!withPending) {
        return true;
    }
    for (const PendingEntry& entry : m_pending) {
        m_totalUnits = addUnits(m_totalUnits, entry.units);
        m_totalCosts += entry.costs;
    }
    return true;
}

void CallLog::setWriteAtForTesting(WriteAt writeAt) {
    m_writeAt = writeAt ? std::move(writeAt) : WriteAt(pwriteAll);
}

void CallLog::setCheckpointForTesting(std::function<void()> checkpoint) {
    m_checkpoint = std::move(checkpoint);
}

bool CallLog::writeAll(int fd, const QByteArray& bytes, long long offset) {
    return m_writeAt(fd, bytes.constData(), bytes.size(), offset) == bytes.size();
}

void CallLog::setLockWaitForTesting(int milliseconds) {
    m_lockWaitMs = milliseconds;
}

AppendOutcome CallLog::appendCallToLog(const CallRecord& call, const AskCreateLog& askCreate) {
    const QString path = logPath();
    int error = 0;
    const int fd = openOwnFile(path, O_RDWR, &error);
    if (fd < 0 && error == ENOENT) {
        const std::optional<bool> create = askCreate ? askCreate(path) : std::nullopt;
        if (!create) {
            return AppendOutcome::Unanswered;
        }
        if (!*create) {
            return AppendOutcome::Declined;
        }
        // The new log holds what waited in memory and this call.
        m_pending.push_back({logEntryLine(call), call.units, shownCosts(call.costs)});
        m_totalsUnread = false;
        m_totalUnits = 0;
        m_totalCosts = Money();
        for (const PendingEntry& entry : m_pending) {
            m_totalUnits = addUnits(m_totalUnits, entry.units);
            m_totalCosts += entry.costs;
        }
        return createLog(path) ? AppendOutcome::Logged : AppendOutcome::Waiting;
    }
    readLogTotalsIfDue();
    m_totalUnits = addUnits(m_totalUnits, call.units);
    m_totalCosts += shownCosts(call.costs);
    m_pending.push_back({logEntryLine(call), call.units, shownCosts(call.costs)});
    if (fd < 0) {
        reportWriteFailure(FileKind::Log, path, error);
        return AppendOutcome::Waiting;
    }
    return appendPending(fd, path) ? AppendOutcome::Logged : AppendOutcome::Waiting;
}

bool CallLog::writePending() {
    if (m_pending.empty()) {
        return true;
    }
    const QString path = logPath();
    int error = 0;
    const int fd = openOwnFile(path, O_RDWR, &error);
    if (fd < 0) {
        reportWriteFailure(FileKind::Log, path, error);
        return false;
    }
    return appendPending(fd, path);
}

bool CallLog::appendPending(int fd, const QString& path) {
    int error = 0;
    if (!lockWithin(fd, m_lockWaitMs)) {
        error = errno;
    } else if (completePendingAppend(path, m_writeAt, fd) == Completion::Failed) {
        // An append that a kill cut short must be finished before this one reads the tail.
        error = EIO;
    } else if (!appendToExisting(fd, &error)) {
        error = error == 0 ? EIO : error;
    }
    // Closing drops the lock.
    ::close(fd);
    if (error != 0) {
        reportWriteFailure(FileKind::Log, path, error);
        return false;
    }
    m_pending.clear();
    return true;
}

bool CallLog::createLog(const QString& path) {
    QByteArray text = logHeaderLine() + kLineEnd + logDoubleRuleLine() + kLineEnd;
    for (const PendingEntry& entry : m_pending) {
        text += entry.line + kLineEnd;
    }
    text += logRuleLine() + kLineEnd;
    text += logTotalLine(m_totalUnits, m_totalCosts, true) + kLineEnd;
    // What a kill during an earlier creation left.
    removeLeftTemporariesOf({path});
    const WriteResult result = writeFileVerified(path, text);
    if (!result) {
        reportWriteFailure(FileKind::Log, path, result.error);
        return false;
    }
    m_pending.clear();
    if (const int fd = openOwnFile(path, O_RDONLY); fd >= 0) {
        m_mark = markOf(fd);
        ::close(fd);
    }
    return true;
}

bool CallLog::appendToExisting(int fd, int* error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *error = errno;
        return false;
    }
    if (m_mark != markOf(fd) && !recountFrom(fd, true, error)) {
        return false;
    }
    const long long size = info.st_size;
    const long long window = std::min(size, kTailWindow);
    QByteArray oldTail(static_cast<qsizetype>(window), '\0');
    if (preadAll(fd, oldTail.data(), window, size - window) != window) {
        *error = errno;
        return false;
    }
    const long long base = size - window;
    bool startsAtLineStart = base == 0;
    if (!startsAtLineStart) {
        char before = 0;
        startsAtLineStart = preadAll(fd, &before, 1, base - 1) == 1 && before == '\n';
    }
    QByteArray text;
    long long offset = size;
    if (const auto rule = findLogRuleLine(
            oldTail.constData(), static_cast<std::size_t>(oldTail.size()), startsAtLineStart)) {
        offset = base + static_cast<long long>(*rule);
    } else if (size == 0) {
        // An empty file becomes a whole log, so that its entries are counted.
        text = logHeaderLine() + kLineEnd + logDoubleRuleLine() + kLineEnd;
    } else if (!oldTail.endsWith('\n')) {
        text = kLineEnd;
    }
    // Entries that waited in memory go first, in the order of their calls.
    for (const PendingEntry& entry : m_pending) {
        text += entry.line + kLineEnd;
    }
    text += logRuleLine() + kLineEnd;
    text += logTotalLine(m_totalUnits, m_totalCosts, false) + kLineEnd;

    // Only the rule line and the total line are overwritten; keep them to put them back.
    const QByteArray saved = oldTail.right(static_cast<qsizetype>(size - offset));
    if (!writeTail(fd, LogTail{size, offset, text, saved}, error)) {
        return false;
    }
    m_mark = markOf(fd);
    return true;
}

bool CallLog::writeTail(int fd, const LogTail& tail, int* error) {
    // The new tail is saved beside the log first: a cut at any byte of the write in place
    // below leaves a side file that the next start (or append) writes again.
    PendingAppend append;
    append.offset = tail.offset;
    append.tail = tail.text;
    const auto guard = guardBefore(fd, tail.offset);
    if (!guard) {
        *error = errno == 0 ? EIO : errno;
        return false;
    }
    append.guard = *guard;
    const QString sidePath = pendingAppendPathFor(logPath());
    if (m_checkpoint) {
        m_checkpoint();
    }
    if (const WriteResult saved = writeFileVerified(sidePath, pendingAppendText(append)); !saved) {
        *error = saved.error;
        return false;
    }
    if (m_checkpoint) {
        m_checkpoint();
    }
    errno = 0;
    const bool written = writeTailAt(fd, append, m_writeAt);
    if (!written) {
        *error = errno == 0 ? ENOSPC : errno;
        // Back to the old length and the old last lines; the blocks they need were the
        // file's before, so this works on a full disk too.
        if (::ftruncate(fd, static_cast<off_t>(tail.oldSize)) == 0) {
            pwriteAll(fd, tail.saved.constData(), tail.saved.size(), tail.offset);
        }
        ::fsync(fd);
    }
    if (m_checkpoint) {
        m_checkpoint();
    }
    // Failed, the side file must go too, or the next start would apply what failed now.
    removeSyncing(sidePath);
    return written;
}

bool CallLog::holdsEntry(const CallRecord& call) const {
    const int fd = openOwnFile(logPath(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool found = false;
    if (::fstat(fd, &info) == 0) {
        const long long window = std::min<long long>(info.st_size, kTailWindow);
        QByteArray tail(static_cast<qsizetype>(window), '\0');
        if (preadAll(fd, tail.data(), window, info.st_size - window) == window) {
            const QByteArray line = '\n' + logEntryLine(call) + kLineEnd;
            found = tail.contains(line) || (info.st_size == window && tail.startsWith(line.mid(1)));
        }
    }
    ::close(fd);
    return found;
}

void CallLog::readLogTotals() {
    readTotals();
}

void CallLog::readTotals() const {
    m_totalsUnread = false;
    m_totalUnits = 0;
    m_totalCosts = Money();
    completePendingAppend(logPath(), m_writeAt);
    const int fd = openOwnFile(logPath(), O_RDONLY);
    if (fd < 0) {
        return;
    }
    // Marked before the reading: an entry another writer adds meanwhile is counted at the
    // next append.
    const FileMark mark = markOf(fd);
    int error = 0;
    if (recountFrom(fd, false, &error)) {
        m_mark = mark;
    }
    ::close(fd);
}

} // namespace varnoli
