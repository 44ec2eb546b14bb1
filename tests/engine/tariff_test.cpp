/*
 * Checks the tariff rules that turn an hour, a zone and a kind of call into the length and price
 * of one charging unit. Domestic lengths depend on a time band, foreign ones on hour, weekend and
 * the country's position in countryTable, and own tariffs on a user's entry for each hour. All
 * three yield a UnitLength of minutes and seconds, whose timerPeriodMs gives whole milliseconds
 * and whose isValid tells whether the length is usable.
 */
#include "engine/tariff.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace varnoli {
namespace {

// Each string position is an hour, so the weekday string puts Night at hours 2 to 4 and Morning at
// 9 to 11. The weekend string has neither of them, nor Afternoon.
TEST(Tariff, TimeBandsOfEveryHour) {
    // Letters per hour 0..23: L LateEvening, N Night, O OffPeak, M Morning, A Afternoon.
    const std::string weekday = "LLNNNOOOOMMMAAAAAAOOOLLL";
    const std::string weekend = "LLLLLOOOOOOOOOOOOOOOOLLL";
    const auto band = [](char c) {
        switch (c) {
        case 'N':
            return TimeBand::Night;
        case 'O':
            return TimeBand::OffPeak;
        case 'M':
            return TimeBand::Morning;
        case 'A':
            return TimeBand::Afternoon;
        default:
            // L has no case of its own, so any other letter in the strings would also read as
            // LateEvening.
            return TimeBand::LateEvening;
        }
    };
    for (int h = 0; h < 24; ++h) {
        const auto i = static_cast<std::size_t>(h);
        EXPECT_EQ(timeBandOf(h, false, false), band(weekday[i])) << h;
        // Either flag alone, or both together, selects the weekend bands.
        EXPECT_EQ(timeBandOf(h, true, false), band(weekend[i])) << h;
        EXPECT_EQ(timeBandOf(h, false, true), band(weekend[i])) << h;
        EXPECT_EQ(timeBandOf(h, true, true), band(weekend[i])) << h;
    }
}

TEST(Tariff, DomesticUnitLengths) {
    struct Case {
        TimeBand band;
        TariffZone zone;
        float minutes, seconds;
        std::int64_t periodMs;
    };
    const Case cases[] = {
        {TimeBand::LateEvening, TariffZone::City, 4, 0, 240000},
        {TimeBand::LateEvening, TariffZone::Region50, 1, 0, 60000},
        {TimeBand::LateEvening, TariffZone::Region200, 0, 36, 36000},
        {TimeBand::LateEvening, TariffZone::Fern, 0, 30, 30000},
        {TimeBand::Night, TariffZone::City, 4, 0, 240000},
        {TimeBand::Night, TariffZone::Region50, 2, 0, 120000},
        {TimeBand::Night, TariffZone::Region200, 2, 0, 120000},
        {TimeBand::Night, TariffZone::Fern, 2, 0, 120000},
        {TimeBand::OffPeak, TariffZone::City, 2, 30, 150000},
        {TimeBand::OffPeak, TariffZone::Region50, 0, 45, 45000},
        {TimeBand::OffPeak, TariffZone::Region200, 0, 22.5F, 22500},
        {TimeBand::OffPeak, TariffZone::Fern, 0, 21.5F, 21500},
        {TimeBand::Morning, TariffZone::City, 1, 30, 90000},
        {TimeBand::Morning, TariffZone::Region50, 0, 26, 26000},
        {TimeBand::Morning, TariffZone::Region200, 0, 13, 13000},
        {TimeBand::Morning, TariffZone::Fern, 0, 12, 12000},
        {TimeBand::Afternoon, TariffZone::City, 1, 30, 90000},
        {TimeBand::Afternoon, TariffZone::Region50, 0, 30, 30000},
        {TimeBand::Afternoon, TariffZone::Region200, 0, 14, 14000},
        {TimeBand::Afternoon, TariffZone::Fern, 0, 13.5F, 13500},
    };
    for (const Case& c : cases) {
        const UnitLength u = domesticUnitLength(c.band, c.zone);
        EXPECT_EQ(u, (UnitLength{c.minutes, c.seconds}))
            << static_cast<int>(c.band) << "/" << static_cast<int>(c.zone);
        // The period joins both parts: 2 minutes 30 seconds are 150 seconds, or 150000 ms, and
        // half seconds such as 21.5 are kept as 21500 ms.
        EXPECT_EQ(u.timerPeriodMs(), c.periodMs);
    }
}

TEST(Tariff, ForeignUnitLengths) {
    // These are positions in countryTable, not dialling codes. Portugal stands for the countries
    // in longDayCountries, whose weekday evening differs from that of frankreich.
    constexpr int frankreich = 5;
    constexpr int portugal = 21;
    constexpr int kanada = 59;
    struct Case {
        int hour;
        ForeignZone zone;
        int position;
        bool weekend;
        float seconds;
        std::int64_t periodMs;
    };
    // On weekdays the shorter Euro1 unit covers hours 8 to 17; at 18 and 19 a long-day country
    // still has 7.5 seconds where others have 9, and at 20 it has 9 too. In World1 the length
    // changes at hours 3 and 14, and the cases on both sides mix weekend and weekday.
    const Case cases[] = {
        {10, ForeignZone::Euro1, frankreich, false, 7.2F, 7199},
        {8, ForeignZone::Euro1, frankreich, false, 7.2F, 7199},
        {7, ForeignZone::Euro1, frankreich, false, 9.0F, 9000},
        {17, ForeignZone::Euro1, frankreich, false, 7.2F, 7199},
        {18, ForeignZone::Euro1, frankreich, false, 9.0F, 9000},
        {18, ForeignZone::Euro1, portugal, false, 7.5F, 7500},
        {19, ForeignZone::Euro1, portugal, false, 7.5F, 7500},
        {20, ForeignZone::Euro1, portugal, false, 9.0F, 9000},
        {12, ForeignZone::Euro1, portugal, true, 9.0F, 9000},
        {12, ForeignZone::Euro1, frankreich, true, 9.0F, 9000},
        {12, ForeignZone::Euro2, 57, false, 5.63F, 5630},
        {2, ForeignZone::World1, kanada, false, 5.0F, 5000},
        {3, ForeignZone::World1, kanada, true, 5.46F, 5460},
        {13, ForeignZone::World1, kanada, false, 5.46F, 5460},
        {14, ForeignZone::World1, kanada, true, 5.0F, 5000},
        {12, ForeignZone::World2, 62, false, 3.0F, 3000},
        {12, ForeignZone::World3, 78, false, 2.6F, 2599},
        {12, ForeignZone::World4, 79, false, 2.31F, 2309},
    };
    for (const Case& c : cases) {
        const UnitLength u = foreignUnitLength(c.hour, c.zone, c.position, c.weekend);
        EXPECT_EQ(u, (UnitLength{0, c.seconds})) << c.hour << " " << c.position;
        // Milliseconds are cut off, not rounded: 7.2F is stored as about 7.1999998, which gives
        // 7199.9998 and so 7199. Multiplying in float would round to 7200 first, so the expected
        // values also depend on the wider arithmetic.
        EXPECT_EQ(u.timerPeriodMs(), c.periodMs) << c.hour << " " << c.position;
    }
    // Each listed country must have the longer day at hour 19, with its zone taken from the table
    // rather than assumed.
    for (const int p : longDayCountries) {
        EXPECT_EQ(foreignUnitLength(19, countryZoneOf(p), p, false).secondsPart, 7.5F) << p;
    }
}

TEST(Tariff, OwnUnitLengthSplitsMinutesAndStaysFinite) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float unitSeconds;
        float minutes, seconds;
        bool valid;
    };
    // Whole minutes are split off and the rest stays in seconds: 150.25 gives 2 and 30.25. Zero
    // and negative lengths are left as they are and count as invalid. A length is valid from one
    // millisecond up, so 0.0004 fails and 0.001 passes. At the top, 2147483.5 seconds still fit a
    // signed 32-bit count of milliseconds (at most 2147483647), while 2147484 do not.
    const Case cases[] = {
        {90.0F, 1, 30, true},
        {59.5F, 0, 59.5F, true},
        {60.0F, 1, 0, true},
        {3600.0F, 60, 0, true},
        {150.25F, 2, 30.25F, true},
        {0.0F, 0, 0, false},
        {-5.0F, 0, -5.0F, false},
        {0.0004F, 0, 0.0004F, false},
        {0.001F, 0, 0.001F, true},
        {2147483.5F, 35791, 23.5F, true},
        {2147484.0F, 35791, 24.0F, false},
    };
    for (const Case& c : cases) {
        OwnTariff t;
        t.hours[7].unitSeconds = c.unitSeconds;
        const UnitLength u = ownUnitLength(7, t);
        EXPECT_EQ(u, (UnitLength{c.minutes, c.seconds})) << c.unitSeconds;
        // Splitting must lose nothing: both parts together give back exactly the value entered.
        EXPECT_EQ(u.seconds(), static_cast<double>(c.unitSeconds));
        EXPECT_EQ(u.isValid(), c.valid) << c.unitSeconds;
    }
    // Values that a loop of subtractions would never finish, and NaN.
    for (const float s : {inf, -inf, nan, 1e30F, std::numeric_limits<float>::max()}) {
        OwnTariff t;
        t.hours[0].unitSeconds = s;
        // Near 1e30F the gap between floats is far larger than 60, so taking 60 away leaves the
        // value unchanged.
        EXPECT_FALSE(ownUnitLength(0, t).isValid()) << s;
    }
    // Hours run from 0 to 23; 24 must give an invalid length instead of reading past the table.
    EXPECT_FALSE(ownUnitLength(24, OwnTariff{}).isValid());
}

