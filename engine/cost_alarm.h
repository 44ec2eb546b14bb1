#pragma once

// Cost alarms: a limit for the costs and one for the duration of a call, and a budget for the
// billing period with a warning before it is used up. Which alarm a moment of a call crosses
// is decided here; sounding and telling it is the window's business.

#include "engine/export.h"
#include "engine/money.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace varnoli {

// What the profile keeps. 0 switches an alarm off; the period always has a first day.
struct CostLimits {
    std::int32_t callCents = 0;   // "Gespräch: warnen ab … DM", in Pfennig
    std::int32_t callMinutes = 0; // "… ab … Minuten"
    std::int32_t budgetCents = 0; // "Budget … DM", in Pfennig
    std::int32_t periodStartDay = 1;
    std::int32_t warnPercent = 80; // "vorwarnen bei … %", of the budget
    friend bool operator==(const CostLimits&, const CostLimits&) = default;
};

// The values the dialog takes; anything outside is refused.
inline constexpr std::int32_t kMaxAlarmCents = 9'999'999; // 99999.99 DM
// The duration counter starts again after 24 hours.
inline constexpr std::int32_t kMaxAlarmMinutes = 1439;
inline constexpr std::int32_t kMaxPeriodStartDay = 28; // every month has it
inline constexpr std::int32_t kMaxWarnPercent = 99;

// Brings values from a hand-edited profile into the ranges above: out of range is off, a
// period start out of range is the 1st.
CostLimits clampedCostLimits(CostLimits limits);

struct CivilDate {
    int day = 1;
    int month = 1;
    int year = 1996;
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Whether the calendar has the date (1583 to 9998, as julianDay computes it).
VARNOLI_CORE_EXPORT bool isCalendarDate(const CivilDate& date);
// The Julian day on which the billing period holding the date begins: startDay of the
// date's month, or of the month before when the date lies before that day.
VARNOLI_CORE_EXPORT std::int32_t periodStartDay(const CivilDate& date, int startDay);
// The first day of the period after the one that begins on periodStart.
VARNOLI_CORE_EXPORT std::int32_t nextPeriodStartDay(std::int32_t periodStart, int startDay);

// The Julian day on which a logged call began: the log keeps the date of its end with the
// time of its begin, so every midnight its duration crossed goes back one day. A call that
// crosses the period's first day thus counts to the period it began in.
VARNOLI_CORE_EXPORT std::int32_t callBeginDay(const CivilDate& endDate,
                                              std::uint32_t beginSecondOfDay,
                                              std::uint64_t durationSeconds);

// The costs of the logged calls by the Julian day each began.
class VARNOLI_CORE_EXPORT DailyCosts {
public:
    void add(std::int32_t day, Money costs) { m_days[day] += costs; }
    // The sum over the days from first up to, not including, end.
    Money between(std::int32_t first, std::int32_t end) const;
    bool empty() const { return m_days.empty(); }

private:
    std::map<std::int32_t, Money> m_days;
};

enum class CostAlarmKind { CallCosts, CallTime, PeriodWarning, Budget };

// A moment of the running call.
struct CostAlarmMoment {
    Money callCosts;
    std::uint32_t callSeconds = 0;
    // The first day of the period the call began in, and what the log holds for it.
    std::int32_t periodStart = 0;
    Money periodLogged;
};

// Remembers which alarms have fired: the call's once per call, the period's once per period.
class VARNOLI_CORE_EXPORT CostAlarmState {
public:
    // A new call: its own alarms may fire again.
    void callStarted();
    // The alarms the moment has reached and that have not fired yet, in the order of
    // CostAlarmKind. A budget reached at once also counts as its warning, which then stays
    // silent.
    std::vector<CostAlarmKind> check(const CostLimits& limits, const CostAlarmMoment& moment);

private:
    bool m_callCosts = false;
    bool m_callTime = false;
    std::int32_t m_period = 0;
    bool m_warned = false;
    bool m_budget = false;
};

// "x von y DM im Abrechnungszeitraum".
VARNOLI_CORE_EXPORT std::string budgetUsedText(Money used, std::int32_t budgetCents);
// The text of an alarm's notice, UTF-8.
VARNOLI_CORE_EXPORT std::string costAlarmText(CostAlarmKind kind, const CostLimits& limits,
                                              const CostAlarmMoment& moment);

} // namespace varnoli
