#include "store/log_entries.h"

#include "store/text_codec.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <numeric>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace varnoli {

namespace {

constexpr std::size_t kReadChunk = 1024 * 1024;
// The writer puts this many blanks behind the costs, and five between zone and info.
constexpr std::size_t kCostsGap = 7;
constexpr std::size_t kInfoGap = 5;

constexpr std::array<std::string_view, 4> kDomesticZones{"City", "Region <50km", "Region <200km",
                                                         "Fern"};
constexpr std::array<std::string_view, 6> kForeignZones{"Euro 1  ", "Euro 2  ", "Welt 1  ",
                                                        "Welt 2  ", "Welt 3  ", "Welt 4  "};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

QString decoded(std::string_view text) {
    return decodeStoredText(text.data(), text.size());
}

struct Place {
    QString place;
    QString holiday;
};

// The zone column: a domestic zone, a foreign zone and the country, or the own tariff's
// blank; on a holiday two blanks and its name follow.
Place readPlace(std::string_view zone) {
    for (const std::string_view name : kDomesticZones) {
        if (zone.starts_with(name) && (zone.size() == name.size() || isBlank(zone[name.size()]))) {
            return {decoded(name), decoded(trimmed(zone.substr(name.size())))};
        }
    }
    for (const std::string_view name : kForeignZones) {
        if (zone.starts_with(name)) {
            std::string_view rest = zone.substr(name.size());
            std::string_view holiday;
            if (const std::size_t gap = rest.find("  "); gap != std::string_view::npos) {
                holiday = rest.substr(gap);
                rest = rest.substr(0, gap);
            }
            return {decoded(trimmed(rest)) + QStringLiteral(" (") + decoded(trimmed(name)) +
                        QLatin1Char(')'),
                    decoded(trimmed(holiday))};
        }
    }
    if (!zone.empty() && zone.front() == ' ') {
        return {QStringLiteral("Eigener Tarif"), decoded(trimmed(zone))};
    }
    const std::string_view text = trimmed(zone);
    return {text.empty() ? QStringLiteral("Eigener Tarif") : decoded(text), QString()};
}

bool isRule(std::string_view line, char c) {
    line = trimmed(line);
    if (line.empty()) {
        return false;
    }
    for (const char ch : line) {
        if (ch != c) {
            return false;
        }
    }
    return true;
}

int openRegularFile(const QByteArray& path, LogReadStatus& status) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        status = errno == ENOENT || errno == ENOTDIR ? LogReadStatus::Missing
                                                     : LogReadStatus::Unreadable;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        status = LogReadStatus::NotAFile;
        return -1;
    }
    return fd;
}

// Divides by one number those values it divides without rest: the odd part of the number has
// an inverse modulo 2^64, so that such a division is a shift and a multiplication.
class ExactDivisor {
public:
    explicit ExactDivisor(std::uint64_t by)
        : m_zeros(static_cast<unsigned>(std::countr_zero(by))),
          m_low((std::uint64_t{1} << m_zeros) - 1) {
        const std::uint64_t odd = by >> m_zeros;
        // Newton's steps: each doubles the bits that are right, from the three of odd itself.
        std::uint64_t inverse = odd;
        for (int i = 0; i < 5; ++i) {
            inverse *= 2 - odd * inverse;
        }
        m_inverse = inverse;
        m_limit = std::numeric_limits<std::uint64_t>::max() / odd;
    }
    bool divides(std::uint64_t value) const {
        return (value & m_low) == 0 && quotient(value) <= m_limit;
    }
    std::uint64_t quotient(std::uint64_t value) const { return (value >> m_zeros) * m_inverse; }

private:
    unsigned m_zeros;
    std::uint64_t m_low;
    std::uint64_t m_inverse = 1;
    std::uint64_t m_limit = 0;
};

} // namespace

inline std::array<std::uint64_t, LogRows::FieldCount> LogRows::fieldsOf(const LogRow& row,
                                                                        std::size_t index) {
    // Signed values with the sign bit flipped order as unsigned ones.
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    const auto gap = static_cast<std::uint64_t>(static_cast<std::int64_t>(row.lineNumber) -
                                                static_cast<std::int64_t>(index));
    return {row.day,
            row.month,
            row.year,
            row.startHour,
            row.startMinute,
            row.startSecond,
            row.durationSeconds,
            row.units,
            static_cast<std::uint64_t>(row.costs.millionths()) ^ sign,
            row.place,
            row.holiday,
            row.infoOffset,
            row.infoSize,
            gap ^ sign};
}

