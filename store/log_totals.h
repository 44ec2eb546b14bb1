#pragma once

// The totals of the call log: the sums its total line shows.

#include "engine/money.h"
#include "store/log_reader.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace varnoli {

// A sum of units stops at the largest count a log's column reads instead of wrapping.
constexpr std::uint32_t addUnits(std::uint32_t sum, std::uint32_t units) {
    return units > UINT32_MAX - sum ? UINT32_MAX : sum + units;
}

struct LogTotals {
    std::uint32_t units = 0;
    Money costs;
    friend bool operator==(const LogTotals&, const LogTotals&) = default;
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

// The units and costs of one entry line, as readLogEntry reads them.
std::optional<LogTotals> parseLogEntry(const char* line, std::size_t size);

} // namespace varnoli
