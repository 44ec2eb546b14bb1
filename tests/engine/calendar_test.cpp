/*
 * Checks the calendar arithmetic against known dates: Easter, Julian day numbers, movable feasts,
 * weekends and the holiday decision. Julian day numbers tie the checks together, since dateOf
 * derives its weekday from them and the feasts are expected as offsets from the number of Easter
 * Sunday. The holiday cases run as one parameterised test, in which a row supplies the date, the
 * state of the box and both results: the returned flag and the name.
 */
#include "engine/calendar.h"

#include <gtest/gtest.h>
#include <string>

namespace varnoli {
namespace {

// The weekday comes from julianDay, so a change there also reaches the tests that build their
// dates here. The narrowing casts need values that fit the fields; nothing is range-checked.
DateTime dateOf(int day, int month, int year) {
    DateTime d;
    d.day = static_cast<std::uint8_t>(day);
    d.month = static_cast<std::uint8_t>(month);
    d.year = static_cast<std::uint16_t>(year);
    d.weekday = static_cast<std::uint8_t>(weekdayOfJulianDay(julianDay(day, month, year)));
    return d;
}

TEST(Calendar, EasterSundays) {
    struct Case {
        int year, month, day;
    };
    const Case cases[] = {{1996, 4, 7},  {1997, 3, 30}, {2008, 3, 23}, {2019, 4, 21},
                          {2024, 3, 31}, {2038, 4, 25}, {2100, 3, 28}, {1583, 4, 10},
                          {2285, 3, 22}, {1943, 4, 25}};
    for (const Case& c : cases) {
        EXPECT_EQ(easterSunday(c.year), (MonthDay{c.month, c.day})) << c.year;
    }
}

TEST(Calendar, JulianDayValues) {
    EXPECT_EQ(julianDay(1, 1, 2000), 2451545);
    // The calendar reform dropped ten days, so 15 October 1582 follows 4 October directly and the
    // two numbers differ by one.
    EXPECT_EQ(julianDay(15, 10, 1582), 2299161);
    EXPECT_EQ(julianDay(4, 10, 1582), 2299160);
    EXPECT_EQ(julianDay(29, 2, 2000), 2451604);
    EXPECT_EQ(julianDay(1, 3, 2000), 2451605);
    EXPECT_EQ(julianDay(31, 12, 9998), 5373119);
}

// The truncation through single precision must still give consecutive numbers for
// consecutive days over the whole range it is meant for.
TEST(Calendar, JulianDayIsConsecutiveFrom1583To9998) {
    const std::int32_t first = julianDay(1, 1, 1583);
    const std::int32_t last = julianDay(31, 12, 9998);
    for (std::int32_t jd = first; jd <= last; ++jd) {
        int day = 0;
        int month = 0;
        int year = 0;
        civilFromJulianDay(jd, day, month, year);
        // Going from number to date and back makes one comparison cover both functions. ASSERT
        // ends the loop at the first mismatch, since a broken conversion could otherwise report
        // about three million failures.
        ASSERT_EQ(julianDay(day, month, year), jd) << day << "." << month << "." << year;
    }
}

TEST(Calendar, MovableFeastsOf1996) {
    const std::int32_t e = julianDay(7, 4, 1996);
    EXPECT_EQ(movableFeasts(1996), (MovableFeasts{e - 2, e, e + 1, e + 39, e + 49, e + 50}));
    // Whit Monday ties the largest offset to a real date: 23 days lead from 7 to 30 April and 27
    // more to 27 May.
    EXPECT_EQ(e + 50, julianDay(27, 5, 1996));
}

TEST(Calendar, WeekendFromWeekdayOnly) {
    for (int w = 0; w < 7; ++w) {
        DateTime d = dateOf(1, 5, 2008); // a holiday on a Thursday
        // Overwriting the weekday makes it contradict the date, which shows that the result
        // follows the weekday alone. 0 stands for Sunday and 6 for Saturday.
        d.weekday = static_cast<std::uint8_t>(w);
        EXPECT_EQ(isWeekendDay(d), w == 0 || w == 6) << w;
    }
    EXPECT_EQ(dateOf(1, 1, 2000).weekday, 6);
    EXPECT_FALSE(isWeekendDay(dateOf(1, 5, 2008)));
}

struct HolidayCase {
    int day, month, year;
    bool box;
    bool expected;
    const char* name; // what holidayName holds afterwards
};

class CheckHoliday : public ::testing::TestWithParam<HolidayCase> {};

TEST_P(CheckHoliday, ResultAndName) {
    const HolidayCase& c = GetParam();
    // The name is written only when a named holiday is found, so a start value that matches no
    // holiday shows whether it was left alone.
    std::string name = "vorher";
    EXPECT_EQ(checkHoliday(dateOf(c.day, c.month, c.year), c.box, name), c.expected);
    EXPECT_EQ(name, c.name);
}

// Rows with a named holiday leave the box off, so the true result there can come only from the
// date.
INSTANTIATE_TEST_SUITE_P(Calendar, CheckHoliday,
                         ::testing::Values(
                             // Movable feasts first: 1 May 2008 is Ascension Day.
                             HolidayCase{1, 5, 2008, false, true, "Himmelfahrt"},
                             HolidayCase{5, 4, 1996, false, true, "Karfreitag"},
                             HolidayCase{7, 4, 1996, false, true, "Ostersontag"},
                             HolidayCase{8, 4, 1996, false, true, "Ostermontag"},
                             HolidayCase{16, 5, 1996, false, true, "Himmelfahrt"},
                             HolidayCase{26, 5, 1996, false, true, "Pfingstsontag"},
                             HolidayCase{27, 5, 1996, false, true, "Pfingstmontag"},
                             HolidayCase{1, 5, 1996, false, true, "1.Mai"},
                             HolidayCase{3, 10, 1996, false, true, "Tag der Deutschen Einheit"},
                             HolidayCase{24, 12, 1996, false, true, "Heiligabend"},
                             HolidayCase{25, 12, 1996, false, true, "1.Weihnachtstag"},
                             HolidayCase{26, 12, 1996, false, true, "2.Weihnachtstag"},
                             HolidayCase{31, 12, 1996, false, true, "Silvester"},
                             // Outside May, October and December the box does not count.
                             HolidayCase{1, 1, 1996, false, false, "vorher"},
                             HolidayCase{1, 1, 1996, true, false, "vorher"},
                             HolidayCase{14, 2, 1996, true, false, "vorher"},
                             HolidayCase{15, 3, 1996, true, false, "vorher"},
                             HolidayCase{12, 6, 1996, true, false, "vorher"},
                             HolidayCase{11, 11, 1996, true, false, "vorher"},
                             // In those three months the box decides and the name stays.
                             HolidayCase{2, 5, 1996, true, true, "vorher"},
                             HolidayCase{2, 5, 1996, false, false, "vorher"},
                             HolidayCase{27, 12, 1996, false, false, "vorher"},
                             HolidayCase{27, 12, 1996, true, true, "vorher"},
                             HolidayCase{4, 10, 1996, true, true, "vorher"}));

} // namespace
} // namespace varnoli
