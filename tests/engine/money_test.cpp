#include "engine/money.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace varnoli;

TEST(Money, FloatPricesRoundToTenThousandths) {
    const struct {
        float dm;
        std::int64_t expected;
    } cases[] = {
        {0.12F, 1200}, // stored as 0.119999997
        {0.16F, 1600}, // stored as 0.159999996
        {0.00015F, 2}, // stored as 0.000150000007
        {-0.12F, -1200},
        {NAN, 0}, // no amount at all, as from a damaged file
        {INFINITY, 0},
        {FLT_MAX, Money::kLimit},
        {-FLT_MAX, -Money::kLimit},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Money::fromFloat(c.dm).tenThousandths(), c.expected) << c.dm;
    }
}

TEST(Money, ShownRoundedHalfUpToCents) {
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {
        {0, "0.00"},         {1200, "0.12"},     {49, "0.00"},
        {50, "0.01"},        {-50, "-0.01"},     {-35000, "-3.50"},
        {6000000, "600.00"}, {999950, "100.00"}, {Money::kLimit, "100000000000000.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Money::fromTenThousandths(c.value).toText(), c.text) << c.value;
    }
}

TEST(Money, SumsAreExactAndStopAtTheLimit) {
    Money costs;
    const Money price = Money::fromFloat(0.12F);
    for (int i = 0; i < 5000; ++i) {
        costs += price;
    }
    EXPECT_EQ(costs.toText(), "600.00");
    EXPECT_EQ(price * 5000, costs);

    Money huge = Money::fromFloat(FLT_MAX);
    for (int i = 0; i < 20; ++i) {
        huge += Money::fromFloat(FLT_MAX);
    }
    EXPECT_EQ(huge.tenThousandths(), Money::kLimit);
    EXPECT_EQ((Money::fromFloat(-FLT_MAX) * 3).tenThousandths(), -Money::kLimit);
    EXPECT_EQ((price * INT64_MAX).tenThousandths(), Money::kLimit);
}

TEST(Money, ParsesPlainDecimalTextsOnly) {
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"0.84", 8400},
        {"  7", 70000},
        {"-1.20", -12000},
        {"+2.5", 25000},
        {".5", 5000},
        {"12.", 120000},
        {"0.1234", 1234},
        {"0.12345", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1,20", std::nullopt},
        {"1.2x", std::nullopt},
        {"123456789012345", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Money> m = Money::parse(c.text);
        ASSERT_EQ(m.has_value(), c.expected.has_value()) << c.text;
        if (m) {
            EXPECT_EQ(m->tenThousandths(), *c.expected) << c.text;
        }
    }
}
