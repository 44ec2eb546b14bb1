/*
 * Checks that call costs are summed by the day a call began, whether they come from the log file
 * or from a call just added, and that the limits set on them survive in the profile. The tests
 * write a log in the program's own line format, read it back into daily costs, and ask for the sum
 * between two day numbers. Periods may start on a day other than the first, so the same log is
 * summed in more than one way.
 */
#include "engine/calendar.h"
#include "store/call_log.h"
#include "store/period_costs.h"
#include "store/profile.h"
#include "store_fixture.h"

#include <atomic>

namespace varnoli::test {
namespace {

// The date is the day the call is logged, on which it ended, while the time is the one it began
// at. A call over midnight therefore carries the later day with a late start time.
CallRecord call(int day, int month, int hour, int minute, int durationMinutes, int cents) {
    CallRecord c;
    c.date = {static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month), 1997};
    c.startTime = {static_cast<std::uint8_t>(hour), static_cast<std::uint8_t>(minute), 0};
    c.duration = {static_cast<std::uint8_t>(durationMinutes / 60),
                  static_cast<std::uint8_t>(durationMinutes % 60), 0};
    c.units = 1;
    c.costs = Money::fromCents(cents);
    return c;
}

class PeriodCostsTest : public StoreFixture {
protected:
    QString logPath() const { return exeDir() + "/varnoli.log"; }
    // The total line always states one call and no costs, whatever the entries are, so the sums
    // expected in the tests can only come from the entries.
    void writeLog(const std::vector<QByteArray>& lines) {
        QByteArray text = logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n";
        for (const QByteArray& line : lines) {
            text += line + "\r\n";
        }
        text += logRuleLine() + "\r\n" + logTotalLine(1, Money(), false) + "\r\n";
        writeBytes(logPath(), text);
    }
    // What the log holds for the period starting on startDay that holds the date.
    static Money period(const DailyCosts& costs, CivilDate date, int startDay) {
        // The end day itself is not counted: with start day 15, a call begun on 15 February is
        // outside the period that began on 15 January.
        const std::int32_t start = periodStartDay(date, startDay);
        return costs.between(start, nextPeriodStartDay(start, startDay));
    }
    std::atomic<bool> m_cancel{false};
};

TEST_F(PeriodCostsTest, APeriodFromThe15thCountsTheCallsThatBeganInIt) {
    // Each amount is double the one before, so a sum shows which calls went into it. The second
    // call starts at 23:50 and lasts 20 minutes, which puts its end at 0:10 on the 15th and its
    // beginning on the 14th. The last line has an impossible date, and its 0.50 appears in none of
    // the sums.
    writeLog({
        logEntryLine(call(14, 1, 10, 0, 5, 100)),   // the period before
        logEntryLine(call(15, 1, 23, 50, 20, 200)), // began the 14th, logged on the 15th
        logEntryLine(call(15, 1, 0, 0, 1, 400)),    // the first minute of the period
        logEntryLine(call(20, 1, 9, 0, 3, 800)),
        logEntryLine(call(14, 2, 23, 0, 59, 1600)), // the period's last day
        logEntryLine(call(15, 2, 8, 0, 2, 3200)),   // the next period
        "32.01.1997     10:00:00     00:01:00         001         0.50       City     kaputt",
    });
    const DailyCosts costs = readDailyCosts(logPath(), m_cancel);
    EXPECT_EQ(period(costs, {20, 1, 1997}, 15), Money::fromCents(400 + 800 + 1600));
    EXPECT_EQ(period(costs, {14, 1, 1997}, 15), Money::fromCents(100 + 200));
    // 1 March lies in the period from 15 February to 14 March, so only the last call counts.
    EXPECT_EQ(period(costs, {1, 3, 1997}, 15), Money::fromCents(3200));
    // The same log by calendar months.
    EXPECT_EQ(period(costs, {31, 1, 1997}, 1), Money::fromCents(100 + 200 + 400 + 800));
}

TEST_F(PeriodCostsTest, AnAppendedCallCountsAsItsLogLineWould) {
    // Began 1.2. at 23:30, ended and logged on 2.2. at 00:15.
    const CallRecord crossing = call(2, 2, 23, 30, 45, 250);
    DailyCosts fromRecord;
    // The record is added directly, without a log line. Both ways must take the day back from the
    // 2nd to the 1st, or the sum would change once the log is read again.
    addToDailyCosts(fromRecord, crossing);
    writeLog({logEntryLine(crossing)});
    const DailyCosts fromLog = readDailyCosts(logPath(), m_cancel);
    EXPECT_EQ(fromRecord.between(julianDay(1, 2, 1997), julianDay(2, 2, 1997)),
              Money::fromCents(250));
    EXPECT_EQ(fromLog.between(julianDay(1, 2, 1997), julianDay(2, 2, 1997)), Money::fromCents(250));
}

TEST_F(PeriodCostsTest, AMissingLogHasNoCosts) {
    EXPECT_TRUE(readDailyCosts(exeDir() + "/nichts.log", m_cancel).empty());
}

TEST_F(PeriodCostsTest, TheProfileKeepsTheLimitsAndTakesOnlyValuesInRange) {
    const QString path = exeDir() + "/varnoli.ini";
    {
        Profile profile(path);
        EXPECT_EQ(profile.readCostLimits(), CostLimits{});
        // In the order of the keys checked below: gkosten, gminuten, budget, zeitraum, vorwarnung.
        profile.writeCostLimits({250, 30, 5000, 15, 90});
    }
    EXPECT_EQ(Profile(path).readCostLimits(), (CostLimits{250, 30, 5000, 15, 90}));
    const QByteArray text = readBytes(path);
    for (const char* line :
         {"gkosten=250", "gminuten=30", "budget=5000", "zeitraum=15", "vorwarnung=90"}) {
        EXPECT_TRUE(text.contains(line)) << line;
    }
    // Each key holds a value outside its range or no number. The start day falls back to 1 and the
    // others to 0, each on its own.
    writeBytes(path, "[Varnoli]\r\ngkosten=-1\r\ngminuten=x\r\nbudget=99999999\r\nzeitraum=29\r\n"
                     "vorwarnung=100\r\n");
    EXPECT_EQ(Profile(path).readCostLimits(), (CostLimits{0, 0, 0, 1, 0}));
}

} // namespace
} // namespace varnoli::test
