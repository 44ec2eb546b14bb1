#include "store/call_log.h"

#include "store/call_journal.h"
#include "store/folder_files.h"
#include "store/numbers.h"
#include "store/pending_append.h"
#include "store/places.h"
#include "store/safe_file.h"
#include "store/text_codec.h"
#include "store/verified_write.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

// A log up to this size without a total line to go on from is counted where it is appended.
constexpr long long kCountHere = 1024 * 1024;

// The sums of the total line right behind the rule line at `rule` in tail, as this program
// writes it ("SUMME", blanks, units, blanks, costs); nullopt for any other line.
std::optional<LogTotals> totalBehindRule(const QByteArray& tail, std::size_t rule) {
    const qsizetype ruleEnd = tail.indexOf('\n', static_cast<qsizetype>(rule));
    if (ruleEnd < 0) {
        return std::nullopt;
    }
    const qsizetype start = ruleEnd + 1;
    qsizetype end = tail.indexOf('\n', start);
    end = end < 0 ? tail.size() : end;
    while (end > start && isLogBlank(tail.at(end - 1))) {
        --end;
    }
    const char* pos = tail.constData() + start;
    const char* const last = tail.constData() + end;
    if (!looksLikeTotalLine(pos, static_cast<std::size_t>(last - pos))) {
        return std::nullopt;
    }
    pos += 5; // "SUMME"
    const auto blanks = [&] {
        const char* from = pos;
        while (pos < last && isLogBlank(*pos)) {
            ++pos;
        }
        return pos > from;
    };
    if (!blanks()) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> units = logcolumn::readUnsigned(pos, last);
    if (!units || !blanks()) {
        return std::nullopt;
    }
    const std::optional<Money> costs = logcolumn::readAmount(pos, last);
    if (!costs || pos != last) {
        return std::nullopt;
    }
    return LogTotals{*units, *costs};
}

// Finishes an append that a kill cut short; a side file that no longer fits the log is set
// aside, and the user hears of it: the entry it held is not in the log.
Completion completeSideFile(const QString& logPath, const CallLog::WriteAt& writeAt, int fd,
                            WriteFailureSink* failures) {
    QString aside;
    const Completion done = completePendingAppend(logPath, writeAt, fd, &aside);
    if (done == Completion::SetAside) {
        tellSetAside(failures, FileKind::Log, logPath, aside);
    }
    return done;
}

} // namespace

CallLog::CallLog() : m_logFileName(QStringLiteral("varnoli.log")), m_writeAt(pwriteAll) {}

CallLog::~CallLog() = default;

CallLog::CallLog(CallLog&& other) noexcept
    : m_logFileName(std::move(other.m_logFileName)), m_totalUnits(other.m_totalUnits),
      m_totalCosts(other.m_totalCosts), m_totalsUnread(other.m_totalsUnread),
      m_counted(std::move(other.m_counted)), m_count(std::move(other.m_count)),
      m_writeAt(std::move(other.m_writeAt)), m_pending(std::move(other.m_pending)),
      m_lockWaitMs(other.m_lockWaitMs), m_checkpoint(std::move(other.m_checkpoint)),
      m_countStart(std::move(other.m_countStart)),
      m_appendedWhileCounting(other.m_appendedWhileCounting) {
    if (m_count) {
        m_count->setDone([this](const LogCount& count) { counted(count); });
    }
}

CallLog& CallLog::operator=(CallLog&& other) noexcept {
    if (this != &other) {
        m_count.reset();
        m_logFileName = std::move(other.m_logFileName);
        m_totalUnits = other.m_totalUnits;
        m_totalCosts = other.m_totalCosts;
        m_totalsUnread = other.m_totalsUnread;
        m_counted = std::move(other.m_counted);
        m_count = std::move(other.m_count);
        m_writeAt = std::move(other.m_writeAt);
        m_pending = std::move(other.m_pending);
        m_lockWaitMs = other.m_lockWaitMs;
        m_checkpoint = std::move(other.m_checkpoint);
        m_countStart = std::move(other.m_countStart);
        m_appendedWhileCounting = other.m_appendedWhileCounting;
        if (m_count) {
            m_count->setDone([this](const LogCount& count) { counted(count); });
        }
    }
    return *this;
}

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
    if (cut != m_logFileName) {
        m_count.reset(); // a count under way is the old log's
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
    if (countingTotals()) {
        takeCount(m_count->wait());
        return;
    }
    if (m_totalsUnread) {
        readTotals();
    }
}

