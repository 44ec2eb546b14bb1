#include "store/call_log.h"

#include <gtest/gtest.h>

namespace varnoli::test {
namespace {

CallRecord exampleCall() {
    CallRecord call;
    call.date = {21, 12, 1996};
    call.startTime = {9, 5, 3};
    call.duration = {0, 12, 34};
    call.units = 7;
    call.costs = Money::fromCents(84);
    call.callKind = CallKind::City;
    call.infoText = "M";
    return call;
}

TEST(LogEntryLine, ExampleCallColumnForColumn) {
    const QByteArray expected = "21.12.1996     09:05:03     00:12:34         007"
                                "         0.84       City     M";
    EXPECT_EQ(logEntryLine(exampleCall()), expected);
    // 75 bytes on disk with CR LF, plus zone text and info text.
    EXPECT_EQ(logEntryLine(exampleCall()).size() + 2, 75 + 4 + 1);
}

TEST(LogEntryLine, NumbersWiderThanTheirColumnsWidenTheLine) {
    CallRecord call = exampleCall();
    call.units = 12345;
    call.costs = Money::fromCents(148140);
    call.date = {1, 2, 2001};
    call.duration = {23, 59, 59};
    EXPECT_EQ(logEntryLine(call), "01.02.2001     09:05:03     23:59:59         12345"
                                  "      1481.40       City     M");
}

struct ZoneCase {
    CallKind kind;
    ForeignZone foreignZone;
    const char* country;
    bool holiday;
    const char* holidayName;
    const char* zoneText;
};

class LogZoneText : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(LogZoneText, FollowsKindZoneAndHoliday) {
    const ZoneCase& c = GetParam();
    CallRecord call = exampleCall();
    call.callKind = c.kind;
    call.countryZone = c.foreignZone;
    call.countryName = c.country;
    call.isHoliday = c.holiday;
    call.holidayName = c.holidayName;
    EXPECT_EQ(logZoneText(call), QByteArray(c.zoneText));
    EXPECT_TRUE(logEntryLine(call).endsWith(QByteArray(c.zoneText) + "     M"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LogZoneText,
    ::testing::Values(
        ZoneCase{CallKind::City, ForeignZone::Euro1, "", false, "", "City"},
        ZoneCase{CallKind::Region50, ForeignZone::Euro1, "", false, "", "Region <50km"},
        ZoneCase{CallKind::Region200, ForeignZone::Euro1, "", false, "", "Region <200km"},
        ZoneCase{CallKind::Fern, ForeignZone::Euro1, "", true, "Ostermontag", "Fern  Ostermontag"},
        ZoneCase{CallKind::Abroad, ForeignZone::Euro2, "Frankreich", false, "",
                 "Euro 2  Frankreich"},
        ZoneCase{CallKind::Abroad, ForeignZone::World4, "Neuseeland", true, "1. Weihnachtstag",
                 "Welt 4  Neuseeland  1. Weihnachtstag"},
        ZoneCase{CallKind::Abroad, ForeignZone::Euro1, "\xC3\x96sterreich", true, "",
                 "Euro 1  \xC3\x96sterreich  "},
        ZoneCase{CallKind::Own, ForeignZone::Euro1, "", false, "", " "},
        // Values outside the enums never crash and never read a table past its end.
        ZoneCase{static_cast<CallKind>(17), ForeignZone::Euro1, "", false, "", " "},
        ZoneCase{CallKind::Abroad, static_cast<ForeignZone>(-3), "X", false, "", "X"}));

TEST(LogEntryLine, ControlCharactersBecomeBlanks) {
    CallRecord call = exampleCall();
    call.infoText = "a\r\nb\tc\x7F"
                    "d\xC2\x85"
                    "e\xE2\x80\xA8"
                    "f";
    call.callKind = CallKind::Abroad;
    call.countryName = "Bel\ngien";
    call.isHoliday = true;
    call.holidayName = "Neu\rjahr";
    const QByteArray line = logEntryLine(call);
    EXPECT_TRUE(line.endsWith("Euro 1  Bel gien  Neu jahr     a  b c d e f")) << line.data();
    for (const char c : line) {
        EXPECT_GE(static_cast<unsigned char>(c), 0x20);
    }
}

TEST(LogEntryLine, InvalidUtf8IsReplacedNotCopied) {
    CallRecord call = exampleCall();
    call.infoText = "M\xFF";
    EXPECT_TRUE(logEntryLine(call).endsWith("M\xEF\xBF\xBD"));
}

} // namespace
} // namespace varnoli::test
