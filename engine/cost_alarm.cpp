/*
 * Decides when a running call's costs, its duration or the billing period's spending reach the
 * user's limits, and words the notices. Dates become Julian day numbers, so a period is a
 * half-open range of days over which logged costs are summed. That sum and the running call's
 * costs go into the check, which remembers what has fired. The call's flags must be cleared at
 * each new call, while the period's flags clear themselves when the period's first day changes.
 */
#include "engine/cost_alarm.h"

#include "engine/calendar.h"

namespace varnoli {

namespace {

constexpr std::int32_t kSecondsPerDay = 86400;

std::string centsText(std::int32_t cents) {
    return Money::fromCents(cents).toText();
}

} // namespace

CostLimits clampedCostLimits(CostLimits limits) {
    // A value beyond the maximum becomes 0 rather than the maximum: 1440 minutes switches the
    // alarm off instead of giving 1439.
    const auto within = [](std::int32_t value, std::int32_t max) {
        return value >= 0 && value <= max ? value : 0;
    };
    limits.callCents = within(limits.callCents, kMaxAlarmCents);
    limits.callMinutes = within(limits.callMinutes, kMaxAlarmMinutes);
    limits.budgetCents = within(limits.budgetCents, kMaxAlarmCents);
    limits.warnPercent = within(limits.warnPercent, kMaxWarnPercent);
    if (limits.periodStartDay < 1 || limits.periodStartDay > kMaxPeriodStartDay) {
        limits.periodStartDay = 1;
    }
    return limits;
}

bool isCalendarDate(const CivilDate& date) {
    if (date.year < 1583 || date.year > 9998 || date.month < 1 || date.month > 12 || date.day < 1) {
        return false;
    }
    int day = 0;
    int month = 0;
    int year = 0;
    // The round trip through the day number exposes days the month lacks: 30 February comes back
    // as a date in March and fails the comparison.
    civilFromJulianDay(julianDay(date.day, date.month, date.year), day, month, year);
    return day == date.day && month == date.month && year == date.year;
}

std::int32_t periodStartDay(const CivilDate& date, int startDay) {
    int month = date.month;
    int year = date.year;
    // With startDay 15, 10 January 1997 belongs to the period begun on 15 December 1996.
    if (date.day < startDay) {
        if (--month == 0) {
            month = 12;
            --year;
        }
    }
    return julianDay(startDay, month, year);
}

std::int32_t nextPeriodStartDay(std::int32_t periodStart, int startDay) {
    int day = 0;
    int month = 0;
    int year = 0;
    civilFromJulianDay(periodStart, day, month, year);
    if (++month == 13) {
        month = 1;
        ++year;
    }
    return julianDay(startDay, month, year);
}

std::int32_t callBeginDay(const CivilDate& endDate, std::uint32_t beginSecondOfDay,
                          std::uint64_t durationSeconds) {
    // A call begun at 23:30:00 (second 84600) that lasts 5400 seconds gives 90000 / 86400 = 1
    // midnight. One ending exactly at midnight also gives 1, since its end already bears the next
    // date.
    const std::uint64_t midnights = (beginSecondOfDay + durationSeconds) / kSecondsPerDay;
    return julianDay(endDate.day, endDate.month, endDate.year) -
           static_cast<std::int32_t>(midnights);
}

Money DailyCosts::between(std::int32_t first, std::int32_t end) const {
    Money sum;
    for (auto it = m_days.lower_bound(first); it != m_days.end() && it->first < end; ++it) {
        sum += it->second;
    }
    return sum;
}

void CostAlarmState::callStarted() {
    m_callCosts = false;
    m_callTime = false;
}

std::vector<CostAlarmKind> CostAlarmState::check(const CostLimits& limits,
                                                 const CostAlarmMoment& moment) {
    std::vector<CostAlarmKind> fired;
    // The flag outlasts a change of limits, so raising the limit during the call doesn't make the
    // alarm fire twice.
    if (!m_callCosts && limits.callCents > 0 &&
        moment.callCosts >= Money::fromCents(limits.callCents)) {
        m_callCosts = true;
        fired.push_back(CostAlarmKind::CallCosts);
    }
    if (!m_callTime && limits.callMinutes > 0 &&
        moment.callSeconds >= static_cast<std::uint32_t>(limits.callMinutes) * 60U) {
        m_callTime = true;
        fired.push_back(CostAlarmKind::CallTime);
    }
    // This must precede the budget tests, or flags from the old period would silence the new one.
    if (moment.periodStart != m_period) {
        m_period = moment.periodStart;
        m_warned = false;
        m_budget = false;
    }
    if (limits.budgetCents <= 0) {
        return fired;
    }
    // periodLogged must not include the running call, or its costs would count twice.
    const Money used = moment.periodLogged + moment.callCosts;
    const Money budget = Money::fromCents(limits.budgetCents);
    const bool budgetReached = used >= budget;
    // used / budget >= percent / 100, without a division.
    const bool warnReached = limits.warnPercent > 0 &&
                             used * 100 >= budget * static_cast<std::int64_t>(limits.warnPercent);
    if (!m_budget && budgetReached) {
        m_budget = true;
        // Without this, the next check would skip the budget branch and fire the warning after the
        // budget alarm.
        m_warned = true;
        fired.push_back(CostAlarmKind::Budget);
    } else if (!m_warned && warnReached) {
        m_warned = true;
        fired.push_back(CostAlarmKind::PeriodWarning);
    }
    return fired;
}

std::string budgetUsedText(Money used, std::int32_t budgetCents) {
    return used.toText() + " von " + centsText(budgetCents) + " DM im Abrechnungszeitraum";
}

std::string costAlarmText(CostAlarmKind kind, const CostLimits& limits,
                          const CostAlarmMoment& moment) {
    const Money used = moment.periodLogged + moment.callCosts;
    switch (kind) {
    case CostAlarmKind::CallCosts:
        return "Das Gespräch kostet " + moment.callCosts.toText() + " DM (Grenze " +
               centsText(limits.callCents) + " DM).";
    case CostAlarmKind::CallTime:
        return "Das Gespräch dauert schon " +
               (limits.callMinutes == 1 ? std::string("1 Minute")
                                        : std::to_string(limits.callMinutes) + " Minuten") +
               ".";
    case CostAlarmKind::PeriodWarning:
        return std::to_string(limits.warnPercent) +
               " % des Budgets erreicht: " + budgetUsedText(used, limits.budgetCents) + ".";
    case CostAlarmKind::Budget:
        break;
    }
    return "Budget erreicht: " + budgetUsedText(used, limits.budgetCents) + ".";
}

} // namespace varnoli
