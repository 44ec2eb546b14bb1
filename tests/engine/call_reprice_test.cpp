#include "engine/calendar.h"
#include "engine/call_reprice.h"
#include "engine/simulation.h"
#include "engine/tariff.h"
#include "res/ids.h"
#include "tests/support/moments.h"
#include "tests/support/zone.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace varnoli {
namespace {

// What the meter itself gives: the call run second by second on the simulated clock, pressed
// pressMs after a tick and stopped stopMs after the last one.
struct Metered {
    bool started = false;
    std::uint32_t units = 0;
    Money costs;
};

struct Tariff {
    int button = ids::main::City;
    int country = -1;
    std::optional<OwnTariff> own;
};

Metered meter(const DateTime& begin, std::uint32_t duration, const Tariff& tariff,
              std::int64_t pressMs = 0, std::int64_t stopMs = 0,
              const WallClock& clock = zoneFreeClock()) {
    Simulation sim(begin, false, DisplayTexts::None, clock);
    SimulationHost& host = sim.host();
    host.m_ownTariff = tariff.own;
    host.m_settings.logEnabled = true;
    if (tariff.country >= 0) {
        host.m_country.countryIndex = static_cast<std::uint16_t>(tariff.country);
        host.m_country.countryZone = countryZoneOf(tariff.country);
        host.m_country.countryChosen = true;
    }
    Metered m;
    if (!sim.start(tariff.button, pressMs)) {
        return m;
    }
    sim.runUntil(duration);
    sim.stopAfter(stopMs);
    m.started = true;
    m.units = host.m_log.back().units;
    m.costs = host.m_log.back().costs;
    return m;
}

RepriceTariff prepared(const Tariff& tariff) {
    if (tariff.own) {
        return RepriceTariff::own(*tariff.own);
    }
    if (tariff.country >= 0) {
        return RepriceTariff::abroad(tariff.country);
    }
    return RepriceTariff::domestic(static_cast<TariffZone>(tariff.button - ids::main::City));
}

RepricedCall reprice(const DateTime& begin, std::uint32_t duration, const Tariff& tariff,
                     const WallClock& clock = zoneFreeClock()) {
    const auto course = courseOfCall(instantOfPlannedBegin(clock, begin), duration, false, clock);
    EXPECT_TRUE(course.has_value());
    return course ? repriceCall(*course, prepared(tariff)) : RepricedCall{};
}

OwnTariff ownTariff(std::uint32_t seed) {
    std::mt19937 random(seed);
    OwnTariff t;
    for (TariffSlot& slot : t.hours) {
        // Lengths from a fraction of a second to minutes, now and then unusable (0, negative),
        // prices with up to six decimals, some of them negative.
        const int kind = static_cast<int>(random() % 10);
        slot.unitSeconds = kind == 0   ? 0.0F
                           : kind == 1 ? -5.0F
                           : kind == 2 ? 0.35F
                                       : static_cast<float>(random() % 4000) / 10.0F + 0.5F;
        slot.unitPrice = static_cast<float>(static_cast<int>(random() % 300000) - 20000) / 1e6F;
    }
    return t;
}

std::vector<Tariff> allKindsOfTariff() {
    std::vector<Tariff> v;
    for (int b = ids::main::City; b <= ids::main::Fern; ++b) {
        v.push_back({b, -1, {}});
    }
    for (const int country : {0, 6, 21, 29, 58, 60, 66, 79}) {
        v.push_back({ids::main::Abroad, country, {}});
    }
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
        v.push_back({ids::main::Own, -1, ownTariff(seed)});
    }
    // Prices that run the sum into its bound and back out of it again.
    OwnTariff absurd;
    for (std::size_t h = 0; h < 24; ++h) {
        absurd.hours[h] = {h % 3 == 0 ? 0.6F : 45.0F, h % 2 == 0 ? 4e11F : -7e11F};
    }
    v.push_back({ids::main::Own, -1, absurd});
    return v;
}

std::string describe(const DateTime& begin, std::uint32_t duration, const Tariff& tariff) {
    return std::to_string(begin.day) + "." + std::to_string(begin.month) + "." +
           std::to_string(begin.year) + " " + std::to_string(begin.hour) + ":" +
           std::to_string(begin.minute) + ":" + std::to_string(begin.second) + " for " +
           std::to_string(duration) + " s, button " + std::to_string(tariff.button) + " country " +
           std::to_string(tariff.country);
}

