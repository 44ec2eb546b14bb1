// Timer schedules on given clock readings: alignment, catch-up after stalls, clock jumps.

#include "platform/timers.h"
#include "testing/fakes.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace varnoli;

namespace {

constexpr std::int64_t ms = 1'000'000;
constexpr std::int64_t s = 1000 * ms;

// Boot time and wall time move together unless a test jumps one of them.
struct Clock {
    std::int64_t boot = 5000 * s;
    std::int64_t wall = 1'700'000'000 * s + 300 * ms; // .300 into a second
    void advance(std::int64_t ns) {
        boot += ns;
        wall += ns;
    }
};

struct Ticker {
    Clock clock;
    SecondSchedule schedule;
    std::int64_t wait = schedule.start(clock.boot, clock.wall).nextWakeNs;

    // Sleeps as armed plus `late`, then wakes; returns the expiries.
    int sleep(std::int64_t late = 0) {
        clock.advance(wait + late);
        const TimerStep step = schedule.wake(clock.boot, clock.wall);
        wait = step.nextWakeNs;
        return step.expiries;
    }
    std::int64_t phase() const { return (clock.wall + wait) % s; } // of the next wake
};

} // namespace

TEST(SecondScheduleTest, FiresJustAfterEachWallSecondAndStaysThere) {
    Ticker t;
    EXPECT_EQ(t.wait, 700 * ms + SecondSchedule::kOffsetNs);
    std::int64_t late = 0;
    for (int i = 0; i < 600; ++i) {
        late = (i * 7919 % 4000) * 1000; // 0 to 4 ms of wake-up lateness
        EXPECT_EQ(t.sleep(late), 1) << i;
        EXPECT_EQ(t.phase(), SecondSchedule::kOffsetNs) << i;
    }
}

TEST(SecondScheduleTest, StartJustAfterASecondBeganWaitsOnlyForTheOffset) {
    Clock c;
    const std::int64_t in = SecondSchedule::kOffsetNs / 5;
    c.wall = c.wall / s * s + in;
    SecondSchedule schedule;
    EXPECT_EQ(schedule.start(c.boot, c.wall).nextWakeNs, SecondSchedule::kOffsetNs - in);
}

TEST(SecondScheduleTest, CatchesUpEveryMissedSecondOnce) {
    struct Case {
        std::int64_t stall;
        int expiries;
    };
    for (const Case c : {Case{0, 1}, Case{998 * ms, 1}, Case{1000 * ms, 2}, Case{10 * s, 11},
                         Case{3600 * s + 400 * ms, 3601}}) {
        SCOPED_TRACE(c.stall);
        Ticker t;
        EXPECT_EQ(t.sleep(c.stall), c.expiries);
        // Back on the second's start afterwards, and one per second again.
        EXPECT_EQ(t.phase(), SecondSchedule::kOffsetNs);
        EXPECT_EQ(t.sleep(), 1);
    }
}

TEST(SecondScheduleTest, WakingEarlyCountsOnlyWithinTheSlack) {
    Ticker t;
    t.clock.advance(t.wait - SecondSchedule::kSlackNs / 2);
    EXPECT_EQ(t.schedule.wake(t.clock.boot, t.clock.wall).expiries, 1);

    Ticker early;
    early.clock.advance(early.wait - 100 * ms);
    const TimerStep step = early.schedule.wake(early.clock.boot, early.clock.wall);
    EXPECT_EQ(step.expiries, 0);
    EXPECT_EQ(step.nextWakeNs, 100 * ms);
}

TEST(SecondScheduleTest, NoTickBeforeTheWallSecondHasBegun) {
    // Checked (deliverDue) at any moment around a second's start, a tick is only due once the
    // wall clock shows the new second.
    for (std::int64_t before = 3 * ms; before >= 0; before -= 25'000) {
        SCOPED_TRACE(before);
        Ticker t;
        t.clock.advance(t.wait - before);
        const bool newSecond = t.clock.wall % s < 500 * ms;
        const int expiries = t.schedule.wake(t.clock.boot, t.clock.wall).expiries;
        EXPECT_TRUE(expiries == 0 || newSecond);
        EXPECT_EQ(expiries, before <= SecondSchedule::kSlackNs ? 1 : 0);
    }
}

