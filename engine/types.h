#pragma once

#include <cstdint>

namespace varnoli {

// The system clock's date-and-time record; weekday 0 is Sunday.
struct DateTime {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t hundredths = 0;
    std::uint8_t day = 1;
    std::uint8_t month = 1;
    std::uint16_t year = 1996;
    std::int16_t timezone = 0;
    std::uint8_t weekday = 1;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

enum class TariffZone : std::int32_t { City = 0, Region50 = 1, Region200 = 2, Fern = 3 };

// 0 to 3 are the domestic zones.
enum class CallKind : std::int32_t {
    City = 0,
    Region50 = 1,
    Region200 = 2,
    Fern = 3,
    Abroad = 4,
    Own = 5,
};

enum class TimeBand : std::int32_t {
    LateEvening = 0,
    Night = 1,
    OffPeak = 2,
    Morning = 3,
    Afternoon = 4,
};

enum class ForeignZone : std::int32_t {
    Euro1 = 0,
    Euro2 = 1,
    World1 = 2,
    World2 = 3,
    World3 = 4,
    World4 = 5,
};

// The compact window's two value slots.
enum class DisplayField : std::int32_t { Duration = 0, Costs = 1, Units = 2, Seconds = 3 };

} // namespace varnoli
