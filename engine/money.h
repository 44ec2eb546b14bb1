#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnoli {

// An exact amount of DM in 1/10000 DM, so that sums never drift.
class Money {
public:
    static constexpr std::int64_t kScale = 10000;
    // Amounts stop at ±10^14 DM: a hand-made tariff with absurd prices must never wrap a sum
    // around into a negative or small one.
    static constexpr std::int64_t kLimit = 1'000'000'000'000'000'000;

    constexpr Money() = default;
    static constexpr Money fromTenThousandths(std::int64_t v) { return Money(v); }
    static constexpr Money fromCents(std::int64_t cents) {
        return Money(cents > kLimit / 100 ? kLimit : cents < -kLimit / 100 ? -kLimit : cents * 100);
    }
    // A single-precision price from a file or table, rounded to the nearest 1/10000 DM.
    static Money fromFloat(float dm);

    constexpr std::int64_t tenThousandths() const { return m_value; }
    // Rounded half up (away from zero) to whole cents, as shown and logged.
    std::int64_t roundedCents() const;

    // "%.2f" of the amount rounded to cents, e.g. "0.12", "-3.50", "600.00".
    std::string toText() const;
    // Reads "123.45", "0.5", " 7", "-1.20": optional sign, digits, at most one '.' and
    // up to four decimals. Anything else gives nullopt.
    static std::optional<Money> parse(std::string_view text);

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
