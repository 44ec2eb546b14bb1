// Every reader of text into numbers, each by its rule.
#include "store/numbers.h"

#include <QString>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>

namespace varnoli {
namespace {

// The same texts through every reader, side by side: where the rules part.
TEST(NumberReaders, SideBySide) {
    using I16 = std::optional<std::int16_t>;
    using I64 = std::optional<std::int64_t>;
    using U32 = std::optional<std::uint32_t>;
    using Cents = std::optional<std::int64_t>; // a log amount, in millionths of a DM
    // An empty optional means that the reader refuses the text, while atoi and leading have no way
    // to refuse and give 0. The row 40000 shows the difference: it is too large for a signed
    // 16-bit number, so whole refuses it, atoi wraps it to 40000 - 65536 = -25536, and the wider
    // readers take it as it is. In the last row the seventh decimal is rounded, 0.1234565 to
    // 123457 millionths.
    const struct {
        const char* text;
        I16 whole;
        std::int16_t atoi;
        float leading;
        I64 profile;
        U32 logUnsigned;
        Cents logAmount;
        const char* logRest; // what the log amount reader leaves
    } cases[] = {
        {"12", 12, 12, 12.0F, 12, 12, 12'000'000, ""},
        {" 12 ", 12, 12, 12.0F, 12, std::nullopt, std::nullopt, " 12 "},
        {"+7", 7, 7, 7.0F, 7, 7, 7'000'000, ""},
        {"-3", -3, -3, 0.0F, -3, std::nullopt, -3'000'000, ""},
        {"1.5", std::nullopt, 1, 1.5F, std::nullopt, 1, 1'500'000, ""},
        {"1,5", std::nullopt, 1, 1.5F, std::nullopt, 1, 1'000'000, ",5"},
        {"12x", std::nullopt, 12, 12.0F, std::nullopt, 12, 12'000'000, "x"},
        {"x12", std::nullopt, 0, 0.0F, std::nullopt, std::nullopt, std::nullopt, "x12"},
        {"", std::nullopt, 0, 0.0F, std::nullopt, std::nullopt, std::nullopt, ""},
        {"40000", std::nullopt, -25536, 40000.0F, 40000, 40000, 40'000'000'000, ""},
        {"4294967296", std::nullopt, 0, 4294967296.0F, 4294967296, std::nullopt,
         4'294'967'296'000'000, ""},
        {"0.1234565", std::nullopt, 0, 0.1234565F, std::nullopt, 0, 123'457, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(wholeShort(text), c.whole);
        EXPECT_EQ(atoiShort(text), c.atoi);
        EXPECT_EQ(leadingFloat(text), c.leading);
        EXPECT_EQ(profileInteger(text), c.profile);
        const std::string_view bytes(c.text);
        // The log readers take the position by reference and move it past what they have read, so
        // it must be set back to the start before the second reader runs.
        const char* pos = bytes.data();
        EXPECT_EQ(logcolumn::readUnsigned(pos, bytes.data() + bytes.size()), c.logUnsigned);
        pos = bytes.data();
        const std::optional<Money> amount = logcolumn::readAmount(pos, bytes.data() + bytes.size());
        // The amount is unpacked to its count of millionths, so that a refusal and a value can
        // both be compared with the optional in the table.
        EXPECT_EQ(amount ? std::optional(amount->millionths()) : std::nullopt, c.logAmount);
        // After 1,5 the amount reader stands on the comma and leaves ",5". When it refuses a text,
        // as with x12, the position has not moved and the whole text is left.
        EXPECT_EQ(std::string_view(pos, bytes.data() + bytes.size() - pos),
                  std::string_view(c.logRest));
    }
}

TEST(WholeShort, TakesOnlyAWholeSixteenBitNumber) {
    // An empty pair of braces is a refusal. The limits are tried from both sides, 32767 against
    // 32768 and -32768 against -32769, and the last row is a digit of another script, which does
    // not count as one.
    const struct {
        const char* text;
        std::optional<std::int16_t> value;
    } cases[] = {
        {"8", 8},         {" 8 ", 8},         {"-3", -3},          {"+4", 4},
        {"32767", 32767}, {"-32768", -32768}, {"32768", {}},       {"-32769", {}},
        {"", {}},         {"  ", {}},         {"8.5", {}},         {"abc", {}},
        {"1 2", {}},      {"-", {}},          {"99999999999", {}}, {"٣", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholeShort(QString::fromUtf8(c.text)), c.value) << c.text;
    }
}

TEST(AtoiShort, ReadsLikeAtoiWrappedTo16Bits) {
    // Only the low 16 bits are kept and read as signed: 65541 - 65536 = 5, and -32769 + 65536 =
    // 32767. The long run of nines gives -1 for the reason worked out in the next test.
    const struct {
        const char* text;
        std::int16_t value;
    } cases[] = {
        {"5", 5},          {"  \t-12x", -12},
        {"+7", 7},         {"", 0},
        {"-", 0},          {"x5", 0},
        {"- 5", 0},        {"32767", 32767},
        {"32768", -32768}, {"65536", 0},
        {"65541", 5},      {"-32768", -32768},
        {"-32769", 32767}, {"99999999999999999999999", -1},
        {"007", 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(atoiShort(QString::fromUtf8(c.text)), c.value) << c.text;
    }
}

TEST(AtoiShort, HugeDigitRunNeverOverflows) {
    // 10^k mod 65536 is 0 from k = 16 on, so any power of ten that long wraps to 0.
    EXPECT_EQ(atoiShort(QStringLiteral("1") + QString(5000, QLatin1Char('0'))), 0);
    // No integer type holds 5000 digits, so the value has to be cut down while the digits are read
    // and not at the end.
    EXPECT_EQ(atoiShort(QString(5000, QLatin1Char('9'))),
              static_cast<std::int16_t>(-1)); // 10^n - 1 wraps to 65535
}

// Prices and unit lengths: never negative, never infinite or NaN.
TEST(LeadingFloat, ReadsTheNumberAtTheStartOfNineteenCharacters) {
    // A negative number becomes 0 and one too large becomes FLT_MAX, so 3.4e38 still fits and
    // 3.5e38 is capped. The last row has 18 zeros before the 1, which makes the 1 the nineteenth
    // character; the 2 behind it is cut off and the result is 1, not 12.
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"0.12", 0.12F},
        {"0,12", 0.12F}, // a German decimal comma
        {"1,5", 1.5F},
        {"  2.5e1x", 25.0F},
        {"  -2.5e1x", 0.0F},
        {"-0.60", 0.0F},
        {" -1", 0.0F},
        {"+-1", 0.0F},
        {"+3", 3.0F},
        {".5", 0.5F},
        {"5.", 5.0F},
        {"1e", 1.0F}, // an "e" without digits ends the number
        {"1,5,3", 1.5F},
        {"90 Sekunden", 90.0F},
        {"", 0.0F},
        {"abc", 0.0F},
        {"-", 0.0F},
        {".", 0.0F},
        {"nan", 0.0F},
        {"inf", 0.0F},
        {"0x10", 0.0F},
        {"-0", 0.0F},
        {"1e400", FLT_MAX},
        {"-1e400", 0.0F},
        {"3.4e38", 3.4e38F},
        {"3.5e38", FLT_MAX},
        {"1e39", FLT_MAX},
        {"1e-400", 0.0F},
        // Only the first 19 characters count.
        {"00000000000000000012", 1.0F},
    };
    for (const auto& c : cases) {
        const float read = leadingFloat(QString::fromUtf8(c.text));
        EXPECT_EQ(read, c.value) << c.text;
        // The comparison above treats -0.0 and 0.0 as equal, so the sign has to be tested
        // separately.
        EXPECT_TRUE(std::isfinite(read) && !std::signbit(read)) << c.text;
    }
    EXPECT_FALSE(std::signbit(leadingFloat(QStringLiteral("-0"))));
}

TEST(ExactAmount, TakesPlainDecimalTextsOnly) {
    // Unlike the log reader, this one refuses a seventh decimal instead of rounding it, and
    // refuses any text left over, so 1,20 gives nothing. Twelve digits before the point are the
    // most it takes: 999999999999.999999 passes and 1000000000000 does not.
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"0.84", 840000},
        {"  7", 7000000},
        {"-1.20", -1200000},
        {"+2.5", 2500000},
        {".5", 500000},
        {"12.", 12000000},
        {"0.123456", 123456},
        {"0.1234567", std::nullopt},
        {"999999999999.999999", 999999999999999999},
        {"1000000000000", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1,20", std::nullopt},
        {"1.2x", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Money> m = exactAmount(c.text);
        // This stops the test on a mismatch, because the check below reads the expected value and
        // needs it to be there whenever the amount is.
        ASSERT_EQ(m.has_value(), c.expected.has_value()) << c.text;
        if (m) {
            EXPECT_EQ(m->millionths(), *c.expected) << c.text;
        }
    }
}

} // namespace
} // namespace varnoli