// Divides the values by their common step and returns it: costs in whole pfennigs, or in one
// tariff's units. Most fields end at a step of 1 within a few rows; a value the step divides
// needs no new gcd, and the test and the division are a multiplication each.
static std::uint64_t divideByCommonStep(std::uint64_t* column, std::size_t n) {
    std::uint64_t step = 0;
    ExactDivisor divisor(1);
    for (std::size_t r = 0; r < n && step != 1; ++r) {
        const std::uint64_t d = column[r];
        if (d == 0 || (step != 0 && divisor.divides(d))) {
            continue;
        }
        step = std::gcd(step, d);
        divisor = ExactDivisor(step);
    }
    step = std::max<std::uint64_t>(step, 1);
    if (step > 1) {
        for (std::size_t r = 0; r < n; ++r) {
            column[r] = divisor.quotient(column[r]);
        }
    }
    return step;
}

LogRows::Block LogRows::pack(const LogRow* rows, std::size_t n, std::size_t first) {
    // Field by field: each pass below runs down one column. The columns lie a cache line
    // apart beyond their length, so that they do not all fall on the same cache sets.
    const std::size_t gap = n + 8;
    // Kept from block to block: each would otherwise be cleared first.
    thread_local std::vector<std::uint64_t> columns;
    columns.resize(FieldCount * gap);
    for (std::size_t r = 0; r < n; ++r) {
        const auto v = fieldsOf(rows[r], first + r);
        for (int f = 0; f < FieldCount; ++f) {
            columns[f * gap + r] = v[f];
        }
    }
    Block block;
    block.rows = static_cast<std::uint32_t>(n);
    std::size_t bit = 0;
    for (int f = 0; f < FieldCount; ++f) {
        std::uint64_t* column = columns.data() + f * gap;
        // Two of each, so that neither waits for the last comparison.
        std::array<std::uint64_t, 2> lows{column[0], column[0]};
        std::array<std::uint64_t, 2> highs = lows;
        for (std::size_t r = 0; r < n; ++r) {
            lows[r & 1] = std::min(lows[r & 1], column[r]);
            highs[r & 1] = std::max(highs[r & 1], column[r]);
        }
        const std::uint64_t low = std::min(lows[0], lows[1]);
        const std::uint64_t range = std::max(highs[0], highs[1]) - low;
        for (std::size_t r = 0; r < n; ++r) {
            column[r] -= low;
        }
        const std::uint64_t step = divideByCommonStep(column, n);
        const auto width = static_cast<unsigned>(std::bit_width(range / step));
        block.base[f] = low;
        block.step[f] = step;
        block.mask[f] = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
        block.byte[f] = static_cast<std::uint8_t>(bit / 8);
        block.shift[f] = static_cast<std::uint8_t>(bit % 8);
        if (bit % 8 + width > 64) {
            block.straddling = static_cast<std::uint16_t>(block.straddling | 1U << f);
        }
        bit += width;
    }
    block.stride = static_cast<std::uint32_t>((bit + 7) / 8);
    // Each field is read as eight bytes, and one more where it straddles them.
    block.bits = std::make_unique<std::uint8_t[]>(block.stride * n + 9);
    for (int f = 0; f < FieldCount; ++f) {
        if (block.mask[f] == 0) {
            continue;
        }
        const std::uint64_t* column = columns.data() + f * gap;
        const unsigned shift = block.shift[f];
        const bool straddling = (block.straddling >> f & 1U) != 0;
        std::uint8_t* at = block.bits.get() + block.byte[f];
        for (std::size_t r = 0; r < n; ++r, at += block.stride) {
            std::uint64_t word = 0;
            std::memcpy(&word, at, sizeof word);
            word |= column[r] << shift;
            std::memcpy(at, &word, sizeof word);
            if (straddling) {
                at[8] = static_cast<std::uint8_t>(at[8] | column[r] >> (64 - shift));
            }
        }
    }
    return block;
}

void LogRows::packOpenRows() {
    m_blocks.push_back(pack(m_open.data(), m_open.size(), m_blocks.size() * kBlockRows));
    m_open.clear();
}