TEST(Tariff, UnitPrices) {
    OwnTariff t;
    t.hours[17].unitPrice = 0.25F;
    EXPECT_EQ(unitPriceOf(CallKind::Own, 17, &t), 0.25F);
    // An hour without an entry costs nothing; it does not fall back to the public price.
    EXPECT_EQ(unitPriceOf(CallKind::Own, 18, &t), 0.0F);
    for (const CallKind k : {CallKind::City, CallKind::Region50, CallKind::Region200,
                             CallKind::Fern, CallKind::Abroad}) {
        // The tariff is passed although its hour 17 says 0.25, to show that only own calls use it.
        EXPECT_EQ(unitPriceOf(k, 17, &t), publicUnitPrice);
    }
    // Public kinds need no own tariff, so the pointer may be null for them.
    EXPECT_EQ(unitPriceOf(CallKind::City, 3, nullptr), 0.12F);
}

TEST(Tariff, CountryTable) {
    // This must stop the test on failure, because the cases below index the table up to position
    // 79.
    ASSERT_EQ(countryTable.size(), 80U);
    struct Case {
        int position;
        // Names are UTF-8 bytes. A literal is split where a letter from a to f follows an escape,
        // since \x takes every hex digit after it and would swallow the d of "deration".
        const char* name;
        ForeignZone zone;
    };
    // The cases include the first and last position of every zone, such as 29 and 57 for Euro2.
    // Together with the order check below, this fixes the zone of every entry between them.
    const Case cases[] = {
        {0, "Andorra", ForeignZone::Euro1},
        {6, "Griechenland", ForeignZone::Euro1},
        {19, "\xC3\x96sterreich", ForeignZone::Euro1},
        {21, "Portugal", ForeignZone::Euro1},
        {22, "San Marino", ForeignZone::Euro1},
        {28, "Vatikanstadt", ForeignZone::Euro1},
        {29, "\xC3\x84gypten", ForeignZone::Euro2},
        {49,
         "Russische F\xC3\xB6"
         "deration (Orte westlich des 40. L\xC3\xA4ngengrades)",
         ForeignZone::Euro2},
        {56, "Wei\xC3\x9Fru\xC3\x9Fland", ForeignZone::Euro2},
        {57, "Zypern", ForeignZone::Euro2},
        {58, "Vereinigte Staaten von Amerika", ForeignZone::World1},
        {59, "Kanada", ForeignZone::World1},
        {60, "Australien", ForeignZone::World2},
        {65, "Singapur", ForeignZone::World2},
        {66, "Argentinien", ForeignZone::World3},
        {78, "Vereinigte Arabische Emirate", ForeignZone::World3},
        {79,
         "Alle \xC3\xBC"
         "brigen L\xC3\xA4nder",
         ForeignZone::World4},
    };
    for (const Case& c : cases) {
        const auto i = static_cast<std::size_t>(c.position);
        EXPECT_EQ(countryTable[i].name, c.name);
        EXPECT_EQ(countryTable[i].zone, c.zone);
        EXPECT_EQ(countryZoneOf(c.position), c.zone);
    }
    // Zones never go back down the table.
    for (std::size_t i = 1; i < countryTable.size(); ++i) {
        // Compares the enumerators by value, so this also relies on ForeignZone being declared in
        // table order.
        EXPECT_GE(countryTable[i].zone, countryTable[i - 1].zone) << i;
    }
    // Positions outside the table, negative ones included, count as the last entry's zone, the one
    // for all other countries.
    for (const int p : {80, 1000, 65535, -1}) {
        EXPECT_EQ(countryZoneOf(p), ForeignZone::World4) << p;
    }
}

} // namespace
} // namespace varnoli
