/*
 * Converts dates to Julian day numbers and back, and decides whether a date is a holiday. Feasts
 * tied to Easter lie a fixed number of days from Easter Sunday, so movableFeasts needs one Easter
 * calculation plus offsets, and checkHoliday compares day numbers before it looks up the fixed
 * dates. No state is kept between calls.
 */
#include "engine/calendar.h"

namespace varnoli {

namespace {

// Integer part of a product with a decimal constant, taken through single precision.
std::int32_t truncatedProduct(double constant, std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<float>(constant * value));
}

// Indexed like MovableFeasts; a new order here must be followed there and in kFeastTestOrder.
constexpr const char* kFeastNames[6] = {"Karfreitag",  "Ostersontag",   "Ostermontag",
                                        "Himmelfahrt", "Pfingstsontag", "Pfingstmontag"};

// Easter Sunday, Easter Monday, Good Friday, Ascension, Whit Sunday, Whit Monday.
constexpr int kFeastTestOrder[6] = {1, 2, 0, 3, 4, 5};

} // namespace

std::int32_t julianDay(int day, int month, int year) {
    std::int32_t y = year;
    std::int32_t m = month + 1;
    // January and February count towards the year before, which puts the leap day at the end of
    // the counted year. 1.1.2000 has y 1999 and m 14, so j starts as 428 + 730134 + 1 + 1720995 =
    // 2451558.
    if (month <= 2) {
        y = year - 1;
        m = month + 13;
    }
    std::int32_t j = truncatedProduct(30.6001, m) + truncatedProduct(365.25, y) + day + 1720995;
    // The bound is 15.10.1582 packed the same way: (1582 * 12 + 10) * 31 + 15. From there on the
    // Gregorian century correction applies, for 1.1.2000 2 - 19 + 4 = -13.
    if ((year * 12 + month) * 31 + day >= 588829) {
        const std::int32_t a = truncatedProduct(0.01, y);
        j = j + 2 - a + truncatedProduct(0.25, a);
    }
    return j;
}

MonthDay easterSunday(int year) {
    const std::int32_t g = year % 19;
    const std::int32_t c = year / 100;
    const std::int32_t e = year % 100;
    const std::int32_t s = c / 4;
    const std::int32_t t = c % 4;
    const std::int32_t u = (8 * c + 13) / 25;
    const std::int32_t h = (19 * g + c - s - u + 15) % 30;
    const std::int32_t mu = (11 * h + g) / 319;
    const std::int32_t i = e / 4;
    const std::int32_t k = e % 4;
    // k and h together reach at most 32, so adding 32 keeps the remainder from going negative.
    const std::int32_t lambda = (2 * t + 2 * i - k - h + mu + 32) % 7;
    const std::int32_t n = (h - mu + lambda + 90) / 25;
    const std::int32_t total = h - mu + lambda + n + 19;
    // For 2024 the total is 31, so 31 March; for 2000 it is 55 = 32 + 23, so 23 April.
    const std::int32_t q = total / 32;
    return MonthDay{q == 1 ? 4 : 3, total % 32};
}

MovableFeasts movableFeasts(int year) {
    const MonthDay easter = easterSunday(year);
    const std::int32_t e = julianDay(easter.day, easter.month, year);
    return MovableFeasts{e - 2, e, e + 1, e + 39, e + 49, e + 50};
}

bool isWeekendDay(const DateTime& date) {
    return date.weekday == 0 || date.weekday == 6;
}

bool checkHoliday(const DateTime& date, bool boxTicked, std::string& holidayName) {
    // The movable feasts come first: when Ascension falls on 1 May, as in 2008, the name is
    // "Himmelfahrt".
    const MovableFeasts feasts = movableFeasts(date.year);
    const std::int32_t today = julianDay(date.day, date.month, date.year);
    for (const int feast : kFeastTestOrder) {
        if (today == feasts[static_cast<std::size_t>(feast)]) {
            holidayName = kFeastNames[feast];
            return true;
        }
    }
    const char* name = nullptr;
    switch (date.month) {
    case 5:
        name = date.day == 1 ? "1.Mai" : nullptr;
        break;
    case 10:
        name = date.day == 3 ? "Tag der Deutschen Einheit" : nullptr;
        break;
    case 12:
        switch (date.day) {
        case 24:
            name = "Heiligabend";
            break;
        case 25:
            name = "1.Weihnachtstag";
            break;
        case 26:
            name = "2.Weihnachtstag";
            break;
        case 31:
            name = "Silvester";
            break;
        default:
            break;
        }
        break;
    default:
        return false;
    }
    if (name != nullptr) {
        holidayName = name;
        return true;
    }
    return boxTicked;
}

int weekdayOfJulianDay(std::int32_t jd) {
    // 1.1.2000 gives 2451546 % 7 = 6, a Saturday.
    const std::int32_t w = (jd + 1) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

void civilFromJulianDay(std::int32_t jd, int& day, int& month, int& year) {
    // Richards' algorithm for the Gregorian calendar.
    const std::int64_t f = jd + 1401 + (((4LL * jd + 274277) / 146097) * 3) / 4 - 38;
    const std::int64_t e = 4 * f + 3;
    // g counts the days since 1 March: 306 for 1.1.2000, hence h = 1532, day 1 and month 1.
    const std::int64_t g = (e % 1461) / 4;
    const std::int64_t h = 5 * g + 2;
    day = static_cast<int>((h % 153) / 5 + 1);
    month = static_cast<int>((h / 153 + 2) % 12 + 1);
    // Needs the month just computed: January and February get one year added, because the count
    // starts in March.
    year = static_cast<int>(e / 1461 - 4716 + (14 - month) / 12);
}

DateTime dateOfJulianDay(std::int32_t jd) {
    int day = 1;
    int month = 1;
    int year = 1;
    civilFromJulianDay(jd, day, month, year);
    DateTime t;
    t.day = static_cast<std::uint8_t>(day);
    t.month = static_cast<std::uint8_t>(month);
    t.year = static_cast<std::uint16_t>(year);
    t.weekday = static_cast<std::uint8_t>(weekdayOfJulianDay(jd));
    return t;
}

} // namespace varnoli
