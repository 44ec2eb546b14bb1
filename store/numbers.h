#pragma once

// Text into numbers. Each reader is named by its rule; the rules differ on purpose, since the
// places they read differ: a dialog field, a command-line value, the tariff editor's decimal
// fields, the profile, the running call's journal, the columns of the call log.

#include "engine/export.h"
#include "engine/money.h"

#include <QByteArrayView>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace varnoli {

// A whole signed 16-bit number: blanks around, an optional sign, ASCII digits only. Anything
// else (empty, letters, a fraction, out of range) gives nothing. Dialog fields read so.
VARNOLI_CORE_EXPORT std::optional<std::int16_t> wholeShort(const QString& text);

// As C's atoi reads it, kept in 16 bits: leading C blanks, an optional sign, the digits that
// follow (wrapping, never overflowing); no digits give 0. The "-ton" value reads so.
VARNOLI_CORE_EXPORT std::int16_t atoiShort(const QString& text);

// The decimal number at the start of the first 19 characters: leading blanks, an optional
// plus sign, digits with an optional separator (point or comma) and an optional exponent; it
// stops at the first character that does not fit, and a text that does not begin with a number
// gives 0. A minus sign is no number here, since a price or a unit length is never negative,
// and gives 0 too. Values beyond the float range give the largest float; the result is always
// finite and not negative. The tariff editor's price and unit length read so.
VARNOLI_CORE_EXPORT float leadingFloat(const QString& text);

// A decimal integer of any sign that fits 64 bits, blanks around, with its full value;
// anything else gives nothing. Profile values read so, and are range-checked on that value.
std::optional<std::int64_t> profileInteger(const QString& text);

// A plain decimal amount of DM and nothing else: an optional sign, up to twelve digits, at most
// one '.' and up to six decimals ("123.45", "0.5", " 7", "-1.20"). Anything else gives
// nothing. The running call's journal reads so.
std::optional<Money> exactAmount(std::string_view text);

// Digits only, at most ten, up to `max`; anything else gives nothing. The journal's counts,
// dates and times read so.
std::optional<unsigned long> digitsUpTo(QByteArrayView text, unsigned long max);

// The call log's columns, read at `pos` (moved past what was read) up to `end`.
namespace logcolumn {

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// An optional '+' and digits, up to 2^32 - 1; nothing without digits or beyond.
inline std::optional<std::uint32_t> readUnsigned(const char*& pos, const char* end) {
    if (pos != end && *pos == '+') {
        ++pos;
    }
    const char* const first = pos;
    std::uint64_t value = 0;
    while (pos != end && isDigit(*pos)) {
        value = value * 10 + static_cast<std::uint64_t>(*pos - '0');
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
        ++pos;
    }
    if (pos == first) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// An optional sign, digits, a point and decimals; decimals beyond Money's are rounded half
// up; fourteen digits of DM at most, and beyond Money's limit the amount saturates there.
inline std::optional<Money> readAmount(const char*& pos, const char* end) {
    constexpr std::int64_t kMaxWhole = 100'000'000'000'000;
    bool negative = false;
    if (pos != end && (*pos == '-' || *pos == '+')) {
        negative = *pos == '-';
        ++pos;
    }
    std::int64_t whole = 0;
    int digits = 0;
    while (pos != end && isDigit(*pos)) {
        if (whole >= kMaxWhole / 10) {
            return std::nullopt;
        }
        whole = whole * 10 + (*pos - '0');
        ++digits;
        ++pos;
    }
    std::int64_t fraction = 0;
    int decimals = 0;
    bool roundUp = false;
    if (pos != end && *pos == '.') {
        ++pos;
        while (pos != end && isDigit(*pos)) {
            if (decimals < Money::kDecimals) {
                fraction = fraction * 10 + (*pos - '0');
            } else if (decimals == Money::kDecimals) {
                roundUp = *pos >= '5';
            }
            ++decimals;
            ++digits;
            ++pos;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    for (int d = std::min(decimals, Money::kDecimals); d < Money::kDecimals; ++d) {
        fraction *= 10;
    }
    const std::int64_t value = whole > Money::kLimit / Money::kScale
                                   ? Money::kLimit
                                   : whole * Money::kScale + fraction + (roundUp ? 1 : 0);
    return Money::fromMillionths(negative ? -value : value);
}

} // namespace logcolumn

} // namespace varnoli
