#include "store/log_totals.h"

namespace varnoli {

std::optional<LogTotals> parseLogEntry(const char* line, std::size_t size) {
    LogEntry entry;
    if (readLogEntry(line, size, entry)) {
        return LogTotals{entry.units, entry.costs};
    }
    return std::nullopt;
}

void LogTotalsScanner::Add::operator()(const char* line, std::size_t size) const {
    LogEntry entry;
    if (readLogEntry(line, size, entry)) {
        totals.units = addUnits(totals.units, entry.units);
        totals.costs += entry.costs;
    }
}

} // namespace varnoli