bool LogRows::Block::refill(int f, const std::uint64_t* values) {
    const auto [low, high] = std::minmax_element(values, values + rows);
    const std::uint64_t range = *high - *low;
    if (range > mask[f]) {
        return false;
    }
    base[f] = *low;
    step[f] = 1;
    if (mask[f] == 0) {
        return true;
    }
    const unsigned s = shift[f];
    const bool straddles = (straddling >> f & 1U) != 0;
    std::uint8_t* at = bits.get() + byte[f];
    for (std::size_t r = 0; r < rows; ++r, at += stride) {
        const std::uint64_t value = values[r] - *low;
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof word);
        word = (word & ~(mask[f] << s)) | value << s;
        std::memcpy(at, &word, sizeof word);
        if (straddles) {
            const auto keep = static_cast<std::uint8_t>(~(mask[f] >> (64 - s)));
            at[8] = static_cast<std::uint8_t>((at[8] & keep) | value >> (64 - s));
        }
    }
    return true;
}

void LogRows::push_back(const LogRow& row) {
    m_open.push_back(row);
    ++m_size;
    if (m_open.size() == kBlockRows) {
        packOpenRows();
    }
}

LogRows::LogRows(const LogRows& other)
    : m_open(other.m_open), m_size(other.m_size), m_shortEnd(other.m_shortEnd),
      m_shortGap(other.m_shortGap) {
    m_blocks.reserve(other.m_blocks.size());
    for (const Block& b : other.m_blocks) {
        Block copy;
        copy.base = b.base;
        copy.step = b.step;
        copy.mask = b.mask;
        copy.byte = b.byte;
        copy.shift = b.shift;
        copy.straddling = b.straddling;
        copy.stride = b.stride;
        copy.rows = b.rows;
        const std::size_t bytes = std::size_t{b.stride} * b.rows + 9;
        copy.bits = std::make_unique<std::uint8_t[]>(bytes);
        std::memcpy(copy.bits.get(), b.bits.get(), bytes);
        m_blocks.push_back(std::move(copy));
    }
}

LogRows& LogRows::operator=(const LogRows& other) {
    if (this != &other) {
        LogRows copy(other);
        *this = std::move(copy);
    }
    return *this;
}

QString LogEntries::info(const LogRow& entry) const {
    return decodeStoredText(texts.constData() + entry.infoOffset, entry.infoSize);
}

LogEntries LogEntriesReader::finish() {
    m_lines.finish(Visit{*this});
    m_textSlots = {};
    return std::move(m_result);
}

LogEntries LogEntriesReader::finishFollowedBy(LogEntriesReader& next) {
    m_lines.finish(Visit{*this});
    LogEntries tail = next.finish();
    const std::uint32_t lines = m_lineNumber;
    for (const std::uint32_t n : tail.badLineNumbers) {
        if (m_result.badLineNumbers.size() < kNamedBadLines) {
            m_result.badLineNumbers.push_back(lines + n);
        }
    }
    m_result.badLines += tail.badLines;
    // Zones and holidays new to this reader join its lists in the order the tail met them,
    // as they would have.
    std::vector<std::uint32_t> places;
    for (const QString& place : std::as_const(tail.places)) {
        places.push_back(intern(m_result.places, place));
    }
    std::vector<std::uint32_t> holidays;
    for (const QString& holiday : std::as_const(tail.holidays)) {
        holidays.push_back(holiday.isEmpty() ? 0U : intern(m_result.holidays, holiday));
    }
    // The tail's texts are met again in its order, as one reader would have met them.
    const QByteArray tailTexts = std::move(tail.texts);
    const auto appendRow = [&](LogRow row) {
        row.lineNumber += lines;
        row.place = places[row.place];
        row.holiday = holidays[row.holiday];
        keepInfo(row, std::string_view(tailTexts.constData() + row.infoOffset, row.infoSize));
        m_result.entries.push_back(row);
        m_result.totals.units = addUnits(m_result.totals.units, row.units);
        m_result.totals.costs += row.costs;
    };
    if (m_result.entries.m_shortGap != 0 || tail.entries.m_shortGap != 0) {
        tail.entries.drain(appendRow);
    } else {
        joinBlocks(tail.entries, places, holidays, tailTexts, lines);
        for (const LogRow& row : tail.entries.m_open) {
            appendRow(row);
        }
    }
    m_textSlots = {};
    return std::move(m_result);
}

