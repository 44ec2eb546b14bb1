#include "app/call_session.h"

#include "app/running_call_journal.h"
#include "engine/call_meter.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "platform/timers.h"
#include "store/app_state.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace varnoli {

CallSession::CallSession(AppState& state, CallView& view, std::function<DateTime()> clock,
                         Beeper& beeper, TimerSource& secondTicker, TimerSource& unitTimer)
    : m_state(state), m_view(view), m_clock(std::move(clock)), m_beeper(beeper),
      m_secondTicker(secondTicker), m_unitTimer(unitTimer),
      m_meter(std::make_unique<CallMeter>(static_cast<MeterHost&>(*this), view)),
      m_journal(std::make_unique<RunningCallJournal>(*m_meter, m_state)) {
    connect(&m_secondTicker, &TimerSource::timeout, this, &CallSession::secondTick);
    connect(&m_unitTimer, &TimerSource::timeout, this, &CallSession::unitEnd);
    // After the second's own handling, so a tick that finds a unit end due shows the second
    // first, as before.
    if (auto* unit = qobject_cast<UnitTimer*>(&m_unitTimer)) {
        unit->followTicker(&m_secondTicker);
    }
    m_state.callLog.setWaitingWritten([this] {
        m_journal->waitingLogged();
        if (m_watcher != nullptr) {
            m_watcher->waitingLogged();
        }
    });
}

CallSession::~CallSession() {
    m_state.callLog.setWaitingWritten({});
}

bool CallSession::callRunning() const {
    return m_meter->callRunning();
}

void CallSession::start() {
    if (m_meter->callRunning()) {
        return;
    }
    // Seconds a busy event loop still owes belong to the time before the call.
    m_secondTicker.deliverDue();
    m_meter->startCall();
    m_journal->callStarted();
    if (m_watcher != nullptr) {
        m_watcher->callStarted();
    }
}

void CallSession::stop() {
    // Seconds and units a busy event loop still owes belong to the call.
    if (m_meter->callRunning()) {
        m_secondTicker.deliverDue();
        m_unitTimer.deliverDue();
    }
    const bool running = m_meter->callRunning();
    const bool nested = m_stopping;
    m_stopping = true;
    const std::uint64_t appendsBefore = m_appends;
    m_meter->stopCall();
    // An append has dealt with the journal itself, whatever came of it.
    if (running && m_appends == appendsBefore) {
        m_journal->drop();
    }
    if (!nested) {
        m_stopping = false;
        if (auto done = std::exchange(m_whenStopped, {})) {
            done();
        }
    }
}

void CallSession::whenStopped(std::function<void()> done) {
    if (!m_stopping) {
        done();
        return;
    }
    m_whenStopped = std::move(done);
}

void CallSession::secondTick() {
    m_meter->secondTick();
    m_journal->secondTicked();
    if (m_watcher != nullptr) {
        m_watcher->callAdvanced(*m_meter);
    }
}

void CallSession::unitEnd() {
    m_meter->unitEnd();
    m_journal->unitEnded();
    if (m_watcher != nullptr) {
        m_watcher->callAdvanced(*m_meter);
    }
}

bool CallSession::startSecondTicker() {
    return m_secondTicker.start(1000);
}

void CallSession::stopSecondTicker() {
    m_secondTicker.stop();
}

CallSession::LeftEntries CallSession::writeWaitingEntries(std::chrono::milliseconds countWait) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + countWait;
    // A count that comes back to a log changed meanwhile starts another: waited for too.
    while (!m_state.callLog.writePending()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (!m_state.callLog.countingTotals() || left.count() <= 0 ||
            !m_state.callLog.awaitCount(left)) {
            // Rather than leave them to the next start, they go on from the log's total line;
            // only a log without one, or one that cannot be written, keeps them out.
            if (!m_state.callLog.writePending(true)) {
                return {m_journal->waitingJournals(), m_journal->waitingWithoutJournal()};
            }
            break;
        }
    }
    m_journal->waitingLogged();
    return {};
}

void CallSession::appendToLog(const CallRecord& record) {
    // The journal first holds exactly the entry that goes in, so that a kill during the
    // append can neither lose it nor, at the next start, add it twice.
    ++m_appends;
    m_journal->writeBeforeAppend(record);
    switch (m_state.callLog.appendCallToLog(
        record, [this](const QString& fullPath) { return m_view.askCreateLog(fullPath); })) {
    case AppendOutcome::Logged:
        m_journal->entryLogged();
        if (m_watcher != nullptr) {
            m_watcher->callLogged(record);
        }
        break;
    case AppendOutcome::Declined:
        m_journal->drop();
        break;
    case AppendOutcome::Waiting:
        m_journal->entryWaiting();
        break;
    case AppendOutcome::Unanswered:
        // A log not created for lack of an answer: the next start asks again.
        m_journal->entryLeft();
        break;
    }
}

void CallSession::logChanged() {
    if (m_watcher != nullptr) {
        m_watcher->logChanged();
    }
}

DateTime CallSession::currentDateTime() {
    return m_clock ? m_clock() : localNow();
}

void CallSession::startUnitTimer(std::int64_t periodMs) {
    m_unitTimer.start(
        static_cast<int>(std::clamp<std::int64_t>(periodMs, 1, std::numeric_limits<int>::max())));
}

void CallSession::stopUnitTimer() {
    m_unitTimer.stop();
}

void CallSession::beep(int hz, int ms) {
    m_beeper.beep(hz, ms);
}

void CallSession::setRemoteStopArmed(bool armed) {
    if (m_remoteStopArmed != armed) {
        m_remoteStopArmed = armed;
        emit remoteStopArmChanged(armed);
    }
}

MeterSettings CallSession::meterSettings() {
    const Settings& s = m_state.settings;
    MeterSettings m;
    m.toneEnabled = s.toneEnabled;
    m.toneSeconds = s.toneSeconds;
    m.logEnabled = s.logEnabled;
    m.minimizeDuringCall = s.minimizeDuringCall;
    return m;
}

CountryChoice CallSession::countryChoice() {
    return m_country;
}

std::optional<OwnTariff> CallSession::selectedOwnTariff() {
    if (!m_tariff || *m_tariff < 0 || *m_tariff >= m_state.tariffsInUse()) {
        return std::nullopt;
    }
    return withUtf8Name(m_state.ownTariffs.at(static_cast<std::size_t>(*m_tariff)));
}

} // namespace varnoli
