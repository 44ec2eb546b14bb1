/*
 * Checks that a call's price comes out the same whichever way it is worked out, with quoteCall,
 * which meters the call second by second, as the yardstick. The parameterised tests compare its
 * costs with the cells of quoteSeries, and the last test compares its whole result with
 * walkedQuote. Builder functions produce the queries and cases, and each test copies a query,
 * fills in begin and duration, and runs both calculations on it. The local time zone is shared
 * state, so the tests that name a zone set it before asking for a quote. A refused start counts as
 * a result too: both sides must refuse.
 */
#include "engine/call_quote.h"
#include "engine/tariff.h"
#include "res/ids.h"
#include "tests/support/moments.h"
#include "tests/support/zone.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace varnoli {
namespace {

// Hour h gets units of 7.5 + 11h seconds, from 7.5 s at 0 o'clock to 260.5 s at 23. With gaps, the
// hours 2, 7, 12, 17 and 22 get a length of 0 instead.
OwnTariff ownTariff(bool withGaps) {
    OwnTariff t;
    for (std::size_t h = 0; h < 24; ++h) {
        // Lengths that run across hour changes and some slots without a usable length, which
        // leave the previous rate in force or refuse the start.
        t.hours[h].unitSeconds = withGaps && h % 5 == 2 ? 0.0F : 7.5F + static_cast<float>(h) * 11;
        // The price repeats every four hours (0.0123, 0.0433, 0.0743, 0.1053), so neighbouring
        // hours always differ, 23 and 0 included, and a rate taken from the wrong hour shows in
        // the costs.
        t.hours[h].unitPrice = 0.0123F + static_cast<float>(h % 4) * 0.031F;
    }
    return t;
}

struct NamedQuery {
    // Ends up in the test's name, so it must be unique among the kinds and hold only letters,
    // digits and underscores.
    std::string name;
    CallQuery query;
};

// One query object is changed step by step and copied into the list at each stage, so a field set
// for one kind stays set for the next until it is reset. Begin, duration and holiday box are left
// for the test to fill in.
std::vector<NamedQuery> allKindsOfQuery() {
    std::vector<NamedQuery> v;
    CallQuery q;
    const char* const names[] = {"City", "Region50", "Region200", "Fern"};
    // The offset from City picks the name, which needs the button ids from City to Fern to be
    // consecutive and in the order of the names array.
    for (int b = ids::main::City; b <= ids::main::Fern; ++b) {
        q.button = b;
        v.push_back({names[b - ids::main::City], q});
    }
    q.button = ids::main::Abroad;
    // The -1 stands for no country chosen. It gets a name of its own because "Abroad-1" would put
    // a minus sign into the test name.
    for (const int country : {0, 21, 58, 79, -1}) {
        q.country = country;
        v.push_back(
            {country < 0 ? std::string("AbroadNone") : "Abroad" + std::to_string(country), q});
    }
    q.country = -1;
    q.button = ids::main::Own;
    for (const bool gaps : {false, true}) {
        q.ownTariff = ownTariff(gaps);
        v.push_back({gaps ? "OwnWithGaps" : "Own", q});
    }
    // Leaves the Own button pressed with no tariff behind it, the counterpart of Abroad without a
    // country.
    q.ownTariff.reset();
    v.push_back({"OwnNone", q});
    return v;
}

// The grid's cells against single quotes, each metered second by second: calls of every
// kind from seconds to several days, begun at every few hours over weekends, the days
// around holidays (the ticked box makes 2 May one), New Year and a leap day, with the box
// ticked and not.
// Also by the local clock of Berlin, from days before both changes of summer time: the cells
// 7 h 1 min apart begin in the hour the spring change skips and in the one autumn repeats.
// Each zone, first cell and kind of call is a test of its own, first cell and kind of call, each
// its own test.
struct SeriesCase {
    // Points at a string literal, so it stays valid after the local table in seriesCases is gone.
    const char* zone;
    DateTime first;
    NamedQuery kind;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter. The int{}
// makes hour and minute print as numbers, where an eight-bit field would stream as a character.
void PrintTo(const SeriesCase& c, std::ostream* os) {
    *os << c.zone << " " << int{c.first.day} << "." << int{c.first.month} << "." << c.first.year
        << " " << int{c.first.hour} << ":" << int{c.first.minute} << " " << c.kind.name;
}

// Crosses each zone's first cells with every kind of query: 5 first cells times 12 kinds give 60
// cases. It runs while the tests are registered, before a test body has set its zone.
std::vector<SeriesCase> seriesCases() {
    struct Zone {
        const char* name;
        std::vector<DateTime> firsts;
    };
    // With steps of 7 h 1 min, the second cell after 29 March 19:30 falls at 02:31, which the
    // spring change skips, and the one after 25 October 19:00 at 02:01, which the autumn change
    // repeats.
    const Zone zones[] = {
        {"UTC",
         {test::momentAt(30, 4, 1997, 0, 0, 0), test::momentAt(20, 12, 1996, 13, 0, 0),
          test::momentAt(27, 2, 1996, 22, 30, 0)}},
        {"Europe/Berlin",
         {test::momentAt(29, 3, 1997, 19, 30, 0), test::momentAt(25, 10, 1997, 19, 0, 0)}},
    };
    std::vector<SeriesCase> cases;
    for (const Zone& z : zones) {
        for (const DateTime& first : z.firsts) {
            for (const NamedQuery& kind : allKindsOfQuery()) {
                cases.push_back({z.name, first, kind});
            }
        }
    }
    return cases;
}

std::string seriesCaseName(const testing::TestParamInfo<SeriesCase>& info) {
    const SeriesCase& c = info.param;
    std::string zone = c.zone;
    // GoogleTest uses a slash to separate the parts of a test's full name, so "Europe/Berlin"
    // becomes "Europe_Berlin".
    std::replace(zone.begin(), zone.end(), '/', '_');
    char when[32];
    std::snprintf(when, sizeof when, "%04d%02d%02d_%02d%02d", int{c.first.year}, int{c.first.month},
                  int{c.first.day}, int{c.first.hour}, int{c.first.minute});
    return zone + "_" + when + "_" + c.kind.name;
}

class QuoteSeriesCells : public testing::TestWithParam<SeriesCase> {};

TEST_P(QuoteSeriesCells, EqualTheMeteredQuoteOfEveryCell) {
    const SeriesCase& c = GetParam();
    // Must be a named object declared before the first quote: a temporary would end at once, and
    // grid and single quotes have to read the same local clock.
    const test::ScopedZone zone(c.zone);
    const DateTime& first = c.first;
    // The two longest are 1 day 29 min 59 s and 2 days 59 min 59 s, so they pass midnights and
    // stop a second short of a half or full hour.
    const std::uint32_t durations[] = {0, 1, 61, 3600, 86'400 + 1799, 2 * 86'400 + 3599};
    constexpr int kCells = 9;
    constexpr std::int64_t kStepMs = 7 * 3'600'000 + 60'000;
    for (const std::uint32_t duration : durations) {
        for (const bool box : {false, true}) {
            CallQuery q = c.kind.query;
            q.durationSeconds = duration;
            q.holidayBox = box;
            const auto costs = quoteSeries(q, first, kCells, kStepMs, 2);
            // Stops the test here on a wrong size, since the loop below indexes costs up to kCells
            // - 1.
            ASSERT_EQ(costs.size(), static_cast<std::size_t>(kCells));
            for (int i = 0; i < kCells; ++i) {
                CallQuery at = q;
                // Only the costs are compared here, so the list of units is not asked for.
                at.wantUnits = false;
                // Must use the same first moment and step as the series, or cell i and this quote
                // would describe different calls.
                at.begin = dateTimeAt(absoluteMs(first) + kStepMs * i);
                const CallQuote quote = quoteCall(at);
                SCOPED_TRACE(testing::Message()
                             << "cell " << i << ", " << duration << " s, box " << box);
                // An empty cell must mean a refused start. Passing this check also makes it valid
                // to dereference the cell below.
                ASSERT_EQ(costs[static_cast<std::size_t>(i)].has_value(), quote.started);
                if (quote.started) {
                    EXPECT_EQ(*costs[static_cast<std::size_t>(i)], quote.record.costs);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, QuoteSeriesCells, testing::ValuesIn(seriesCases()),
                         seriesCaseName);

// The longest call the window plans, a month over Christmas and New Year, begun at a few
// hours of the day.
struct MonthCase {
    const char* name;
    CallQuery query;
    // Index into the series, below kMonthCells.
    int cell;
};

void PrintTo(const MonthCase& c, std::ostream* os) {
    *os << c.name << " cell " << c.cell;
}

// Shared by the case list and the test, so that every case's cell exists in the series.
constexpr int kMonthCells = 3;

std::vector<MonthCase> monthCases() {
    CallQuery q;
    // 30 days: begun on 20 December, the call ends on 19 January.
    q.durationSeconds = 720 * 3600;
    std::vector<std::pair<const char*, CallQuery>> kinds;
    q.button = ids::main::Fern;
    kinds.emplace_back("Fern", q);
    q.button = ids::main::Abroad;
    q.country = 21;
    kinds.emplace_back("Abroad21", q);
    // Clears the country left from the Abroad query before the Own one is stored.
    q.country = -1;
    q.button = ids::main::Own;
    q.ownTariff = ownTariff(true);
    kinds.emplace_back("OwnWithGaps", q);
    std::vector<MonthCase> cases;
    for (const auto& [name, query] : kinds) {
        for (int i = 0; i < kMonthCells; ++i) {
            cases.push_back({name, query, i});
        }
    }
    return cases;
}

// Each cell its own test, as a month metered second by second takes its time.
class QuoteSeriesMonth : public testing::TestWithParam<MonthCase> {};

TEST_P(QuoteSeriesMonth, EqualsTheMeteredQuoteOfAMonthsCall) {
    const DateTime first = test::momentAt(20, 12, 1996, 0, 0, 0);
    constexpr std::int64_t kStepMs = 9 * 3'600'000;
    const MonthCase& c = GetParam();
    // The whole row is computed for each case although one cell is compared, so the cell is
    // checked as part of a series. The cells begin at 0:00, 9:00 and 18:00.
    const auto costs = quoteSeries(c.query, first, kMonthCells, kStepMs, 3);
    ASSERT_EQ(costs.size(), static_cast<std::size_t>(kMonthCells));
    CallQuery at = c.query;
    at.wantUnits = false;
    at.begin = dateTimeAt(absoluteMs(first) + kStepMs * c.cell);
    const CallQuote quote = quoteCall(at);
    const auto& cost = costs[static_cast<std::size_t>(c.cell)];
    ASSERT_EQ(cost.has_value(), quote.started);
    if (quote.started) {
        EXPECT_EQ(*cost, quote.record.costs);
    }
}

INSTANTIATE_TEST_SUITE_P(OverChristmas, QuoteSeriesMonth, testing::ValuesIn(monthCases()),
                         [](const testing::TestParamInfo<MonthCase>& info) {
                             // Gives names such as "Fern_Cell0", unique because each kind appears
                             // once per cell.
                             return std::string(info.param.name) + "_Cell" +
                                    std::to_string(info.param.cell);
                         });

// A single quote walked rate by rate against the meter's, every figure of the log entry and
// every unit of the history, for calls across the tariff's edges.
TEST(WalkedQuote, EqualsTheMeteredQuote) {
    OwnTariff gaps = ownTariff(true); // no usable length at 2, 7, 12, 17 and 22 o'clock
    const std::string longName(40, 'x');
    // std::copy writes 40 characters and no terminating zero, and does not enlarge its target, so
    // the name field must have room for them all.
    std::copy(longName.begin(), longName.end(), gaps.name.begin());
    OwnTariff named = ownTariff(false);
    const std::string umlauts = "Günstig";
    std::copy(umlauts.begin(), umlauts.end(), named.name.begin());
    OwnTariff fine = ownTariff(false);
    for (TariffSlot& slot : fine.hours) {
        slot.unitSeconds = 0.35F; // units far shorter than the ticks
    }
    // Begin and length are chosen together to cross an edge. From 17:58:30, 300 s end at 18:03:30.
    // In spring, 600 s from 01:58 end at 03:08. In autumn, 7300 s from 01:58 pass 2 o'clock twice
    // and end at 02:59:40, just before the clock reaches 3.
    const struct Case {
        const char* what;
        const char* zone;
        int button;
        int country;
        std::optional<OwnTariff> own;
        DateTime begin;
        std::uint32_t seconds;
        bool box;
    } cases[] = {
        {"rate change at 18:00",
         "UTC",
         ids::main::City,
         -1,
         {},
         test::momentAt(12, 6, 1996, 17, 58, 30),
         300,
         false},
        {"midnight",
         "UTC",
         ids::main::Fern,
         -1,
         {},
         test::momentAt(11, 6, 1996, 23, 59, 0),
         180,
         false},
        {"into Christmas",
         "UTC",
         ids::main::Fern,
         -1,
         {},
         test::momentAt(24, 12, 1996, 23, 50, 0),
         1200,
         false},
        {"the box ticked in May",
         "UTC",
         ids::main::Region50,
         -1,
         {},
         test::momentAt(2, 5, 1997, 23, 58, 0),
         300,
         true},
        {"Friday into Saturday",
         "UTC",
         ids::main::Region200,
         -1,
         {},
         test::momentAt(14, 6, 1996, 23, 55, 0),
         900,
         false},
        {"abroad across 20:00",
         "UTC",
         ids::main::Abroad,
         21,
         {},
         test::momentAt(12, 6, 1996, 19, 59, 0),
         200,
         false},
        {"spring change",
         "Europe/Berlin",
         ids::main::Fern,
         -1,
         {},
         test::momentAt(30, 3, 1997, 1, 58, 0),
         600,
         false},
        {"begun in the skipped hour",
         "Europe/Berlin",
         ids::main::City,
         -1,
         {},
         test::momentAt(30, 3, 1997, 2, 30, 0),
         120,
         false},
        {"autumn change",
         "Europe/Berlin",
         ids::main::Region50,
         -1,
         {},
         test::momentAt(26, 10, 1997, 1, 58, 0),
         7300,
         false},
        {"through slots without a length", "UTC", ids::main::Own, -1, gaps,
         test::momentAt(12, 6, 1996, 1, 30, 0), 4 * 3600, false},
        {"started in a slot without a length", "UTC", ids::main::Own, -1, gaps,
         test::momentAt(12, 6, 1996, 2, 30, 0), 60, false},
        {"units shorter than a tick", "UTC", ids::main::Own, -1, fine,
         test::momentAt(12, 6, 1996, 10, 0, 0), 30, false},
        {"0 s", "UTC", ids::main::Own, -1, named, test::momentAt(12, 6, 1996, 10, 0, 0), 0, false},
        {"no country",
         "UTC",
         ids::main::Abroad,
         -1,
         {},
         test::momentAt(12, 6, 1996, 10, 0, 0),
         60,
         false},
        {"720 h",
         "Europe/Berlin",
         ids::main::Fern,
         -1,
         {},
         test::momentAt(20, 12, 1996, 9, 0, 0),
         720 * 3600,
         false},
        {"720 h, own tariff", "UTC", ids::main::Own, -1, gaps,
         test::momentAt(9, 10, 1997, 21, 0, 0), 720 * 3600, true},
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so each case runs under its own zone.
        const test::ScopedZone zone(c.zone);
        // Runs each case without and with an info text, which is compared in the record below.
        for (const std::optional<std::string>& info :
             {std::optional<std::string>(), std::optional<std::string>("Oma")}) {
            SCOPED_TRACE(testing::Message() << c.what << (info ? " with info" : ""));
            CallQuery q;
            q.button = c.button;
            q.country = c.country;
            q.ownTariff = c.own;
            q.begin = c.begin;
            q.durationSeconds = c.seconds;
            q.holidayBox = c.box;
            q.info = info;
            const CallQuote metered = quoteCall(q);
            const CallQuote walked = walkedQuote(q);
            ASSERT_EQ(walked.started, metered.started);
            // Compared for refused calls as well, so both ways must give the same reason.
            EXPECT_EQ(walked.refusal, metered.refusal);
            const CallRecord& a = walked.record;
            const CallRecord& b = metered.record;
            EXPECT_TRUE(a.date.day == b.date.day && a.date.month == b.date.month &&
                        a.date.year == b.date.year);
            EXPECT_TRUE(a.startTime.hour == b.startTime.hour &&
                        a.startTime.minute == b.startTime.minute &&
                        a.startTime.second == b.startTime.second);
            EXPECT_TRUE(a.duration.hour == b.duration.hour &&
                        a.duration.minute == b.duration.minute &&
                        a.duration.second == b.duration.second);
            EXPECT_EQ(a.units, b.units);
            EXPECT_EQ(a.costs, b.costs);
            EXPECT_EQ(a.callKind, b.callKind);
            EXPECT_EQ(a.countryZone, b.countryZone);
            EXPECT_EQ(a.countryName, b.countryName);
            EXPECT_EQ(a.isHoliday, b.isHoliday);
            EXPECT_EQ(a.holidayName, b.holidayName);
            EXPECT_EQ(a.infoText, b.infoText);
            // Equal sizes are required before the loop uses one index for both lists.
            ASSERT_EQ(walked.units.size(), metered.units.size());
            for (std::size_t i = 0; i < walked.units.size(); ++i) {
                const SimulatedUnit& u = walked.units[i];
                const SimulatedUnit& v = metered.units[i];
                // A failure ends the whole test at the first differing unit, so the remaining
                // units and cases are not reported. The message gives number, begin and period but
                // not the price: if those agree, the price is what differs.
                ASSERT_TRUE(u.number == v.number && u.beginMs == v.beginMs &&
                            u.periodMs == v.periodMs && u.price == v.price)
                    << "unit " << i << ": " << u.number << " " << u.beginMs << " " << u.periodMs
                    << " against " << v.number << " " << v.beginMs << " " << v.periodMs;
            }
        }
    }
}

} // namespace
} // namespace varnoli
