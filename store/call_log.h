#pragma once

#include "engine/money.h"
#include "engine/records.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace varnoli {

// The zone column of a log entry: the zone's name, for a call abroad the foreign zone and
// the country, for an own tariff a single blank; on a holiday two blanks and its name.
QByteArray logZoneText(const CallRecord& call);

// One entry line of the log, UTF-8, without its line end. Control characters in the texts
// are written as blanks so that no text can break the log's lines.
QByteArray logEntryLine(const CallRecord& call);

// The fixed lines of the log, without line ends.
QByteArray logHeaderLine();
QByteArray logDoubleRuleLine(); // 80 "="
QByteArray logRuleLine();       // 80 "_"
// "SUMME", 41 blanks, the units, then 5 blanks when the log was just created, 6 when an
// entry was added to an existing log, then the costs zero-padded to 7 characters.
QByteArray logTotalLine(std::uint32_t units, Money costs, bool justCreated);

// A sum of units stops at the largest count a log's column reads instead of wrapping.
constexpr std::uint32_t addUnits(std::uint32_t sum, std::uint32_t units) {
    return units > UINT32_MAX - sum ? UINT32_MAX : sum + units;
}

struct LogTotals {
    std::uint32_t units = 0;
    Money costs;
    friend bool operator==(const LogTotals&, const LogTotals&) = default;
};

// What an entry line reads as: the numbers of its date, start time and duration as they
// stand, its units and costs, and the rest of the line (zone and info text, without the
// line end), which points into the bytes given and lives only as long as they do.
struct LogEntry {
    std::uint32_t date[3] = {};      // day, month, year
    std::uint32_t startTime[3] = {}; // hour, minute, second
    std::uint32_t duration[3] = {};
    std::uint32_t units = 0;
    Money costs;
    std::string_view rest;
};

// Reads one entry line into entry; false when its date, start time, duration, units or
// costs do not read, and entry is then partly overwritten.
bool readLogEntry(const char* line, std::size_t size, LogEntry& entry);
// The units and costs of one entry line, as readLogEntry reads them.
std::optional<LogTotals> parseLogEntry(const char* line, std::size_t size);

// Only this much of a line is looked at; every column an entry is read by lies far inside it.
inline constexpr std::size_t kScannedLineLength = 1024;

// Hands the entry lines of a log fed in pieces of any size to a visitor, which is called
// with each line's first bytes (at most kScannedLineLength, without the line feed). Lines
// before the first line that begins with "=" are skipped, and so are lines that begin with
// "_" or "S". Lines are read where they lie in the pieces; only one cut by a piece's end is
// copied, so memory stays bounded whatever is fed.
class LogLineScanner {
public:
    template <typename Visit>
    void feed(const char* data, std::size_t size, Visit&& visit) {
        const char* const end = data + size;
        while (data != end) {
            const auto* newline = static_cast<const char*>(
                std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
            const char* pieceEnd = newline != nullptr ? newline : end;
            const auto piece = static_cast<std::size_t>(pieceEnd - data);
            if (newline != nullptr && m_pending == 0 && !m_lineCut) {
                take(data, std::min(piece, kScannedLineLength), visit);
            } else {
                if (!m_lineCut) {
                    const std::size_t room = kScannedLineLength - m_pending;
                    std::memcpy(m_carry + m_pending, data, std::min(room, piece));
                    m_pending += std::min(room, piece);
                    m_lineCut = piece > room;
                }
                m_started = true;
                if (newline == nullptr) {
                    return;
                }
                takeCarried(visit);
            }
            data = newline + 1;
        }
    }
    // The last line, when the log does not end with a line feed.
    template <typename Visit>
    void finish(Visit&& visit) {
        if (m_started) {
            takeCarried(visit);
        }
    }

private:
    template <typename Visit>
    void takeCarried(Visit& visit) {
        const std::size_t size = m_pending;
        m_pending = 0;
        m_lineCut = false;
        m_started = false;
        take(m_carry, size, visit);
    }
    template <typename Visit>
    void take(const char* line, std::size_t size, Visit& visit) {
        if (!m_pastHeader) {
            m_pastHeader = size > 0 && line[0] == '=';
            skipped(visit, line, size);
            return;
        }
        if (size > 0 && (line[0] == '_' || line[0] == 'S')) {
            skipped(visit, line, size);
            return;
        }
        visit(line, size);
    }
    // A visitor with a member skipped(line, size) sees the skipped lines too, so that it can
    // count what is no entry; the totals have none and pay nothing for it.
    template <typename Visit>
    static void skipped(Visit& visit, const char* line, std::size_t size) {
        if constexpr (requires { visit.skipped(line, size); }) {
            visit.skipped(line, size);
        }
    }

    char m_carry[kScannedLineLength];
    std::size_t m_pending = 0;
    bool m_started = false; // a line has begun in an earlier piece
    bool m_lineCut = false;
    bool m_pastHeader = false;
};

// Sums the entries of a log fed in pieces of any size: every entry line (see
// LogLineScanner) counts whose date, start time, duration, units and costs all read.
class LogTotalsScanner {
public:
    void feed(const char* data, std::size_t size) { m_lines.feed(data, size, Add{m_totals}); }
    LogTotals finish() {
        m_lines.finish(Add{m_totals});
        return m_totals;
    }

private:
    struct Add {
        LogTotals& totals;
        void operator()(const char* line, std::size_t size) const;
    };
    LogLineScanner m_lines;
    LogTotals m_totals;
};

// Reads the log at path from its start and hands every entry that reads to visit; false
// when the file cannot be opened (only a regular file is).
bool readLogEntries(const QString& path, const std::function<void(const LogEntry&)>& visit);

// Where an append may overwrite, given the last bytes of a log: the offset in tail of the
// last line that begins with "_" when nothing but blank lines and at most one total line
// ("SUMME" and its sums) follows it. nullopt when there is no such line, so
// that the new lines go behind everything the file holds. startsAtLineStart tells whether
// tail[0] begins a line.
std::optional<std::size_t> findLogRuleLine(const char* tail, std::size_t size,
                                           bool startsAtLineStart);

// Asked, with the log's full path, whether a missing log is to be created; nullopt when
// nobody can answer now (the program is ending), so the question comes another time.
using AskCreateLog = std::function<std::optional<bool>(const QString& fullPath)>;

// What became of a call handed to the log.
enum class AppendOutcome {
    Logged,     // it is in the file, and so is every entry that waited in memory
    Declined,   // the log is missing and was not to be created: no entry was made
    Waiting,    // the file could not be written: the entry waits in memory
    Unanswered, // the log is missing and nobody could answer whether to create it
};

// The call log beside the program and the totals of its entries.
class CallLog {
public:
    // Writes size bytes at offset of an open file; gives the count written or -1. Tests
    // replace it to simulate a full disk.
    using WriteAt =
        std::function<long long(int fd, const char* data, long long size, long long offset)>;

