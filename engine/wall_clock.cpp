#include "engine/wall_clock.h"

#include "engine/calendar.h"
#include "engine/simulation.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

namespace varnoli {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;
// Julian day number of 1.1.1970, where time_t counts from.
constexpr std::int64_t kUnixEpochDay = 2'440'588;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// How far the wall time w of the instant is ahead of UTC, to the second.
std::int64_t offsetOf(std::int64_t instantMs, const DateTime& w) {
    return absoluteMs(w) - w.hundredths * 10 - floorDiv(instantMs, 1000) * 1000;
}

// The wall time less the offset in force half a day before and after it: in a repeated hour
// both fit, in a skipped one neither. Cheaper than mktime. offsetAt gives the offset at an
// instant.
template <typename OffsetAt>
std::vector<std::int64_t> instantsByOffsets(const WallClock& clock, const DateTime& wall,
                                            const OffsetAt& offsetAt) {
    const std::int64_t zoneFree = absoluteMs(wall);
    std::vector<std::int64_t> found;
    for (const std::int64_t near : {zoneFree - kDayMs / 2, zoneFree + kDayMs / 2}) {
        const std::int64_t at = zoneFree - offsetAt(near);
        const DateTime back = clock.wallTime(at);
        if (back.year == wall.year && back.month == wall.month && back.day == wall.day &&
            back.hour == wall.hour && back.minute == wall.minute && back.second == wall.second &&
            (found.empty() || found.front() != at)) {
            found.push_back(at);
        }
    }
    if (found.size() == 2 && found[1] < found[0]) {
        std::swap(found[0], found[1]);
    }
    return found;
}

class LocalClock : public WallClock {
public:
    // The C library takes a lock for every conversion, which the comparison's threads would
    // queue on; a day whose offset is the same at both ends is converted here.
    DateTime wallTime(std::int64_t instantMs) const override {
        struct DayOffset {
            std::int64_t day = std::numeric_limits<std::int64_t>::min();
            std::int64_t offsetMs = 0;
            bool changes = false;
        };
        struct Days {
            std::array<DayOffset, 4096> days;
            std::string zone;
        };
        // On the heap, made at a thread's first conversion: as thread-local storage of its own
        // it would be copied into every thread the program starts, the window system's too.
        thread_local std::unique_ptr<Days> cache;
        if (cache == nullptr) {
            cache = std::make_unique<Days>();
        }
        auto& [days, zone] = *cache;
        const char* tz = std::getenv("TZ");
        if (zone != (tz != nullptr ? tz : "\n")) {
            zone = tz != nullptr ? tz : "\n"; // no zone name holds a line end
            days.fill({});
        }
        const std::int64_t day = floorDiv(instantMs, kDayMs);
        DayOffset& known = days[static_cast<std::size_t>(day & 4095)];
        if (known.day != day) {
            const std::int64_t first = offsetOf(day * kDayMs, convert(day * kDayMs));
            const std::int64_t last =
                offsetOf(day * kDayMs + kDayMs - 1000, convert(day * kDayMs + kDayMs - 1000));
            known = {day, first, first != last};
        }
        if (known.changes) {
            return convert(instantMs);
        }
        DateTime w = dateTimeAt(instantMs + known.offsetMs);
        w.timezone = static_cast<std::int16_t>(known.offsetMs / 60'000);
        return w;
    }

private:
    // What the C library says, the offset in minutes in timezone.
    static DateTime convert(std::int64_t instantMs) {
        const std::int64_t seconds = floorDiv(instantMs, 1000);
        const auto t = static_cast<std::time_t>(seconds - kUnixEpochDay * 86'400);
        std::tm tm{};
        if (localtime_r(&t, &tm) == nullptr) {
            return dateTimeAt(instantMs);
        }
        DateTime w;
        w.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
        w.month = static_cast<std::uint8_t>(tm.tm_mon + 1);
        w.day = static_cast<std::uint8_t>(tm.tm_mday);
        w.hour = static_cast<std::uint8_t>(tm.tm_hour);
        w.minute = static_cast<std::uint8_t>(tm.tm_min);
        w.second = static_cast<std::uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
        w.hundredths = static_cast<std::uint8_t>((instantMs - seconds * 1000) / 10);
        w.weekday = static_cast<std::uint8_t>(tm.tm_wday);
        w.timezone = static_cast<std::int16_t>(tm.tm_gmtoff / 60);
        return w;
    }

public:
    std::vector<std::int64_t> instantsOf(const DateTime& wall) const override {
        return instantsByOffsets(*this, wall, [this](std::int64_t instantMs) {
            return offsetOf(instantMs, wallTime(instantMs));
        });
    }
};

class ZoneFreeClock : public WallClock {
public:
    DateTime wallTime(std::int64_t instantMs) const override { return dateTimeAt(instantMs); }
    std::vector<std::int64_t> instantsOf(const DateTime& wall) const override {
        return {absoluteMs(wall)};
    }
};

} // namespace

DayCachedClock::DayCachedClock(const WallClock& clock)
    : m_clock(clock), m_days(4096, DayOffset{std::numeric_limits<std::int64_t>::min(), 0, false}),
      m_lastDay(std::numeric_limits<std::int32_t>::min()) {}

const DayCachedClock::DayOffset& DayCachedClock::dayOf(std::int64_t instantMs) const {
    const std::int64_t day = floorDiv(instantMs, kDayMs);
    DayOffset& known = m_days[static_cast<std::size_t>(day & 4095)];
    if (known.day != day) {
        const std::int64_t first = offsetOf(day * kDayMs, m_clock.wallTime(day * kDayMs));
        const std::int64_t lastMs = day * kDayMs + kDayMs - 1000;
        const std::int64_t last = offsetOf(lastMs, m_clock.wallTime(lastMs));
        known = {day, first, first != last};
    }
    return known;
}

DateTime DayCachedClock::wallTime(std::int64_t instantMs) const {
    const DayOffset& known = dayOf(instantMs);
    if (known.changes) {
        return m_clock.wallTime(instantMs);
    }
    // As dateTimeAt, with the date of the day met last kept.
    const std::int64_t local = instantMs + known.offsetMs;
    const auto localDay = static_cast<std::int32_t>(local / kDayMs);
    if (localDay != m_lastDay) {
        m_lastDate = dateOfJulianDay(localDay);
        m_lastDay = localDay;
    }
    DateTime w = m_lastDate;
    std::int64_t rest = local % kDayMs;
    w.hour = static_cast<std::uint8_t>(rest / 3'600'000);
    rest %= 3'600'000;
    w.minute = static_cast<std::uint8_t>(rest / 60'000);
    rest %= 60'000;
    w.second = static_cast<std::uint8_t>(rest / 1000);
    w.hundredths = static_cast<std::uint8_t>(rest % 1000 / 10);
    w.timezone = static_cast<std::int16_t>(known.offsetMs / 60'000);
    return w;
}

std::vector<std::int64_t> DayCachedClock::instantsOf(const DateTime& wall) const {
    // On a day without a change the offset is known to the second without a reading.
    return instantsByOffsets(*this, wall, [this](std::int64_t instantMs) {
        const DayOffset& known = dayOf(instantMs);
        return known.changes ? offsetOf(instantMs, m_clock.wallTime(instantMs)) : known.offsetMs;
    });
}

const WallClock& localWallClock() {
    static const LocalClock clock;
    return clock;
}

const WallClock& zoneFreeClock() {
    static const ZoneFreeClock clock;
    return clock;
}

std::int64_t instantOfPlannedBegin(const WallClock& clock, const DateTime& wall) {
    const std::vector<std::int64_t> at = clock.instantsOf(wall);
    if (!at.empty()) {
        return at.front();
    }
    // The offset a day before, where the clock reads the day before as it stands.
    const std::int64_t zoneFree = absoluteMs(wall);
    const std::int64_t before = zoneFree - kDayMs;
    const DateTime w = clock.wallTime(before);
    const std::int64_t offset = absoluteMs(w) - (w.hundredths * 10) - floorDiv(before, 1000) * 1000;
    return zoneFree - offset;
}

} // namespace varnoli