// The meter at the given moments within the seconds lies within the re-priced range, equals it
// where the re-pricing is sure, and equals its likeliest figures at half a second.
void expectHeld(const DateTime& begin, std::uint32_t duration, const Tariff& tariff,
                const std::vector<std::pair<std::int64_t, std::int64_t>>& moments,
                const WallClock& clock = zoneFreeClock()) {
    const RepricedCall r = reprice(begin, duration, tariff, clock);
    SCOPED_TRACE(describe(begin, duration, tariff));
    for (const auto& [press, stop] : moments) {
        SCOPED_TRACE(testing::Message() << "press " << press << " ms, stop " << stop << " ms");
        const Metered m = meter(begin, duration, tariff, press, stop, clock);
        ASSERT_EQ(r.started, m.started);
        if (!m.started) {
            return;
        }
        EXPECT_TRUE(r.holds(m.units))
            << m.units << " not in " << r.fewestUnits << " to " << r.mostUnits;
        EXPECT_GE(m.costs, r.leastCosts);
        EXPECT_LE(m.costs, r.mostCosts);
        if (!r.uncertain) {
            EXPECT_EQ(m.units, r.units);
            EXPECT_EQ(m.costs, r.costs);
        }
        if (press == 500 && stop == 500) {
            EXPECT_EQ(m.units, r.units);
            EXPECT_EQ(m.costs, r.costs);
        }
    }
}

const std::vector<std::pair<std::int64_t, std::int64_t>> kMoments{
    {0, 0}, {500, 500}, {999, 999}, {50, 950}, {800, 10}};

// Calls across hour changes, midnight, weekends, named holidays and the days after them
// (the ticked box makes 2 May a holiday), New Year and a month end, pressed and stopped at
// several moments within their seconds.
// Each begin is a test of its own.
class RepriceAtEdges : public testing::TestWithParam<DateTime> {};

