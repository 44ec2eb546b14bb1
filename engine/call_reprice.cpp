#include "engine/call_reprice.h"

#include "engine/calendar.h"
#include "engine/tariff.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace varnoli {

namespace {

constexpr std::uint32_t kDaySeconds = 86'400;
constexpr std::uint32_t kHourSeconds = 3'600;

bool inCalendar(std::int32_t jd) {
    // 1.1.1583 and 31.12.9998.
    return jd >= 2'299'239 && jd <= 5'373'119;
}

RepriceTariff::Rate rateOf(const UnitLength& length, float price) {
    if (!length.isValid()) {
        return {};
    }
    return {static_cast<std::int32_t>(length.timerPeriodMs()), Money::fromFloat(price)};
}

// costs + n × price, clamped as the meter's sum of n single additions would be: within one
// rate the sum runs one way, so it stops at the bound it reaches.
Money addUnits(Money costs, Money price, std::int64_t n) {
    std::int64_t product = 0;
    std::int64_t sum = 0;
    if (__builtin_mul_overflow(price.millionths(), n, &product) ||
        __builtin_add_overflow(costs.millionths(), product, &sum)) {
        return Money::fromMillionths(price.millionths() < 0 ? -Money::kLimit : Money::kLimit);
    }
    return Money::fromMillionths(sum);
}

} // namespace

namespace {

bool inYears(const DateTime& t) {
    return t.year >= 1583 && t.year <= 9998;
}

// What tells ticks apart for the meter: the date and the hour.
std::uint64_t hourKey(const DateTime& t) {
    return ((std::uint64_t{t.year} * 13U + t.month) * 32U + t.day) * 24U + t.hour;
}

// One walk of a call's rates with the press pressMs after the tick that read the start time:
// the units and costs a stop before each of the limits (ms after that tick, ascending, none
// before the last hour change) would leave, and by how much the press may come later before
// some unit end passes a tick or limit (the walk then changes).
struct Walk {
    bool started = false;
    std::array<std::uint32_t, 3> units{};
    std::array<Money, 3> costs{};
    // The least and most costs of a stop anywhere from the first limit to the last.
    Money leastCosts;
    Money mostCosts;
    std::int64_t slack = std::numeric_limits<std::int64_t>::max();
};

// The meter's state through a walk: its unit length and price, and the period the unit timer
// runs with. A midnight evaluation changes the first two at once, the timer only at the next
// unit end.
struct MeterCourse {
    MeterCourse(Walk& walk, const RepriceTariff& tariff, const RepriceTariff::Rate& first,
                const CallCourse::Hour& begin, std::int64_t pressMs)
        : walk(walk), tariff(tariff), lengthMs(first.periodMs), price(first.price),
          timerMs(lengthMs), due(pressMs + timerMs), costs(price), now(begin) {}

    Walk& walk;
    const RepriceTariff& tariff;
    std::int64_t lengthMs;
    Money price;
    std::int64_t timerMs;
    std::int64_t due;
    std::int64_t lastDue = -1;
    std::uint32_t units = 1;
    Money costs;
    bool pending = false;
    CallCourse::Hour now;
    bool stopping = false; // past the first limit: every sum may be the stop's
    std::vector<SimulatedUnit>* history = nullptr; // each unit as charged, when wanted

    // The n units from due on, each timerMs after the one before, charged at price.
    void note(std::int64_t n, Money charged) const {
        if (history == nullptr) {
            return;
        }
        for (std::int64_t k = 0; k < n; ++k) {
            history->push_back({static_cast<std::uint32_t>(units - n + 1 + k), due + k * timerMs,
                                timerMs, charged});
        }
    }

    void seen() {
        if (stopping) {
            walk.leastCosts = std::min(walk.leastCosts, costs);
            walk.mostCosts = std::max(walk.mostCosts, costs);
        }
    }

    void takeRateOfNow() {
        const RepriceTariff::Rate& r = tariff.rate(now.hour, now.weekend, now.holiday);
        if (r.periodMs > 0) {
            lengthMs = r.periodMs;
            price = r.price;
        }
    }