void LogEntriesReader::joinBlocks(LogRows& more, const std::vector<std::uint32_t>& places,
                                  const std::vector<std::uint32_t>& holidays,
                                  const QByteArray& moreTexts, std::uint32_t lines) {
    using Block = LogRows::Block;
    constexpr std::size_t kRows = LogRows::kBlockRows;
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    LogRows& rows = m_result.entries;
    // The rows read so far end in a block of their own, short where they do not fill it.
    if (!rows.m_open.empty()) {
        const std::size_t open = rows.m_open.size();
        rows.packOpenRows();
        rows.m_shortEnd = rows.m_size;
        rows.m_shortGap = kRows - open;
    }
    const std::size_t firstSlot = rows.m_blocks.size() * kRows;
    // A text's place in moreTexts and its place in ours, for the texts met lately.
    struct Seen {
        std::uint64_t from = ~std::uint64_t{0};
        std::uint32_t to = 0;
    };
    std::vector<Seen> seen(1024);
    std::array<std::uint64_t, kRows> place{};
    std::array<std::uint64_t, kRows> holiday{};
    std::array<std::uint64_t, kRows> offset{};
    std::array<std::uint64_t, kRows> size{};
    std::array<LogRow, kRows> unpacked;
    for (std::size_t k = 0; k < more.m_blocks.size(); ++k) {
        Block& block = more.m_blocks[k];
        bool sizesKept = true;
        for (std::size_t r = 0; r < block.rows; ++r) {
            const std::uint8_t* record = block.bits.get() + r * block.stride;
            m_result.totals.units =
                addUnits(m_result.totals.units,
                         static_cast<std::uint32_t>(block.field(record, LogRows::Units)));
            m_result.totals.costs += Money::fromMillionths(
                static_cast<std::int64_t>(block.field(record, LogRows::Costs) ^ sign));
            place[r] = places[block.field(record, LogRows::Place)];
            holiday[r] = holidays[block.field(record, LogRows::Holiday)];
            size[r] = block.field(record, LogRows::InfoSize);
            offset[r] = 0;
            if (size[r] == 0) {
                continue;
            }
            const std::uint64_t from = block.field(record, LogRows::InfoOffset) << 32 | size[r];
            Seen& slot = seen[std::hash<std::uint64_t>{}(from) % seen.size()];
            if (slot.from != from) {
                LogRow row;
                keepInfo(row, std::string_view(moreTexts.constData() + (from >> 32), size[r]));
                if (row.infoSize != size[r]) {
                    sizesKept = false;
                    size[r] = row.infoSize;
                    offset[r] = row.infoOffset;
                    continue;
                }
                slot = {from, row.infoOffset};
            }
            offset[r] = slot.to;
        }
        // The positions of the rows change by one amount, so their line numbers' gap does;
        // what refers to lists and texts takes the values of ours, in place where they fit.
        const bool refilled = block.refill(LogRows::Place, place.data()) &&
                              block.refill(LogRows::Holiday, holiday.data()) &&
                              block.refill(LogRows::InfoOffset, offset.data()) &&
                              (sizesKept || block.refill(LogRows::InfoSize, size.data()));
        if (refilled) {
            block.base[LogRows::LineGap] += std::uint64_t{lines} - firstSlot;
        } else {
            for (std::size_t r = 0; r < block.rows; ++r) {
                LogRow row = block.row(r, k * kRows + r);
                row.lineNumber += lines;
                row.place = static_cast<std::uint32_t>(place[r]);
                row.holiday = static_cast<std::uint32_t>(holiday[r]);
                row.infoOffset = static_cast<std::uint32_t>(offset[r]);
                row.infoSize = static_cast<std::uint32_t>(size[r]);
                unpacked[r] = row;
            }
            block = LogRows::pack(unpacked.data(), block.rows, firstSlot + k * kRows);
        }
        rows.m_size += block.rows;
        rows.m_blocks.push_back(std::move(block));
    }
}

LogEntries LogEntriesReader::takeEntries() {
    LogEntries taken;
    taken.entries = std::exchange(m_result.entries, LogRows());
    taken.texts = std::exchange(m_result.texts, QByteArray());
    // The slots point into the texts handed out: a text met again is kept again.
    m_textSlots.clear();
    taken.places = m_result.places;
    taken.holidays = m_result.holidays;
    return taken;
}

void LogEntriesReader::countBadLine() {
    ++m_result.badLines;
    if (m_result.badLineNumbers.size() < kNamedBadLines) {
        m_result.badLineNumbers.push_back(m_lineNumber);
    }
}

void LogEntriesReader::skippedLine(const char* line, std::size_t size) {
    ++m_lineNumber;
    const std::string_view text(line, size);
    if (!m_pastHeader) {
        // The same test as the scanner's: the first line that begins with "=" ends the head.
        m_pastHeader = text.starts_with('=');
        if (!m_pastHeader && !trimmed(text).empty() &&
            trimmed(text) != logHeaderLine().toStdString()) {
            countBadLine();
        }
        return;
    }
    if (!trimmed(text).empty() && !isRule(text, '_') && !text.starts_with("SUMME")) {
        countBadLine();
    }
}

