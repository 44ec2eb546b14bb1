#pragma once

// Filtering and summing the entries of a log for the statistics window and its export.

#include "engine/export.h"
#include "store/log_entries.h"

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace varnoli {

// Every period counts a call by the day it began, as the cost alarms' billing period does: a
// call that runs over midnight or a month's end belongs where it was made. The log keeps the
// date of the end and the time of the begin, so the begin lies as many days back as the
// duration crossed midnights.
struct BeginDate {
    std::uint32_t day = 0;
    std::uint32_t month = 0;
    std::uint32_t year = 0;
};
// The entry's date when the calendar does not have it (a hand edit).
BeginDate beginDateOf(const LogRow& entry);

// year 0: every entry; month 0: the whole year; by the day each call began. The search text is
// looked for, ignoring case, in the zone or country, the holiday and the info.
struct LogFilter {
    std::uint32_t year = 0;
    std::uint32_t month = 0;
    QString search;
};

// Indices into entries.entries of the entries the filter lets through, in file order.
VARNOLI_CORE_EXPORT std::vector<std::uint32_t> filterEntries(const LogEntries& entries,
                                                             const LogFilter& filter);

struct SummaryRow {
    QString label;
    std::uint64_t calls = 0;
    std::uint64_t seconds = 0;
    std::uint64_t units = 0;
    Money costs;

    void add(const LogRow& entry) {
        ++calls;
        seconds += entry.durationSeconds;
        units += entry.units;
        costs += entry.costs;
    }
};

struct LogSummary {
    std::vector<SummaryRow> months; // oldest first, "12.1996"
    std::vector<SummaryRow> places; // the most expensive first
    // By the hour of the begin, 0 to 23; a begin the clock does not have goes to the last row.
    std::array<SummaryRow, 25> hours;
    // Monday first; an impossible date goes to the last row.
    std::array<SummaryRow, 8> weekdays;
    SummaryRow total;
};

VARNOLI_CORE_EXPORT LogSummary summarize(const LogEntries& entries,
                                         const std::vector<std::uint32_t>& rows);

struct YearMonths {
    std::uint32_t year = 0;
    std::vector<std::uint32_t> months; // ascending
};
// The years and months the entries' calls began in, the newest year first.
VARNOLI_CORE_EXPORT QList<YearMonths> periodsOf(const LogEntries& entries);

// "21.12.1996", "09:05:03", "00:12:34" (hours beyond 99 widen the field).
VARNOLI_CORE_EXPORT QString entryDateText(const LogRow& entry);
VARNOLI_CORE_EXPORT QString entryBeginText(const LogRow& entry);
VARNOLI_CORE_EXPORT QString durationText(std::uint64_t seconds);
// German month names, 1 to 12.
VARNOLI_CORE_EXPORT QString monthName(std::uint32_t month);
// The weekday of a date, 0 = Monday; -1 for a date the calendar does not have.
int weekdayMondayFirst(std::uint32_t day, std::uint32_t month, std::uint32_t year);

} // namespace varnoli
