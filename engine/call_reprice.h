#pragma once

// Prices a finished call again, under any tariff, with the same results as metering it on the
// simulated clock (engine/simulation.h), but walking the call rate by rate instead of second
// by second: only the start, the hour changes and the unit ends the meter would see count.
// The clock is a wall clock (engine/wall_clock.h): an hour the clock skips or repeats counts
// as the meter counts it, by the hour its clock reads.

#include "engine/money.h"
#include "engine/records.h"
#include "engine/simulation.h"
#include "engine/types.h"
#include "engine/wall_clock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnoli {

// What the meter's clock tells it during a call: the hour, weekend and holiday at the start and
// at every tick that reads another hour or date (seconds after the start).
struct CallCourse {
    struct Hour {
        std::uint32_t second = 0; // of the tick that reads the new hour or date
        std::uint8_t hour = 0;
        bool weekend = false;
        bool holiday = false;
        bool midnight = false;    // the date changed: the meter evaluates at once
        bool hourChanged = false; // the hour changed: the meter evaluates at the next unit end
    };
    std::uint32_t durationSeconds = 0;
    Hour begin;
    std::vector<Hour> changes;
    std::string holidayName; // the holiday the meter recognised last; empty when none
};

// The course of a call begun at the whole-second instant beginMs (the tick that read the start
// time) with the holiday box as given; nullopt when its begin or end lies outside the
// calendar's years (1583 to 9998).
std::optional<CallCourse> courseOfCall(std::int64_t beginMs, std::uint32_t durationSeconds,
                                       bool holidayBox, const WallClock& clock);

// The log keeps a call's duration less whole days; a call is tried with up to this many more.
inline constexpr std::uint32_t kMaxExtraDays = 60;

struct CallBegin {
    std::int64_t instantMs = 0; // the tick that read the start time
    std::uint32_t durationSeconds = 0;
};

// The begins a logged call can have had, extraDays whole days longer than its logged duration:
// the log holds the date of its end, the clock time of its start and the duration. Usually
// one; two when the start time lies in an hour the clock repeated and both fit; none when
// these give no moment of the calendar.
std::vector<CallBegin> beginsOfLoggedCall(std::uint32_t day, std::uint32_t month,
                                          std::uint32_t year, std::uint32_t hour,
                                          std::uint32_t minute, std::uint32_t second,
                                          std::uint64_t durationSeconds, std::uint32_t extraDays,
                                          const WallClock& clock);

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
    // Whether a call begun in the hour starts on any day, weekend or holiday.
    bool startsAt(int hour) const;
    // Bounds on the units of a call of durationSeconds under this tariff, whatever its course
    // and moments within the seconds: the fewest a stop on its last tick can leave, the most a
    // stop a second later can. Every unit lasts one of the tariff's usable periods.
    std::uint64_t fewestUnitsOfAny(std::uint64_t durationSeconds) const;
    std::uint64_t mostUnitsOfAny(std::uint64_t durationSeconds) const;

private:
    void findPeriodRange();

    std::array<Rate, 96> m_rates{};
    std::int64_t m_shortestMs = 0; // 0: no usable period
    std::int64_t m_longestMs = 0;
};

struct RepricedCall {
    bool started = false; // false: the meter would refuse the start (no usable unit length)
    // The likeliest figures: pressed and stopped half a second after their ticks.
    std::uint32_t units = 0;
    Money costs;
    // The log keeps whole seconds: the press and the stop may have come anywhere within their
    // second, and where decides when the units end against the ticks. The fewest and most
    // units and the least and most costs over all such moments.
    std::uint32_t fewestUnits = 0;
    std::uint32_t mostUnits = 0;
    Money leastCosts;
    Money mostCosts;
    // The moments within the seconds decide the figures.
    bool uncertain = false;

    bool holds(std::uint32_t loggedUnits) const {
        return loggedUnits >= fewestUnits && loggedUnits <= mostUnits;
    }
};

RepricedCall repriceCall(const CallCourse& course, const RepriceTariff& tariff);
// The range of both, the likeliest figures of the first; for a begin the log cannot tell.
RepricedCall either(const RepricedCall& a, const RepricedCall& b);

// What the meter's log entry and history of a planned call hold besides its units and costs.
struct PlannedCallDetails {
    DateTime start; // the wall time of the tick that read the start
    DateTime end;   // and of the last tick
    bool holiday = false;
    std::string holidayName;
    bool wantUnits = true;
    std::vector<SimulatedUnit> units; // every charged unit, as the simulation lists them
};

// A planned call of any length, as the calculator meters it: begun at the wall time begin with
// the holiday box as given, pressed on the tick, stopped right after the tick durationSeconds
// after the start. nullopt when the call would leave the calendar's years. details, when
// given, gets the rest of what the meter would show.
std::optional<RepricedCall> repricePlannedCall(const DateTime& begin, std::uint32_t durationSeconds,
                                               bool holidayBox, const RepriceTariff& tariff,
                                               const WallClock& clock,
                                               PlannedCallDetails* details = nullptr);

} // namespace varnoli