    // Charges the unit ends before `until`; one on its very millisecond comes after it.
    void advance(std::int64_t until) {
        while (due < until) {
            if (pending) {
                ++units;
                costs += price;
                pending = false;
                const Money charged = price;
                takeRateOfNow();
                timerMs = lengthMs;
                note(1, charged);
                lastDue = due;
                due += timerMs;
                seen();
                continue;
            }
            // One price throughout: the sums run one way, so the ends are the extremes.
            const std::int64_t n = (until - due + timerMs - 1) / timerMs;
            if (stopping && n > 1) {
                units += static_cast<std::uint32_t>(n - 1);
                costs = addUnits(costs, price, n - 1);
                seen();
                units += 1;
                costs = addUnits(costs, price, 1);
            } else {
                units += static_cast<std::uint32_t>(n);
                costs = addUnits(costs, price, n);
            }
            note(n, price);
            seen();
            lastDue = due + (n - 1) * timerMs;
            due += n * timerMs;
        }
        if (lastDue >= 0) {
            walk.slack = std::min(walk.slack, until - lastDue);
        }
    }
};

template <typename Change>
Walk walkRates(const CallCourse::Hour& begin, std::size_t count, Change change,
               const std::array<std::int64_t, 3>& limits, std::int64_t pressMs,
               const RepriceTariff& tariff, std::vector<SimulatedUnit>* history = nullptr) {
    Walk walk;
    const RepriceTariff::Rate& first = tariff.rate(begin.hour, begin.weekend, begin.holiday);
    if (first.periodMs <= 0) {
        return walk;
    }
    walk.started = true;
    MeterCourse meter(walk, tariff, first, begin, pressMs);
    if (history != nullptr) {
        history->push_back({1, 0, first.periodMs, first.price});
        meter.history = history;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const CallCourse::Hour& c = change(i);
        meter.advance(std::int64_t{c.second} * 1000);
        meter.now = c;
        if (c.midnight) {
            meter.takeRateOfNow();
        }
        meter.pending = meter.pending || c.hourChanged;
    }
    for (std::size_t k = 0; k < limits.size(); ++k) {
        meter.advance(limits[k]);
        if (k == 0) {
            meter.stopping = true;
            walk.leastCosts = walk.mostCosts = meter.costs;
        }
        walk.units[k] = meter.units;
        walk.costs[k] = meter.costs;
    }
    return walk;
}

} // namespace

std::optional<CallCourse> courseOfCall(std::int64_t beginMs, std::uint32_t durationSeconds,
                                       bool holidayBox, const WallClock& clock) {
    DateTime w = clock.wallTime(beginMs);
    if (!inYears(w) || !inYears(clock.wallTime(beginMs + std::int64_t{durationSeconds} * 1000))) {
        return std::nullopt;
    }
    const auto at = [&](std::uint64_t s) {
        return clock.wallTime(beginMs + static_cast<std::int64_t>(s) * 1000);
    };
    CallCourse course;
    course.durationSeconds = durationSeconds;
    std::string holidayName;
    // The window's creation and the start test the day alike; the second test finds what the
    // first found, with the box the first may have ticked.
    const bool holiday = checkHoliday(w, holidayBox, holidayName);
    bool box = holidayBox || holiday;
    course.begin = {0, w.hour, isWeekendDay(w), holiday, false, false};
    CallCourse::Hour state = course.begin;
    const std::uint64_t end = durationSeconds;
    std::uint64_t k = 0;
    while (k < end) {
        // The next tick that can read another hour, if the clock keeps its offset.
        const std::uint64_t c =
            std::min<std::uint64_t>(k + kHourSeconds - (w.minute * 60U + w.second), end);
        const DateTime wc = at(c);
        if (hourKey(wc) == hourKey(w)) {
            if (c == end) {
                break;
            }
            k = c; // the clock went back within the hour, as in the repeated hour
            w = wc;
            continue;
        }
        std::uint64_t t = c;
        if (c - 1 > k && hourKey(at(c - 1)) != hourKey(w)) {
            // The offset changed within the hour: the first tick that reads another hour.
            std::uint64_t same = k;
            std::uint64_t other = c - 1;
            while (other - same > 1) {
                const std::uint64_t mid = same + (other - same) / 2;
                (hourKey(at(mid)) == hourKey(w) ? same : other) = mid;
            }
            t = other;
        }
        const DateTime wt = t == c ? wc : at(t);
        state.second = static_cast<std::uint32_t>(t);
        state.hour = wt.hour;
        state.midnight = wt.day != w.day || wt.month != w.month || wt.year != w.year;
        state.hourChanged = wt.hour != w.hour;
        state.weekend = isWeekendDay(wt);
        state.holiday = checkHoliday(wt, box, holidayName);
        box = box || state.holiday;
        course.changes.push_back(state);
        k = t;
        w = wt;
    }
    course.holidayName = std::move(holidayName);
    return course;
}

