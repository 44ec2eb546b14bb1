/*
 * Checks Money, which keeps amounts as whole millionths: conversion from float, rounding to cents
 * for display, and arithmetic that stops at plus or minus kLimit instead of overflowing.
 */
#include "engine/money.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace varnoli;

// Conversion must round, not truncate, or 0.12F would become 119999. Finite amounts that are too
// large stop at the limit, while NaN and infinity become zero.
TEST(Money, FloatPricesRoundToMillionths) {
    const struct {
        float dm;
        std::int64_t expected;
    } cases[] = {
        {0.12F, 120000},      // stored as 0.119999997
        {0.16F, 160000},      // stored as 0.159999996
        {0.12345F, 123450},   // stored as 0.123450004
        {0.0000015F, 2},      // stored as 0.00000150000005
        {7.654321F, 7654321}, // stored as 7.65432119
        {-0.12F, -120000},
        {NAN, 0}, // no amount at all, as from a damaged file
        {INFINITY, 0},
        {FLT_MAX, Money::kLimit},
        {-FLT_MAX, -Money::kLimit},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Money::fromFloat(c.dm).millionths(), c.expected) << c.dm;
    }
}

TEST(Money, ShownRoundedHalfUpToCents) {
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {
        {0, "0.00"},           {120000, "0.12"},     {4999, "0.00"},
        {5000, "0.01"},        {-5000, "-0.01"},     {-3500000, "-3.50"},
        {600000000, "600.00"}, {99995000, "100.00"}, {Money::kLimit, "1000000000000.00"},
    };
    // Only the text is rounded, with negative halves going away from zero: 5000 millionths are
    // half a cent and show as 0.01, -5000 as -0.01. A carry may run through all digits, as 99.995
    // becomes 100.00.
    for (const auto& c : cases) {
        EXPECT_EQ(Money::fromMillionths(c.value).toText(), c.text) << c.value;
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
    // Twenty-one amounts of about 10^18 millionths would exceed 64 bits, so each addition has to
    // stop at the limit.
    for (int i = 0; i < 20; ++i) {
        huge += Money::fromFloat(FLT_MAX);
    }
    EXPECT_EQ(huge.millionths(), Money::kLimit);
    EXPECT_EQ((Money::fromFloat(-FLT_MAX) * 3).millionths(), -Money::kLimit);
    // The plain product would overflow, so the limit must be applied without first computing it in
    // 64 bits.
    EXPECT_EQ((price * INT64_MAX).millionths(), Money::kLimit);
    EXPECT_EQ(Money::fromCents(INT64_MAX).millionths(), Money::kLimit);
    EXPECT_EQ(Money::fromCents(INT64_MIN).millionths(), -Money::kLimit);

    // Six decimals add up without loss: 1000 units at 0.12345 DM are 123.45 DM.
    EXPECT_EQ((Money::fromFloat(0.12345F) * 1000).toText(), "123.45");
}
