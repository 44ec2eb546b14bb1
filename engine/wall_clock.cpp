#include "engine/wall_clock.h"

#include "engine/simulation.h"

#include <ctime>

namespace varnoli {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;
// Julian day number of 1.1.1970, where time_t counts from.
constexpr std::int64_t kUnixEpochDay = 2'440'588;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

class LocalClock : public WallClock {
public:
    DateTime wallTime(std::int64_t instantMs) const override {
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

    std::vector<std::int64_t> instantsOf(const DateTime& wall) const override {
        std::vector<std::int64_t> found;
        // Either reading of the summer-time flag; mktime moves a wrong one by the difference,
        // which the check below throws out.
        for (const int dst : {1, 0}) {
            std::tm tm{};
            tm.tm_year = wall.year - 1900;
            tm.tm_mon = wall.month - 1;
            tm.tm_mday = wall.day;
            tm.tm_hour = wall.hour;
            tm.tm_min = wall.minute;
            tm.tm_sec = wall.second;
            tm.tm_isdst = dst;
            const std::time_t t = mktime(&tm);
            const std::int64_t ms = (static_cast<std::int64_t>(t) + kUnixEpochDay * 86'400) * 1000 +
                                    wall.hundredths * 10;
            const DateTime back = wallTime(ms);
            if (back.year == wall.year && back.month == wall.month && back.day == wall.day &&
                back.hour == wall.hour && back.minute == wall.minute &&
                back.second == wall.second) {
                if (found.empty() || found.front() != ms) {
                    found.push_back(ms);
                }
            }
        }
        if (found.size() == 2 && found[1] < found[0]) {
            std::swap(found[0], found[1]);
        }
        return found;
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