void CallLog::countTotalsInBackground() {
    if (!m_totalsUnread || countingTotals()) {
        return;
    }
    if (QCoreApplication::instance() == nullptr) {
        readTotals(); // nothing could bring the count back
        return;
    }
    startCount();
}

bool CallLog::awaitCount(std::chrono::milliseconds limit) {
    if (!countingTotals()) {
        return true;
    }
    const std::optional<LogCount> count = m_count->waitFor(limit);
    if (!count) {
        return false;
    }
    takeCount(*count);
    return true;
}

void CallLog::startCount() {
    m_count.reset();
    m_appendedWhileCounting = false;
    m_count = std::make_unique<BackgroundCount>(
        logPath(), [this](const LogCount& count) { counted(count); }, m_countStart);
}

void CallLog::setCountStartForTesting(std::function<void(const std::atomic<bool>&)> start) {
    m_countStart = std::move(start);
}

void CallLog::completeCutAppend() {
    // A side file set aside is told there; one that cannot be applied now stays for the
    // append, which tries it again first.
    static_cast<void>(completeSideFile(logPath(), m_writeAt, -1, m_failures));
}

void CallLog::counted(const LogCount& count) {
    if (std::exchange(m_appendedWhileCounting, false)) {
        // The count may have read the tail half old and half new: the entries are counted
        // again, and the totals of the appends stand meanwhile.
        startCount();
        return;
    }
    takeCount(count);
    if (!m_pending.empty() && writePending() && m_waitingWritten) {
        m_waitingWritten();
    }
}

void CallLog::takeCount(const LogCount& count, bool withPending) const {
    m_totalsUnread = false;
    m_counted.reset();
    m_totalUnits = count.totals.units;
    m_totalCosts = count.totals.costs;
    if (count.ok) {
        m_counted = count;
    }
    if (!withPending) {
        return;
    }
    for (const PendingEntry& entry : m_pending) {
        m_totalUnits = addUnits(m_totalUnits, entry.units);
        m_totalCosts += entry.costs;
    }
}

bool CallLog::catchUp(int fd) const {
    const LogFileMark now = logFileMarkOf(fd);
    if (m_counted && m_counted->mark == now) {
        return true;
    }
    // More than this is counted in the background.
    constexpr long long kReadHere = 1024 * 1024;
    if (!m_counted || m_counted->end < 0 || m_counted->mark.device != now.device ||
        m_counted->mark.inode != now.inode || now.size < m_counted->end ||
        now.size - m_counted->end > kReadHere ||
        guardBefore(fd, m_counted->end) != m_counted->guard) {
        return false;
    }
    const LogCount count =
        countLog(fd, m_counted->end, m_counted->pastHeader, m_counted->totals, nullptr);
    if (!count.ok) {
        return false;
    }
    takeCount(count);
    return true;
}

void CallLog::resetTotals() {
    m_count.reset();
    m_totalsUnread = false;
    m_totalUnits = 0;
    m_totalCosts = Money();
    m_counted.reset();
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
    // The totals need not be known: the append continues from the log's own total line, or
    // catches up from where they were counted (appendToExisting).
    m_totalUnits = addUnits(m_totalUnits, call.units);
    m_totalCosts += shownCosts(call.costs);
    m_pending.push_back({logEntryLine(call), call.units, shownCosts(call.costs)});
    if (fd < 0) {
        tellWriteFailure(m_failures, FileKind::Log, path, error);
        return AppendOutcome::Waiting;
    }
    return appendPending(fd, path) ? AppendOutcome::Logged : AppendOutcome::Waiting;
}

bool CallLog::writePending(bool fromTotalLine) {
    if (m_pending.empty()) {
        return true;
    }
    m_fromTotalLine = fromTotalLine;
    const bool written = writePending();
    m_fromTotalLine = false;
    return written;
}

bool CallLog::writePending() {
    if (m_pending.empty()) {
        return true;
    }
    const QString path = logPath();
    int error = 0;
    const int fd = openOwnFile(path, O_RDWR, &error);
    if (fd < 0) {
        tellWriteFailure(m_failures, FileKind::Log, path, error);
        return false;
    }
    return appendPending(fd, path);
}

