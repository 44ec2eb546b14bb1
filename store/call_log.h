#pragma once

#include "engine/money.h"
#include "engine/records.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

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

struct LogTotals {
    std::uint32_t units = 0;
    Money costs;
    friend bool operator==(const LogTotals&, const LogTotals&) = default;
};

// Sums the entries of a log fed in pieces of any size. Lines before the first line that
// begins with "=" are skipped, and so are lines that begin with "_" or "S"; any other line
// counts when its date, start time, duration, units and costs all read. Only the start of
// a very long line is looked at, so memory stays bounded whatever is fed.
class LogTotalsScanner {
public:
    void feed(const char* data, std::size_t size);
    LogTotals finish();

private:
    void takeLine();

    QByteArray m_line;
    bool m_lineCut = false;
    bool m_pastHeader = false;
    LogTotals m_totals;
};

// Reads one entry line's units and costs; nullopt when a column does not read.
std::optional<LogTotals> parseLogEntry(const char* line, std::size_t size);

// Where an append may overwrite, given the last bytes of a log: the offset in tail of the
// last line that begins with "_" when nothing but blank lines and at most one line
// beginning with "S" (the total line) follows it. nullopt when there is no such line, so
// that the new lines go behind everything the file holds. startsAtLineStart tells whether
// tail[0] begins a line.
std::optional<std::size_t> findLogRuleLine(const char* tail, std::size_t size,
                                           bool startsAtLineStart);

// The call log beside the program and the totals of its entries.
class CallLog {
public:
    // Asked, with the log's full path, whether a missing log is to be created.
    using AskCreate = std::function<bool(const QString& fullPath)>;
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

    std::uint32_t totalUnits() const { return m_totalUnits; }
    Money totalCosts() const { return m_totalCosts; }
    void resetTotals();

    // Appends the call to the log, creating it after askCreate agreed. Gives whether the
    // call is in the file. A failed write leaves the file as it was.
    bool appendCallToLog(const CallRecord& call, const AskCreate& askCreate);
    // Recomputes the totals from the entries of the log (0 when it cannot be read).
    void readLogTotals();

    void setWriteAtForTesting(WriteAt writeAt);

private:
    bool createLog(const QByteArray& path, const CallRecord& call);
    bool appendToExisting(int fd, const CallRecord& call);
    bool writeAll(int fd, const QByteArray& bytes, long long offset);

    QString m_logFileName;
    std::uint32_t m_totalUnits = 0;
    Money m_totalCosts;
    WriteAt m_writeAt;
};

} // namespace varnoli
