#pragma once

// Every entry of a call log with all its columns, read through the same scanner as the
// log's totals, so that the statistics' sums always equal the total line the program keeps.

#include "store/call_log.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace varnoli {

// One entry as the log shows it. Numbers are kept as read, even where a hand edit made
// them impossible (month 13), so that nothing the totals count goes missing.
struct LogRow {
    std::uint32_t day = 0;
    std::uint32_t month = 0;
    std::uint32_t year = 0;
    std::uint32_t startHour = 0;
    std::uint32_t startMinute = 0;
    std::uint32_t startSecond = 0;
    std::uint64_t durationSeconds = 0;
    std::uint32_t units = 0;
    Money costs;
    std::uint32_t place = 0;   // index into LogEntries::places
    std::uint32_t holiday = 0; // index into LogEntries::holidays; 0 is none
    std::uint32_t infoOffset = 0;
    std::uint32_t infoSize = 0;
    std::uint32_t lineNumber = 0; // 1-based line of the file
};

// The first line numbers of lines that are no entries; the rest are only counted.
inline constexpr std::size_t kNamedBadLines = 5;

struct LogEntries {
    std::vector<LogRow> entries;
    // Zone or country of the entries: "City", "Frankreich (Euro 1)", "Eigener Tarif", or the
    // text of a line this program did not write.
    QStringList places;
    QStringList holidays{QString()};
    // The info texts of all entries, one after the other, as the file holds them.
    QByteArray texts;
    // Lines that are neither entries nor the header, the rule or the total line.
    std::uint64_t badLines = 0;
    std::vector<std::uint32_t> badLineNumbers; // the first kNamedBadLines of them
    LogTotals totals;

    QString info(const LogRow& entry) const;
};

// Builds LogEntries from a log fed in pieces of any size, through the scanner and the entry
// parser of the log's totals.
class LogEntriesReader {
public:
    void feed(const char* data, std::size_t size) { m_lines.feed(data, size, Visit{*this}); }
    LogEntries finish();

private:
    struct Visit {
        LogEntriesReader& reader;
        void operator()(const char* line, std::size_t size) const { reader.entryLine(line, size); }
        void skipped(const char* line, std::size_t size) const { reader.skippedLine(line, size); }
    };
    void entryLine(const char* line, std::size_t size);
    void skippedLine(const char* line, std::size_t size);
    void addEntry(const LogEntry& entry);
    std::uint32_t intern(QStringList& list, const QString& text);
    void countBadLine();

    LogLineScanner m_lines;
    LogEntry m_entry;
    LogEntries m_result;
    std::uint32_t m_lineNumber = 0;
    bool m_pastHeader = false;
    // The raw zone column of the entries read so far, with its place and holiday.
    QHash<QByteArray, std::pair<std::uint32_t, std::uint32_t>> m_places;
};

enum class LogReadStatus { Ok, Missing, NotAFile, Unreadable, Cancelled };

// Reads the log at path. progress gets the bytes read so far and the file's size now and then;
// a set cancel flag ends the reading with Cancelled. Only a regular file is read.
LogReadStatus loadLogEntries(const QString& path, LogEntries& out,
                             const std::atomic<bool>* cancel = nullptr,
                             const std::function<void(qint64 done, qint64 total)>& progress = {});

// The German message for a log that could not be read; empty for Ok.
QString logReadMessage(LogReadStatus status, const QString& path);

} // namespace varnoli
