#pragma once

// Every entry of a call log with all its columns, read through the same scanner as the
// log's totals, so that the statistics' sums always equal the total line the program keeps.

#include "engine/export.h"
#include "store/call_log.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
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

// The entries of a log, 32 bytes each: the numbers of an entry as the program writes them fit
// narrow fields, so a million entries take 32 MB. An entry whose numbers do not (a hand edit)
// is kept whole beside them. Rows are handed out by value.
class VARNOLI_CORE_EXPORT LogRows {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = LogRow;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = LogRow;

        const_iterator() = default;
        const_iterator(const LogRows* rows, std::size_t at) : m_rows(rows), m_at(at) {}
        LogRow operator*() const { return (*m_rows)[m_at]; }
        const_iterator& operator++() {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_at;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

    private:
        const LogRows* m_rows = nullptr;
        std::size_t m_at = 0;
    };

    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    LogRow operator[](std::size_t i) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_rows.size()}; }

    void push_back(const LogRow& row);
    void reserve(std::size_t n) { m_rows.reserve(n); }

private:
    static constexpr std::uint16_t kWide = 0xFFFF;
    struct Packed {
        std::int64_t costs;
        std::uint32_t units;
        std::uint32_t infoOffset; // for a wide row its index in m_wide
        std::uint32_t durationSeconds;
        std::uint16_t year;
        std::uint16_t zone;    // into m_zones; kWide for a row kept whole
        std::uint16_t lineGap; // line number less the row's index
        std::uint8_t day;
        std::uint8_t month;
        std::uint8_t startHour;
        std::uint8_t startMinute;
        std::uint8_t startSecond;
        std::uint8_t infoSize;
    };
    static_assert(sizeof(Packed) == 32);

    std::uint16_t zoneOf(std::uint32_t place, std::uint32_t holiday);

    std::vector<Packed> m_rows;
    std::vector<LogRow> m_wide;
    // The place and holiday pairs that occur, and where each one is.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_zones;
    QHash<std::uint64_t, std::uint16_t> m_zoneIds;
    // The pairs met last, by a few bits of the pair: most lookups end here.
    struct RecentZone {
        std::uint64_t key = ~std::uint64_t{0};
        std::uint16_t zone = 0;
    };
    std::array<RecentZone, 256> m_recentZones{};
};

inline LogRow LogRows::operator[](std::size_t i) const {
    const Packed& p = m_rows[i];
    if (p.zone == kWide) {
        return m_wide[p.infoOffset];
    }
    LogRow row;
    row.day = p.day;
    row.month = p.month;
    row.year = p.year;
    row.startHour = p.startHour;
    row.startMinute = p.startMinute;
    row.startSecond = p.startSecond;
    row.durationSeconds = p.durationSeconds;
    row.units = p.units;
    row.costs = Money::fromMillionths(p.costs);
    row.place = m_zones[p.zone].first;
    row.holiday = m_zones[p.zone].second;
    row.infoOffset = p.infoOffset;
    row.infoSize = p.infoSize;
    row.lineNumber = static_cast<std::uint32_t>(i + p.lineGap);
    return row;
}

// The first line numbers of lines that are no entries; the rest are only counted.
inline constexpr std::size_t kNamedBadLines = 5;

struct VARNOLI_CORE_EXPORT LogEntries {
    LogRows entries;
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
class VARNOLI_CORE_EXPORT LogEntriesReader {
public:
    // pastHeader: the pieces begin behind the header, at a line start.
    explicit LogEntriesReader(bool pastHeader = false)
        : m_lines(pastHeader), m_pastHeader(pastHeader) {}
    void feed(const char* data, std::size_t size) { m_lines.feed(data, size, Visit{*this}); }
    bool pastHeader() const { return m_pastHeader; }
    // The rows and texts grow with what is read, never by the file's size: a sparse log of a
    // terabyte holds no entry and takes no memory. Where memory runs out, feed and finish throw
    // std::bad_alloc; loadLogEntries turns that into OutOfMemory.
    LogEntries finish();
    // Finishes this reader, which was fed whole lines behind the header, with what next read
    // from the bytes that follow: the same entries, numbers and sums as if this one had read
    // them all.
    LogEntries finishFollowedBy(LogEntriesReader& next);
    // The entries read so far, handed out and forgotten, with the places and holidays they
    // refer to; the reading goes on behind them (line numbers, bad lines and sums count on, and
    // come with finish). For going through a log of any length in bounded memory.
    LogEntries takeEntries();
    std::size_t entryCount() const { return m_result.entries.size(); }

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

// A log at least this large is read by two threads, each one half of it.
inline constexpr qint64 kSplitReadBytes = 8 * 1024 * 1024;

enum class LogReadStatus { Ok, Missing, NotAFile, Unreadable, Cancelled, OutOfMemory };

// Reads the log at path. progress gets the bytes read so far and the file's size now and then;
// a set cancel flag ends the reading with Cancelled. Only a regular file is read; one of
// splitFrom bytes or more is read by two threads. Its entries taking more memory than there is
// gives OutOfMemory, with out empty and what was read freed: never an abort.
VARNOLI_CORE_EXPORT LogReadStatus
loadLogEntries(const QString& path, LogEntries& out, const std::atomic<bool>* cancel = nullptr,
               const std::function<void(qint64 done, qint64 total)>& progress = {},
               qint64 splitFrom = kSplitReadBytes);

// Reads the log at path as loadLogEntries does, but hands its entries to `batch` about
// batchEntries at a time (each batch as takeEntries gives it, the last one by finish), so that
// memory does not grow with the log. A set cancel flag ends the reading with Cancelled.
VARNOLI_CORE_EXPORT LogReadStatus readLogEntryBatches(
    const QString& path, std::size_t batchEntries,
    const std::function<void(LogEntries batch)>& batch, const std::atomic<bool>* cancel = nullptr);

// The German message for a log that could not be read; empty for Ok.
VARNOLI_CORE_EXPORT QString logReadMessage(LogReadStatus status, const QString& path);

} // namespace varnoli