void LogEntriesReader::entryLine(const char* line, std::size_t size) {
    ++m_lineNumber;
    if (readLogEntry(line, size, m_entry)) {
        addEntry(m_entry);
    } else if (!trimmed(std::string_view(line, size)).empty()) {
        countBadLine(); // blank lines hold nothing to lose
    }
}

void LogEntriesReader::addEntry(const LogEntry& read) {
    LogRow entry;
    entry.day = read.date[0];
    entry.month = read.date[1];
    entry.year = read.date[2];
    entry.startHour = read.startTime[0];
    entry.startMinute = read.startTime[1];
    entry.startSecond = read.startTime[2];
    entry.durationSeconds = std::uint64_t{read.duration[0]} * 3600 +
                            std::uint64_t{read.duration[1]} * 60 + read.duration[2];
    entry.units = read.units;
    entry.costs = read.costs;
    entry.lineNumber = m_lineNumber;

    std::string_view rest = read.rest;
    if (!rest.empty() && rest.back() == '\r') {
        rest.remove_suffix(1);
    }
    for (std::size_t i = 0; i < kCostsGap && !rest.empty() && rest.front() == ' '; ++i) {
        rest.remove_prefix(1);
    }
    // Zone and info are parted by the first run of at least five blanks; the zone keeps
    // what the run holds beyond five (the own tariff's single blank).
    // The first five blanks in a row begin the first run that long.
    std::string_view zone = rest;
    std::string_view info;
    if (const std::size_t gap = rest.find(std::string_view("     ", kInfoGap));
        gap != std::string_view::npos) {
        std::size_t end = gap + kInfoGap;
        while (end < rest.size() && rest[end] == ' ') {
            ++end;
        }
        zone = rest.substr(0, end - kInfoGap);
        info = rest.substr(end);
    }

    const QByteArray key =
        QByteArray::fromRawData(zone.data(), static_cast<qsizetype>(zone.size()));
    auto found = m_places.constFind(key);
    if (found == m_places.constEnd()) {
        const Place place = readPlace(zone);
        found = m_places.insert(
            QByteArray(zone.data(), static_cast<qsizetype>(zone.size())),
            {intern(m_result.places, place.place),
             place.holiday.isEmpty() ? 0U : intern(m_result.holidays, place.holiday)});
    }
    entry.place = found->first;
    entry.holiday = found->second;

    keepInfo(entry, info);
    m_result.entries.push_back(entry);
    m_result.totals.units = addUnits(m_result.totals.units, entry.units);
    m_result.totals.costs += entry.costs;
}

void LogEntriesReader::keepInfo(LogRow& entry, std::string_view info) {
    entry.infoOffset = 0;
    entry.infoSize = 0;
    if (info.empty()) {
        return;
    }
    // A text met lately is kept once: logs repeat their info texts. A slot holds the last
    // text of its hash, so the memory this takes stays bounded however many texts differ.
    if (m_textSlots.empty()) {
        m_textSlots.resize(kTextSlots);
    }
    TextSlot& slot = m_textSlots[std::hash<std::string_view>{}(info) % kTextSlots];
    if (slot.size == info.size() &&
        std::memcmp(m_result.texts.constData() + slot.offset, info.data(), info.size()) == 0) {
        entry.infoOffset = slot.offset;
        entry.infoSize = slot.size;
        return;
    }
    if (m_result.texts.size() + static_cast<qsizetype>(info.size()) >
        std::numeric_limits<std::uint32_t>::max()) {
        return; // beyond 4 GB of texts the rest stay without info
    }
    entry.infoOffset = static_cast<std::uint32_t>(m_result.texts.size());
    entry.infoSize = static_cast<std::uint32_t>(info.size());
    m_result.texts.append(info.data(), static_cast<qsizetype>(info.size()));
    slot = {entry.infoOffset, entry.infoSize};
}

std::uint32_t LogEntriesReader::intern(QStringList& list, const QString& text) {
    const qsizetype at = list.indexOf(text);
    if (at >= 0) {
        return static_cast<std::uint32_t>(at);
    }
    list.append(text);
    return static_cast<std::uint32_t>(list.size() - 1);
}

namespace {

// Runs work, which gives a status; memory running out on the way gives OutOfMemory.
template <typename Work>
LogReadStatus unlessOutOfMemory(Work&& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return LogReadStatus::OutOfMemory;
    }
}

