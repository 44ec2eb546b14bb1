/*
 * Filters, sums and labels the entries of a call log. filterEntries gives indices into the
 * entries, and summarize takes such indices and groups their rows by month, place, hour and
 * weekday; periodsOf lists the years and months that occur. All three assign a call to the day it
 * began, which beginDateOf works out from the logged date. They keep no state between calls; the
 * small tables of recent months, days and years live within one call and only save lookups.
 */
#include "store/log_statistics.h"

#include "engine/calendar.h"
#include "engine/cost_alarm.h"

#include <algorithm>
#include <map>

namespace varnoli {

namespace {

bool isLeapYear(std::uint32_t year) {
    // So 2000 and 2024 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must lie in 1 to 12, since it indexes the table unchecked.
std::uint32_t daysInMonth(std::uint32_t month, std::uint32_t year) {
    constexpr std::array<std::uint32_t, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

} // namespace

// A row holds the date on which the call ended but the time at which it began. A start at 23:50:00
// is second 85800; with 1200 seconds it reaches 87000, past the 86400 of a day, so the begin lies
// before the logged date and is computed through the calendar.
BeginDate beginDateOf(const LogRow& e) {
    // Most calls end on the day they began.
    if (std::uint64_t{e.startHour} * 3600U + e.startMinute * 60U + e.startSecond +
            e.durationSeconds <
        86'400) {
        return {e.day, e.month, e.year};
    }
    // Numbers far beyond any date become -1, so that the cast to int cannot overflow.
    const auto asInt = [](std::uint32_t v) { return v > 100000U ? -1 : static_cast<int>(v); };
    const CivilDate end{asInt(e.day), asInt(e.month), asInt(e.year)};
    // A date or time that does not exist cannot be counted back from; the logged date is returned
    // as it stands.
    if (!isCalendarDate(end) || e.startHour > 23 || e.startMinute > 59 || e.startSecond > 59) {
        return {e.day, e.month, e.year};
    }
    int day = 1;
    int month = 1;
    int year = 1;
    civilFromJulianDay(callBeginDay(end, e.startHour * 3600U + e.startMinute * 60U + e.startSecond,
                                    e.durationSeconds),
                       day, month, year);
    return {static_cast<std::uint32_t>(day), static_cast<std::uint32_t>(month),
            static_cast<std::uint32_t>(year)};
}

// Gives 0 for Monday to 6 for Sunday, and -1 for a date outside the calendar's range. The month is
// checked before the day because daysInMonth relies on it.
int weekdayMondayFirst(std::uint32_t day, std::uint32_t month, std::uint32_t year) {
    // The calendar counts from the Gregorian reform to the year 9998.
    if (year < 1583 || year > 9998 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(month, year)) {
        return -1;
    }
    const int sundayFirst = weekdayOfJulianDay(
        julianDay(static_cast<int>(day), static_cast<int>(month), static_cast<int>(year)));
    // Moves Sunday from 0 to 6 and Monday from 1 to 0.
    return (sundayFirst + 6) % 7;
}

// The result holds indices in the order of the log. A year of 0 lets every date pass, and the
// month is then ignored; a month of 0 means the whole year. An empty or blank search matches every
// row.
std::vector<std::uint32_t> filterEntries(const LogEntries& entries, const LogFilter& filter) {
    const QString search = filter.search.trimmed();
    // Zones and holidays are few: test each once.
    std::vector<char> placeMatches(static_cast<std::size_t>(entries.places.size()));
    std::vector<char> holidayMatches(static_cast<std::size_t>(entries.holidays.size()));
    if (!search.isEmpty()) {
        for (qsizetype i = 0; i < entries.places.size(); ++i) {
            placeMatches[static_cast<std::size_t>(i)] =
                entries.places[i].contains(search, Qt::CaseInsensitive) ? 1 : 0;
        }
        for (qsizetype i = 0; i < entries.holidays.size(); ++i) {
            holidayMatches[static_cast<std::size_t>(i)] =
                entries.holidays[i].contains(search, Qt::CaseInsensitive) ? 1 : 0;
        }
    }
    std::vector<std::uint32_t> rows;
    rows.reserve(entries.entries.size());
    for (std::size_t i = 0; i < entries.entries.size(); ++i) {
        const LogRow& e = entries.entries[i];
        if (filter.year != 0) {
            const BeginDate begun = beginDateOf(e);
            if (begun.year != filter.year || (filter.month != 0 && begun.month != filter.month)) {
                continue;
            }
        }
        // The two table lookups come first, so the info text is searched only when neither place
        // nor holiday matches.
        if (!search.isEmpty() && placeMatches[e.place] == 0 && holidayMatches[e.holiday] == 0 &&
            !entries.info(e).contains(search, Qt::CaseInsensitive)) {
            continue;
        }
        rows.push_back(static_cast<std::uint32_t>(i));
    }
    return rows;
}

// Each value in rows must be a valid index into the entries; an index given twice is counted
// twice.
LogSummary summarize(const LogEntries& entries, const std::vector<std::uint32_t>& rows) {
    LogSummary s;
    std::map<std::uint64_t, SummaryRow> months;
    std::vector<SummaryRow> places(static_cast<std::size_t>(entries.places.size()));
    // Months and days met lately, by a few bits of their key: a log spans few months, and
    // the map and the calendar are asked once for each.
    struct RecentMonth {
        // No year and month of 32 bits can form this key, so the first use of a slot is a miss.
        std::uint64_t key = ~std::uint64_t{0};
        SummaryRow* row = nullptr;
    };
    struct RecentDay {
        std::uint32_t day = 0; // no entry has day 0 of month 0
        std::uint32_t month = 0;
        std::uint32_t year = 0;
        // Row 7 collects the invalid dates, behind Monday to Sunday in 0 to 6.
        std::size_t weekdayRow = 7;
    };
    std::vector<RecentMonth> recentMonths(256);
    std::vector<RecentDay> recentDays(4096);
    for (const std::uint32_t i : rows) {
        const LogRow row = entries.entries[i];
        s.total.add(row);
        // Months and weekdays count by the day the call began.
        const BeginDate e = beginDateOf(row);
        // March 2024 gives 202403, so the map's order is the order of time.
        const std::uint64_t monthKey = std::uint64_t{e.year} * 100 + e.month;
        RecentMonth& month = recentMonths[monthKey % recentMonths.size()];
        if (month.key != monthKey) {
            // Pointers to map values survive later insertions. When two months share a slot, the
            // newer one just replaces the pointer; the sums stay in the map.
            month = {monthKey, &months[monthKey]};
            // No calls yet means the map has just made this row, so the label is set once.
            if (month.row->calls == 0) {
                month.row->label = QStringLiteral("%1.%2")
                                       .arg(e.month, 2, 10, QLatin1Char('0'))
                                       .arg(e.year, 4, 10, QLatin1Char('0'));
            }
        }
        month.row->add(row);
        places[row.place].add(row);
        // Row 24 takes every start hour above 23.
        s.hours[std::min<std::uint32_t>(row.startHour, 24)].add(row);
        // The factor 32 gives each day of a month its own slot, and 128 successive months fit: 15
        // March 2024 lands in 1135. The whole date is compared below, so a shared slot costs only
        // a new calculation.
        RecentDay& day = recentDays[(monthKey * 32 + e.day) % recentDays.size()];
        if (day.day != e.day || day.month != e.month || day.year != e.year) {
            const int weekday = weekdayMondayFirst(e.day, e.month, e.year);
            day = {e.day, e.month, e.year,
                   weekday < 0 ? std::size_t{7} : static_cast<std::size_t>(weekday)};
        }
        s.weekdays[day.weekdayRow].add(row);
    }
    s.months.reserve(months.size());
    // The rows are moved out of the map, in ascending order of their keys; recentMonths is not
    // used after this.
    for (auto& [key, row] : months) {
        s.months.push_back(std::move(row));
    }
    for (std::size_t i = 0; i < places.size(); ++i) {
        // Places without a call among the given rows are left out.
        if (places[i].calls > 0) {
            places[i].label = entries.places[static_cast<qsizetype>(i)];
            s.places.push_back(places[i]);
        }
    }
    // Highest costs first; places with equal costs keep their order from the entries.
    std::stable_sort(s.places.begin(), s.places.end(),
                     [](const SummaryRow& a, const SummaryRow& b) { return a.costs > b.costs; });
    for (std::size_t h = 0; h < 24; ++h) {
        s.hours[h].label = QStringLiteral("%1 Uhr").arg(h);
    }
    s.hours[24].label = QStringLiteral("ungültige Zeit");
    const std::array<const char*, 8> days{"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                          "Freitag", "Samstag",  "Sonntag",  "ungültiges Datum"};
    for (std::size_t d = 0; d < days.size(); ++d) {
        s.weekdays[d].label = QString::fromUtf8(days[d]);
    }
    s.total.label = QStringLiteral("Summe");
    return s;
}

// Lists the newest year first, with its months ascending.
QList<YearMonths> periodsOf(const LogEntries& entries) {
    // The months of each year as bits; a log mostly repeats the month of the entry before.
    std::map<std::uint32_t, std::uint16_t> seen;
    struct RecentYear {
        std::uint32_t year = 0;
        std::uint16_t* months = nullptr;
    };
    std::array<RecentYear, 64> recent{};
    for (const LogRow& row : entries.entries) {
        const BeginDate e = beginDateOf(row);
        // Keeps the bit within the 16 of the mask: March sets bit 3, December bit 12. A year whose
        // entries all have invalid months does not appear.
        if (e.month >= 1 && e.month <= 12) {
            RecentYear& year = recent[e.year % recent.size()];
            // The null test recognizes an unused slot even for year 0; years 64 apart share a slot
            // and replace each other, while their bits stay in seen.
            if (year.months == nullptr || year.year != e.year) {
                year = {e.year, &seen[e.year]};
            }
            *year.months = static_cast<std::uint16_t>(*year.months | 1U << e.month);
        }
    }
    QList<YearMonths> periods;
    for (auto year = seen.rbegin(); year != seen.rend(); ++year) {
        YearMonths ym{year->first, {}};
        for (std::uint32_t month = 1; month <= 12; ++month) {
            if ((year->second & 1U << month) != 0) {
                ym.months.push_back(month);
            }
        }
        periods.append(ym);
    }
    return periods;
}

// Shows the logged date, not the one from beginDateOf. The widths are minimums, so a four-digit
// year stays whole.
QString entryDateText(const LogRow& entry) {
    return QStringLiteral("%1.%2.%3")
        .arg(entry.day, 2, 10, QLatin1Char('0'))
        .arg(entry.month, 2, 10, QLatin1Char('0'))
        .arg(entry.year, 2, 10, QLatin1Char('0'));
}

QString entryBeginText(const LogRow& entry) {
    return QStringLiteral("%1:%2:%3")
        .arg(entry.startHour, 2, 10, QLatin1Char('0'))
        .arg(entry.startMinute, 2, 10, QLatin1Char('0'))
        .arg(entry.startSecond, 2, 10, QLatin1Char('0'));
}

// Hours run on past a day: 90061 seconds give "25:01:01".
QString durationText(std::uint64_t seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString monthName(std::uint32_t month) {
    constexpr std::array<const char*, 12> names{"Januar",    "Februar", "März",     "April",
                                                "Mai",       "Juni",    "Juli",     "August",
                                                "September", "Oktober", "November", "Dezember"};
    // A month out of range is shown as its number, which also keeps the index inside the table.
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString::number(month);
}

} // namespace varnoli
