#include "engine/call_reprice.h"

#include "engine/calendar.h"
#include "engine/tariff.h"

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

// The meter's view of the clock from the start on: begin gets the start's hour, weekend and
// holiday, onChange every hour change up to the duration. A holiday ticks the box for the
// rest of the call, as the meter does.
template <typename OnChange>
void walkCourse(std::int32_t beginDay, std::uint32_t beginSecond, std::uint32_t durationSeconds,
                bool holidayBox, CallCourse::Hour& begin, OnChange onChange) {
    std::string holidayName;
    DateTime date = dateOfJulianDay(beginDay);
    // The window's creation and the start test the day alike; the second test finds what the
    // first found, with the box the first may have ticked.
    const bool holiday = checkHoliday(date, holidayBox, holidayName);
    bool box = holidayBox || holiday;
    begin = {0, static_cast<std::uint8_t>(beginSecond / kHourSeconds), isWeekendDay(date), holiday,
             false};
    CallCourse::Hour state = begin;
    const std::uint64_t end = std::uint64_t{durationSeconds};
    for (std::uint64_t s = kHourSeconds - beginSecond % kHourSeconds; s <= end; s += kHourSeconds) {
        const std::uint64_t at = beginSecond + s;
        state.second = static_cast<std::uint32_t>(s);
        state.hour = static_cast<std::uint8_t>(at % kDaySeconds / kHourSeconds);
        state.midnight = at % kDaySeconds == 0;
        if (state.midnight) {
            // The hour change's own test of the same day comes to the same result.
            date = dateOfJulianDay(beginDay + static_cast<std::int32_t>(at / kDaySeconds));
            state.weekend = isWeekendDay(date);
            state.holiday = checkHoliday(date, box, holidayName);
            box = box || state.holiday;
        }
        onChange(state);
    }
}

// The meter's units and costs along a course: change(i) is the i-th of count hour changes.
template <typename Change>
RepricedCall walkRates(const CallCourse::Hour& begin, std::size_t count, Change change,
                       std::uint32_t durationSeconds, const RepriceTariff& tariff) {
    RepricedCall result;
    const RepriceTariff::Rate& first = tariff.rate(begin.hour, begin.weekend, begin.holiday);
    if (first.periodMs <= 0) {
        return result;
    }
    result.started = true;
    // The meter's unit length and price, and the period the unit timer runs with: a midnight
    // evaluation changes the first two at once, the timer only at the next unit end.
    std::int64_t lengthMs = first.periodMs;
    Money price = first.price;
    std::int64_t timerMs = lengthMs;
    std::int64_t due = timerMs;
    std::uint32_t units = 1;
    Money costs = price;
    bool pending = false;
    CallCourse::Hour now = begin;
    const std::int64_t stopMs = std::int64_t{durationSeconds} * 1000;
    for (std::size_t i = 0;; ++i) {
        const bool tickAhead = i < count;
        // A unit end on the very millisecond of a tick comes after it; one on the stop's
        // millisecond is not charged.
        const std::int64_t until = tickAhead ? std::int64_t{change(i).second} * 1000 : stopMs;
        while (due < until) {
            if (pending) {
                ++units;
                costs += price;
                pending = false;
                const RepriceTariff::Rate& r = tariff.rate(now.hour, now.weekend, now.holiday);
                if (r.periodMs > 0) {
                    lengthMs = r.periodMs;
                    price = r.price;
                }
                timerMs = lengthMs;
                due += timerMs;
                continue;
            }
            const std::int64_t n = (until - due + timerMs - 1) / timerMs;
            units += static_cast<std::uint32_t>(n);
            costs = addUnits(costs, price, n);
            due += n * timerMs;
        }
        if (!tickAhead) {
            break;
        }
        now = change(i);
        if (now.midnight) {
            const RepriceTariff::Rate& r = tariff.rate(now.hour, now.weekend, now.holiday);
            if (r.periodMs > 0) {
                lengthMs = r.periodMs;
                price = r.price;
            }
        }
        pending = true;
    }
    result.units = units;
    result.costs = costs;
    result.uncertain = due < stopMs + 1000;
    return result;
}

} // namespace

