#include "platform/timers.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace varnoli {

namespace {

std::int64_t readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class SystemTimeBase : public TimeBase {
public:
    std::int64_t bootNs() const override { return readClock(CLOCK_BOOTTIME); }
    std::int64_t wallNs() const override { return readClock(CLOCK_REALTIME); }
};

std::int64_t floorMod(std::int64_t a, std::int64_t m) {
    const std::int64_t r = a % m;
    return r < 0 ? r + m : r;
}

QTimer* makeWakeTimer(QObject* parent) {
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
}

void armTimer(QTimer* timer, std::int64_t delayNs) {
    // Rounded down: the window system's timers wake up to a millisecond late, and a wake-up
    // up to kSlackNs early counts as on time, so lateness stays within about a millisecond.
    const std::int64_t ms = std::max<std::int64_t>(1, delayNs / 1'000'000);
    timer->start(static_cast<int>(std::min<std::int64_t>(ms, 24LL * 3600 * 1000)));
}

timespec timespecOf(std::int64_t ns) {
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Wall clock minus boot clock: changes only when the wall clock is set.
std::int64_t wallOffset() {
    const std::int64_t boot = readClock(CLOCK_BOOTTIME);
    return readClock(CLOCK_REALTIME) - boot;
}

} // namespace

TimeBase& systemTimeBase() {
    static SystemTimeBase base;
    return base;
}

std::int64_t SecondSchedule::alignedDue(std::int64_t bootNs, std::int64_t wallNs) const {
    // Boot time of the next wall-second start, plus the offset.
    const std::int64_t toBoundary = kSecondNs - floorMod(wallNs, kSecondNs);
    return bootNs + toBoundary + kOffsetNs;
}

TimerStep SecondSchedule::start(std::int64_t bootNs, std::int64_t wallNs) {
    m_nextDue = alignedDue(bootNs, wallNs);
    // Just after a second began the offset may still lie ahead in this second.
    if (m_nextDue - kSecondNs > bootNs) {
        m_nextDue -= kSecondNs;
    }
    return {0, m_nextDue - bootNs};
}

TimerStep SecondSchedule::wake(std::int64_t bootNs, std::int64_t wallNs) {
    TimerStep step;
    if (bootNs + kSlackNs >= m_nextDue) {
        const std::int64_t missed = (bootNs + kSlackNs - m_nextDue) / kSecondNs + 1;
        step.expiries = static_cast<int>(std::min<std::int64_t>(missed, 1 << 30));
        m_nextDue += missed * kSecondNs;
    }
    // Follow the wall clock's phase: of its second starts, take the one nearest to the due
    // time that is still ahead. Counting stays on boot time.
    const std::int64_t aligned = alignedDue(bootNs, wallNs);
    std::int64_t k = (m_nextDue - aligned) / kSecondNs;
    std::int64_t candidate = aligned + k * kSecondNs;
    if (m_nextDue - candidate > kSecondNs / 2) {
        candidate += kSecondNs;
    } else if (candidate - m_nextDue > kSecondNs / 2) {
        candidate -= kSecondNs;
    }
    if (candidate <= bootNs + kSlackNs) {
        candidate += kSecondNs;
    }
    m_nextDue = candidate;
    step.nextWakeNs = m_nextDue - bootNs;
    return step;
}

TimerStep UnitSchedule::start(std::int64_t bootNs, std::int64_t periodNs) {
    m_origin = bootNs;
    m_period = std::max<std::int64_t>(1, periodNs);
    m_count = 0;
    return stepFrom(bootNs);
}

TimerStep UnitSchedule::wake(std::int64_t bootNs) {
    const std::int64_t due = nextDueNs();
    std::int64_t missed = 0;
    if (bootNs + kSlackNs >= due) {
        missed = (bootNs + kSlackNs - due) / m_period + 1;
        m_count += missed;
    }
    TimerStep step = stepFrom(bootNs);
    step.expiries = static_cast<int>(std::min<std::int64_t>(missed, 1 << 30));
    return step;
}

TimerStep UnitSchedule::stepFrom(std::int64_t bootNs) const {
    return {0, std::min(nextDueNs() - bootNs, m_maxWait)};
}

ScheduledTimer::ScheduledTimer(QObject* parent, TimeBase& time)
    : TimerSource(parent), m_time(time) {}

void ScheduledTimer::begin(const TimerStep& first) {
    ++m_generation;
    m_active = true;
    arm(first.nextWakeNs);
}

void ScheduledTimer::stop() {
    ++m_generation;
    m_active = false;
    disarm();
}

void ScheduledTimer::arm(std::int64_t delayNs) {
    if (m_timer == nullptr) {
        m_timer = makeWakeTimer(this);
        connect(m_timer, &QTimer::timeout, this, &ScheduledTimer::onWake);
    }
    armTimer(m_timer, delayNs);
}

void ScheduledTimer::disarm() {
    if (m_timer != nullptr) {
        m_timer->stop();
    }
}

void ScheduledTimer::onWake() {
    if (!m_active) {
        return;
    }
    const TimerStep step = wake();
    arm(step.nextWakeNs);
    // A receiver may stop, restart or even delete us in the middle of a catch-up.
    const QPointer<ScheduledTimer> self(this);
    const unsigned generation = m_generation;
    for (int i = 0; i < step.expiries && self && m_generation == generation; ++i) {
        emit timeout();
    }
}

SecondTicker::SecondTicker(QObject* parent, TimeBase& time)
    : ScheduledTimer(parent, time),
      m_alarm(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (m_alarm < 0) {
        return;
    }
    m_alarmNotifier = new QSocketNotifier(m_alarm, QSocketNotifier::Read, this);
    connect(m_alarmNotifier, &QSocketNotifier::activated, this, [this] {
        // Expired or cut short by a clock change: either way the schedule decides, and the
        // read makes the descriptor quiet again.
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t n = read(m_alarm, &expirations, sizeof expirations);
        onWake();
    });
}

SecondTicker::~SecondTicker() {
    dropAlarm();
}

void SecondTicker::arm(std::int64_t delayNs) {
    if (m_alarm >= 0) {
        // The delay holds to the nanosecond on the wall clock, and the kernel wakes us when the
        // clock is set (a resume from a sleep sets it too), so a tick is never early and a jump
        // moves the phase at once.
        constexpr int flags = TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET;
        const std::int64_t offset = wallOffset();
        itimerspec deadline{};
        deadline.it_value =
            timespecOf(readClock(CLOCK_REALTIME) + std::max<std::int64_t>(1, delayNs));
        if (timerfd_settime(m_alarm, flags, &deadline, nullptr) == 0) {
            // A clock set between our reading and the arming would go unnoticed: wake up now.
            if (std::abs(wallOffset() - offset) > 1'000'000) {
                deadline.it_value = timespecOf(1);
                timerfd_settime(m_alarm, flags, &deadline, nullptr);
            }
            return;
        }
        dropAlarm();
    }
    // Rounded up to the window system's milliseconds: never before the second has begun.
    ScheduledTimer::arm(delayNs + 1'000'000);
}

void SecondTicker::disarm() {
    if (m_alarm >= 0) {
        const itimerspec off{};
        timerfd_settime(m_alarm, 0, &off, nullptr);
    }
    ScheduledTimer::disarm();
}

void SecondTicker::dropAlarm() {
    if (m_alarmNotifier != nullptr) {
        // We may be inside its signal.
        m_alarmNotifier->setEnabled(false);
        m_alarmNotifier->deleteLater();
        m_alarmNotifier = nullptr;
    }
    if (m_alarm >= 0) {
        close(m_alarm);
        m_alarm = -1;
    }
}

bool SecondTicker::start(int periodMs) {
    if (periodMs <= 0) {
        return false;
    }
    begin(m_schedule.start(time().bootNs(), time().wallNs()));
    return true;
}

TimerStep SecondTicker::wake() {
    return m_schedule.wake(time().bootNs(), time().wallNs());
}

UnitTimer::UnitTimer(QObject* parent, TimeBase& time) : ScheduledTimer(parent, time) {}

bool UnitTimer::start(int periodMs) {
    if (periodMs <= 0) {
        stop();
        return false;
    }
    begin(m_schedule.start(time().bootNs(), static_cast<std::int64_t>(periodMs) * 1'000'000));
    return true;
}

void UnitTimer::followTicker(TimerSource* ticker) {
    m_schedule.setMaxWaitNs(std::numeric_limits<std::int64_t>::max());
    connect(ticker, &TimerSource::timeout, this, &UnitTimer::deliverDue);
}

TimerStep UnitTimer::wake() {
    return m_schedule.wake(time().bootNs());
}

} // namespace varnoli
