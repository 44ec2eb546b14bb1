#pragma once

// Drift-free timers. Both count on CLOCK_BOOTTIME, which keeps running while the computer
// sleeps, because the call goes on: after a sleep or a stall every missed expiry is caught up
// with one timeout() each. Their wake-ups (single shot, re-armed every time) never decide the
// count.
//
// SecondTicker: fires half a millisecond after each wall-clock second begins, woken by a timer
// of the kernel's on the wall clock itself (timerfd), which is never early and is cut short when
// the clock is set. The count follows the elapsed boot time; the wall clock only sets the phase.
// A wall-clock jump therefore moves the phase but never adds or drops seconds.
//
// UnitTimer: start(period) runs on absolute deadlines start + n * period; start() again
// restarts from "now" with the new period. It wakes on the window system's timer
// (Qt::PreciseTimer).
//
// The main window holds both as TimerSource, so tests can use FakeTimerSource
// (testing/fakes.h) and fire them by hand.

#include "engine/export.h"

#include <QObject>
#include <cstdint>

class QSocketNotifier;
class QTimer;

namespace varnoli {

// The clocks the timers read; tests inject their own.
class TimeBase {
public:
    virtual ~TimeBase() = default;
    virtual std::int64_t bootNs() const = 0; // CLOCK_BOOTTIME
    virtual std::int64_t wallNs() const = 0; // ns since the epoch, wall clock
};
// The system's clocks.
VARNOLI_CORE_EXPORT TimeBase& systemTimeBase();

// A wake-up this close before a deadline counts as reaching it (the unit timer's: the window
// system's timer may wake that early, see armTimer).
inline constexpr std::int64_t kSlackNs = 1'000'000;

// What a timer does at each wake-up: how many expiries are due now and when to wake next.
struct TimerStep {
    int expiries = 0;
    std::int64_t nextWakeNs = 0; // from now
};

// Schedule of the second ticker, plain logic on given clock readings.
class SecondSchedule {
public:
    // Fire this long after the second begins. The ticker's alarm is never early on the wall
    // clock, so the offset only has to stay above the slack.
    static constexpr std::int64_t kOffsetNs = 500'000;
    // A check (deliverDue) this close before the due time counts. Below the offset, so a tick
    // always finds the new second begun.
    static constexpr std::int64_t kSlackNs = 100'000;
    static constexpr std::int64_t kSecondNs = 1'000'000'000;

    // First wake-up: the start of the next wall second plus the offset.
    TimerStep start(std::int64_t bootNs, std::int64_t wallNs);
    TimerStep wake(std::int64_t bootNs, std::int64_t wallNs);

    std::int64_t nextDueNs() const { return m_nextDue; }

private:
    std::int64_t alignedDue(std::int64_t bootNs, std::int64_t wallNs) const;
    std::int64_t m_nextDue = 0; // boot time of the next expiry
};

// Schedule of the unit timer: deadlines origin + n * period on boot time.
class UnitSchedule {
public:
    // Longest single wait, so that a sleep (during which the window system's monotonic timer
    // stands still) delays the catch-up by at most this much.
    static constexpr std::int64_t kMaxWaitNs = 1'000'000'000;

    TimerStep start(std::int64_t bootNs, std::int64_t periodNs);
    TimerStep wake(std::int64_t bootNs);
    // Someone else checks at least once a second (UnitTimer::followTicker): wait for the
    // deadline only.
    void setMaxWaitNs(std::int64_t ns) { m_maxWait = ns; }

    std::int64_t nextDueNs() const { return m_origin + (m_count + 1) * m_period; }
    std::int64_t expiries() const { return m_count; }

private:
    TimerStep stepFrom(std::int64_t bootNs) const;
    std::int64_t m_origin = 0;
    std::int64_t m_period = 1;
    std::int64_t m_count = 0; // expiries delivered since start
    std::int64_t m_maxWait = kMaxWaitNs;
};

// A timer as the main window uses it.
class VARNOLI_CORE_EXPORT TimerSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts (or restarts from now) with the period in ms; false and not running if it
    // cannot start (a period of 0 or less).
    virtual bool start(int periodMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Delivers at once every expiry that is due, as the next wake-up would. A call starts and
    // stops only after this: seconds that passed before the start stay out of it, and those
    // missed during it are all in it when it stops.
    virtual void deliverDue() = 0;

signals:
    void timeout();
};

// What both timers share: the window system's timer that wakes them, and the delivery of
// every expiry a wake-up finds due.
class VARNOLI_CORE_EXPORT ScheduledTimer : public TimerSource {
    Q_OBJECT
public:
    void stop() override;
    bool isActive() const override { return m_active; }
    void deliverDue() override { onWake(); }

protected:
    ScheduledTimer(QObject* parent, TimeBase& time);
    // Marks the timer running and sleeps until the first wake-up.
    void begin(const TimerStep& first);
    // The schedule's step at a wake-up.
    virtual TimerStep wake() = 0;
    // Sleeps until the next wake-up, by default on the window system's timer, which may wake
    // up to kSlackNs early.
    virtual void arm(std::int64_t delayNs);
    virtual void disarm();
    void onWake();
    TimeBase& time() const { return m_time; }

private:
    TimeBase& m_time;
    QTimer* m_timer = nullptr; // made at the first arm()
    bool m_active = false;
    unsigned m_generation = 0; // changes at every start and stop
};

// One timeout() per wall-clock second; start() ignores the period beyond checking it.
class VARNOLI_CORE_EXPORT SecondTicker : public ScheduledTimer {
    Q_OBJECT
public:
    explicit SecondTicker(QObject* parent = nullptr, TimeBase& time = systemTimeBase());
    ~SecondTicker() override;
    bool start(int periodMs = 1000) override;

private:
    TimerStep wake() override;
    void arm(std::int64_t delayNs) override;
    void disarm() override;
    void dropAlarm();
    SecondSchedule m_schedule;
    int m_alarm = -1; // timerfd on CLOCK_REALTIME; -1: the window system's timer instead
    QSocketNotifier* m_alarmNotifier = nullptr;
};

class VARNOLI_CORE_EXPORT UnitTimer : public ScheduledTimer {
    Q_OBJECT
public:
    explicit UnitTimer(QObject* parent = nullptr, TimeBase& time = systemTimeBase());
    bool start(int periodMs) override;
    // Checks for due expiries at each of the ticker's seconds instead of waking once a second
    // itself: during a call the ticker's wake-ups are the only ones besides the deadlines, and
    // the catch-up after a sleep comes with the ticker's.
    void followTicker(TimerSource* ticker);

private:
    TimerStep wake() override;
    UnitSchedule m_schedule;
};

} // namespace varnoli
