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
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string_view>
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

// The entries of a log, packed: rows are kept in blocks, and within a block each field takes
// only the bits its range there needs (its smallest value and common step kept once), so that
// a million entries as the program writes them take about 12 MB, and a hand-edited value only
// widens its own block. Rows are handed out by value.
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

    LogRows() = default;
    LogRows(LogRows&&) noexcept = default;
    LogRows& operator=(LogRows&&) noexcept = default;
    LogRows(const LogRows& other);
    LogRows& operator=(const LogRows& other);
    ~LogRows() = default;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    [[gnu::always_inline]] inline LogRow operator[](std::size_t i) const;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

    // Asks the processor for row i ahead of its use: for walks in an order other than the
    // file's, such as a sort's.
    void prefetch(std::size_t i) const {
        i = slot(i);
        const std::size_t block = i / kBlockRows;
        if (block < m_blocks.size()) {
            const Block& b = m_blocks[block];
            __builtin_prefetch(b.bits.get() + i % kBlockRows * b.stride);
        }
    }

    void push_back(const LogRow& row);
    void reserve(std::size_t n) { m_blocks.reserve(n / kBlockRows + 1); }
    // Hands every row to visit in order, freeing each block once it is visited; empty after.
    template <typename Visit>
    void drain(Visit&& visit);

private:
    friend class LogEntriesReader;
    static constexpr std::size_t kBlockRows = 1024;
    enum Field {
        Day,
        Month,
        Year,
        StartHour,
        StartMinute,
        StartSecond,
        Duration,
        Units,
        Costs,
        Place,
        Holiday,
        InfoOffset,
        InfoSize,
        LineGap,
        FieldCount
    };
    struct Block {
        // Per field: value = base + step * the bits at byte, shifted by shift, of each record.
        std::array<std::uint64_t, FieldCount> base{};
        std::array<std::uint64_t, FieldCount> step{};
        std::array<std::uint64_t, FieldCount> mask{};
        std::array<std::uint8_t, FieldCount> byte{};
        std::array<std::uint8_t, FieldCount> shift{};
        // Fields whose bits reach past the eight bytes read at byte: wide hand edits only.
        std::uint16_t straddling = 0;
        std::uint32_t stride = 0; // bytes per record
        std::uint32_t rows = 0;   // kBlockRows, but for the last of a first half
        std::unique_ptr<std::uint8_t[]> bits;

        [[gnu::always_inline]] inline std::uint64_t field(const std::uint8_t* record, int f) const;
        [[gnu::always_inline]] inline LogRow row(std::size_t inBlock, std::size_t index) const;
        // Puts values (one per record) into field f where they fit its bits; false leaves
        // the block as it was.
        bool refill(int f, const std::uint64_t* values);
    };
    static inline std::array<std::uint64_t, FieldCount> fieldsOf(const LogRow& row,
                                                                 std::size_t index);
    static Block pack(const LogRow* rows, std::size_t n, std::size_t first);
    void packOpenRows();
    // Where row i lies in the blocks: behind a short block, the rows keep their slots.
    std::size_t slot(std::size_t i) const { return i < m_shortEnd ? i : i + m_shortGap; }

    std::vector<Block> m_blocks;
    std::vector<LogRow> m_open; // the rows of the block being filled
    std::size_t m_size = 0;
    // One block may be short (the end of a log's first half, joined to the second's blocks):
    // rows from m_shortEnd on lie m_shortGap slots further.
    std::size_t m_shortEnd = static_cast<std::size_t>(-1);
    std::size_t m_shortGap = 0;
};

inline std::uint64_t LogRows::Block::field(const std::uint8_t* record, int f) const {
    const std::uint8_t* at = record + byte[f];
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    word >>= shift[f];
    if ((straddling >> f & 1U) != 0) {
        word |= std::uint64_t{at[8]} << (64 - shift[f]);
    }
    return base[f] + step[f] * (word & mask[f]);
}