TEST(SecondScheduleTest, WallClockJumpsMoveThePhaseButNeverTheCount) {
    for (const std::int64_t jump :
         {3600 * s + 400 * ms, -3600 * s - 400 * ms, 250 * ms, -250 * ms, 600 * ms}) {
        SCOPED_TRACE(jump);
        Ticker t;
        EXPECT_EQ(t.sleep(), 1);
        t.clock.wall += jump;
        int total = 0;
        for (int i = 0; i < 30; ++i) {
            total += t.sleep();
        }
        // 30 wake-ups after the jump span 29 to 31 boot seconds; the count follows them.
        EXPECT_GE(total, 29);
        EXPECT_LE(total, 31);
        EXPECT_EQ(t.phase(), SecondSchedule::kOffsetNs);
        EXPECT_EQ(t.sleep(), 1);
    }
}

TEST(UnitScheduleTest, RunsOnAbsoluteDeadlinesWithoutDrift) {
    const std::int64_t period = 2309 * ms;
    std::int64_t boot = 77 * s;
    const std::int64_t origin = boot;
    UnitSchedule unit;
    std::int64_t wait = unit.start(boot, period).nextWakeNs;
    EXPECT_EQ(wait, UnitSchedule::kMaxWaitNs); // long waits are cut into seconds
    std::int64_t expiries = 0;
    for (int i = 0; i < 5000; ++i) {
        boot += wait + (i * 104729 % 3000) * 1000; // up to 3 ms late each wake-up
        const TimerStep step = unit.wake(boot);
        expiries += step.expiries;
        wait = step.nextWakeNs;
        ASSERT_GT(wait, 0);
        ASSERT_LE(wait, UnitSchedule::kMaxWaitNs);
    }
    EXPECT_EQ(expiries, unit.expiries());
    EXPECT_EQ(unit.nextDueNs(), origin + (expiries + 1) * period);
    EXPECT_EQ(expiries, (boot + kSlackNs - origin) / period);
}

TEST(UnitScheduleTest, CatchesUpMissedUnitsAndRestartsFromNow) {
    const std::int64_t period = 90 * s;
    UnitSchedule unit;
    unit.start(0, period);
    EXPECT_EQ(unit.wake(89 * s).expiries, 0);
    EXPECT_EQ(unit.wake(90 * s).expiries, 1);
    EXPECT_EQ(unit.wake(90 * s + 4 * period + 5 * s).expiries, 4); // a sleep of 6 units
    EXPECT_EQ(unit.expiries(), 5);
    EXPECT_EQ(unit.nextDueNs(), 6 * period);

    // A restart counts from the new start with the new period.
    unit.start(500 * s, 12 * s);
    EXPECT_EQ(unit.expiries(), 0);
    EXPECT_EQ(unit.nextDueNs(), 512 * s);
    EXPECT_EQ(unit.wake(511 * s).expiries, 0);
    EXPECT_EQ(unit.wake(536 * s).expiries, 3);
}

// Clock readings the real timers take from the test.
struct FakeTime : TimeBase {
    Clock clock;
    std::int64_t bootNs() const override { return clock.boot; }
    std::int64_t wallNs() const override { return clock.wall; }
};

TEST(TimerSourceTest, DeliverDueHandsOverEachOwedExpiryOnceAndNothingEarly) {
    FakeTime time;
    SecondTicker ticker(nullptr, time);
    UnitTimer unit(nullptr, time);
    int seconds = 0;
    int units = 0;
    QObject::connect(&ticker, &TimerSource::timeout, [&seconds] { ++seconds; });
    QObject::connect(&unit, &TimerSource::timeout, [&units] { ++units; });
    ASSERT_TRUE(ticker.start(1000));
    ASSERT_TRUE(unit.start(4000));

    ticker.deliverDue();
    unit.deliverDue();
    EXPECT_EQ(seconds, 0); // the first second lies 0.7 s ahead
    EXPECT_EQ(units, 0);

    time.clock.advance(19 * s);
    ticker.deliverDue();
    unit.deliverDue();
    EXPECT_EQ(seconds, 19);
    EXPECT_EQ(units, 4);
    ticker.deliverDue();
    unit.deliverDue();
    EXPECT_EQ(seconds, 19);
    EXPECT_EQ(units, 4);

    // A unit timer started now owes nothing for the time before.
    ASSERT_TRUE(unit.start(4000));
    time.clock.advance(3 * s);
    unit.deliverDue();
    EXPECT_EQ(units, 4);

    ticker.stop();
    time.clock.advance(5 * s);
    ticker.deliverDue();
    EXPECT_EQ(seconds, 19);
}