bool CallLog::appendPending(int fd, const QString& path) {
    int error = 0;
    bool recount = false;
    if (!lockWithin(fd, m_lockWaitMs)) {
        error = errno;
    } else if (completeSideFile(path, m_writeAt, fd, m_failures) == Completion::Failed) {
        // An append that a kill cut short must be finished before this one reads the tail.
        error = EIO;
    } else if (!appendToExisting(fd, &error, &recount) && !recount) {
        error = error == 0 ? EIO : error;
    }
    // Closing drops the lock.
    ::close(fd);
    if (recount) {
        // Neither counted nor a total line to go on from: the entries wait for the count.
        if (!countingTotals()) {
            startCount();
        }
        return false;
    }
    if (error != 0) {
        tellWriteFailure(m_failures, FileKind::Log, path, error);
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
        tellWriteFailure(m_failures, FileKind::Log, path, result.error);
        return false;
    }
    m_pending.clear();
    m_counted.reset();
    if (const int fd = openOwnFile(path, O_RDONLY); fd >= 0) {
        const qsizetype rule = text.size() - logRuleLine().size() - 2 -
                               logTotalLine(m_totalUnits, m_totalCosts, true).size() - 2;
        markCounted(fd, rule, true);
        ::close(fd);
    }
    return true;
}

void CallLog::markCounted(int fd, long long end, bool pastHeader) {
    const auto guard = guardBefore(fd, end);
    if (!guard) {
        m_counted.reset();
        return;
    }
    LogCount count;
    count.ok = true;
    count.mark = logFileMarkOf(fd);
    count.end = end;
    count.guard = *guard;
    count.pastHeader = pastHeader;
    count.totals = {m_totalUnits, m_totalCosts};
    m_counted = count;
}

bool CallLog::appendToExisting(int fd, int* error, bool* recount) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *error = errno;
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
    const auto rule = findLogRuleLine(oldTail.constData(), static_cast<std::size_t>(oldTail.size()),
                                      startsAtLineStart);
    if (catchUp(fd)) {
        if (m_counted) {
            takeCount(*m_counted); // the file's entries and every one that waits
        }
    } else if (const auto written = (!m_counted || m_fromTotalLine) && rule
                                        ? totalBehindRule(oldTail, *rule)
                                        : std::nullopt) {
        // Not counted yet (the start, a journal's recovery): the sums go on from the log's own
        // total line, so that no entry waits for a count of the whole log. A log changed
        // under us (an editor) is counted afresh instead, unless the program is ending.
        const bool unread = m_totalsUnread;
        LogCount fromLine;
        fromLine.totals = *written;
        takeCount(fromLine);
        m_totalsUnread = unread;
    } else if ((!m_counted && size <= kCountHere) || QCoreApplication::instance() == nullptr) {
        // A small log not counted yet is counted at once; without an event loop (tools)
        // nothing could bring a count back.
        takeCount(countLog(fd, 0, false, {}, nullptr));
    } else {
        *recount = true;
        return false;
    }
    QByteArray text;
    long long offset = size;
    if (rule) {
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
    const long long newRule = offset + text.size();
    text += logRuleLine() + kLineEnd;
    text += logTotalLine(m_totalUnits, m_totalCosts, false) + kLineEnd;

    // Only the rule line and the total line are overwritten; keep them to put them back.
    const QByteArray saved = oldTail.right(static_cast<qsizetype>(size - offset));
    const bool pastHeader = size == 0 || !m_counted || m_counted->pastHeader;
    if (!writeTail(fd, LogTail{size, offset, text, saved}, error)) {
        return false;
    }
    markCounted(fd, newRule, pastHeader);
    if (countingTotals()) {
        m_appendedWhileCounting = true;
    }
    return true;
}

bool CallLog::writeTail(int fd, const LogTail& tail, int* error) {
    // The new tail is saved beside the log first: a cut at any byte of the write in place
    // below leaves a side file that the next start (or append) writes again.
    PendingAppend append;
    append.offset = tail.offset;
    append.tail = tail.text;
    append.old = tail.saved;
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
    const bool written = writeTailAt(fd, append, m_writeAt, tail.oldSize);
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
    if (written) {
        // The log is on the disk. Should the removal not reach it, the next start finds the
        // tail in place (or the log gone on) and only removes the file, so no sync is needed.
        ::unlink(QFile::encodeName(sidePath).constData());
    } else {
        // The old bytes are back, which a side file left would take for a write cut short:
        // it must be gone for sure, or the next start would apply what failed now.
        removeSyncing(sidePath);
    }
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
    m_count.reset();
    static_cast<void>(completeSideFile(logPath(), m_writeAt, -1, m_failures));
    const int fd = openOwnFile(logPath(), O_RDONLY);
    // The file's entries only; those waiting in memory are added by the next append.
    if (fd < 0) {
        takeCount(LogCount{}, false);
        return;
    }
    takeCount(countLog(fd, 0, false, {}, nullptr), false);
    ::close(fd);
}

} // namespace varnoli
