#pragma once

// Prices a finished call again, under any tariff, with the same results as metering it on the
// simulated clock (engine/simulation.h), but walking the call rate by rate instead of second
// by second: only the start, the hour changes and the unit ends the meter would see count.

#include "engine/money.h"
#include "engine/records.h"
#include "engine/types.h"

#include <array>
#include <cstdint>
#include <optional>

namespace varnoli {

// What the meter's clock tells it during a call: the hour, weekend and holiday at the start and
// at every hour change (seconds after the start). The holiday box starts unticked, as after a
// program start on that day; a recognised holiday ticks it for the rest of the call.
struct CallCourse {
    struct Hour {
        std::uint32_t second = 0; // of the tick that reads the new hour
        std::uint8_t hour = 0;
        bool weekend = false;
        bool holiday = false;
        bool midnight = false;
    };
    std::uint32_t durationSeconds = 0;
    Hour begin;
    std::array<Hour, 24> changes{};
    std::uint8_t changeCount = 0;
};

// Calls are re-priced only below a day: the meter logs no longer duration.
inline constexpr std::uint32_t kRepriceMaxDuration = 24U * 3600U - 1U;

// The course of a call begun on the Julian day beginDay at beginSecond of the day; nullopt
// when the day lies outside the calendar's years (1583 to 9998), the second beyond the day or
// the duration beyond kRepriceMaxDuration.
std::optional<CallCourse> courseOfCall(std::int32_t beginDay, std::uint32_t beginSecond,
                                       std::uint32_t durationSeconds);

struct CallBegin {
    std::int32_t day = 0; // Julian day number
    std::uint32_t second = 0;
    std::uint32_t durationSeconds = 0;
};

// The begin of a logged call: the log holds the date of its end, the time of its start and
// its duration. nullopt when these give no moment of the calendar or a duration the meter
// cannot log.
std::optional<CallBegin> beginOfLoggedCall(std::uint32_t day, std::uint32_t month,
                                           std::uint32_t year, std::uint32_t hour,
                                           std::uint32_t minute, std::uint32_t second,
                                           std::uint64_t durationSeconds);
// beginOfLoggedCall, then courseOfCall.
std::optional<CallCourse> courseOfLoggedCall(std::uint32_t day, std::uint32_t month,
                                             std::uint32_t year, std::uint32_t hour,
                                             std::uint32_t minute, std::uint32_t second,
                                             std::uint64_t durationSeconds);

// A tariff made ready for many calls: the unit period and price of every hour, weekend and
// holiday, as the meter's evaluation would find them.
class RepriceTariff {
public:
    static RepriceTariff domestic(TariffZone zone);
    // countryPosition 0 to 79 of countryTable.
    static RepriceTariff abroad(int countryPosition);
    static RepriceTariff own(const OwnTariff& tariff);

    struct Rate {
        std::int32_t periodMs = 0; // the unit timer's period; 0 when the length is unusable
        Money price;
    };
    const Rate& rate(int hour, bool weekend, bool holiday) const {
        return m_rates[static_cast<std::size_t>(hour * 4 + (weekend ? 2 : 0) + (holiday ? 1 : 0))];
    }

private:
    std::array<Rate, 96> m_rates{};
};

struct RepricedCall {
    bool started = false; // false: the meter would refuse the start (no usable unit length)
    std::uint32_t units = 0;
    Money costs;
    // A unit would have begun within the last logged second: the log keeps whole seconds, so
    // whether the call ended before or after it cannot be told. units and costs leave it out,
    // as the simulation does.
    bool uncertain = false;
};

RepricedCall repriceCall(const CallCourse& course, const RepriceTariff& tariff);

// A planned call of any length, as the calculator meters it: begun at beginSecond of the
// Julian day beginDay with the holiday box as given, stopped right after the tick
// durationSeconds after the start. nullopt when the call would leave the calendar's years.
std::optional<RepricedCall> repricePlannedCall(std::int32_t beginDay, std::uint32_t beginSecond,
                                               std::uint32_t durationSeconds, bool holidayBox,
                                               const RepriceTariff& tariff);

} // namespace varnoli
