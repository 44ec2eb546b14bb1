/*
 * Decides by the Julian day on which a call began whether it belongs to a billing period, and
 * filters or sums log entries by that. periodOf turns today and the start day into a range,
 * entryBeginDay does the same for a log row's begin, and within compares the two. A date the
 * calendar lacks gives no range or no day, so nothing is counted for it.
 */
#include "dialogs/billing_period.h"

#include "engine/cost_alarm.h"

namespace varnoli {

namespace {

// Half open: first belongs to the period, end is already the first day of the next one.
struct PeriodDays {
    std::int32_t first = 0;
    std::int32_t end = 0;
};

std::optional<PeriodDays> periodOf(QDate today, int startDay) {
    const CivilDate date{today.day(), today.month(), today.year()};
    if (!today.isValid() || !isCalendarDate(date)) {
        return std::nullopt;
    }
    const std::int32_t first = periodStartDay(date, startDay);
    return PeriodDays{first, nextPeriodStartDay(first, startDay)};
}

bool within(const LogRow& entry, const PeriodDays& period) {
    const std::optional<std::int32_t> day = entryBeginDay(entry);
    return day && *day >= period.first && *day < period.end;
}

} // namespace

QDate sourcesToday(const InsightSources& sources) {
    if (!sources.now) {
        return QDate::currentDate();
    }
    const DateTime now = sources.now();
    return QDate(now.year, now.month, now.day);
}

std::optional<std::int32_t> entryBeginDay(const LogRow& entry) {
    // Values above 100000 become -1, so a huge stored number cannot turn into a plausible day or
    // month when narrowed to int.
    const auto asInt = [](std::uint32_t v) { return v > 100000U ? -1 : static_cast<int>(v); };
    const CivilDate end{asInt(entry.day), asInt(entry.month), asInt(entry.year)};
    if (!isCalendarDate(end) || entry.startHour > 23 || entry.startMinute > 59 ||
        entry.startSecond > 59) {
        return std::nullopt;
    }
    // The row's date is that of the call's end but its time is that of the start, hence the
    // duration is needed too. A start at 23:50:00 is passed as 85800 seconds.
    return callBeginDay(end, entry.startHour * 3600U + entry.startMinute * 60U + entry.startSecond,
                        entry.durationSeconds);
}

std::vector<std::uint32_t> inBillingPeriod(const LogEntries& entries,
                                           const std::vector<std::uint32_t>& rows, int startDay,
                                           QDate today) {
    std::vector<std::uint32_t> kept;
    const std::optional<PeriodDays> period = periodOf(today, startDay);
    if (!period) {
        return kept;
    }
    for (const std::uint32_t row : rows) {
        // Each row must be a valid index into the entries; it is not checked here. Order and
        // duplicates of rows are kept.
        if (within(entries.entries[row], *period)) {
            kept.push_back(row);
        }
    }
    return kept;
}

Money billingPeriodCosts(const LogEntries& entries, int startDay, QDate today) {
    Money costs;
    const std::optional<PeriodDays> period = periodOf(today, startDay);
    if (!period) {
        return costs;
    }
    for (const LogRow& entry : entries.entries) {
        if (within(entry, *period)) {
            costs += entry.costs;
        }
    }
    return costs;
}

QString budgetAfterCallText(const InsightSources& sources, const DateTime& begin, Money costs) {
    const CostLimits limits = sources.costLimits ? sources.costLimits() : CostLimits{};
    if (limits.budgetCents <= 0 || !sources.periodLogged) {
        return {};
    }
    const std::optional<Money> logged = sources.periodLogged(begin);
    if (!logged) {
        return {};
    }
    // The call's costs are added on top, so the logged sum must not contain them yet.
    return QStringLiteral("danach: ") +
           QString::fromStdString(budgetUsedText(*logged + costs, limits.budgetCents));
}

} // namespace varnoli