// Feeds the bytes of fd from `from` on to reader, up to `to` (to < 0: to the end as it is
// then). done counts the bytes read; tick is called after every piece. A set stop flag (the
// other half ran out of memory) ends it with OutOfMemory.
LogReadStatus readRange(int fd, qint64 from, qint64 to, LogEntriesReader& reader,
                        const std::atomic<bool>* cancel, std::atomic<bool>& stop,
                        std::atomic<qint64>& done, const std::function<void()>& tick) {
    std::vector<char> buffer(kReadChunk);
    qint64 at = from;
    for (;;) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            return LogReadStatus::Cancelled;
        }
        if (stop.load(std::memory_order_relaxed)) {
            return LogReadStatus::OutOfMemory;
        }
        const std::size_t want =
            to < 0 ? buffer.size()
                   : static_cast<std::size_t>(std::min<qint64>(to - at, kReadChunk));
        if (want == 0) {
            return LogReadStatus::Ok;
        }
        const ssize_t n = ::pread(fd, buffer.data(), want, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return LogReadStatus::Unreadable;
        }
        if (n == 0) {
            return LogReadStatus::Ok;
        }
        reader.feed(buffer.data(), static_cast<std::size_t>(n));
        at += n;
        done.fetch_add(n, std::memory_order_relaxed);
        if (tick) {
            tick();
        }
    }
}

// Where the first line that begins at `from` or later begins; -1 when none does.
qint64 lineStartFrom(int fd, qint64 from) {
    char buffer[64 * 1024];
    for (qint64 at = from;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return -1;
        }
        if (const void* newline = std::memchr(buffer, '\n', static_cast<std::size_t>(n))) {
            return at + (static_cast<const char*>(newline) - buffer) + 1;
        }
        at += n;
    }
}

