#include "store/log_statistics.h"

#include "engine/calendar.h"

#include <QMap>
#include <algorithm>

namespace varnoli {

namespace {

bool isLeapYear(std::uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::uint32_t daysInMonth(std::uint32_t month, std::uint32_t year) {
    constexpr std::array<std::uint32_t, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

} // namespace

void SummaryRow::add(const LogRow& entry) {
    ++calls;
    seconds += entry.durationSeconds;
    units += entry.units;
    costs += entry.costs;
}

int weekdayMondayFirst(std::uint32_t day, std::uint32_t month, std::uint32_t year) {
    // The calendar counts from the Gregorian reform to the year 9998.
    if (year < 1583 || year > 9998 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(month, year)) {
        return -1;
    }
    const int sundayFirst = weekdayOfJulianDay(
        julianDay(static_cast<int>(day), static_cast<int>(month), static_cast<int>(year)));
    return (sundayFirst + 6) % 7;
}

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
        if (filter.year != 0 &&
            (e.year != filter.year || (filter.month != 0 && e.month != filter.month))) {
            continue;
        }
        if (!search.isEmpty() && placeMatches[e.place] == 0 && holidayMatches[e.holiday] == 0 &&
            !entries.info(e).contains(search, Qt::CaseInsensitive)) {
            continue;
        }
        rows.push_back(static_cast<std::uint32_t>(i));
    }
    return rows;
}

LogSummary summarize(const LogEntries& entries, const std::vector<std::uint32_t>& rows) {
    LogSummary s;
    QMap<std::uint64_t, SummaryRow> months;
    std::vector<SummaryRow> places(static_cast<std::size_t>(entries.places.size()));
    for (const std::uint32_t i : rows) {
        const LogRow& e = entries.entries[i];
        s.total.add(e);
        const std::uint64_t monthKey = std::uint64_t{e.year} * 100 + e.month;
        SummaryRow& month = months[monthKey];
        if (month.calls == 0) {
            month.label = QStringLiteral("%1.%2")
                              .arg(e.month, 2, 10, QLatin1Char('0'))
                              .arg(e.year, 4, 10, QLatin1Char('0'));
        }
        month.add(e);
        places[e.place].add(e);
        s.hours[std::min<std::uint32_t>(e.startHour, 24)].add(e);
        const int weekday = weekdayMondayFirst(e.day, e.month, e.year);
        s.weekdays[weekday < 0 ? 7 : static_cast<std::size_t>(weekday)].add(e);
    }
    s.months.assign(months.begin(), months.end());
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (places[i].calls > 0) {
            places[i].label = entries.places[static_cast<qsizetype>(i)];
            s.places.push_back(places[i]);
        }
    }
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

QList<YearMonths> periodsOf(const LogEntries& entries) {
    QMap<std::uint32_t, QMap<std::uint32_t, bool>> seen;
    for (const LogRow& e : entries.entries) {
        if (e.month >= 1 && e.month <= 12) {
            seen[e.year][e.month] = true;
        }
    }
    QList<YearMonths> periods;
    for (auto year = seen.constEnd(); year != seen.constBegin();) {
        --year;
        YearMonths ym{year.key(), {}};
        for (auto month = year->constBegin(); month != year->constEnd(); ++month) {
            ym.months.push_back(month.key());
        }
        periods.append(ym);
    }
    return periods;
}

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
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString::number(month);
}

} // namespace varnoli
