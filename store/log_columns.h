#pragma once

// The columns of an entry line in the places this program writes them, read without loops or
// branches; store/log_reader.h reads every other line by the column rules.

#include "engine/money.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace varnoli::writtenline {

// Date, start time and duration as this program writes them, followed by blanks; '9' is a
// digit. Lines in this shape are read eight bytes at a time, any other line by LineReader.
inline constexpr char kWrittenShape[] = "99.99.9999     99:99:99     99:99:99    ";
// The same, then the units and costs as written for up to 999 units and 9999.99 DM, ending at
// byte 61; '?' is any byte (the costs' whole DM are checked on their own).
inline constexpr char kWrittenAmounts[] =
    "99.99.9999     99:99:99     99:99:99         999      ????.99???";
inline constexpr std::size_t kUnitsAt = 45;
inline constexpr std::size_t kWholeAt = 54;
inline constexpr std::size_t kCentsAt = 59;
inline constexpr std::size_t kWrittenAmountsEnd = 61;
static_assert(std::string_view(kWrittenAmounts).starts_with(kWrittenShape));

template <std::size_t N>
struct ShapeBytes {
    static constexpr std::size_t kWords = (N - 1) / 8;
    static_assert(N - 1 == kWords * 8);
    // Per byte: which bits must have which value (a digit's high nibble is 3), and where the
    // digits' low nibbles are.
    unsigned char mask[N - 1] = {};
    unsigned char value[N - 1] = {};
    unsigned char low[N - 1] = {};
};

template <std::size_t N>
constexpr ShapeBytes<N> shapeBytes(const char (&shape)[N]) {
    ShapeBytes<N> b;
    for (std::size_t i = 0; i + 1 < N; ++i) {
        const bool digit = shape[i] == '9';
        const bool any = shape[i] == '?';
        b.mask[i] = any ? 0x00 : digit ? 0xF0 : 0xFF;
        b.value[i] = any ? 0x00 : digit ? 0x30 : static_cast<unsigned char>(shape[i]);
        b.low[i] = digit ? 0x0F : 0x00;
    }
    return b;
}
inline constexpr auto kShapeBytes = shapeBytes(kWrittenShape);
inline constexpr auto kAmountsBytes = shapeBytes(kWrittenAmounts);

template <typename T = std::uint64_t>
inline T wordAt(const unsigned char* bytes, std::size_t at) {
    T word = 0;
    std::memcpy(&word, bytes + at, sizeof word);
    return word;
}

// Whether a line has the shape; the bytes are loaded the same way as the masks, so byte
// order does not matter.
template <std::size_t N>
[[gnu::always_inline]] inline bool hasShape(const unsigned char* bytes,
                                            const ShapeBytes<N>& shape) {
    constexpr std::uint64_t kSix = 0x0606060606060606U;
    constexpr std::uint64_t kSixteen = 0x1010101010101010U;
    std::uint64_t wrong = 0;
    for (std::size_t w = 0; w < ShapeBytes<N>::kWords; ++w) {
        const std::uint64_t word = wordAt(bytes, w * 8);
        const std::uint64_t low = wordAt(shape.low, w * 8);
        // A low nibble above 9 carries into bit 4 when 6 is added.
        wrong |= ((word & wordAt(shape.mask, w * 8)) ^ wordAt(shape.value, w * 8)) |
                 (((word & low) + (kSix & low)) & (kSixteen & (low << 1)));
    }
    return wrong == 0;
}

inline bool hasWrittenShape(const char* line, std::size_t size) {
    return size >= sizeof kWrittenShape - 1 &&
           hasShape(reinterpret_cast<const unsigned char*>(line), kShapeBytes);
}

inline unsigned digitAt(const unsigned char* bytes, std::size_t at) {
    return static_cast<unsigned>(bytes[at] - '0');
}

// The units and costs of a line that has the written shape with its amounts: what
// LineReader reads from such bytes, without its loops and branches; false for any other
// line, which LineReader then reads. Lines with a zone or an info text are longer than the
// shape.
[[gnu::always_inline]] inline bool readWrittenAmounts(const char* line, std::size_t size,
                                                      std::uint32_t& units, Money& costs) {
    if (size < sizeof kWrittenAmounts - 1) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(line);
    if (!hasShape(bytes, kAmountsBytes) || digitAt(bytes, kWrittenAmountsEnd) < 10) {
        return false;
    }
    // The whole DM in four places, from the left blanks (as many as three) and then digits;
    // the bytes are loaded as a little-endian number, the first place lowest.
    const auto place = [bytes](std::size_t i) -> std::uint32_t { return bytes[kWholeAt + i]; };
    const std::uint32_t whole = place(0) | place(1) << 8 | place(2) << 16 | place(3) << 24;
    const std::uint32_t high = (whole >> 4) & 0x0F0F0F0FU;
    const std::uint32_t low = whole & 0x0F0F0F0FU;
    const std::uint32_t blank = (~high & 0x01010101U) * 0xFFU; // all ones where a blank is
    if ((high | 0x01010101U) != 0x03030303U || ((low + 0x06060606U) & 0x10101010U) != 0 ||
        (low & blank) != 0 || (blank & (blank + 1)) != 0 || (blank >> 24) != 0) {
        return false;
    }
    const std::uint32_t pairs = (low * 10 + (low >> 8)) & 0x00FF00FFU;
    const std::uint32_t dm = (pairs * 100 + (pairs >> 16)) & 0xFFFFU;
    units = digitAt(bytes, kUnitsAt) * 100 + digitAt(bytes, kUnitsAt + 1) * 10 +
            digitAt(bytes, kUnitsAt + 2);
    const auto cents =
        static_cast<std::int64_t>(digitAt(bytes, kCentsAt) * 10 + digitAt(bytes, kCentsAt + 1));
    costs = Money::fromMillionths(static_cast<std::int64_t>(dm) * Money::kScale +
                                  cents * (Money::kScale / 100));
    return true;
}

} // namespace varnoli::writtenline
