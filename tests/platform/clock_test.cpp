#include "platform/clock.h"
#include "tests/support/zone.h"

#include <QDateTime>
#include <QTimeZone>
#include <cstdlib>
#include <gtest/gtest.h>

namespace varnoli {
namespace {

DateTime record(int h, int m, int s, int hs, int day, int month, int year, int tz, int weekday) {
    DateTime dt;
    dt.hour = static_cast<std::uint8_t>(h);
    dt.minute = static_cast<std::uint8_t>(m);
    dt.second = static_cast<std::uint8_t>(s);
    dt.hundredths = static_cast<std::uint8_t>(hs);
    dt.day = static_cast<std::uint8_t>(day);
    dt.month = static_cast<std::uint8_t>(month);
    dt.year = static_cast<std::uint16_t>(year);
    dt.timezone = static_cast<std::int16_t>(tz);
    dt.weekday = static_cast<std::uint8_t>(weekday);
    return dt;
}

TEST(Clock, DateTimeOfGivesTheSystemClocksRecord) {
    const QTimeZone cet = QTimeZone(3600);
    const struct Case {
        QDateTime moment;
        DateTime want;
    } cases[] = {
        // Sunday is weekday 0, not Qt's 7.
        {QDateTime(QDate(1996, 12, 22), QTime(7, 42, 5, 0), cet),
         record(7, 42, 5, 0, 22, 12, 1996, 60, 0)},
        // Hundredths are cut: 23:59:59.990 stays in its second.
        {QDateTime(QDate(1996, 12, 31), QTime(23, 59, 59, 990), cet),
         record(23, 59, 59, 99, 31, 12, 1996, 60, 2)},
        {QDateTime(QDate(1997, 1, 4), QTime(18, 3, 0, 9), cet),
         record(18, 3, 0, 0, 4, 1, 1997, 60, 6)},
        {QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0, 505), QTimeZone::utc()),
         record(0, 0, 0, 50, 29, 2, 2024, 0, 4)},
        {QDateTime(QDate(2030, 6, 3), QTime(12, 30, 45, 120), QTimeZone(-16200)),
         record(12, 30, 45, 12, 3, 6, 2030, -270, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment.toString(Qt::ISODateWithMs).toStdString());
        EXPECT_EQ(dateTimeOf(c.moment), c.want);
    }
}

// The reading of now agrees with what the system's date and time say, in zones off the full
// hour and on both sides of UTC, and follows a zone set while the program runs.
TEST(Clock, LocalNowIsTheSystemClocksRecordInTheZoneInForce) {
    const test::ScopedZone keep("UTC");
    for (const char* zone : {"Europe/Berlin", "America/St_Johns", "Asia/Kathmandu",
                             "Pacific/Kiritimati", "Pacific/Pago_Pago", "UTC"}) {
        SCOPED_TRACE(zone);
        // Set as another part of the program would, without telling the C library.
        setenv("TZ", zone, 1);
        for (int attempt = 0;; ++attempt) {
            const DateTime now = localNow();
            DateTime said = dateTimeOf(QDateTime::currentDateTime());
            if (said.second != now.second && attempt < 5) {
                continue; // a second began in between
            }
            said.hundredths = now.hundredths;
            EXPECT_EQ(now, said);
            break;
        }
    }
}

} // namespace
} // namespace varnoli
