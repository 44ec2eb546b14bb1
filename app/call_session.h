#pragma once

// A call as the program runs it, without widgets: the meter with the country and own tariff
// chosen for it, the running call's journal, the one-second tick and the unit timer, and the
// append to the log with what came of it. The meter shows itself through the view
// (app/meter_view.h), which it is given directly.

#include "engine/meter_host.h"
#include "engine/types.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace varnoli {

struct AppState;
class Beeper;
class CallMeter;
struct CallRecord;
class RunningCallJournal;
class TimerSource;

// The meter's display as the window gives it, with the one question a call's append asks.
class CallView : public MeterDisplay {
public:
    // Whether the log may be created; nullopt when nobody can answer now.
    virtual std::optional<bool> askCreateLog(const QString& fullPath) = 0;
};

// Told of each step of a call once the meter and the journal have handled it, and of the log
// the calls go into; it only looks (the cost alarms). The session is the one that tells it.
class CallWatcher {
public:
    virtual ~CallWatcher() = default;
    virtual void callStarted() = 0;
    // After each second tick and unit end.
    virtual void callAdvanced(const CallMeter& meter) = 0;
    virtual void callLogged(const CallRecord& record) = 0;
    // Entries that waited in memory went into the log later.
    virtual void waitingLogged() = 0;
    // The log was chosen anew or deleted, or is there to be read for the first time.
    virtual void logChanged() = 0;
};

class CallSession : public QObject, private MeterHost {
    Q_OBJECT
public:
    // All must outlive the session. clock empty: the local time. The session handles the
    // timers' expiries from now on.
    CallSession(AppState& state, CallView& view, std::function<DateTime()> clock, Beeper& beeper,
                TimerSource& secondTicker, TimerSource& unitTimer);
    ~CallSession() override;

    CallMeter& meter() { return *m_meter; }
    const CallMeter& meter() const { return *m_meter; }
    bool callRunning() const;

    // "Starten" and "Stoppen"; a start during a call and a stop without one do nothing.
    void start();
    void stop();
    // Whether a stop is under way: its append may wait in a box's loop.
    bool stopping() const { return m_stopping; }
    // Runs done once the stop under way has returned (at once when none is).
    void whenStopped(std::function<void()> done);
    // The timers' expiries.
    void secondTick();
    void unitEnd();
    bool startSecondTicker();
    void stopSecondTicker();

    // Whether a remote stop may act now: armed by each call start, disarmed by its stop.
    bool remoteStopArmed() const { return m_remoteStopArmed; }
    // The entries still waiting in memory: those whose journals keep them for the next start,
    // and those whose journal could never be written.
    struct LeftEntries {
        std::size_t kept = 0;
        std::size_t lost = 0;
        bool none() const { return kept == 0 && lost == 0; }
    };
    // Tries once more to write the entries that wait in memory, waiting at most countWait for
    // a count of the log's totals under way, then going on from the log's total line without
    // it; what is left.
    LeftEntries writeWaitingEntries(std::chrono::milliseconds countWait);

    // The meter's choices, read at each start: the country of the dialog or of a call from
    // outside (its values stay when the choice no longer counts), and the own tariff last
    // chosen from the menu, nullopt until one is.
    const CountryChoice& country() const { return m_country; }
    void setCountry(const CountryChoice& country) { m_country = country; }
    std::optional<std::int16_t> chosenTariff() const { return m_tariff; }
    void chooseTariff(std::int16_t index) { m_tariff = index; }

    // nullptr: none. Must outlive the session or be taken away first.
    void setWatcher(CallWatcher* watcher) { m_watcher = watcher; }
    // The log was chosen anew or deleted, or is there to be read for the first time: tells the
    // watcher.
    void logChanged();

signals:
    void remoteStopArmChanged(bool armed);

private:
    DateTime currentDateTime() override;
    void startUnitTimer(std::int64_t periodMs) override;
    void stopUnitTimer() override;
    void beep(int hz, int ms) override;
    void appendToLog(const CallRecord& record) override;
    void armRemoteStop() override { setRemoteStopArmed(true); }
    void disarmRemoteStop() override { setRemoteStopArmed(false); }
    MeterSettings meterSettings() override;
    CountryChoice countryChoice() override;
    std::optional<OwnTariff> selectedOwnTariff() override;

    void setRemoteStopArmed(bool armed);

    AppState& m_state;
    CallView& m_view;
    std::function<DateTime()> m_clock;
    Beeper& m_beeper;
    TimerSource& m_secondTicker;
    TimerSource& m_unitTimer;
    std::unique_ptr<CallMeter> m_meter;
    std::unique_ptr<RunningCallJournal> m_journal;
    bool m_remoteStopArmed = false;
    bool m_stopping = false;
    // Appends begun; a stop that began none still has its journal to drop.
    std::uint64_t m_appends = 0;
    std::function<void()> m_whenStopped;
    CallWatcher* m_watcher = nullptr;
    CountryChoice m_country;
    std::optional<std::int16_t> m_tariff;
};

} // namespace varnoli
