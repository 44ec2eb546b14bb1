#include "platform/clock.h"

#include <QDateTime>
#include <algorithm>
#include <ctime>

namespace varnoli {

DateTime dateTimeOf(const QDateTime& moment) {
    const QDate d = moment.date();
    const QTime t = moment.time();
    DateTime dt;
    dt.hour = static_cast<std::uint8_t>(t.hour());
    dt.minute = static_cast<std::uint8_t>(t.minute());
    dt.second = static_cast<std::uint8_t>(t.second());
    dt.hundredths = static_cast<std::uint8_t>(t.msec() / 10);
    dt.day = static_cast<std::uint8_t>(d.day());
    dt.month = static_cast<std::uint8_t>(d.month());
    dt.year = static_cast<std::uint16_t>(d.year());
    dt.timezone = static_cast<std::int16_t>(moment.offsetFromUtc() / 60);
    dt.weekday = static_cast<std::uint8_t>(d.dayOfWeek() % 7); // Qt: 7 is Sunday
    return dt;
}

DateTime localNow() {
    // Read every second: straight from the C library, which is what QDateTime asks too, but
    // with one look at the zone instead of one for each part read.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    ::tzset(); // a zone changed meanwhile holds from this reading on
    std::tm tm{};
    if (::localtime_r(&now.tv_sec, &tm) == nullptr) {
        return dateTimeOf(QDateTime::currentDateTime());
    }
    DateTime dt;
    dt.hour = static_cast<std::uint8_t>(tm.tm_hour);
    dt.minute = static_cast<std::uint8_t>(tm.tm_min);
    dt.second = static_cast<std::uint8_t>(std::min(tm.tm_sec, 59)); // a leap second is :59
    dt.hundredths = static_cast<std::uint8_t>(now.tv_nsec / 10'000'000);
    dt.day = static_cast<std::uint8_t>(tm.tm_mday);
    dt.month = static_cast<std::uint8_t>(tm.tm_mon + 1);
    dt.year = static_cast<std::uint16_t>(tm.tm_year + 1900);
    dt.timezone = static_cast<std::int16_t>(tm.tm_gmtoff / 60);
    dt.weekday = static_cast<std::uint8_t>(tm.tm_wday);
    return dt;
}

} // namespace varnoli
