#pragma once

#include "engine/export.h"
#include "engine/types.h"

#include <array>
#include <cstdint>
#include <string>

namespace varnoli {

struct MonthDay {
    int month = 0;
    int day = 0;
    friend bool operator==(const MonthDay&, const MonthDay&) = default;
};

// Day numbers of Good Friday, Easter Sunday, Easter Monday, Ascension Day, Whit Sunday and
// Whit Monday, in this order.
using MovableFeasts = std::array<std::int32_t, 6>;

// Julian day number; 1.1.2000 is 2451545. The decimal products are truncated as single
// precision floats, which matches exact arithmetic for the years 1583 to 9998.
VARNOLI_CORE_EXPORT std::int32_t julianDay(int day, int month, int year);
MonthDay easterSunday(int year);
MovableFeasts movableFeasts(int year);

// Saturday or Sunday, from the weekday field alone.
bool isWeekendDay(const DateTime& date);

// True on a named holiday (its name is stored in holidayName) and, in May, October and
// December only, on any other day while the box is ticked. holidayName is never emptied.
bool checkHoliday(const DateTime& date, bool boxTicked, std::string& holidayName);

// Weekday (0 = Sunday) of a Julian day number.
int weekdayOfJulianDay(std::int32_t jd);
// Gregorian day, month and year of a Julian day number (for day numbers from 15.10.1582 on).
void civilFromJulianDay(std::int32_t jd, int& day, int& month, int& year);
// The start of a Julian day: its date and weekday, the time 0:00.
DateTime dateOfJulianDay(std::int32_t jd);

} // namespace varnoli