std::vector<CallBegin> beginsOfLoggedCall(std::uint32_t day, std::uint32_t month,
                                          std::uint32_t year, std::uint32_t hour,
                                          std::uint32_t minute, std::uint32_t second,
                                          std::uint64_t durationSeconds, std::uint32_t extraDays,
                                          const WallClock& clock) {
    std::vector<CallBegin> begins;
    if (year < 1583 || year > 9998 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 59 || durationSeconds >= kDaySeconds || extraDays > kMaxExtraDays) {
        return begins;
    }
    const std::int32_t endDay =
        julianDay(static_cast<int>(day), static_cast<int>(month), static_cast<int>(year));
    const DateTime check = dateOfJulianDay(endDay);
    if (check.day != day || check.month != month || check.year != year) {
        return begins; // 30 February
    }
    const std::uint32_t total =
        static_cast<std::uint32_t>(durationSeconds) + extraDays * kDaySeconds;
    const std::uint32_t startSecond = hour * kHourSeconds + minute * 60 + second;
    // The date is the last tick's: the call began as many days earlier as it crossed, give
    // or take one where the clock moved.
    const std::int32_t guess =
        endDay - static_cast<std::int32_t>((startSecond + total) / kDaySeconds);
    // The guess first: only a clock that moved across midnight needs the days beside it.
    for (const std::int32_t d : {guess, guess - 1, guess + 1}) {
        if (!inCalendar(d) || (d != guess && !begins.empty())) {
            continue;
        }
        DateTime wall = dateOfJulianDay(d);
        wall.hour = static_cast<std::uint8_t>(hour);
        wall.minute = static_cast<std::uint8_t>(minute);
        wall.second = static_cast<std::uint8_t>(second);
        for (const std::int64_t at : clock.instantsOf(wall)) {
            const DateTime e = clock.wallTime(at + std::int64_t{total} * 1000);
            if (e.day == day && e.month == month && e.year == year) {
                begins.push_back({at, total});
            }
        }
    }
    std::sort(begins.begin(), begins.end(),
              [](const CallBegin& a, const CallBegin& b) { return a.instantMs < b.instantMs; });
    return begins;
}

void RepriceTariff::findPeriodRange() {
    for (const Rate& r : m_rates) {
        if (r.periodMs > 0) {
            m_shortestMs =
                m_shortestMs == 0 ? r.periodMs : std::min<std::int64_t>(m_shortestMs, r.periodMs);
            m_longestMs = std::max<std::int64_t>(m_longestMs, r.periodMs);
        }
    }
}

bool RepriceTariff::startsAt(int hour) const {
    for (int k = 0; k < 4; ++k) {
        if (m_rates[static_cast<std::size_t>(hour * 4 + k)].periodMs <= 0) {
            return false;
        }
    }
    return true;
}

// The press lies within the second after the start's tick; a unit ends one period or more
// after the press, and ends counted are those before the stop.
std::uint64_t RepriceTariff::fewestUnitsOfAny(std::uint64_t durationSeconds) const {
    const std::uint64_t stopMs = durationSeconds * 1000;
    if (m_longestMs == 0 || stopMs < 1000) {
        return 1;
    }
    return 1 + (stopMs - 1000) / static_cast<std::uint64_t>(m_longestMs);
}

