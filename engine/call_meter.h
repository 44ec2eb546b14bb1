#pragma once

#include "engine/export.h"
#include "engine/meter_host.h"
#include "engine/money.h"
#include "engine/records.h"
#include "engine/tariff.h"
#include "engine/types.h"
#include "engine/utf8.h"

#include <cstdint>
#include <string>

namespace varnoli {

inline constexpr std::size_t kInfoTextMaxBytes = 200;

// Refusals of startCall, shown in an information box.
inline constexpr const char* kNoCountryMessage = "Es wurde kein Land ausgewählt!";
inline constexpr const char* kNoTariffMessage = "Es wurde kein Tarif ausgewählt!";
inline constexpr const char* kInvalidSlotMessage =
    "Der gewählte Tarif hat für diese Stunde keine gültige Einheitenlänge!";

// Counts the units and costs of a call. All input and output goes through the host and the
// display (both must outlive the meter); the owner routes command 3001 to startCall, 3002 to
// stopCall, the one-second timer to secondTick and the unit timer to unitEnd, all on one thread.
class VARNOLI_CORE_EXPORT CallMeter {
public:
    CallMeter(MeterHost& host, MeterDisplay& display);

    // Window creation: reads the clock, tests today for a holiday (ticking the box) and sets
    // the initial texts (clock, date, "0.00", "0"); shows clock and date.
    void initialize();

    void startCall();
    void secondTick();
    void unitEnd();
    void stopCall();

    bool callRunning() const { return m_callRunning; }
    // What a stop now would hand to the log: reads the info field and the country choice.
    CallRecord currentRecord();
    CallKind callKind() const { return m_callKind; }
    const DateTime& now() const { return m_now; }
    const DateTime& startTime() const { return m_startTime; }
    bool isWeekend() const { return m_isWeekend; }
    bool isHoliday() const { return m_isHoliday; }
    TimeBand currentBand() const { return m_currentBand; }
    const UnitLength& unitLength() const { return m_unitLength; }
    float secondsLeft() const { return m_secondsLeft; }
    Money currentPrice() const { return m_currentPrice; }
    std::uint32_t units() const { return m_units; }
    Money costs() const { return m_costs; }
    bool rateChangePending() const { return m_rateChangePending; }
    std::uint8_t durationSeconds() const { return m_durationSeconds; }
    // The duration counter in seconds (it starts again after 24 hours).
    std::uint32_t durationTotal() const {
        return m_durationHours * 3600U + m_durationMinutes * 60U + m_durationSeconds;
    }

    // The name of the holiday recognised last; empty until one is.
    const std::string& holidayName() const { return m_holidayName; }
    // The info text: set by "-info" and read from the info field at a logged stop.
    const std::string& infoText() const { return m_infoText; }
    // Stores the text cut to 200 bytes at a character boundary; the field is the caller's.
    void setInfoText(const std::string& text);

    // The display texts; kept up to date only for a host that wants them.
    const std::string& clockText() const { return m_clockText; }
    const std::string& dateText() const { return m_dateText; }
    const std::string& durationText() const { return m_durationText; }
    const std::string& costsText() const { return m_costsText; }
    const std::string& unitsText() const { return m_unitsText; }
    const std::string& secondsText() const { return m_secondsText; }

private:
    // Sets unit length, band, countdown and price; false (and nothing changed) when the
    // tariff gives no usable length or no own tariff is chosen any more.
    bool evaluateUnit();
    void testDay(const DateTime& date);
    void setCostsText();
    void setDateText();
    void setSecondsText();

    MeterHost& m_host;
    MeterDisplay& m_display;
    const bool m_texts;

    bool m_callRunning = false;
    CallKind m_callKind = CallKind::City;
    DateTime m_now;
    std::uint8_t m_previousHour = 0;
    DateTime m_startTime;
    bool m_isWeekend = false;
    bool m_isHoliday = false;
    TimeBand m_currentBand = TimeBand::LateEvening;
    UnitLength m_unitLength;
    float m_secondsLeft = 0.0F;
    Money m_currentPrice;
    std::uint32_t m_units = 0;
    Money m_costs;
    bool m_rateChangePending = false;
    std::uint8_t m_durationHours = 0;
    std::uint8_t m_durationMinutes = 0;
    std::uint8_t m_durationSeconds = 0;
    std::string m_holidayName;
    std::string m_infoText;

    std::string m_clockText = "00:00:00";
    std::string m_dateText;
    std::string m_durationText = "00:00:00";
    std::string m_costsText = "0.00";
    std::string m_unitsText = "0";
    std::string m_secondsText = "0";
};

} // namespace varnoli
