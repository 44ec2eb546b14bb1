#pragma once

#include "engine/export.h"
#include "engine/records.h"
#include "engine/types.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnoli {

// Price of one unit of the public network; as a float a little below 0.12.
inline constexpr float publicUnitPrice = 0.12F;

struct Country {
    std::string_view name; // UTF-8
    ForeignZone zone;
};

inline constexpr int kCountryCount = 80;
inline constexpr std::array<Country, kCountryCount> countryTable{
    Country{"Andorra", ForeignZone::Euro1},
    Country{"Belgien", ForeignZone::Euro1},
    Country{"Dänemark", ForeignZone::Euro1},
    Country{"Färöer", ForeignZone::Euro1},
    Country{"Finnland", ForeignZone::Euro1},
    Country{"Frankreich", ForeignZone::Euro1},
    Country{"Griechenland", ForeignZone::Euro1},
    Country{"Großbritannien", ForeignZone::Euro1},
    Country{"Insel Man", ForeignZone::Euro1},
    Country{"Irland", ForeignZone::Euro1},
    Country{"Island", ForeignZone::Euro1},
    Country{"Italien", ForeignZone::Euro1},
    Country{"Kanalinseln", ForeignZone::Euro1},
    Country{"Liechtenstein", ForeignZone::Euro1},
    Country{"Luxemburg", ForeignZone::Euro1},
    Country{"Monaco", ForeignZone::Euro1},
    Country{"Niederlande", ForeignZone::Euro1},
    Country{"Nordirland", ForeignZone::Euro1},
    Country{"Norwegen", ForeignZone::Euro1},
    Country{"Österreich", ForeignZone::Euro1},
    Country{"Polen", ForeignZone::Euro1},
    Country{"Portugal", ForeignZone::Euro1},
    Country{"San Marino", ForeignZone::Euro1},
    Country{"Schweden", ForeignZone::Euro1},
    Country{"Schweiz", ForeignZone::Euro1},
    Country{"Slowakei", ForeignZone::Euro1},
    Country{"Spanien", ForeignZone::Euro1},
    Country{"Tschechische Republik", ForeignZone::Euro1},
    Country{"Vatikanstadt", ForeignZone::Euro1},
    Country{"Ägypten", ForeignZone::Euro2},
    Country{"Albanien", ForeignZone::Euro2},
    Country{"Algerien", ForeignZone::Euro2},
    Country{"Bosnien-Herzegowina", ForeignZone::Euro2},
    Country{"Bulgarien", ForeignZone::Euro2},
    Country{"Estland", ForeignZone::Euro2},
    Country{"Gibralta", ForeignZone::Euro2},
    Country{"Israel", ForeignZone::Euro2},
    Country{"Jordanien", ForeignZone::Euro2},
    Country{"Jugoslawien", ForeignZone::Euro2},
    Country{"Kroatien", ForeignZone::Euro2},
    Country{"Lettland", ForeignZone::Euro2},
    Country{"Libanon", ForeignZone::Euro2},
    Country{"Libysch-Arabisch Dschamahrija", ForeignZone::Euro2},
    Country{"Litauen", ForeignZone::Euro2},
    Country{"Malta", ForeignZone::Euro2},
    Country{"Marokko", ForeignZone::Euro2},
    Country{"Mazedonien", ForeignZone::Euro2},
    Country{"Moldau (Republik)", ForeignZone::Euro2},
    Country{"Rumänien", ForeignZone::Euro2},
    Country{"Russische Föderation (Orte westlich des 40. Längengrades)", ForeignZone::Euro2},
    Country{"Slowenien", ForeignZone::Euro2},
    Country{"Syrien", ForeignZone::Euro2},
    Country{"Türkei", ForeignZone::Euro2},
    Country{"Tunesien", ForeignZone::Euro2},
    Country{"Ukraine", ForeignZone::Euro2},
    Country{"Ungarn", ForeignZone::Euro2},
    Country{"Weißrußland", ForeignZone::Euro2},
    Country{"Zypern", ForeignZone::Euro2},
    Country{"Vereinigte Staaten von Amerika", ForeignZone::World1},
    Country{"Kanada", ForeignZone::World1},
    Country{"Australien", ForeignZone::World2},
    Country{"Hongkong", ForeignZone::World2},
    Country{"Japan", ForeignZone::World2},
    Country{"Korea (Republik)", ForeignZone::World2},
    Country{"Neuseeland", ForeignZone::World2},
    Country{"Singapur", ForeignZone::World2},
    Country{"Argentinien", ForeignZone::World3},
    Country{"Brasilien", ForeignZone::World3},
    Country{"Chile", ForeignZone::World3},
    Country{"Dominikanische Republik", ForeignZone::World3},
    Country{"Iran", ForeignZone::World3},
    Country{"Kasachstan", ForeignZone::World3},
    Country{"Kolumbien", ForeignZone::World3},
    Country{"Niederländische Antillen", ForeignZone::World3},
    Country{"Philippinen", ForeignZone::World3},
    Country{"Saudi-Arabien", ForeignZone::World3},
    Country{"Südafrika", ForeignZone::World3},
    Country{"Taiwan", ForeignZone::World3},
    Country{"Vereinigte Arabische Emirate", ForeignZone::World3},
    Country{"Alle übrigen Länder", ForeignZone::World4},
};

// Zone by position; positions above 79 count as World4.
VARNOLI_CORE_EXPORT ForeignZone countryZoneOf(int position);

// Euro1 countries whose day rate is 7.5 s until 19:59.
inline constexpr std::array<int, 4> longDayCountries{6, 21, 22, 28};

// What the country dialog sets; none of it is saved.
struct CountryChoice {
    std::uint16_t countryIndex = 0;
    ForeignZone countryZone = ForeignZone::Euro1;
    bool countryChosen = false;
    std::string countryName; // UTF-8
};

struct UnitLength {
    float minutesPart = 0.0F;
    float secondsPart = 0.0F;

    double seconds() const {
        return static_cast<double>(minutesPart) * 60.0 + static_cast<double>(secondsPart);
    }
    // The unit timer's period, truncated toward zero; 0 when the length is not a finite
    // number, saturated at the int64 range.
    std::int64_t timerPeriodMs() const;
    // A period the unit timer can run: at least 1 ms and at most kMaxTimerPeriodMs.
    bool isValid() const;

    friend bool operator==(const UnitLength&, const UnitLength&) = default;
};

// The largest period a platform timer takes (a signed 32-bit millisecond count).
inline constexpr std::int64_t kMaxTimerPeriodMs = 2147483647;

TimeBand timeBandOf(int hour, bool isHoliday, bool isWeekend);
UnitLength domesticUnitLength(TimeBand band, TariffZone zone);
UnitLength foreignUnitLength(int hour, ForeignZone zone, int countryPosition, bool isWeekend);
UnitLength ownUnitLength(int hour, const OwnTariff& tariff);
// The own tariff's slot price for Own, else publicUnitPrice. tariff may be null for the
// other kinds.
float unitPriceOf(CallKind kind, int hour, const OwnTariff* tariff);

} // namespace varnoli
