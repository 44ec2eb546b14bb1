#pragma once

#include "engine/call_meter.h"
#include "engine/export.h"
#include "engine/meter_host.h"
#include "engine/wall_clock.h"
#include "res/ids.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnoli {

// Milliseconds on a fake clock: Julian day number × 86 400 000 plus the time of day, without
// zone; a WallClock (engine/wall_clock.h) reads them as UTC instants.
VARNOLI_CORE_EXPORT std::int64_t absoluteMs(const DateTime& moment);
// The date and time of an absolute millisecond count, weekday included.
VARNOLI_CORE_EXPORT DateTime dateTimeAt(std::int64_t absoluteMs);

// A host and display with a fake clock and a fake unit timer that only records what the meter
// does. Shared by the tests, the tariff calculator and the benchmark.
class SimulationHost : public MeterHost, public MeterDisplay {
public:
    DateTime currentDateTime() override { return m_wallClock->wallTime(m_clockMs); }
    bool isHolidayBoxTicked() override { return m_holidayBox; }
    void tickHolidayBox() override { m_holidayBox = true; }
    bool isButtonSelected(int id) override { return id == m_selectedButton; }
    void setButtonEnabled(int id, bool enabled) override { m_enabled[id] = enabled; }
    void setFieldText(int id, const std::string& text) override { m_fields[id] = text; }
    std::string infoFieldText() override { return m_infoField; }
    void setInfoFieldText(const std::string& text) override { m_infoField = text; }
    void startUnitTimer(std::int64_t periodMs) override;
    void stopUnitTimer() override { m_timerRunning = false; }
    void beep(int hz, int ms) override;
    void showInformation(const std::string& text) override { m_messages.push_back(text); }
    void appendToLog(const CallRecord& record) override { m_log.push_back(record); }
    void armRemoteStop() override { m_remoteArmed = true; }
    void disarmRemoteStop() override { m_remoteArmed = false; }
    void openCompactWindow() override { ++m_compactOpened; }
    void showCompactValue(DisplayField field, const std::string& text) override {
        m_compactValues[field] = text;
    }
    void raiseCompactWindow() override { ++m_compactRaised; }
    MeterSettings meterSettings() override { return m_settings; }
    CountryChoice countryChoice() override { return m_country; }
    std::optional<OwnTariff> selectedOwnTariff() override { return m_ownTariff; }
    bool wantsDisplayTexts() override { return m_displayTexts; }

    std::int64_t m_clockMs = 0;
    // How the clock reads m_clockMs; without zone unless told.
    const WallClock* m_wallClock = &zoneFreeClock();
    bool m_holidayBox = false;
    int m_selectedButton = ids::main::City;
    std::map<int, bool> m_enabled;
    std::map<int, std::string> m_fields;
    std::string m_infoField;
    bool m_timerRunning = false;
    std::int64_t m_timerPeriodMs = 0;
    std::int64_t m_timerDeadlineMs = 0;
    std::uint64_t m_timerStarts = 0;
    std::vector<std::int64_t> m_beepMs; // clock of each beep
    std::vector<std::string> m_messages;
    std::vector<CallRecord> m_log;
    bool m_remoteArmed = false;
    int m_compactOpened = 0;
    int m_compactRaised = 0;
    std::map<DisplayField, std::string> m_compactValues;
    MeterSettings m_settings;
    CountryChoice m_country;
    std::optional<OwnTariff> m_ownTariff;
    bool m_displayTexts = true;
};

// Whether a simulation's meter formats the display texts; a calculation wants none.
enum class DisplayTexts { Wanted, None };

// One charged unit: its number, when it began (ms after the start), the timer period it
// runs with and the price it was charged at.
struct SimulatedUnit {
    std::uint32_t number = 0;
    std::int64_t beginMs = 0;
    std::int64_t periodMs = 0;
    Money price;
};

// Drives a meter on the fake host: the window is created and a tick reads the begin moment
// (a wall time of the clock given; a time it skips counts as instantOfPlannedBegin says); a
// call started then gets a tick every whole second after that tick, and its unit ends at
// their absolute deadlines. A unit end and a tick on the same millisecond: the tick comes
// first.
class Simulation {
    // Sets the host's wish for texts before the meter, made next, asks for it.
    struct HostWith : SimulationHost {
        HostWith(DisplayTexts texts, const WallClock& clock) {
            m_displayTexts = texts == DisplayTexts::Wanted;
            m_wallClock = &clock;
        }
    };

public:
    explicit Simulation(const DateTime& begin, bool holidayBox = false,
                        DisplayTexts texts = DisplayTexts::Wanted,
                        const WallClock& clock = zoneFreeClock());

    SimulationHost& host() { return m_host; }
    CallMeter& meter() { return m_meter; }

    // Selects the call-kind button and starts, pressMs (0 to 999) after the tick; true when
    // the call runs.
    bool start(int button, std::int64_t pressMs = 0);
    // Runs up to and including the tick `seconds` after the start; onTick sees each tick
    // (its number of seconds after the start) after the meter handled it.
    void runUntil(std::uint32_t seconds,
                  const std::function<void(std::uint32_t)>& onTick = nullptr);
    // Stops right after the last tick run; a unit end due at that instant is not charged.
    void stop() { m_meter.stopCall(); }
    // Stops afterMs (0 to 999) after the last tick run: the unit ends due before are charged.
    void stopAfter(std::int64_t afterMs);

    std::uint32_t secondsRun() const { return m_secondsRun; }
    const std::vector<SimulatedUnit>& chargedUnits() const { return m_charged; }

private:
    void unitEndsBefore(std::int64_t ms);

    HostWith m_host;
    CallMeter m_meter;
    std::int64_t m_tickMs = 0;  // the tick before the start
    std::int64_t m_startMs = 0; // the press
    std::uint32_t m_secondsRun = 0;
    std::vector<SimulatedUnit> m_charged;
};

} // namespace varnoli
