#include "engine/call_quote.h"
#include "engine/tariff.h"
#include "res/ids.h"
#include "tests/support/moments.h"
#include "tests/support/zone.h"

#include <gtest/gtest.h>
#include <vector>

namespace varnoli {
namespace {

OwnTariff ownTariff(bool withGaps) {
    OwnTariff t;
    for (std::size_t h = 0; h < 24; ++h) {
        // Lengths that run across hour changes and some slots without a usable length, which
        // leave the previous rate in force or refuse the start.
        t.hours[h].unitSeconds = withGaps && h % 5 == 2 ? 0.0F : 7.5F + static_cast<float>(h) * 11;
        t.hours[h].unitPrice = 0.0123F + static_cast<float>(h % 4) * 0.031F;
    }
    return t;
}

std::vector<CallQuery> allKindsOfQuery() {
    std::vector<CallQuery> v;
    CallQuery q;
    for (int b = ids::main::City; b <= ids::main::Fern; ++b) {
        q.button = b;
        v.push_back(q);
    }
    q.button = ids::main::Abroad;
    for (const int country : {0, 21, 58, 79, -1}) {
        q.country = country;
        v.push_back(q);
    }
    q.country = -1;
    q.button = ids::main::Own;
    for (const bool gaps : {false, true}) {
        q.ownTariff = ownTariff(gaps);
        v.push_back(q);
    }
    q.ownTariff.reset();
    v.push_back(q);
    return v;
}

// The grid's cells against single quotes, each metered second by second: calls of every
// kind from seconds to several days, begun at every few hours over weekends, the days
// around holidays (the ticked box makes 2 May one), New Year and a leap day, with the box
// ticked and not.
// Also by the local clock of Berlin, from days before both changes of summer time: the cells
// 7 h 1 min apart begin in the hour the spring change skips and in the one autumn repeats.
TEST(QuoteSeries, EqualsTheMeteredQuoteOfEveryCell) {
    struct Zone {
        const char* name;
        std::vector<DateTime> firsts;
    };
    const Zone zones[] = {
        {"UTC",
         {test::momentAt(30, 4, 1997, 0, 0, 0), test::momentAt(20, 12, 1996, 13, 0, 0),
          test::momentAt(27, 2, 1996, 22, 30, 0)}},
        {"Europe/Berlin",
         {test::momentAt(29, 3, 1997, 19, 30, 0), test::momentAt(25, 10, 1997, 19, 0, 0)}},
    };
    for (const Zone& z : zones) {
        const test::ScopedZone zone(z.name);
        SCOPED_TRACE(z.name);
        const std::vector<DateTime>& firsts = z.firsts;
        const std::uint32_t durations[] = {0, 1, 61, 3600, 86'400 + 1799, 2 * 86'400 + 3599};
        constexpr int kCells = 9;
        constexpr std::int64_t kStepMs = 7 * 3'600'000 + 60'000;
        for (const CallQuery& kind : allKindsOfQuery()) {
            for (const DateTime& first : firsts) {
                for (const std::uint32_t duration : durations) {
                    for (const bool box : {false, true}) {
                        CallQuery q = kind;
                        q.durationSeconds = duration;
                        q.holidayBox = box;
                        const auto costs = quoteSeries(q, first, kCells, kStepMs, 2);
                        ASSERT_EQ(costs.size(), static_cast<std::size_t>(kCells));
                        for (int i = 0; i < kCells; ++i) {
                            CallQuery at = q;
                            at.wantUnits = false;
                            at.begin = dateTimeAt(absoluteMs(first) + kStepMs * i);
                            const CallQuote quote = quoteCall(at);
                            SCOPED_TRACE(testing::Message()
                                         << "button " << q.button << " country " << q.country
                                         << " cell " << i << " of " << int{first.day} << "."
                                         << int{first.month} << "." << first.year << ", "
                                         << duration << " s, box " << box);
                            ASSERT_EQ(costs[static_cast<std::size_t>(i)].has_value(),
                                      quote.started);
                            if (quote.started) {
                                EXPECT_EQ(*costs[static_cast<std::size_t>(i)], quote.record.costs);
                            }
                        }
                    }
                }
            }
        }
    }
}

// The longest call the window plans, a month over Christmas and New Year, begun at a few
// hours of the day.
TEST(QuoteSeries, EqualsTheMeteredQuoteOfAMonthsCall) {
    const DateTime first = test::momentAt(20, 12, 1996, 0, 0, 0);
    constexpr int kCells = 3;
    constexpr std::int64_t kStepMs = 9 * 3'600'000;
    CallQuery q;
    q.durationSeconds = 720 * 3600;
    std::vector<CallQuery> kinds;
    q.button = ids::main::Fern;
    kinds.push_back(q);
    q.button = ids::main::Abroad;
    q.country = 21;
    kinds.push_back(q);
    q.country = -1;
    q.button = ids::main::Own;
    q.ownTariff = ownTariff(true);
    kinds.push_back(q);
    for (const CallQuery& kind : kinds) {
        const auto costs = quoteSeries(kind, first, kCells, kStepMs, 3);
        for (int i = 0; i < kCells; ++i) {
            CallQuery at = kind;
            at.wantUnits = false;
            at.begin = dateTimeAt(absoluteMs(first) + kStepMs * i);
            const CallQuote quote = quoteCall(at);
            SCOPED_TRACE(testing::Message() << "button " << kind.button << " cell " << i);
            ASSERT_EQ(costs[static_cast<std::size_t>(i)].has_value(), quote.started);
            if (quote.started) {
                EXPECT_EQ(*costs[static_cast<std::size_t>(i)], quote.record.costs);
            }
        }
    }
}

} // namespace
} // namespace varnoli
