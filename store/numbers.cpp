/*
 * Turns text into numbers under differing rules. atoiShort and leadingFloat take the prefix that
 * reads and give 0 when there is none, so their callers cannot tell bad input from a zero. The
 * other functions want the whole text to be a number, apart from blanks some of them skip, and
 * give nullopt otherwise. The functions share no state, and none follows the locale's decimal
 * separator.
 */
#include "store/numbers.h"

#include <cfloat>
#include <charconv>
#include <string>

namespace varnoli {

namespace {

constexpr qsizetype kLeadingFloatChars = 19;

// Narrower than QChar::isDigit, which also takes digits of other scripts; the casts to char in
// leadingFloat rely on that.
bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isCBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::optional<std::int16_t> wholeShort(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    if (i == t.size()) {
        return std::nullopt;
    }
    long value = 0;
    for (; i < t.size(); ++i) {
        if (!(t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))) {
            return std::nullopt;
        }
        value = value * 10 + (t[i].unicode() - u'0');
        // Tested after each digit, so value never passes 327689 and a long row of digits cannot
        // overflow it. 32768 itself is let through because "-32768" fits a short; the test after
        // the sign turns "32768" away.
        if (value > 32768) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > 32767) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

// Stops at the first character that is no digit, so "12abc" gives 12. A number too large is kept
// modulo 65536: "70000" gives 4464, and "40000" gives -25536.
std::int16_t atoiShort(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    qsizetype i = 0;
    while (i < bytes.size() && isCBlank(bytes.at(i))) {
        ++i;
    }
    bool negative = false;
    if (i < bytes.size() && (bytes.at(i) == '+' || bytes.at(i) == '-')) {
        negative = bytes.at(i) == '-';
        ++i;
    }
    std::uint16_t value = 0; // unsigned arithmetic wraps by definition
    for (; i < bytes.size() && bytes.at(i) >= '0' && bytes.at(i) <= '9'; ++i) {
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(bytes.at(i) - '0'));
    }
    if (negative) {
        value = static_cast<std::uint16_t>(0u - value);
    }
    return static_cast<std::int16_t>(value);
}

// Gives a value from 0 to FLT_MAX out of the first 19 characters, leading blanks included. What
// follows the number is ignored, so "1,5 x" gives 1.5, and a minus sign gives 0.
float leadingFloat(const QString& text) {
    const QString t = text.left(kLeadingFloatChars);
    qsizetype i = 0;
    while (i < t.size() && t[i].isSpace()) {
        ++i;
    }
    // The accepted prefix, spelled for from_chars (point as separator, no plus sign).
    std::string number;
    if (i < t.size() && t[i] == QLatin1Char('-')) {
        return 0.0F;
    }
    if (i < t.size() && t[i] == QLatin1Char('+')) {
        ++i;
    }
    int digits = 0;
    for (; i < t.size() && isAsciiDigit(t[i]); ++i, ++digits) {
        number += static_cast<char>(t[i].unicode());
    }
    // German users type a comma; either separator is taken.
    if (i < t.size() && (t[i] == QLatin1Char('.') || t[i] == QLatin1Char(','))) {
        ++i;
        number += '.';
        for (; i < t.size() && isAsciiDigit(t[i]); ++i, ++digits) {
            number += static_cast<char>(t[i].unicode());
        }
    }
    // Digits on both sides of the separator count, so ",5" and "5," read while "," alone gives 0.
    if (digits == 0) {
        return 0.0F;
    }
    bool negativeExponent = false;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        // Reads ahead with an index and a string of its own, so that number stays as it is until
        // an exponent digit turns up: "12e" gives 12.
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < t.size() && (t[j] == QLatin1Char('+') || t[j] == QLatin1Char('-'))) {
            negativeExponent = t[j] == QLatin1Char('-');
            if (negativeExponent) {
                exponent += '-';
            }
            ++j;
        }
        const qsizetype firstExponentDigit = j;
        for (; j < t.size() && isAsciiDigit(t[j]); ++j) {
            exponent += static_cast<char>(t[j].unicode());
        }
        // An "e" without digits is not part of the number.
        if (j > firstExponentDigit) {
            number += exponent;
        } else {
            negativeExponent = false;
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // The mantissa has at most 19 digits, so only the exponent's sign decides.
        return negativeExponent ? 0.0F : FLT_MAX;
    }
    if (error != std::errc() || !(value >= 0.0)) {
        return 0.0F;
    }
    // A value such as 1e39 fits a double but not a float, and converting it would be undefined.
    if (value > static_cast<double>(FLT_MAX)) {
        return FLT_MAX;
    }
    return static_cast<float>(value);
}

// Empty text, other characters after the digits and a value beyond 64 bits all clear ok and give
// nullopt.
std::optional<std::int64_t> profileInteger(const QString& value) {
    bool ok = false;
    const qlonglong number = value.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(number) : std::nullopt;
}

// Works in integers, so that no amount is rounded: "12.5" gives whole 12 and fraction 5, padded to
// 500000, together 12500000 millionths. A comma or a blank after the number makes it fail.
std::optional<Money> exactAmount(std::string_view text) {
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
        // Twelve digits, leading zeros included, keep the scaled value below 10^18 and so within
        // 64 bits.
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
            // Surplus decimals are refused, even zeros, instead of being cut off.
            if (fractionDigits >= Money::kDecimals) {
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
    for (int d = fractionDigits; d < Money::kDecimals; ++d) {
        fraction *= 10;
    }
    const std::int64_t value = whole * Money::kScale + fraction;
    return Money::fromMillionths(negative ? -value : value);
}

std::optional<unsigned long> digitsUpTo(QByteArrayView text, unsigned long max) {
    if (text.isEmpty() || text.size() > 10) {
        return std::nullopt;
    }
    unsigned long value = 0;
    const char* end = text.data() + text.size();
    // For an unsigned type from_chars takes neither sign nor blanks, and ptr short of end shows a
    // trailing character, as in "12a".
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value > max) {
        return std::nullopt;
    }
    return value;
}

} // namespace varnoli
