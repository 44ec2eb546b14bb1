#pragma once

#include "engine/export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnoli {

// An exact amount of DM in millionths of a DM, so that sums never drift: every own-tariff
// price of up to six decimals adds up exactly.
class VARNOLI_CORE_EXPORT Money {
public:
    static constexpr int kDecimals = 6;
    static constexpr std::int64_t kScale = 1'000'000;
    // Amounts stop at ±10^12 DM: a hand-made tariff with absurd prices must never wrap a sum
    // around into a negative or small one.
    static constexpr std::int64_t kLimit = 1'000'000'000'000'000'000;

    constexpr Money() = default;
    static constexpr Money fromMillionths(std::int64_t v) { return Money(v); }
    static constexpr Money fromCents(std::int64_t cents) {
        constexpr std::int64_t perCent = kScale / 100;
        return Money(cents > kLimit / perCent    ? kLimit
                     : cents < -kLimit / perCent ? -kLimit
                                                 : cents * perCent);
    }
    // A single-precision price from a file or table, rounded to the nearest millionth.
    static Money fromFloat(float dm);

    constexpr std::int64_t millionths() const { return m_value; }
    // Rounded half up (away from zero) to whole cents, as shown and logged.
    std::int64_t roundedCents() const;

    // "%.2f" of the amount rounded to cents, e.g. "0.12", "-3.50", "600.00".
    std::string toText() const;

    constexpr Money& operator+=(Money o) {
        *this = *this + o;
        return *this;
    }
    // Both operands lie within ±kLimit, so the plain sum cannot overflow before clamping.
    friend constexpr Money operator+(Money a, Money b) { return Money(a.m_value + b.m_value); }
    friend constexpr Money operator*(Money a, std::int64_t n) {
        if (a.m_value != 0 && (n > kLimit / (a.m_value < 0 ? -a.m_value : a.m_value) ||
                               n < -kLimit / (a.m_value < 0 ? -a.m_value : a.m_value))) {
            return Money((a.m_value < 0) == (n < 0) ? kLimit : -kLimit);
        }
        return Money(a.m_value * n);
    }
    friend constexpr auto operator<=>(Money, Money) = default;

private:
    constexpr explicit Money(std::int64_t v)
        : m_value(v < -kLimit  ? -kLimit
                  : v > kLimit ? kLimit
                               : v) {}
    std::int64_t m_value = 0;
};

} // namespace varnoli