TEST_P(RepriceAtEdges, HoldsTheMeter) {
    const DateTime& begin = GetParam();
    const std::uint32_t durations[] = {0, 1, 59, 61, 95, 3599, 3600, 7300, 86399, 180'000};
    for (const std::uint32_t duration : durations) {
        for (const Tariff& tariff : allKindsOfTariff()) {
            expectHeld(
                begin, duration, tariff,
                duration > 10'000
                    ? std::vector<std::pair<std::int64_t, std::int64_t>>{{500, 500}, {999, 0}}
                    : kMoments);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    TariffsEdges, RepriceAtEdges,
    testing::Values(test::momentAt(12, 6, 1996, 8, 58, 30), test::momentAt(12, 6, 1996, 23, 55, 0),
                    test::momentAt(30, 4, 1997, 23, 40, 17), test::momentAt(1, 5, 1997, 23, 30, 0),
                    test::momentAt(2, 10, 1996, 22, 0, 0), test::momentAt(3, 10, 1996, 23, 59, 59),
                    test::momentAt(23, 12, 1996, 17, 59, 1),
                    test::momentAt(31, 12, 1996, 23, 10, 0), test::momentAt(14, 6, 1996, 23, 0, 0),
                    test::momentAt(28, 3, 1997, 0, 0, 0), test::momentAt(31, 1, 1997, 19, 59, 58)),
    [](const testing::TestParamInfo<DateTime>& info) {
        const DateTime& t = info.param;
        char name[32];
        std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d", int{t.year}, int{t.month},
                      int{t.day}, int{t.hour}, int{t.minute}, int{t.second});
        return std::string(name);
    });

// Calls within one rate, with unit ends a few milliseconds before the stop's tick or after
// it: the range holds the meter at the extreme moments of the press and the stop.
TEST(RepriceCall, HoldsTheMeterWithinOneRate) {
    const std::vector<std::pair<std::int64_t, std::int64_t>> extremes{
        {0, 0}, {999, 0}, {0, 999}, {999, 999}, {500, 500}, {1, 998}, {990, 5}};
    for (const float seconds : {1.003F, 0.999F, 2.0F, 7.5F, 90.0F}) {
        OwnTariff t;
        for (TariffSlot& slot : t.hours) {
            slot = {seconds, 0.0123F};
        }
        for (const std::uint32_t duration : {0U, 1U, 2U, 3U, 4U, 5U, 6U, 59U, 61U, 300U}) {
            expectHeld(test::momentAt(12, 6, 1996, 10, 0, 0), duration,
                       Tariff{ids::main::Own, -1, t}, extremes);
        }
    }
}

// The bounds on a call's units hold whatever its course: across rate changes, midnight, the
// weekend and holidays, for a call of no length and one of days.
TEST(RepriceCall, UnitBoundsHoldEveryCourse) {
    const DateTime begins[] = {test::momentAt(12, 6, 1996, 8, 58, 30),
                               test::momentAt(30, 4, 1997, 23, 40, 17),
                               test::momentAt(14, 6, 1996, 23, 0, 0)};
    for (const DateTime& begin : begins) {
        for (const std::uint32_t duration : {0U, 1U, 2U, 59U, 61U, 3599U, 86399U, 180'000U}) {
            for (const Tariff& tariff : allKindsOfTariff()) {
                SCOPED_TRACE(describe(begin, duration, tariff));
                const RepricedCall r = reprice(begin, duration, tariff);
                if (r.started) {
                    const RepriceTariff t = prepared(tariff);
                    EXPECT_LE(t.fewestUnitsOfAny(duration), r.fewestUnits);
                    EXPECT_GE(t.mostUnitsOfAny(duration), r.mostUnits);
                }
            }
        }
    }
}

// The same random calls in every part; each part checks its own share of them.
class RepriceRandomCalls : public testing::TestWithParam<int> {};

TEST_P(RepriceRandomCalls, HoldTheMeterUnderSummerTime) {
    constexpr int kCalls = 1500;
    constexpr int kParts = 3;
    const int part = GetParam();
    const test::ScopedZone zone("Europe/Berlin");
    std::mt19937 random(19);
    const std::vector<Tariff> tariffs = allKindsOfTariff();
    // Begins around both changes of 1997 and anywhere in four years.
    const DateTime near[] = {test::momentAt(30, 3, 1997, 1, 0, 0),
                             test::momentAt(26, 10, 1997, 1, 30, 0)};
    const std::int64_t from = absoluteMs(test::momentAt(1, 1, 1996, 0, 0, 0));
    for (int i = 0; i < kCalls; ++i) {
        const DateTime begin =
            i % 3 == 2
                ? dateTimeAt(from +
                             static_cast<std::int64_t>(random() % (4U * 365U * 86400U)) * 1000)
                : dateTimeAt(absoluteMs(near[i % 2]) +
                             static_cast<std::int64_t>(random() % 7200) * 1000);
        const std::uint32_t duration = random() % 4 == 0 ? random() % 20000 : random() % 400;
        const std::int64_t press = random() % 1000;
        const std::int64_t stop = random() % 1000;
        const Tariff& tariff = tariffs[random() % tariffs.size()];
        if (i * kParts / kCalls == part) {
            expectHeld(begin, duration, tariff, {{press, stop}, {500, 500}}, localWallClock());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, RepriceRandomCalls, testing::Range(0, 3));

// The press moment within the second decides against the ticks: a unit that ends within a
// second of the stop, or of an hour's tick before the rate changes.
TEST(RepriceCall, MarksWhatThePressMomentDecides) {
    const Tariff fern{ids::main::Fern, -1, {}};
    // Saturday 10:00:02, 65 s: 21.5-s units, the fourth begins at 64.5 s after the press.
    const DateTime saturday = test::momentAt(14, 6, 1997, 10, 0, 2);
    EXPECT_EQ(meter(saturday, 65, fern, 800, 0).units, 3U);
    EXPECT_EQ(meter(saturday, 65, fern, 0, 0).units, 4U);
    const RepricedCall sat = reprice(saturday, 65, fern);
    EXPECT_TRUE(sat.uncertain);
    EXPECT_EQ(sat.fewestUnits, 3U);
    EXPECT_EQ(sat.mostUnits, 4U);

    // Friday 08:58:55, 120 s: whether the 09:00 tick comes before the unit's end at 64.5 s.
    const DateTime friday = test::momentAt(13, 6, 1997, 8, 58, 55);
    EXPECT_EQ(meter(friday, 120, fern, 800, 0).units, 8U);
    EXPECT_EQ(meter(friday, 120, fern, 50, 0).units, 7U);
    const RepricedCall fri = reprice(friday, 120, fern);
    EXPECT_TRUE(fri.uncertain);
    EXPECT_TRUE(fri.holds(7) && fri.holds(8));

    // City on a weekday morning, 90-s units: only a call that ends close to 90 s is unsure.
    const DateTime begin = test::momentAt(12, 6, 1996, 10, 0, 0);
    const Tariff city{ids::main::City, -1, {}};
    EXPECT_FALSE(reprice(begin, 89, city).uncertain);
    const RepricedCall at90 = reprice(begin, 90, city);
    EXPECT_TRUE(at90.uncertain);
    EXPECT_EQ(at90.fewestUnits, 1U);
    EXPECT_EQ(at90.mostUnits, 2U);
    const RepricedCall at91 = reprice(begin, 91, city);
    EXPECT_FALSE(at91.uncertain);
    EXPECT_EQ(at91.units, 2U);
}

// The meter reads the local clock: across the spring change the hour after 01:59:59 is 3, in
// autumn the clock reads 2 o'clock twice and the rate of 2 o'clock goes on.
TEST(RepriceCall, FollowsTheLocalClockAcrossSummerTime) {
    const test::ScopedZone zone("Europe/Berlin");
    const Tariff kanada{ids::main::Abroad, 59, {}};
    // 30.03.2025 01:59:30, 179 s: 5.0-s units, from the 03:00 tick on 5.46 s.
    const DateTime spring = test::momentAt(30, 3, 2025, 1, 59, 30);
    const Metered m = meter(spring, 179, kanada, 0, 0, localWallClock());
    EXPECT_EQ(m.units, 34U);
    EXPECT_EQ(m.costs, Money::fromCents(408));
    const RepricedCall r = reprice(spring, 179, kanada, localWallClock());
    EXPECT_TRUE(r.holds(34));
    EXPECT_EQ(reprice(spring, 179, kanada, zoneFreeClock()).units, 36U);

    OwnTariff hours;
    for (std::size_t h = 0; h < 24; ++h) {
        hours.hours[h] = {30.0F, static_cast<float>(h) / 10.0F};
    }
    const Tariff own{ids::main::Own, -1, hours};
    for (const DateTime& begin : {spring, test::momentAt(26, 10, 2025, 2, 59, 30),
                                  test::momentAt(26, 10, 2025, 1, 59, 0)}) {
        expectHeld(begin, 61, own, kMoments, localWallClock());
        expectHeld(begin, 3700, own, kMoments, localWallClock());
        expectHeld(begin, 3700, kanada, kMoments, localWallClock());
    }
    // From 02:59:30 summer time, 61 s: the clock reads 02:00 again, so no hour change.
    const auto autumn = localWallClock().instantsOf(test::momentAt(26, 10, 2025, 2, 59, 30));
    ASSERT_EQ(autumn.size(), 2U);
    const auto course = courseOfCall(autumn[0], 61, false, localWallClock());
    ASSERT_TRUE(course.has_value());
    EXPECT_TRUE(course->changes.empty());
}

// The clock that keeps each day's offset reads as the clock it keeps them of: through both
// changes of summer time, for every wall time around them (none in the skipped hour, two in
// the repeated one), in Berlin and in a zone without summer time.
TEST(DayCachedClock, ReadsAsTheClockItCaches) {
    for (const char* name : {"Europe/Berlin", "UTC"}) {
        const test::ScopedZone zone(name);
        SCOPED_TRACE(name);
        const WallClock& local = localWallClock();
        const DayCachedClock cached(local);
        const auto same = [](const DateTime& a, const DateTime& b) {
            return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
                   a.minute == b.minute && a.second == b.second && a.hundredths == b.hundredths &&
                   a.weekday == b.weekday && a.timezone == b.timezone;
        };
        for (const DateTime& around :
             {test::momentAt(30, 3, 1997, 0, 0, 0), test::momentAt(26, 10, 1997, 0, 0, 0),
              test::momentAt(29, 2, 1996, 22, 0, 0)}) {
            const std::int64_t from = absoluteMs(around) - 86'400'000;
            // Every 7 min 30.01 s for three days, and each wall time read.
            for (std::int64_t at = from; at < from + 3 * 86'400'000; at += 450'010) {
                const DateTime w = local.wallTime(at);
                ASSERT_TRUE(same(cached.wallTime(at), w)) << at;
                DateTime wall = w;
                wall.minute = static_cast<std::uint8_t>(wall.minute / 15 * 15);
                EXPECT_EQ(cached.instantsOf(wall), local.instantsOf(wall)) << at;
                wall.hour = static_cast<std::uint8_t>((wall.hour + 1) % 24);
                EXPECT_EQ(cached.instantsOf(wall), local.instantsOf(wall)) << at;
            }
        }
    }
}

TEST(BeginsOfLoggedCall, WorkOutTheBeginFromTheEndDate) {
    const WallClock& clock = zoneFreeClock();
    // Logged on 1.1.1997 with the start 23:59:00 and 2 min: it began on New Year's Eve.
    const auto begins = beginsOfLoggedCall(1, 1, 1997, 23, 59, 0, 120, 0, clock);
    ASSERT_EQ(begins.size(), 1U);
    EXPECT_EQ(begins[0].instantMs, absoluteMs(test::momentAt(31, 12, 1996, 23, 59, 0)));
    const auto course = courseOfCall(begins[0].instantMs, 120, false, clock);
    ASSERT_TRUE(course.has_value());
    EXPECT_EQ(course->begin.hour, 23);
    EXPECT_TRUE(course->begin.holiday); // Silvester
    ASSERT_EQ(course->changes.size(), 1U);
    EXPECT_TRUE(course->changes[0].midnight);
    EXPECT_EQ(course->changes[0].second, 60U);
    EXPECT_FALSE(course->changes[0].holiday);

    // Two days more: it began on 29.12.
    const auto longer = beginsOfLoggedCall(1, 1, 1997, 23, 59, 0, 120, 2, clock);
    ASSERT_EQ(longer.size(), 1U);
    EXPECT_EQ(longer[0].instantMs, absoluteMs(test::momentAt(29, 12, 1996, 23, 59, 0)));
    EXPECT_EQ(longer[0].durationSeconds, 120U + 2U * 86400U);

    // The calendar's first and last days.
    EXPECT_EQ(beginsOfLoggedCall(1, 1, 1583, 0, 0, 0, 0, 0, clock).size(), 1U);
    EXPECT_EQ(beginsOfLoggedCall(31, 12, 9998, 23, 0, 0, 0, 0, clock).size(), 1U);

    struct Bad {
        std::uint32_t day, month, year, hour, minute, second;
        std::uint64_t duration;
    };
    const Bad bad[] = {
        {30, 2, 1997, 10, 0, 0, 5}, {1, 13, 1997, 10, 0, 0, 5},    {0, 1, 1997, 10, 0, 0, 5},
        {1, 1, 1582, 10, 0, 0, 5},  {1, 1, 1997, 24, 0, 0, 5},     {1, 1, 1997, 10, 60, 0, 5},
        {1, 1, 1997, 10, 0, 60, 5}, {1, 1, 1997, 10, 0, 0, 86400}, {1, 1, 96, 10, 0, 0, 5}};
    for (const Bad& b : bad) {
        EXPECT_TRUE(beginsOfLoggedCall(b.day, b.month, b.year, b.hour, b.minute, b.second,
                                       b.duration, 0, clock)
                        .empty())
            << b.day << "." << b.month << "." << b.year;
    }
}

TEST(BeginsOfLoggedCall, AStartInTheRepeatedHourHasTwoBegins) {
    const test::ScopedZone zone("Europe/Berlin");
    // 26.10.1997 02:30:00 for 10 min: summer time or winter time, both end that day.
    const auto both = beginsOfLoggedCall(26, 10, 1997, 2, 30, 0, 600, 0, localWallClock());
    ASSERT_EQ(both.size(), 2U);
    EXPECT_EQ(both[1].instantMs - both[0].instantMs, 3'600'000);
    // 30.3.1997 02:30:00 never stood on the clock.
    EXPECT_TRUE(beginsOfLoggedCall(30, 3, 1997, 2, 30, 0, 600, 0, localWallClock()).empty());
    // Across the change into the next day: 23:30 on 29.3. for 3 h, logged on 30.3.
    const auto across = beginsOfLoggedCall(30, 3, 1997, 23, 30, 0, 3 * 3600, 0, localWallClock());
    ASSERT_EQ(across.size(), 1U);
    const DateTime begun = localWallClock().wallTime(across[0].instantMs);
    EXPECT_EQ(begun.day, 29);
    EXPECT_EQ(localWallClock().wallTime(across[0].instantMs + 3 * 3'600'000).hour, 3);
}

} // namespace
} // namespace varnoli