// Reads the log open at fd, of total bytes, into out; the reading of loadLogEntries.
LogReadStatus readInto(int fd, qint64 total, LogEntries& out, const std::atomic<bool>* cancel,
                       const std::function<void()>& tick, std::atomic<qint64>& done,
                       qint64 splitFrom) {
    std::atomic<bool> stop{false};
    LogEntriesReader reader;
    // Two halves, the second read from its first line start by a thread of its own; below
    // 4 GB, so that the texts' offsets of both fit.
    const qint64 split = total >= splitFrom && total < std::numeric_limits<std::uint32_t>::max()
                             ? lineStartFrom(fd, total / 2)
                             : -1;
    if (split > 0 && split < total) {
        LogEntriesReader tail(true);
        LogReadStatus tailStatus = LogReadStatus::Ok;
        std::optional<std::thread> second;
        try {
            second.emplace([&] {
                tailStatus = unlessOutOfMemory(
                    [&] { return readRange(fd, split, -1, tail, cancel, stop, done, {}); });
                if (tailStatus == LogReadStatus::OutOfMemory) {
                    stop.store(true, std::memory_order_relaxed);
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had (no memory for its stack): one reads it all.
        }
        LogReadStatus status = LogReadStatus::Ok;
        if (second) {
            status = unlessOutOfMemory(
                [&] { return readRange(fd, 0, split, reader, cancel, stop, done, tick); });
            if (status == LogReadStatus::OutOfMemory) {
                stop.store(true, std::memory_order_relaxed);
            }
            second->join();
            if (status == LogReadStatus::Ok && tailStatus != LogReadStatus::Ok) {
                status = tailStatus;
            }
            if (status == LogReadStatus::Ok && reader.pastHeader()) {
                tick();
                out = reader.finishFollowedBy(tail);
                return LogReadStatus::Ok;
            }
        }
        // The header runs into the second half, or there was no second thread: that half is
        // read again behind the first, by this thread.
        if (status == LogReadStatus::Ok) {
            if (!second) {
                status = readRange(fd, 0, split, reader, cancel, stop, done, tick);
            }
            if (status == LogReadStatus::Ok) {
                done.store(split, std::memory_order_relaxed);
                status = readRange(fd, split, -1, reader, cancel, stop, done, tick);
            }
        }
        if (status != LogReadStatus::Ok) {
            return status;
        }
    } else {
        const LogReadStatus status = readRange(fd, 0, -1, reader, cancel, stop, done, tick);
        if (status != LogReadStatus::Ok) {
            return status;
        }
    }
    out = reader.finish();
    return LogReadStatus::Ok;
}

} // namespace

LogReadStatus loadLogEntries(const QString& path, LogEntries& out, const std::atomic<bool>* cancel,
                             const std::function<void(qint64 done, qint64 total)>& progress,
                             qint64 splitFrom) {
    out = LogEntries();
    LogReadStatus status = LogReadStatus::Ok;
    const int fd = openRegularFile(QFile::encodeName(path), status);
    if (fd < 0) {
        return status;
    }
    struct stat info {};
    const qint64 total = ::fstat(fd, &info) == 0 ? static_cast<qint64>(info.st_size) : 0;
    std::atomic<qint64> done{0};
    const std::function<void()> tick = [&] {
        if (progress) {
            const qint64 now = done.load(std::memory_order_relaxed);
            progress(now, std::max(total, now));
        }
    };
    status =
        unlessOutOfMemory([&] { return readInto(fd, total, out, cancel, tick, done, splitFrom); });
    ::close(fd);
    if (status != LogReadStatus::Ok) {
        // Whatever was read is freed by now; none of it is shown as if it were the log.
        out = LogEntries();
    }
    return status;
}

LogReadStatus readLogEntryBatches(const QString& path, std::size_t batchEntries,
                                  const std::function<void(LogEntries batch)>& batch,
                                  const std::atomic<bool>* cancel) {
    LogReadStatus status = LogReadStatus::Ok;
    const int fd = openRegularFile(QFile::encodeName(path), status);
    if (fd < 0) {
        return status;
    }
    LogEntriesReader reader;
    std::atomic<bool> stop{false};
    std::atomic<qint64> done{0};
    const std::function<void()> tick = [&] {
        if (reader.entryCount() >= batchEntries) {
            batch(reader.takeEntries());
        }
    };
    status = unlessOutOfMemory([&] {
        const LogReadStatus read = readRange(fd, 0, -1, reader, cancel, stop, done, tick);
        if (read == LogReadStatus::Ok) {
            batch(reader.finish());
        }
        return read;
    });
    ::close(fd);
    return status;
}

namespace {

// Where the head ends as the scanner reads it: the start of the line behind the first line that
// begins with "="; -1 when no line ends it.
qint64 headEnd(int fd) {
    std::vector<char> buffer(64 * 1024);
    bool lineStart = true;
    bool rule = false;
    for (qint64 at = 0;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return -1;
        }
        const char* p = buffer.data();
        const char* const end = p + n;
        while (p != end) {
            if (lineStart) {
                rule = *p == '=';
                lineStart = false;
            }
            const auto* newline =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (newline == nullptr) {
                break;
            }
            if (rule) {
                return at + (newline - buffer.data()) + 1;
            }
            p = newline + 1;
            lineStart = true;
        }
        at += n;
    }
}

// The line feeds among the bytes from..to of fd: the lines the scanner sees there when to is a
// line start. nullopt where they do not read.
std::optional<std::uint64_t> lineFeeds(int fd, qint64 from, qint64 to) {
    std::vector<char> buffer(kReadChunk);
    std::uint64_t count = 0;
    for (qint64 at = from; at < to;) {
        const ssize_t n = ::pread(
            fd, buffer.data(), static_cast<std::size_t>(std::min<qint64>(to - at, kReadChunk)), at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        for (ssize_t i = 0; i < n; ++i) {
            count += buffer[static_cast<std::size_t>(i)] == '\n' ? 1 : 0;
        }
        at += n;
    }
    return count;
}

// Line starts that part the log of total bytes into about `wanted` ranges, the first range
// holding the head (which ends at head), each at least rangeBytes long; the first is 0.
std::vector<qint64> rangeStarts(int fd, qint64 total, qint64 head, std::size_t wanted,
                                qint64 rangeBytes) {
    std::vector<qint64> starts{0};
    if (head < 0) {
        return starts; // all of it is head
    }
    wanted = std::min<std::size_t>(wanted, static_cast<std::size_t>(std::max<qint64>(
                                               total / std::max<qint64>(rangeBytes, 1), 1)));
    for (std::size_t k = 1; k < wanted; ++k) {
        // lineStartFrom finds the line after the one at its offset: from head − 1 it finds head.
        const qint64 at = lineStartFrom(
            fd, std::max(head - 1, total / static_cast<qint64>(wanted) * static_cast<qint64>(k)));
        if (at < 0 || at >= total) {
            break;
        }
        if (at > starts.back()) {
            starts.push_back(at);
        }
    }
    return starts;
}

// Runs work(t) on `threads` threads, t = 0 on this one; fewer where no more can be had.
template <typename Work>
void onThreads(int threads, const Work& work) {
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(std::max(threads - 1, 0)));
    for (int t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work, t);
        } catch (const std::system_error&) {
            break; // no memory for another stack: the others take its share
        }
    }
    work(0);
    for (std::thread& t : pool) {
        t.join();
    }
}

} // namespace

