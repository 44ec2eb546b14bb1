#pragma once

// The call log beside the program: its name, its totals, and the append of calls.

#include "engine/export.h"
#include "engine/money.h"
#include "engine/records.h"
#include "store/log_lines.h"
#include "store/log_reader.h"
#include "store/log_totals.h"
#include "store/write_failures.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace varnoli {

// Asked, with the log's full path, whether a missing log is to be created; nullopt when
// nobody can answer now (the program is ending), so the question comes another time.
using AskCreateLog = std::function<std::optional<bool>(const QString& fullPath)>;

// What became of a call handed to the log.
enum class [[nodiscard]] AppendOutcome{
    Logged,     // it is in the file, and so is every entry that waited in memory
    Declined,   // the log is missing and was not to be created: no entry was made
    Waiting,    // the file could not be written, or its totals are still being counted:
                // the entry waits in memory
    Unanswered, // the log is missing and nobody could answer whether to create it
};

// The call log beside the program and the totals of its entries.
class VARNOLI_CORE_EXPORT CallLog {
public:
    // Writes size bytes at offset of an open file; gives the count written or -1. Tests
    // replace it to simulate a full disk.
    using WriteAt =
        std::function<long long(int fd, const char* data, long long size, long long offset)>;

    CallLog();
    ~CallLog();
    CallLog(CallLog&& other) noexcept;
    CallLog& operator=(CallLog&& other) noexcept;
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    QString logFileName() const { return m_logFileName; }
    // Keeps the file-name part behind the last "/", cut to 99 bytes of UTF-8 at a character
    // boundary. An empty name, "." or ".." (or one holding a zero) would leave the program
    // directory, so it is refused and the previous name stays, and so are the names of the
    // profile, the data files and the program; gives whether it was taken.
    bool setLogFileName(const QString& name);
    // programDirectory() followed by logFileName().
    QString logPath() const;

    // After readLogTotalsOnNeed(), the first of these reads the log; while a count runs in
    // the background, they wait for it.
    std::uint32_t totalUnits() const;
    Money totalCosts() const;
    void resetTotals();

    // Appends the call to the log, creating it after askCreate agreed (no askCreate counts
    // as no answer). The append holds an exclusive flock on the log, waiting a few
    // seconds at most for another writer. A failed write leaves the file as it was, is
    // reported, and keeps the entry in memory: it is written, in order, before the next
    // entry that can be written. The log is never read whole here: when another writer
    // changed it, only what it added is read, or else its totals are counted in the
    // background (countTotalsInBackground) while the entry waits, and the entries that
    // waited are written as soon as the count is in.
    [[nodiscard]] AppendOutcome appendCallToLog(const CallRecord& call,
                                                const AskCreateLog& askCreate);
    // Tries once more to write the entries that wait in memory; gives whether none is left.
    bool writePending();
    // The same, but with fromTotalLine a log changed under the program is not counted first:
    // the sums go on from its total line (the program's end, which cannot wait for a count).
    bool writePending(bool fromTotalLine);
    std::size_t pendingEntries() const { return m_pending.size(); }
    // Recomputes the totals from the entries of the log (0 when it cannot be read).
    void readLogTotals();
    // Leaves readLogTotals() to the first use of the totals, an append or
    // readLogTotalsIfDue(), so that a long log does not hold up the window's first paint.
    void readLogTotalsOnNeed() { m_totalsUnread = true; }
    void readLogTotalsIfDue() const;
    // Counts the totals on a thread of their own when they are not known, so that a long
    // or huge log holds up nothing; the thread that calls this must run an event loop.
    void countTotalsInBackground();
    bool countingTotals() const { return m_count != nullptr && !m_count->delivered(); }
    // Waits at most `limit` for a count under way and takes it (without writing what waits);
    // gives whether none is under way now.
    bool awaitCount(std::chrono::milliseconds limit);
    // Waits at most `limit` for a count under way to be done, leaving it to the event loop to
    // hand over; gives whether none is still counting.
    bool awaitCountDone(std::chrono::milliseconds limit) const {
        return !countingTotals() || m_count->waitDone(limit);
    }
    // Whether one of the last entries of the log is the call's line as an append writes it.
    bool holdsEntry(const CallRecord& call) const;
    // Finishes an append that a kill cut short (its side file), without reading the log.
    void completeCutAppend();

    // Called when entries that waited in memory for a background count have gone into the
    // log (not for those that writePending() writes); empty: nothing is.
    void setWaitingWritten(std::function<void()> written) { m_waitingWritten = std::move(written); }

    // Told of each write that fails; nullptr: none is.
    void setWriteFailureSink(WriteFailureSink* sink) { m_failures = sink; }

    void setWriteAtForTesting(WriteAt writeAt);
    void setLockWaitForTesting(int milliseconds);
    // Called between the steps of an append in place (before and after the side file is
    // saved, after the tail is written), so that a test can end the process there.
    void setCheckpointForTesting(std::function<void()> checkpoint);
    // Run on the count's thread before each background count, given its cancel flag, so that
    // a test can hold a count back as a slow disk would.
    void setCountStartForTesting(std::function<void(const std::atomic<bool>& cancelled)> start);

private:
    struct PendingEntry {
        QByteArray line;
        std::uint32_t units = 0;
        Money costs;
    };
    // The new end of the log from offset on, replacing the old end saved.
    struct LogTail {
        long long oldSize = 0;
        long long offset = 0;
        QByteArray text;
        QByteArray saved;
    };

    bool createLog(const QString& path);
    bool appendPending(int fd, const QString& path);
    // recount: the file changed beyond what catchUp() reads, nothing was written.
    bool appendToExisting(int fd, int* error, bool* recount);
    // The totals now stand for the file open at fd up to end, where the next append goes.
    void markCounted(int fd, long long end, bool pastHeader);
    // The one place the log is written in place, under the lock.
    bool writeTail(int fd, const LogTail& tail, int* error);
    bool writeAll(int fd, const QByteArray& bytes, long long offset);

    void readTotals() const;
    // Sets the totals to those of the file, plus those of the entries waiting in memory
    // when withPending.
    void takeCount(const LogCount& count, bool withPending = true) const;
    // Brings the totals up to the file open at fd when only a little was added behind the
    // point they were counted to; false when the file must be counted afresh.
    bool catchUp(int fd) const;
    void startCount();
    void counted(const LogCount& count);

    QString m_logFileName;
    // Read on first need; see readLogTotalsOnNeed().
    mutable std::uint32_t m_totalUnits = 0;
    mutable Money m_totalCosts;
    mutable bool m_totalsUnread = false;
    // What the totals of the file cover; see LogCount.
    mutable std::optional<LogCount> m_counted;
    mutable std::unique_ptr<BackgroundCount> m_count;
    WriteAt m_writeAt;
    std::vector<PendingEntry> m_pending;
    int m_lockWaitMs = 3000;
    std::function<void()> m_checkpoint;
    std::function<void()> m_waitingWritten;
    WriteFailureSink* m_failures = nullptr;
    std::function<void(const std::atomic<bool>&)> m_countStart;
    bool m_appendedWhileCounting = false;
    bool m_fromTotalLine = false;
};

} // namespace varnoli
