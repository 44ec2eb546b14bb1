#pragma once

// What the meter's clock reads at an instant: the local clock with its summer time. Instants
// are milliseconds on the scale of absoluteMs (engine/simulation.h) read as UTC; a wall time
// is a DateTime as the system clock gives it. The local clock follows the C library's zone
// (TZ); a zone-free clock reads every instant as it stands.

#include "engine/types.h"

#include <cstdint>
#include <vector>

namespace varnoli {

class WallClock {
public:
    virtual ~WallClock() = default;
    // The wall time at the instant, weekday included.
    virtual DateTime wallTime(std::int64_t instantMs) const = 0;
    // The instants at which the clock reads `wall` (its hundredths count): none in an hour
    // the clock skips, two in an hour it repeats, the earlier first.
    virtual std::vector<std::int64_t> instantsOf(const DateTime& wall) const = 0;
};

// Another clock's readings with the offset of each day kept: a day whose offset is the same at
// both ends is converted here, without asking that clock (the local one looks up the zone at
// every reading). For one thread's many conversions; the zone must not change in its life.
class DayCachedClock final : public WallClock {
public:
    explicit DayCachedClock(const WallClock& clock);
    DateTime wallTime(std::int64_t instantMs) const override;
    std::vector<std::int64_t> instantsOf(const DateTime& wall) const override;

private:
    struct DayOffset {
        std::int64_t day;
        std::int64_t offsetMs;
        bool changes;
    };
    const DayOffset& dayOf(std::int64_t instantMs) const;

    const WallClock& m_clock;
    mutable std::vector<DayOffset> m_days;
    mutable std::int32_t m_lastDay;
    mutable DateTime m_lastDate;
};

// The process's local clock (localtime_r and mktime); safe on any thread.
const WallClock& localWallClock();
// A clock without zone or summer time.
const WallClock& zoneFreeClock();

// The instant a planned begin stands for: the first at which the clock reads it; a time the
// clock skips counts with the offset before the change (30.3.1997 02:30 is 03:30 summer time).
std::int64_t instantOfPlannedBegin(const WallClock& clock, const DateTime& wall);

} // namespace varnoli
