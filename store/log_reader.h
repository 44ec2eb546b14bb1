#pragma once

// Reading the call log: its entry lines, whatever hand or program wrote them.

#include "engine/money.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

namespace varnoli {

// ' ' and the C blanks '\t', '\n', '\v', '\f', '\r'.
constexpr bool isLogBlank(char c) {
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// "SUMME" and nothing but the sums after it, also when cut short; a note such as
// "Stand 3.1.: Rechnung bezahlt" is the user's and never taken for it.
bool looksLikeTotalLine(const char* line, std::size_t length);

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
// The units and costs of an entry line, exactly as readLogEntry reads them, without the
// other columns' values; false when readLogEntry refuses the line.
bool readLogAmounts(const char* line, std::size_t size, std::uint32_t& units, Money& costs);
// Only this much of a line is looked at; every column an entry is read by lies far inside it.
inline constexpr std::size_t kScannedLineLength = 1024;

// Hands the entry lines of a log fed in pieces of any size to a visitor, which is called
// with each line's first bytes (at most kScannedLineLength, without the line feed). Lines
// before the first line that begins with "=" are skipped, and so are lines that begin with
// "_" or "S". Lines are read where they lie in the pieces; only one cut by a piece's end is
// copied, so memory stays bounded whatever is fed.
class LogLineScanner {
public:
    // pastHeader: the pieces begin behind the header, at a line start.
    explicit LogLineScanner(bool pastHeader = false) : m_pastHeader(pastHeader) {}
    bool pastHeader() const { return m_pastHeader; }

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
    bool m_pastHeader;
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

} // namespace varnoli
