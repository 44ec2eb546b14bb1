#include "engine/calendar.h"
#include "engine/call_reprice.h"
#include "engine/simulation.h"
#include "engine/tariff.h"
#include "res/ids.h"
#include "tests/support/moments.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace varnoli {
namespace {

// What the meter itself gives: the call run second by second on the simulated clock, and
// whether the next unit would have begun within the last second.
struct Metered {
    bool started = false;
    std::uint32_t units = 0;
    Money costs;
    bool uncertain = false;
};

struct Tariff {
    int button = ids::main::City;
    int country = -1;
    std::optional<OwnTariff> own;
};

Metered meter(const DateTime& begin, std::uint32_t duration, const Tariff& tariff) {
    Simulation sim(begin, false, DisplayTexts::None);
    SimulationHost& host = sim.host();
    host.m_ownTariff = tariff.own;
    if (tariff.country >= 0) {
        host.m_country.countryIndex = static_cast<std::uint16_t>(tariff.country);
        host.m_country.countryZone = countryZoneOf(tariff.country);
        host.m_country.countryChosen = true;
    }
    Metered m;
    if (!sim.start(tariff.button)) {
        return m;
    }
    sim.runUntil(duration);
    m.started = true;
    m.units = sim.meter().units();
    m.costs = sim.meter().costs();
    sim.stop();
    m.uncertain = host.m_timerDeadlineMs < absoluteMs(begin) + (std::int64_t{duration} + 1) * 1000;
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

RepricedCall reprice(const DateTime& begin, std::uint32_t duration, const Tariff& tariff) {
    const auto course =
        courseOfCall(julianDay(begin.day, begin.month, begin.year),
                     begin.hour * 3600U + begin.minute * 60U + begin.second, duration);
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

void expectSame(const DateTime& begin, std::uint32_t duration, const Tariff& tariff) {
    const Metered m = meter(begin, duration, tariff);
    const RepricedCall r = reprice(begin, duration, tariff);
    SCOPED_TRACE(testing::Message()
                 << int{begin.day} << "." << int{begin.month} << "." << begin.year << " "
                 << int{begin.hour} << ":" << int{begin.minute} << ":" << int{begin.second}
                 << " for " << duration << " s, button " << tariff.button << " country "
                 << tariff.country);
    ASSERT_EQ(r.started, m.started);
    EXPECT_EQ(r.units, m.units);
    EXPECT_EQ(r.costs, m.costs);
    EXPECT_EQ(r.uncertain, m.uncertain);
}

// Calls across hour changes, midnight, weekends, named holidays and the days after them
// (the ticked box makes 2 May a holiday), New Year and a month end.
TEST(RepriceCall, EqualsTheMeterAtTheTariffsEdges) {
    const DateTime begins[] = {
        test::momentAt(12, 6, 1996, 8, 58, 30),  test::momentAt(12, 6, 1996, 23, 55, 0),
        test::momentAt(30, 4, 1997, 23, 40, 17), test::momentAt(1, 5, 1997, 23, 30, 0),
        test::momentAt(2, 10, 1996, 22, 0, 0),   test::momentAt(3, 10, 1996, 23, 59, 59),
        test::momentAt(23, 12, 1996, 17, 59, 1), test::momentAt(31, 12, 1996, 23, 10, 0),
        test::momentAt(14, 6, 1996, 23, 0, 0),   test::momentAt(28, 3, 1997, 0, 0, 0),
        test::momentAt(31, 1, 1997, 19, 59, 58),
    };
    const std::uint32_t durations[] = {0, 1, 59, 61, 95, 3599, 3600, 7300, 86399};
    for (const DateTime& begin : begins) {
        for (const std::uint32_t duration : durations) {
            for (const Tariff& tariff : allKindsOfTariff()) {
                expectSame(begin, duration, tariff);
            }
        }
    }
}

TEST(RepriceCall, EqualsTheMeterOnRandomCalls) {
    std::mt19937 random(19);
    const std::vector<Tariff> tariffs = allKindsOfTariff();
    const std::int64_t from = absoluteMs(test::momentAt(1, 1, 1996, 0, 0, 0));
    for (int i = 0; i < 3000; ++i) {
        const DateTime begin =
            dateTimeAt(from + static_cast<std::int64_t>(random() % (4U * 365U * 86400U)) * 1000);
        const std::uint32_t duration = random() % 4 == 0 ? random() % 20000 : random() % 400;
        expectSame(begin, duration, tariffs[random() % tariffs.size()]);
    }
}

TEST(RepriceCall, UncertainWhenAUnitBeginsInTheLastSecond) {
    // City on a weekday morning: 90-s units, the second one begins at 90 s.
    const DateTime begin = test::momentAt(12, 6, 1996, 10, 0, 0);
    const Tariff city{ids::main::City, -1, {}};
    EXPECT_FALSE(reprice(begin, 89, city).uncertain);
    const RepricedCall at90 = reprice(begin, 90, city);
    EXPECT_TRUE(at90.uncertain);
    EXPECT_EQ(at90.units, 1U);
    EXPECT_FALSE(reprice(begin, 91, city).uncertain);
    EXPECT_EQ(reprice(begin, 91, city).units, 2U);
}

TEST(CourseOfLoggedCall, WorksOutTheBeginFromTheEndDate) {
    // Logged on 1.1.1997 with the start 23:59:00 and 2 min: it began on New Year's Eve.
    const auto course = courseOfLoggedCall(1, 1, 1997, 23, 59, 0, 120);
    ASSERT_TRUE(course.has_value());
    EXPECT_EQ(course->begin.hour, 23);
    EXPECT_TRUE(course->begin.holiday); // Silvester
    ASSERT_EQ(course->changeCount, 1);
    EXPECT_TRUE(course->changes[0].midnight);
    EXPECT_EQ(course->changes[0].second, 60U);
    EXPECT_FALSE(course->changes[0].holiday);

    // The calendar's first and last days.
    EXPECT_TRUE(courseOfLoggedCall(1, 1, 1583, 0, 0, 0, 0).has_value());
    EXPECT_TRUE(courseOfLoggedCall(31, 12, 9998, 23, 0, 0, 0).has_value());

    struct Bad {
        std::uint32_t day, month, year, hour, minute, second;
        std::uint64_t duration;
    };
    const Bad bad[] = {
        {30, 2, 1997, 10, 0, 0, 5}, {1, 13, 1997, 10, 0, 0, 5},    {0, 1, 1997, 10, 0, 0, 5},
        {1, 1, 1582, 10, 0, 0, 5},  {1, 1, 1997, 24, 0, 0, 5},     {1, 1, 1997, 10, 60, 0, 5},
        {1, 1, 1997, 10, 0, 60, 5}, {1, 1, 1997, 10, 0, 0, 86400}, {1, 1, 96, 10, 0, 0, 5}};
    for (const Bad& b : bad) {
        EXPECT_FALSE(
            courseOfLoggedCall(b.day, b.month, b.year, b.hour, b.minute, b.second, b.duration)
                .has_value())
            << b.day << "." << b.month << "." << b.year;
    }
}

} // namespace
} // namespace varnoli
