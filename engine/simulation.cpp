/*
 * Plays a call through a meter on a fake clock, without waiting. Time moves only when these
 * methods set the host's m_clockMs, and unit ends fall due by comparing it with the host's timer
 * deadline. A start fixes the tick grid; runUntil then handles the unit ends due before each tick,
 * then the tick itself, and stopAfter does the same up to the stop. Each unit charged along the
 * way is recorded with its begin, period and price.
 */
#include "engine/simulation.h"

#include "engine/calendar.h"

#include <algorithm>

namespace varnoli {

namespace {
constexpr std::int64_t kDayMs = 86'400'000;
}

std::int64_t absoluteMs(const DateTime& moment) {
    const std::int64_t day = julianDay(moment.day, moment.month, moment.year);
    const std::int64_t seconds = moment.hour * 3600 + moment.minute * 60 + moment.second;
    return day * kDayMs + seconds * 1000 + moment.hundredths * 10;
}

// Splits the count by / and %, so it must not be negative; milliseconds below 10 are dropped. A
// rest of 3,723,450 gives 01:02:03.45.
DateTime dateTimeAt(std::int64_t absoluteMs) {
    const auto jd = static_cast<std::int32_t>(absoluteMs / kDayMs);
    std::int64_t rest = absoluteMs % kDayMs;
    DateTime t = dateOfJulianDay(jd);
    t.hour = static_cast<std::uint8_t>(rest / 3'600'000);
    rest %= 3'600'000;
    t.minute = static_cast<std::uint8_t>(rest / 60'000);
    rest %= 60'000;
    t.second = static_cast<std::uint8_t>(rest / 1000);
    t.hundredths = static_cast<std::uint8_t>(rest % 1000 / 10);
    return t;
}

void SimulationHost::startUnitTimer(std::int64_t periodMs) {
    m_timerRunning = true;
    m_timerPeriodMs = periodMs;
    m_timerDeadlineMs = m_clockMs + periodMs;
    // Counted so that unitEndsBefore notices a restart even when the period stays the same.
    ++m_timerStarts;
}

void SimulationHost::beep(int /*hz*/, int /*ms*/) {
    m_beepMs.push_back(m_clockMs);
}

Simulation::Simulation(const DateTime& begin, bool holidayBox, DisplayTexts texts,
                       const WallClock& clock)
    : m_host(texts, clock), m_meter(m_host, m_host) {
    m_host.m_clockMs = instantOfPlannedBegin(clock, begin);
    m_host.m_holidayBox = holidayBox;
    m_meter.initialize();
    m_meter.secondTick();
}

bool Simulation::start(int button, std::int64_t pressMs) {
    m_host.m_selectedButton = button;
    // Ticks stay on the grid of the tick before the press: pressed 400 ms after it, the call gets
    // its first tick 600 ms later.
    m_tickMs = m_host.m_clockMs;
    m_host.m_clockMs += pressMs;
    m_startMs = m_host.m_clockMs;
    m_secondsRun = 0;
    m_charged.clear();
    m_meter.startCall();
    if (!m_meter.callRunning()) {
        return false;
    }
    m_charged.push_back({1, 0, m_host.m_timerPeriodMs, m_meter.currentPrice()});
    return true;
}

void Simulation::unitEndsBefore(std::int64_t ms) {
    // A period below 1 ms never reaches the timer; the guard keeps this loop finite.
    while (m_meter.callRunning() && m_host.m_timerRunning && m_host.m_timerPeriodMs > 0 &&
           m_host.m_timerDeadlineMs < ms) {
        const std::int64_t due = m_host.m_timerDeadlineMs;
        // The clock stands at the deadline during unitEnd, so a timer started there counts from
        // the deadline and not from the next tick.
        m_host.m_clockMs = due;
        const std::uint64_t starts = m_host.m_timerStarts;
        const Money price = m_meter.currentPrice();
        m_meter.unitEnd();
        if (m_host.m_timerStarts == starts) {
            // Without a restart the next deadline follows from the last one, so no drift builds
            // up.
            m_host.m_timerDeadlineMs = due + m_host.m_timerPeriodMs;
        }
        m_charged.push_back({m_meter.units(), due - m_startMs, m_host.m_timerPeriodMs, price});
    }
}

void Simulation::runUntil(std::uint32_t seconds, const std::function<void(std::uint32_t)>& onTick) {
    while (m_secondsRun < seconds) {
        const std::int64_t tickMs = m_tickMs + (static_cast<std::int64_t>(m_secondsRun) + 1) * 1000;
        unitEndsBefore(tickMs);
        m_host.m_clockMs = tickMs;
        m_meter.secondTick();
        ++m_secondsRun;
        if (onTick) {
            onTick(m_secondsRun);
        }
    }
}

void Simulation::stopAfter(std::int64_t afterMs) {
    const std::int64_t stopMs = m_tickMs + std::int64_t{m_secondsRun} * 1000 + afterMs;
    unitEndsBefore(stopMs);
    // The clock must not run back: a press at 500 ms and a stop at 200 ms, with no tick between,
    // stops at 500.
    m_host.m_clockMs = std::max(m_host.m_clockMs, stopMs);
    m_meter.stopCall();
}

} // namespace varnoli