LogReadStatus readLogEntryRanges(
    const QString& path, std::size_t batchEntries, int threads,
    const std::function<void(int thread, std::size_t range, LogEntries batch)>& batch,
    const std::atomic<bool>* cancel, qint64 rangeBytes) {
    LogReadStatus status = LogReadStatus::Ok;
    const int fd = openRegularFile(QFile::encodeName(path), status);
    if (fd < 0) {
        return status;
    }
    threads = std::max(threads, 1);
    status = unlessOutOfMemory([&] {
        struct stat info {};
        const qint64 total = ::fstat(fd, &info) == 0 ? static_cast<qint64>(info.st_size) : 0;
        // A few ranges a thread, so that one slow range holds up little.
        const std::vector<qint64> starts =
            threads > 1 ? rangeStarts(fd, total, headEnd(fd), static_cast<std::size_t>(threads) * 8,
                                      rangeBytes)
                        : std::vector<qint64>{0};
        const std::size_t ranges = starts.size();
        // Each range's lines are counted first, so that its entries come with the file's line
        // numbers (which select may look at).
        std::vector<std::uint64_t> feeds(ranges);
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stop{false};
        std::atomic<int> failure{-1};
        const auto fail = [&](LogReadStatus s) {
            int none = -1;
            failure.compare_exchange_strong(none, static_cast<int>(s));
            stop.store(true, std::memory_order_relaxed);
        };
        onThreads(ranges > 1 ? threads : 1, [&](int) {
            for (std::size_t r = next++; r + 1 < ranges && !stop; r = next++) {
                const LogReadStatus s = unlessOutOfMemory([&] {
                    const std::optional<std::uint64_t> n = lineFeeds(fd, starts[r], starts[r + 1]);
                    feeds[r] = n.value_or(0);
                    return n ? LogReadStatus::Ok : LogReadStatus::Unreadable;
                });
                if (s != LogReadStatus::Ok) {
                    fail(s);
                }
            }
        });
        std::vector<std::uint32_t> linesBefore(ranges);
        for (std::size_t r = 1; r < ranges; ++r) {
            linesBefore[r] = static_cast<std::uint32_t>(linesBefore[r - 1] + feeds[r - 1]);
        }
        next = 0;
        std::atomic<qint64> done{0};
        onThreads(ranges > 1 ? threads : 1, [&](int t) {
            for (std::size_t r = next++; r < ranges && !stop; r = next++) {
                const LogReadStatus s = unlessOutOfMemory([&] {
                    LogEntriesReader reader(r > 0, linesBefore[r]);
                    const std::function<void()> tick = [&] {
                        if (reader.entryCount() >= batchEntries) {
                            batch(t, r, reader.takeEntries());
                        }
                    };
                    const LogReadStatus read =
                        readRange(fd, starts[r], r + 1 < ranges ? starts[r + 1] : -1, reader,
                                  cancel, stop, done, tick);
                    if (read == LogReadStatus::Ok) {
                        batch(t, r, reader.finish());
                    }
                    return read;
                });
                if (s != LogReadStatus::Ok) {
                    fail(s);
                }
            }
        });
        return failure < 0 ? LogReadStatus::Ok : static_cast<LogReadStatus>(failure.load());
    });
    ::close(fd);
    return status;
}

QString logReadMessage(LogReadStatus status, const QString& path) {
    switch (status) {
    case LogReadStatus::Ok:
    case LogReadStatus::Cancelled:
        break;
    case LogReadStatus::Missing:
        return QStringLiteral("Die Logdatei %1 existiert nicht.").arg(path);
    case LogReadStatus::NotAFile:
        return QStringLiteral("%1 ist keine Datei und kann nicht als Logdatei gelesen werden.")
            .arg(path);
    case LogReadStatus::Unreadable:
        return QStringLiteral("Auf die Logdatei %1 kann nicht zugegriffen werden.").arg(path);
    case LogReadStatus::OutOfMemory:
        return QStringLiteral("Die Logdatei %1 ist zu groß für den freien Arbeitsspeicher; ihre "
                              "Einträge können nicht gezeigt werden.")
            .arg(path);
    }
    return QString();
}

} // namespace varnoli
