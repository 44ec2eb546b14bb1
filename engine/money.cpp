#include "engine/money.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace varnoli {

Money Money::fromFloat(float dm) {
    if (!std::isfinite(dm)) {
        return Money();
    }
    // Widen first: the float's exact value, not a further rounded one, is what is rounded.
    const double scaled = static_cast<double>(dm) * kScale;
    constexpr auto limit = static_cast<double>(kLimit);
    if (scaled > limit || scaled < -limit) {
        return Money(scaled > 0 ? kLimit : -kLimit);
    }
    return Money(static_cast<std::int64_t>(std::llround(scaled)));
}

std::int64_t Money::roundedCents() const {
    const std::int64_t magnitude = m_value < 0 ? -m_value : m_value;
    constexpr std::int64_t perCent = kScale / 100;
    const std::int64_t cents = (magnitude + perCent / 2) / perCent;
    return m_value < 0 ? -cents : cents;
}

std::string Money::toText() const {
    const std::int64_t cents = roundedCents();
    const std::int64_t magnitude = cents < 0 ? -cents : cents;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", cents < 0 ? "-" : "",
                  static_cast<long long>(magnitude / 100), static_cast<long long>(magnitude % 100));
    return buffer;
}

std::optional<Money> Money::parse(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t whole = 0;
    int wholeDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (wholeDigits >= 12) {
            return std::nullopt;
        }
        whole = whole * 10 + (text[i] - '0');
        ++wholeDigits;
        ++i;
    }
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (fractionDigits >= kDecimals) {
                return std::nullopt;
            }
            fraction = fraction * 10 + (text[i] - '0');
            ++fractionDigits;
            ++i;
        }
    }
    if (wholeDigits + fractionDigits == 0 || i != text.size()) {
        return std::nullopt;
    }
    for (int d = fractionDigits; d < kDecimals; ++d) {
        fraction *= 10;
    }
    const std::int64_t value = whole * kScale + fraction;
    return Money(negative ? -value : value);
}

} // namespace varnoli
