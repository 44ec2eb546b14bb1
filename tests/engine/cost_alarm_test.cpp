/*
 * Checks how a billing period is found, how costs are summed by day, and when cost alarms fire and
 * what they say. The period tests work on Julian day numbers, so month and year ends need no
 * special handling in the comparisons. The alarm tests feed one moment after another into a single
 * CostAlarmState, which remembers what has already fired. Their steps therefore depend on order:
 * each expectation builds on the calls before it.
 */
#include "engine/calendar.h"
#include "engine/cost_alarm.h"

#include <gtest/gtest.h>
#include <vector>

namespace varnoli {
namespace {

using Kind = CostAlarmKind;

// Turns a day number back into a date, so the table below can be written, and failures read, as
// calendar dates.
CivilDate civil(std::int32_t jd) {
    CivilDate d;
    civilFromJulianDay(jd, d.day, d.month, d.year);
    return d;
}

TEST(CostAlarmPeriod, BeginsOnItsDayOfThisMonthOrTheMonthBefore) {
    struct Case {
        CivilDate date;
        int startDay;
        CivilDate start;
        CivilDate next;
    };
    // The start day itself already belongs to the new period: with day 15, 14 March still counts
    // from 15 February, while 15 March opens its own. January falls back to December of the year
    // before.
    const Case cases[] = {
        {{14, 3, 1997}, 15, {15, 2, 1997}, {15, 3, 1997}},
        {{15, 3, 1997}, 15, {15, 3, 1997}, {15, 4, 1997}},
        {{31, 3, 1997}, 15, {15, 3, 1997}, {15, 4, 1997}},
        {{5, 1, 1997}, 15, {15, 12, 1996}, {15, 1, 1997}},
        {{20, 12, 1996}, 15, {15, 12, 1996}, {15, 1, 1997}},
        {{1, 1, 1997}, 1, {1, 1, 1997}, {1, 2, 1997}},
        {{31, 12, 1996}, 1, {1, 12, 1996}, {1, 1, 1997}},
        {{29, 2, 1996}, 28, {28, 2, 1996}, {28, 3, 1996}},
        {{27, 3, 1996}, 28, {28, 2, 1996}, {28, 3, 1996}},
    };
    for (const Case& c : cases) {
        const std::int32_t start = periodStartDay(c.date, c.startDay);
        EXPECT_EQ(civil(start), c.start) << c.date.day << "." << c.date.month;
        EXPECT_EQ(civil(nextPeriodStartDay(start, c.startDay)), c.next)
            << c.date.day << "." << c.date.month;
    }
}

TEST(CostAlarmPeriod, ACallBeganOnTheDayItsDurationLeadsBackTo) {
    const CivilDate end{15, 1, 1997};
    const std::int32_t endDay = julianDay(15, 1, 1997);
    // Logged with its end date: 23:50 plus 20 minutes ended on the 15th, so it began the 14th.
    EXPECT_EQ(callBeginDay(end, 23 * 3600 + 50 * 60, 20 * 60), endDay - 1);
    // Start second plus duration, in whole days of 86400 seconds, is the number of days to go
    // back. 82800 + 3599 = 86399 stays on the end day, 82800 + 3600 = 86400 is one day back, and
    // 43200 + 129600 = 172800 is two.
    EXPECT_EQ(callBeginDay(end, 0, 59), endDay);
    EXPECT_EQ(callBeginDay(end, 23 * 3600, 3599), endDay);
    EXPECT_EQ(callBeginDay(end, 23 * 3600, 3600), endDay - 1);
    EXPECT_EQ(callBeginDay(end, 12 * 3600, 36 * 3600), endDay - 2);
}

TEST(CostAlarmPeriod, DailyCostsSumTheDaysOfARange) {
    DailyCosts costs;
    costs.add(100, Money::fromCents(12));
    costs.add(100, Money::fromCents(24));
    costs.add(130, Money::fromCents(100));
    costs.add(99, Money::fromCents(1000));
    // The range includes its first day and leaves out its last, so adjoining ranges never count a
    // day twice: day 100 gives 12 + 24 = 36, and day 130 joins only when the end is 131.
    EXPECT_EQ(costs.between(100, 130), Money::fromCents(36));
    EXPECT_EQ(costs.between(100, 131), Money::fromCents(136));
    EXPECT_EQ(costs.between(0, 100), Money::fromCents(1000));
    EXPECT_EQ(costs.between(131, 200), Money());
}

class CostAlarmStateTest : public ::testing::Test {
protected:
    // Builds one moment and passes it to the shared state. loggedCents holds the period's costs
    // without the running call, whose costs are given separately in cents.
    std::vector<Kind> at(int cents, std::uint32_t seconds, int loggedCents = 0,
                         std::int32_t period = 1000) {
        CostAlarmMoment m;
        m.callCosts = Money::fromCents(cents);
        m.callSeconds = seconds;
        m.periodStart = period;
        m.periodLogged = Money::fromCents(loggedCents);
        return state.check(limits, m);
    }
    CostLimits limits;
    CostAlarmState state;
};

TEST_F(CostAlarmStateTest, TheCallsLimitsFireOnceWhenReachedAndAgainInTheNextCall) {
    limits.callCents = 100;
    limits.callMinutes = 2;
    EXPECT_EQ(at(96, 119), std::vector<Kind>{});
    // Costs may step over the limit without ever equalling it, here from 96 to 108 with a limit of
    // 100, so the alarm must fire on reaching or passing it.
    EXPECT_EQ(at(108, 119), std::vector<Kind>{Kind::CallCosts});
    EXPECT_EQ(at(120, 119), std::vector<Kind>{});
    EXPECT_EQ(at(120, 120), std::vector<Kind>{Kind::CallTime});
    EXPECT_EQ(at(500, 500), std::vector<Kind>{});
    state.callStarted();
    // Both limits are met exactly and fire in one check, costs before time; the order of the
    // vector is part of the expectation.
    EXPECT_EQ(at(100, 120), (std::vector<Kind>{Kind::CallCosts, Kind::CallTime}));
}

TEST_F(CostAlarmStateTest, ThePeriodWarnsAtItsShareThenAtTheBudgetOncePerPeriod) {
    limits.budgetCents = 2000; // 20 DM, warning at 80 %: 16 DM
    // Logged and running costs count together: 1499 + 100 = 1599 stays just below the warning at
    // 1600, and one cent more reaches it.
    EXPECT_EQ(at(100, 10, 1499), std::vector<Kind>{});
    EXPECT_EQ(at(101, 10, 1499), std::vector<Kind>{Kind::PeriodWarning});
    state.callStarted();
    // A new call in the same period does not warn again.
    EXPECT_EQ(at(200, 10, 1500), std::vector<Kind>{});
    EXPECT_EQ(at(500, 10, 1500), std::vector<Kind>{Kind::Budget});
    state.callStarted();
    EXPECT_EQ(at(600, 10, 2000), std::vector<Kind>{});
    // The next period starts afresh.
    state.callStarted();
    // The changed period start re-arms the period alarms; callStarted alone did not do so above.
    EXPECT_EQ(at(12, 10, 0, 1031), std::vector<Kind>{});
    EXPECT_EQ(at(1700, 10, 0, 1031), std::vector<Kind>{Kind::PeriodWarning});
}

TEST_F(CostAlarmStateTest, ABudgetReachedAtOnceSilencesItsWarning) {
    limits.budgetCents = 1000;
    // 1112 cents pass both the warning at 800 and the budget of 1000. Only the budget is reported,
    // and the skipped warning must not follow in the next check.
    EXPECT_EQ(at(12, 0, 1100), std::vector<Kind>{Kind::Budget});
    EXPECT_EQ(at(24, 0, 1100), std::vector<Kind>{});
}

TEST_F(CostAlarmStateTest, EmptyLimitsNeverFire) {
    limits.warnPercent = 0;
    limits.budgetCents = 1000;
    EXPECT_EQ(at(999, 100000, 0), std::vector<Kind>{});
    // A share of a zero budget is zero, which any cost would reach, so a budget of 0 has to switch
    // off the warning too.
    limits.budgetCents = 0;
    limits.warnPercent = 80;
    EXPECT_EQ(at(1'000'000, 100000, 1'000'000), std::vector<Kind>{});
}

TEST(CostAlarmTexts, TellTheLimitAndTheBudgetUsed) {
    EXPECT_EQ(budgetUsedText(Money::fromCents(1234), 2000),
              "12.34 von 20.00 DM im Abrechnungszeitraum");
    CostLimits limits;
    limits.callCents = 150;
    limits.callMinutes = 30;
    limits.budgetCents = 5000;
    CostAlarmMoment m;
    m.callCosts = Money::fromCents(156);
    m.periodLogged = Money::fromCents(3844);
    // The period's amount is 38.44 logged plus 1.56 for the running call, 40.00 DM. The call time
    // text takes its minutes from the limit, as callSeconds is left unset here.
    EXPECT_EQ(costAlarmText(Kind::CallCosts, limits, m),
              "Das Gespräch kostet 1.56 DM (Grenze 1.50 DM).");
    EXPECT_EQ(costAlarmText(Kind::CallTime, limits, m), "Das Gespräch dauert schon 30 Minuten.");
    limits.callMinutes = 1;
    EXPECT_EQ(costAlarmText(Kind::CallTime, limits, m), "Das Gespräch dauert schon 1 Minute.");
    EXPECT_EQ(costAlarmText(Kind::PeriodWarning, limits, m),
              "80 % des Budgets erreicht: 40.00 von 50.00 DM im Abrechnungszeitraum.");
    EXPECT_EQ(costAlarmText(Kind::Budget, limits, m),
              "Budget erreicht: 40.00 von 50.00 DM im Abrechnungszeitraum.");
}

TEST(CostAlarmLimits, ValuesOutOfRangeFromAHandEditedProfileAreOff) {
    CostLimits wild{-5, 5000, 10'000'000, 31, 150};
    // Bad amounts become 0, which means off, rather than the nearest allowed value. The period's
    // start day has no off value, so 31 becomes 1; a day up to 28 exists in every month.
    EXPECT_EQ(clampedCostLimits(wild), (CostLimits{0, 0, 0, 1, 0}));
    const CostLimits fine{1, 1439, 9'999'999, 28, 99};
    EXPECT_EQ(clampedCostLimits(fine), fine);
}

} // namespace
} // namespace varnoli
