/*
 * Turns single-precision prices into exact millionths and amounts into cents and text; toText
 * builds on roundedCents, so both round alike.
 */
#include "engine/money.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace varnoli {

Money Money::fromFloat(float dm) {
    // NaN and both infinities count as zero, not as the limit.
    if (!std::isfinite(dm)) {
        return Money();
    }
    // Widen first: the float's exact value, not a further rounded one, is what is rounded.
    const double scaled = static_cast<double>(dm) * kScale;
    constexpr auto limit = static_cast<double>(kLimit);
    // Clamped before llround, whose result is unspecified beyond the integer range.
    if (scaled > limit || scaled < -limit) {
        return Money(scaled > 0 ? kLimit : -kLimit);
    }
    return Money(static_cast<std::int64_t>(std::llround(scaled)));
}

std::int64_t Money::roundedCents() const {
    const std::int64_t magnitude = m_value < 0 ? -m_value : m_value;
    constexpr std::int64_t perCent = kScale / 100;
    // Rounding the magnitude makes halves go away from zero: ±125000 millionths give ±13 cents.
    const std::int64_t cents = (magnitude + perCent / 2) / perCent;
    return m_value < 0 ? -cents : cents;
}

std::string Money::toText() const {
    const std::int64_t cents = roundedCents();
    const std::int64_t magnitude = cents < 0 ? -cents : cents;
    char buffer[32];
    // The sign comes from the rounded cents, so -4000 millionths print "0.00".
    std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", cents < 0 ? "-" : "",
                  static_cast<long long>(magnitude / 100), static_cast<long long>(magnitude % 100));
    return buffer;
}

} // namespace varnoli
