#pragma once

// A call as the program runs it, without widgets: the meter, the running call's journal,
// the one-second tick and the unit timer, and the append to the log with what came of it.
// The meter's view (app/meter_view.h) shows it.

#include "engine/meter_host.h"
#include "engine/types.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstddef>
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

// What the meter shows and asks through the window: its controls, the compact window and
// the boxes. Texts are UTF-8, as the meter gives them.
class MeterDisplay {
public:
    virtual ~MeterDisplay() = default;
    virtual bool isHolidayBoxTicked() = 0;
    virtual void tickHolidayBox() = 0;
    virtual bool isButtonSelected(int id) = 0;
    virtual void setButtonEnabled(int id, bool enabled) = 0;
    virtual void setFieldText(int id, const std::string& text) = 0;
    virtual std::string infoFieldText() = 0;
    virtual void setInfoFieldText(const std::string& text) = 0;
    virtual void showInformation(const std::string& text) = 0;
    virtual void openCompactWindow() = 0;
    virtual void showCompactValue(DisplayField field, const std::string& text) = 0;
    virtual void raiseCompactWindow() = 0;
    // Whether the log may be created; nullopt when nobody can answer now.
    virtual std::optional<bool> askCreateLog(const QString& fullPath) = 0;
};

// Told of each step of a call once the meter and the journal have handled it; it only looks
// (the cost alarms).
class CallWatcher {
public:
    virtual ~CallWatcher() = default;
    virtual void callStarted() = 0;
    // After each second tick and unit end.
    virtual void callAdvanced(const CallMeter& meter) = 0;
    virtual void callLogged(const CallRecord& record) = 0;
    // Entries that waited in memory went into the log later.
    virtual void waitingLogged() = 0;
};

class CallSession : public QObject, private MeterHost {
    Q_OBJECT
public:
    // All must outlive the session. clock empty: the local time. The session handles the
    // timers' expiries from now on.
    CallSession(AppState& state, MeterDisplay& display, std::function<DateTime()> clock,
                Beeper& beeper, TimerSource& secondTicker, TimerSource& unitTimer);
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
    // Tries once more to write the entries that wait in memory, waiting at most countWait for
    // a count of the log's totals under way, then going on from the log's total line without
    // it; whether none is left.
    bool writeWaitingEntries(std::chrono::milliseconds countWait);
    // The waiting entries whose journals keep them for the next start.
    std::size_t waitingJournals() const;

    // nullptr: none. Must outlive the session or be taken away first.
    void setWatcher(CallWatcher* watcher) { m_watcher = watcher; }

signals:
    void remoteStopArmChanged(bool armed);

private:
    DateTime currentDateTime() override;
    bool isHolidayBoxTicked() override { return m_display.isHolidayBoxTicked(); }
    void tickHolidayBox() override { m_display.tickHolidayBox(); }
    bool isButtonSelected(int id) override { return m_display.isButtonSelected(id); }
    void setButtonEnabled(int id, bool enabled) override {
        m_display.setButtonEnabled(id, enabled);
    }
    void setFieldText(int id, const std::string& text) override {
        m_display.setFieldText(id, text);
    }
    std::string infoFieldText() override { return m_display.infoFieldText(); }
    void setInfoFieldText(const std::string& text) override { m_display.setInfoFieldText(text); }
    void startUnitTimer(std::int64_t periodMs) override;
    void stopUnitTimer() override;
    void beep(int hz, int ms) override;
    void showInformation(const std::string& text) override { m_display.showInformation(text); }
    void appendToLog(const CallRecord& record) override;
    void armRemoteStop() override { setRemoteStopArmed(true); }
    void disarmRemoteStop() override { setRemoteStopArmed(false); }
    void openCompactWindow() override { m_display.openCompactWindow(); }
    void showCompactValue(DisplayField field, const std::string& text) override {
        m_display.showCompactValue(field, text);
    }
    void raiseCompactWindow() override { m_display.raiseCompactWindow(); }
    MeterSettings meterSettings() override;
    CountryChoice countryChoice() override;
    std::optional<OwnTariff> selectedOwnTariff() override;

    void setRemoteStopArmed(bool armed);

    AppState& m_state;
    MeterDisplay& m_display;
    std::function<DateTime()> m_clock;
    Beeper& m_beeper;
    TimerSource& m_secondTicker;
    TimerSource& m_unitTimer;
    std::unique_ptr<CallMeter> m_meter;
    std::unique_ptr<RunningCallJournal> m_journal;
    bool m_remoteStopArmed = false;
    bool m_stopping = false;
    std::function<void()> m_whenStopped;
    CallWatcher* m_watcher = nullptr;
};

} // namespace varnoli
