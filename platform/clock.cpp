#include "platform/clock.h"

#include <QDateTime>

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
    return dateTimeOf(QDateTime::currentDateTime());
}

} // namespace varnoli