std::optional<CallCourse> courseOfCall(std::int32_t beginDay, std::uint32_t beginSecond,
                                       std::uint32_t durationSeconds) {
    if (!inCalendar(beginDay) || beginSecond >= kDaySeconds ||
        durationSeconds > kRepriceMaxDuration) {
        return std::nullopt;
    }
    CallCourse course;
    course.durationSeconds = durationSeconds;
    // The box starts unticked, as after a program start on that day.
    walkCourse(beginDay, beginSecond, durationSeconds, false, course.begin,
               [&course](const CallCourse::Hour& h) { course.changes[course.changeCount++] = h; });
    return course;
}

std::optional<CallBegin> beginOfLoggedCall(std::uint32_t day, std::uint32_t month,
                                           std::uint32_t year, std::uint32_t hour,
                                           std::uint32_t minute, std::uint32_t second,
                                           std::uint64_t durationSeconds) {
    if (year < 1583 || year > 9998 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 59 || durationSeconds > kRepriceMaxDuration) {
        return std::nullopt;
    }
    const std::int32_t endDay =
        julianDay(static_cast<int>(day), static_cast<int>(month), static_cast<int>(year));
    const DateTime check = dateOfJulianDay(endDay);
    if (check.day != day || check.month != month || check.year != year) {
        return std::nullopt; // 30 February
    }
    CallBegin begin;
    begin.second = hour * kHourSeconds + minute * 60 + second;
    begin.durationSeconds = static_cast<std::uint32_t>(durationSeconds);
    // The date is the last tick's: the call began as many days earlier as it crossed.
    begin.day =
        endDay - static_cast<std::int32_t>((begin.second + begin.durationSeconds) / kDaySeconds);
    if (!inCalendar(begin.day)) {
        return std::nullopt;
    }
    return begin;
}

std::optional<CallCourse> courseOfLoggedCall(std::uint32_t day, std::uint32_t month,
                                             std::uint32_t year, std::uint32_t hour,
                                             std::uint32_t minute, std::uint32_t second,
                                             std::uint64_t durationSeconds) {
    const auto begin = beginOfLoggedCall(day, month, year, hour, minute, second, durationSeconds);
    if (!begin) {
        return std::nullopt;
    }
    return courseOfCall(begin->day, begin->second, begin->durationSeconds);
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
    return t;
}

RepricedCall repriceCall(const CallCourse& course, const RepriceTariff& tariff) {
    return walkRates(
        course.begin, course.changeCount,
        [&course](std::size_t i) -> const CallCourse::Hour& { return course.changes[i]; },
        course.durationSeconds, tariff);
}

std::optional<RepricedCall> repricePlannedCall(std::int32_t beginDay, std::uint32_t beginSecond,
                                               std::uint32_t durationSeconds, bool holidayBox,
                                               const RepriceTariff& tariff) {
    if (!inCalendar(beginDay) || beginSecond >= kDaySeconds ||
        !inCalendar(beginDay + static_cast<std::int32_t>(
                                   (beginSecond + std::uint64_t{durationSeconds}) / kDaySeconds))) {
        return std::nullopt;
    }
    // A month's call has some 720 hour changes; they are few enough to keep.
    std::vector<CallCourse::Hour> changes;
    changes.reserve(durationSeconds / kHourSeconds + 1);
    CallCourse::Hour begin;
    walkCourse(beginDay, beginSecond, durationSeconds, holidayBox, begin,
               [&changes](const CallCourse::Hour& h) { changes.push_back(h); });
    return walkRates(
        begin, changes.size(),
        [&changes](std::size_t i) -> const CallCourse::Hour& { return changes[i]; },
        durationSeconds, tariff);
}

} // namespace varnoli