std::uint64_t RepriceTariff::mostUnitsOfAny(std::uint64_t durationSeconds) const {
    if (m_shortestMs == 0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return 1 + (durationSeconds * 1000 + 1000) / static_cast<std::uint64_t>(m_shortestMs);
}

RepriceTariff RepriceTariff::domestic(TariffZone zone) {
    RepriceTariff t;
    for (int hour = 0; hour < 24; ++hour) {
        for (int weekend = 0; weekend < 2; ++weekend) {
            for (int holiday = 0; holiday < 2; ++holiday) {
                t.m_rates[static_cast<std::size_t>(hour * 4 + weekend * 2 + holiday)] =
                    rateOf(domesticUnitLength(timeBandOf(hour, holiday != 0, weekend != 0), zone),
                           publicUnitPrice);
            }
        }
    }
    t.findPeriodRange();
    return t;
}

RepriceTariff RepriceTariff::abroad(int countryPosition) {
    RepriceTariff t;
    const ForeignZone zone = countryZoneOf(countryPosition);
    for (int hour = 0; hour < 24; ++hour) {
        for (int weekend = 0; weekend < 2; ++weekend) {
            const Rate rate = rateOf(foreignUnitLength(hour, zone, countryPosition, weekend != 0),
                                     publicUnitPrice);
            t.m_rates[static_cast<std::size_t>(hour * 4 + weekend * 2)] = rate;
            t.m_rates[static_cast<std::size_t>(hour * 4 + weekend * 2 + 1)] = rate;
        }
    }
    t.findPeriodRange();
    return t;
}

RepriceTariff RepriceTariff::own(const OwnTariff& tariff) {
    RepriceTariff t;
    for (int hour = 0; hour < 24; ++hour) {
        const Rate rate =
            rateOf(ownUnitLength(hour, tariff), unitPriceOf(CallKind::Own, hour, &tariff));
        for (int k = 0; k < 4; ++k) {
            t.m_rates[static_cast<std::size_t>(hour * 4 + k)] = rate;
        }
    }
    t.findPeriodRange();
    return t;
}

namespace {

// A call within one hour and date walks no rate change: with its one period and a price that
// cannot run the sum into its bound, its figures follow from the period alone. nullopt where
// the walk is needed.
std::optional<RepricedCall> withinOneRate(const CallCourse& course, const RepriceTariff& tariff) {
    const CallCourse::Hour& begin = course.begin;
    const RepriceTariff::Rate& rate = tariff.rate(begin.hour, begin.weekend, begin.holiday);
    if (!course.changes.empty() || rate.periodMs <= 0 || rate.price.millionths() < 0) {
        return std::nullopt;
    }
    const std::int64_t period = rate.periodMs;
    const std::int64_t stopMs = std::int64_t{course.durationSeconds} * 1000;
    // The units of a press pressMs after the start's tick and a stop before limit: the first
    // and every unit end before it.
    const auto units = [period](std::int64_t pressMs, std::int64_t limit) {
        const std::int64_t room = limit - 1 - pressMs;
        return 1 + (room >= period ? room / period : 0);
    };
    const std::int64_t fewest = units(999, stopMs);
    const std::int64_t most = units(0, stopMs + 1000);
    if (most > std::numeric_limits<std::uint32_t>::max() ||
        (rate.price.millionths() != 0 && most > Money::kLimit / rate.price.millionths())) {
        return std::nullopt;
    }
    const auto costs = [&rate](std::int64_t n) {
        return Money::fromMillionths(rate.price.millionths() * n);
    };
    RepricedCall r;
    r.started = true;
    const std::int64_t likely = units(500, stopMs + 500);
    r.units = static_cast<std::uint32_t>(likely);
    r.costs = costs(likely);
    r.fewestUnits = static_cast<std::uint32_t>(fewest);
    r.mostUnits = static_cast<std::uint32_t>(most);
    // One price, not below zero: the sums grow with the units.
    r.leastCosts = costs(fewest);
    r.mostCosts = costs(most);
    r.uncertain = r.fewestUnits != r.mostUnits || r.leastCosts != r.mostCosts;
    return r;
}

} // namespace

RepricedCall repriceCall(const CallCourse& course, const RepriceTariff& tariff) {
    if (const auto quick = withinOneRate(course, tariff)) {
        return *quick;
    }
    const auto change = [&course](std::size_t i) -> const CallCourse::Hour& {
        return course.changes[i];
    };
    const std::int64_t stopMs = std::int64_t{course.durationSeconds} * 1000;
    // Stops just after the last tick, half a second later and just before the next one.
    const std::array<std::int64_t, 3> limits{stopMs, stopMs + 500, stopMs + 1000};
    RepricedCall result;
    const Walk likely = walkRates(course.begin, course.changes.size(), change, limits, 500, tariff);
    if (!likely.started) {
        return result;
    }
    result.started = true;
    result.units = likely.units[1];
    result.costs = likely.costs[1];
    result.fewestUnits = likely.units[0];
    result.mostUnits = likely.units[2];
    result.leastCosts = likely.leastCosts;
    result.mostCosts = likely.mostCosts;
    // Every press moment that walks another way: the walk stays the same until a unit end
    // reaches a tick or a limit, and unit ends and ticks fall on whole milliseconds.
    for (std::int64_t press = 0; press < 1000;) {
        const Walk w =
            walkRates(course.begin, course.changes.size(), change, limits, press, tariff);
        result.fewestUnits = std::min(result.fewestUnits, w.units[0]);
        result.mostUnits = std::max(result.mostUnits, w.units[2]);
        result.leastCosts = std::min(result.leastCosts, w.leastCosts);
        result.mostCosts = std::max(result.mostCosts, w.mostCosts);
        press = w.slack >= 1000 - press ? 1000 : press + std::max<std::int64_t>(w.slack, 1);
    }
    result.uncertain =
        result.fewestUnits != result.mostUnits || result.leastCosts != result.mostCosts;
    return result;
}

RepricedCall either(const RepricedCall& a, const RepricedCall& b) {
    if (!a.started) {
        return b;
    }
    if (!b.started) {
        return a;
    }
    RepricedCall r = a;
    r.fewestUnits = std::min(a.fewestUnits, b.fewestUnits);
    r.mostUnits = std::max(a.mostUnits, b.mostUnits);
    r.leastCosts = std::min(a.leastCosts, b.leastCosts);
    r.mostCosts = std::max(a.mostCosts, b.mostCosts);
    r.uncertain = r.fewestUnits != r.mostUnits || r.leastCosts != r.mostCosts;
    return r;
}

std::optional<RepricedCall> repricePlannedCall(const DateTime& begin, std::uint32_t durationSeconds,
                                               bool holidayBox, const RepriceTariff& tariff,
                                               const WallClock& clock,
                                               PlannedCallDetails* details) {
    const std::int64_t beginMs = instantOfPlannedBegin(clock, begin) / 1000 * 1000;
    const auto course = courseOfCall(beginMs, durationSeconds, holidayBox, clock);
    if (!course) {
        return std::nullopt;
    }
    const std::int64_t stopMs = std::int64_t{durationSeconds} * 1000;
    if (details != nullptr) {
        details->start = clock.wallTime(beginMs);
        details->end = clock.wallTime(beginMs + stopMs);
        details->holiday =
            course->changes.empty() ? course->begin.holiday : course->changes.back().holiday;
        details->holidayName = course->holidayName;
        details->units.clear();
        if (details->wantUnits) {
            // Grown step by step, a month's history would be copied and faulted in many times.
            details->units.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(tariff.mostUnitsOfAny(durationSeconds), 1U << 20)));
        }
    }
    const Walk w = walkRates(
        course->begin, course->changes.size(),
        [&course](std::size_t i) -> const CallCourse::Hour& { return course->changes[i]; },
        {stopMs, stopMs, stopMs}, 0, tariff,
        details != nullptr && details->wantUnits ? &details->units : nullptr);
    RepricedCall r;
    r.started = w.started;
    r.units = r.fewestUnits = r.mostUnits = w.units[0];
    r.costs = r.leastCosts = r.mostCosts = w.costs[0];
    return r;
}

} // namespace varnoli