// Following the ticker, the unit timer sleeps until its deadline; a sleep of the computer is
// caught up at the ticker's next second.
TEST(TimerSourceTest, AUnitTimerFollowingTheTickerCatchesUpAtItsSeconds) {
    UnitSchedule schedule;
    schedule.setMaxWaitNs(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(schedule.start(5 * s, 90 * s).nextWakeNs, 90 * s);
    EXPECT_EQ(schedule.wake(50 * s).nextWakeNs, 45 * s);

    FakeTime time;
    FakeTimerSource ticker;
    UnitTimer unit(nullptr, time);
    unit.followTicker(&ticker);
    int units = 0;
    QObject::connect(&unit, &TimerSource::timeout, [&units] { ++units; });
    ASSERT_TRUE(ticker.start(1000));
    ASSERT_TRUE(unit.start(4000));
    time.clock.advance(3 * s);
    ticker.fire();
    EXPECT_EQ(units, 0);
    time.clock.advance(16 * s); // asleep: no timer of the window system ran
    ticker.fire();
    EXPECT_EQ(units, 4);
    ticker.fire(3);
    EXPECT_EQ(units, 4);
    unit.stop();
    time.clock.advance(8 * s);
    ticker.fire();
    EXPECT_EQ(units, 4);
}

// The ticks of a real ticker on a real event loop, the wall clock each read by the base the
// ticker follows. Fails the test when they do not come within 20 s.
std::vector<std::int64_t> realTicks(std::size_t count, TimeBase& time) {
    SecondTicker ticker(nullptr, time);
    QEventLoop loop;
    std::vector<std::int64_t> walls;
    QObject::connect(&ticker, &TimerSource::timeout, &loop, [&] {
        walls.push_back(time.wallNs());
        if (walls.size() == count) {
            loop.quit();
        }
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    EXPECT_TRUE(ticker.start(1000));
    loop.exec();
    EXPECT_EQ(walls.size(), count);
    return walls;
}

// The system's clocks with the wall clock moved so that its next second begins 20 ms after
// the base is made: a ticker's first tick comes then, not up to a second later. The kernel's
// timer the ticker arms is the real one all the same.
class SoonSecondTimeBase : public TimeBase {
public:
    SoonSecondTimeBase() {
        const std::int64_t wall = systemTimeBase().wallNs();
        m_shift = (s - 20 * ms) - wall % s;
    }
    std::int64_t bootNs() const override { return systemTimeBase().bootNs(); }
    std::int64_t wallNs() const override { return systemTimeBase().wallNs() + m_shift; }

private:
    std::int64_t m_shift = 0;
};

// On the system's clocks and a real event loop: each tick finds its second begun, and no
// second ticks twice. How late a tick comes is the benchmark's business, not this test's.
TEST(TimerSourceTest, TheRealTickerFiresInsideTheNextSecond) {
    const std::vector<std::int64_t> walls = realTicks(1, systemTimeBase());
    ASSERT_EQ(walls.size(), 1U);
    EXPECT_GE(walls[0] % s, SecondSchedule::kOffsetNs);
}

TEST(TimerSourceTest, TheRealTickerFiresInsideEachNewSecondOnce) {
    SoonSecondTimeBase time;
    const std::vector<std::int64_t> walls = realTicks(2, time);
    ASSERT_EQ(walls.size(), 2U);
    for (std::size_t i = 0; i < walls.size(); ++i) {
        EXPECT_GE(walls[i] % s, SecondSchedule::kOffsetNs) << i;
    }
    EXPECT_GT(walls[1] / s, walls[0] / s);
}

TEST(TimerSourceTest, RealTimersRefuseAPeriodOfZero) {
    UnitTimer unit;
    EXPECT_FALSE(unit.start(0));
    EXPECT_FALSE(unit.isActive());
    EXPECT_TRUE(unit.start(2309));
    EXPECT_TRUE(unit.isActive());
    unit.stop();
    EXPECT_FALSE(unit.isActive());

    SecondTicker ticker;
    EXPECT_FALSE(ticker.start(0));
    EXPECT_TRUE(ticker.start(1000));
    ticker.stop();
    EXPECT_FALSE(ticker.isActive());
}