    CallLog();

    QString logFileName() const { return m_logFileName; }
    // Keeps the file-name part behind the last "/", cut to 99 bytes of UTF-8 at a character
    // boundary. An empty name, "." or ".." (or one holding a zero) would leave the program
    // directory, so it is refused and the previous name stays, and so are the names of the
    // profile, the data files and the program; gives whether it was taken.
    bool setLogFileName(const QString& name);
    // programDirectory() followed by logFileName().
    QString logPath() const;

    // After readLogTotalsOnNeed(), the first of these reads the log.
    std::uint32_t totalUnits() const;
    Money totalCosts() const;
    void resetTotals();

    // Appends the call to the log, creating it after askCreate agreed (no askCreate counts
    // as no answer). The append holds an exclusive flock on the log, waiting a few
    // seconds at most for another writer. A failed write leaves the file as it was, is
    // reported, and keeps the entry in memory: it is written, in order, before the next
    // entry that can be written.
    AppendOutcome appendCallToLog(const CallRecord& call, const AskCreateLog& askCreate);
    // Tries once more to write the entries that wait in memory; gives whether none is left.
    bool writePending();
    std::size_t pendingEntries() const { return m_pending.size(); }
    // Recomputes the totals from the entries of the log (0 when it cannot be read).
    void readLogTotals();
    // Leaves readLogTotals() to the first use of the totals, an append or
    // readLogTotalsIfDue(), so that a long log does not hold up the window's first paint.
    void readLogTotalsOnNeed() { m_totalsUnread = true; }
    void readLogTotalsIfDue() const;
    // Whether one of the last entries of the log is the call's line as an append writes it.
    bool holdsEntry(const CallRecord& call) const;

    void setWriteAtForTesting(WriteAt writeAt);
    void setLockWaitForTesting(int milliseconds);
    // Called between the steps of an append in place (before and after the side file is
    // saved, after the tail is written), so that a test can end the process there.
    void setCheckpointForTesting(std::function<void()> checkpoint);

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
    bool appendToExisting(int fd, int* error);
    // The one place the log is written in place, under the lock.
    bool writeTail(int fd, const LogTail& tail, int* error);
    bool writeAll(int fd, const QByteArray& bytes, long long offset);

    void readTotals() const;
    // Where the log stood when this program last read or wrote it. When another writer has
    // changed it since, the totals are read again under the lock, so that the total line
    // counts that writer's entries too.
    struct FileMark {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        long long size = 0;
        long long modifiedNs = 0;
        friend bool operator==(const FileMark&, const FileMark&) = default;
    };
    static FileMark markOf(int fd);
    // Sets the totals to the entries of the log open at fd, plus those waiting in memory
    // when withPending.
    bool recountFrom(int fd, bool withPending, int* error) const;

    QString m_logFileName;
    // Read on first need; see readLogTotalsOnNeed().
    mutable std::uint32_t m_totalUnits = 0;
    mutable Money m_totalCosts;
    mutable bool m_totalsUnread = false;
    mutable std::optional<FileMark> m_mark;
    WriteAt m_writeAt;
    std::vector<PendingEntry> m_pending;
    int m_lockWaitMs = 3000;
    std::function<void()> m_checkpoint;
};

} // namespace varnoli