inline LogRow LogRows::Block::row(std::size_t inBlock, std::size_t index) const {
    const std::uint8_t* record = bits.get() + inBlock * stride;
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    LogRow r;
    r.day = static_cast<std::uint32_t>(field(record, Day));
    r.month = static_cast<std::uint32_t>(field(record, Month));
    r.year = static_cast<std::uint32_t>(field(record, Year));
    r.startHour = static_cast<std::uint32_t>(field(record, StartHour));
    r.startMinute = static_cast<std::uint32_t>(field(record, StartMinute));
    r.startSecond = static_cast<std::uint32_t>(field(record, StartSecond));
    r.durationSeconds = field(record, Duration);
    r.units = static_cast<std::uint32_t>(field(record, Units));
    r.costs = Money::fromMillionths(static_cast<std::int64_t>(field(record, Costs) ^ sign));
    r.place = static_cast<std::uint32_t>(field(record, Place));
    r.holiday = static_cast<std::uint32_t>(field(record, Holiday));
    r.infoOffset = static_cast<std::uint32_t>(field(record, InfoOffset));
    r.infoSize = static_cast<std::uint32_t>(field(record, InfoSize));
    r.lineNumber = static_cast<std::uint32_t>(index + (field(record, LineGap) ^ sign));
    return r;
}

inline LogRow LogRows::operator[](std::size_t i) const {
    i = slot(i);
    const std::size_t block = i / kBlockRows;
    if (block == m_blocks.size()) {
        return m_open[i % kBlockRows];
    }
    return m_blocks[block].row(i % kBlockRows, i);
}

template <typename Visit>
void LogRows::drain(Visit&& visit) {
    std::size_t index = 0;
    for (Block& block : m_blocks) {
        for (std::size_t r = 0; r < block.rows; ++r) {
            visit(block.row(r, index + r));
        }
        index += kBlockRows;
        block.bits.reset();
    }
    for (const LogRow& row : m_open) {
        visit(row);
    }
    *this = LogRows();
}

// The first line numbers of lines that are no entries; the rest are only counted.
inline constexpr std::size_t kNamedBadLines = 5;

struct VARNOLI_CORE_EXPORT LogEntries {
    LogRows entries;
    // Zone or country of the entries: "City", "Frankreich (Euro 1)", "Eigener Tarif", or the
    // text of a line this program did not write.
    QStringList places;
    QStringList holidays{QString()};
    // The info texts of the entries, as the file holds them; entries with the same text
    // mostly share its bytes.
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
    // pastHeader: the pieces begin behind the header, at a line start; linesBefore lines of
    // the file precede them.
    explicit LogEntriesReader(bool pastHeader = false, std::uint32_t linesBefore = 0)
        : m_lines(pastHeader), m_lineNumber(linesBefore), m_pastHeader(pastHeader) {}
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
    // Appends the packed blocks of more, read behind ours, with its zones, holidays and texts
    // as ours and its lines numbered behind ours; its rows not yet packed stay in more.
    void joinBlocks(LogRows& more, const std::vector<std::uint32_t>& places,
                    const std::vector<std::uint32_t>& holidays, const QByteArray& moreTexts,
                    std::uint32_t lines);
    void keepInfo(LogRow& entry, std::string_view info);
    std::uint32_t intern(QStringList& list, const QString& text);
    void countBadLine();

    LogLineScanner m_lines;
    LogEntry m_entry;
    LogEntries m_result;
    std::uint32_t m_lineNumber = 0;
    bool m_pastHeader = false;
    // The raw zone column of the entries read so far, with its place and holiday.
    QHash<QByteArray, std::pair<std::uint32_t, std::uint32_t>> m_places;
    struct TextSlot {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };
    static constexpr std::size_t kTextSlots = std::size_t{1} << 17;
    std::vector<TextSlot> m_textSlots;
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

// readLogEntryRanges: a range is at least this long.
inline constexpr qint64 kLogRangeBytes = 1024 * 1024;

// Reads the log at path as readLogEntryBatches does, but in ranges that begin at line starts,
// up to `threads` of them at once: each range's entries go to batch about batchEntries at a
// time and in order, on the thread that read them, with that thread's number (0 to
// threads − 1, 0 being the calling thread's) and the range's (in file order). Line numbers are
// the file's. Where batch throws std::bad_alloc the reading ends with OutOfMemory.
VARNOLI_CORE_EXPORT LogReadStatus readLogEntryRanges(
    const QString& path, std::size_t batchEntries, int threads,
    const std::function<void(int thread, std::size_t range, LogEntries batch)>& batch,
    const std::atomic<bool>* cancel = nullptr, qint64 rangeBytes = kLogRangeBytes);

// The German message for a log that could not be read; empty for Ok.
VARNOLI_CORE_EXPORT QString logReadMessage(LogReadStatus status, const QString& path);

} // namespace varnoli
