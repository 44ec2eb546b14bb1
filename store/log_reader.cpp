/*
 * Turns the bytes of the call log back into entries and finds where an append may overwrite its
 * end. readLogEntries passes the file in chunks to a LogLineScanner, whose lines go to
 * readLogEntry; that tries the fixed offsets of the written shape first and falls back to the
 * LineReader cursor for other spacing. findLogRuleLine works apart from this and searches a log's
 * last bytes backwards. An entry's rest is a view into the bytes being read, so it must be used or
 * copied before they change.
 */
#include "store/log_reader.h"

#include "store/log_columns.h"
#include "store/numbers.h"
#include "store/safe_file.h"

#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace varnoli {

using namespace writtenline;

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

bool isDigit(char c) {
    // A character below '0' wraps to a large unsigned value, so one comparison checks both bounds:
    // '/' gives 255.
    return static_cast<unsigned char>(c - '0') < 10;
}

// A cursor over one line, reading what a scan format of "%u" and "%f" would accept, but
// exactly and without running past the end.
class LineReader {
public:
    LineReader(const char* data, std::size_t size) : m_pos(data), m_end(data + size) {}

    void skipBlanks() {
        for (;;) {
            // The columns are set apart by runs of spaces: step over them eight at a time.
            if constexpr (std::endian::native == std::endian::little) {
                // Only whole words inside the line are loaded; memcpy allows any alignment.
                while (m_end - m_pos >= 8) {
                    std::uint64_t word = 0;
                    std::memcpy(&word, m_pos, sizeof word);
                    const std::uint64_t other = word ^ 0x2020202020202020U;
                    if (other != 0) {
                        // The XOR leaves zero bytes where spaces stood, and in little-endian order
                        // the lowest set bit lies in the first other byte. With three spaces
                        // before "12.50" that is bit 24, and 24 / 8 steps over three bytes.
                        m_pos += std::countr_zero(other) / 8;
                        break;
                    }
                    m_pos += 8;
                }
            }
            // Reached at a non-space or with fewer than eight bytes left. A tab or other blank is
            // stepped over singly, then the word loop gets another try.
            if (m_pos == m_end || !isLogBlank(*m_pos)) {
                return;
            }
            ++m_pos;
        }
    }
    bool literal(char c) {
        if (m_pos != m_end && *m_pos == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    std::optional<std::uint32_t> number() {
        skipBlanks();
        return logcolumn::readUnsigned(m_pos, m_end);
    }
    std::optional<Money> amount() {
        skipBlanks();
        return logcolumn::readAmount(m_pos, m_end);
    }

    std::string_view rest() const { return {m_pos, static_cast<std::size_t>(m_end - m_pos)}; }

private:
    const char* m_pos;
    const char* m_end;
};

} // namespace

bool looksLikeTotalLine(const char* line, std::size_t length) {
    constexpr std::string_view kWord = "SUMME";
    // The word must be tested first: with fewer than five bytes the range below would start behind
    // its end. A bare "SUMME" passes, since its range is empty.
    return std::string_view(line, length).starts_with(kWord) &&
           std::all_of(line + kWord.size(), line + length, [](char c) {
               return isLogBlank(c) || isDigit(c) || c == '.' || c == '-' || c == '+';
           });
}

namespace {

// Three numbers with a separator between them, as "%u.%u.%u" or "%u:%u:%u" reads them.
[[gnu::always_inline]] inline bool readTriple(LineReader& reader, char separator,
                                              std::uint32_t (&into)[3]) {
    for (int i = 0; i < 3; ++i) {
        // number() skips blanks but literal() does not: "1. 2.2024" reads, "1 .2.2024" fails.
        if (i > 0 && !reader.literal(separator)) {
            return false;
        }
        const auto value = reader.number();
        if (!value) {
            return false;
        }
        into[i] = *value;
    }
    return true;
}

// Hands a regular file's bytes to feed in pieces, from its start to its end or the first
// read error; false when it cannot be opened.
template <typename Feed>
bool readWholeFile(const QString& path, Feed&& feed) {
    const int fd = openOwnFile(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    std::vector<char> buffer(kReadChunk);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        // The next read overwrites the buffer, so feed must copy whatever it needs beyond this
        // call.
        feed(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// Reads the first three columns when the line has the written shape.
bool readWrittenColumns(const char* line, std::size_t size, LogEntry& entry) {
    // The digits below are converted unchecked, so the shape has to be confirmed first.
    if (!hasWrittenShape(line, size)) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(line);
    const auto two = [bytes](std::size_t at) {
        return static_cast<std::uint32_t>((bytes[at] - '0') * 10 + (bytes[at + 1] - '0'));
    };
    entry.date[0] = two(0);
    entry.date[1] = two(3);
    // The year is read as two pairs: "2024" gives 20 * 100 + 24.
    entry.date[2] = two(6) * 100 + two(8);
    entry.startTime[0] = two(15);
    entry.startTime[1] = two(18);
    entry.startTime[2] = two(21);
    entry.duration[0] = two(28);
    entry.duration[1] = two(31);
    entry.duration[2] = two(34);
    return true;
}

} // namespace

bool readLogEntry(const char* line, std::size_t size, LogEntry& entry) {
    LineReader reader(line, size);
    if (readWrittenColumns(line, size, entry)) {
        if (readWrittenAmounts(line, size, entry.units, entry.costs)) {
            entry.rest = std::string_view(line + kWrittenAmountsEnd, size - kWrittenAmountsEnd);
            // The scanner cuts at the line feed only, so a line ended by "\r\n" still carries its
            // '\r'.
            if (!entry.rest.empty() && entry.rest.back() == '\r') {
                entry.rest.remove_suffix(1);
            }
            return true;
        }
        // Date, start time and duration are already in entry; the cursor starts behind them and
        // reads just units and costs.
        reader = LineReader(line + sizeof kWrittenShape - 1, size - (sizeof kWrittenShape - 1));
    } else if (!readTriple(reader, '.', entry.date) || !readTriple(reader, ':', entry.startTime) ||
               !readTriple(reader, ':', entry.duration)) {
        return false;
    }
    const auto units = reader.number();
    if (!units) {
        return false;
    }
    const auto costs = reader.amount();
    if (!costs) {
        return false;
    }
    entry.units = *units;
    entry.costs = *costs;
    entry.rest = reader.rest();
    if (!entry.rest.empty() && entry.rest.back() == '\r') {
        entry.rest.remove_suffix(1);
    }
    return true;
}

bool readLogAmounts(const char* line, std::size_t size, std::uint32_t& units, Money& costs) {
    if (hasWrittenShape(line, size) && readWrittenAmounts(line, size, units, costs)) {
        return true;
    }
    // The full reading decides here, so that both functions accept the same lines; units and costs
    // are then taken from a complete entry.
    LogEntry entry;
    if (!readLogEntry(line, size, entry)) {
        return false;
    }
    units = entry.units;
    costs = entry.costs;
    return true;
}

bool readLogEntries(const QString& path, const std::function<void(const LogEntry&)>& visit) {
    LogLineScanner lines;
    // One entry serves all lines. A refused line may leave it half overwritten, but visit is not
    // called for it then.
    LogEntry entry;
    const auto onLine = [&visit, &entry](const char* line, std::size_t size) {
        if (readLogEntry(line, size, entry)) {
            visit(entry);
        }
    };
    const bool opened = readWholeFile(
        path, [&](const char* data, std::size_t size) { lines.feed(data, size, onLine); });
    // Delivers a last line without a line feed; when the file did not open, no line has started
    // and this does nothing.
    lines.finish(onLine);
    return opened;
}

// Walks the lines from the end to the start. For "____\nSUMME 0012\n" it sees the empty piece
// behind the last feed, then the total at offset 5, then the rule, and returns 0, provided
// startsAtLineStart is true.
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
            // A second total line or any other text ends the search, so that nothing but blanks
            // and one total can be overwritten.
            if (sawTotal || !looksLikeTotalLine(line, length)) {
                return std::nullopt;
            }
            sawTotal = true;
        }
        if (start == 0) {
            return std::nullopt;
        }
        // Index of the line feed before this line, which excludes it from the previous one; start
        // is above 0 here.
        lineEnd = start - 1;
    }
}

} // namespace varnoli
