#pragma once

#include "engine/money.h"
#include "engine/types.h"

#include <array>
#include <cstdint>
#include <string>

namespace varnoli {

// Byte layouts as stored in "tarife.dat" and "adressen.dat" (little-endian, IEEE single).
struct TariffSlot {
    float unitSeconds = 0.0F;
    float unitPrice = 0.0F;
};
static_assert(sizeof(TariffSlot) == 8);

struct OwnTariff {
    std::array<char, 40> name{}; // zero-terminated UTF-8, at most 38 bytes in use
    std::array<TariffSlot, 24> hours{};
};
static_assert(sizeof(OwnTariff) == 232);

struct AddressEntry {
    std::array<char, 40> name{};   // zero-terminated UTF-8, at most 39 bytes
    std::array<char, 20> number{}; // zero-terminated UTF-8, at most 19 bytes
    std::int16_t zone = 0;         // TariffZone, -1 for none
};
static_assert(sizeof(AddressEntry) == 62);

inline constexpr int kAddressCapacity = 29;
inline constexpr int kOwnTariffPlaces = 20;
inline constexpr int kOwnTariffMax = 15;

struct Clock3 {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
};

struct LogDate {
    std::uint8_t day = 1;
    std::uint8_t month = 1;
    std::uint16_t year = 1996;
};

// What a stopped, logged call hands to the call log.
struct CallRecord {
    LogDate date;
    Clock3 startTime;
    Clock3 duration;
    std::uint32_t units = 0;
    Money costs;
    CallKind callKind = CallKind::City;
    ForeignZone countryZone = ForeignZone::Euro1;
    std::string countryName; // UTF-8
    bool isHoliday = false;
    std::string holidayName; // UTF-8
    std::string infoText;    // UTF-8, at most 200 bytes
};

} // namespace varnoli
