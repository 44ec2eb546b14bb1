#pragma once

#include "engine/records.h"
#include "engine/tariff.h"
#include "engine/types.h"
#include "res/ids.h"

#include <cstdint>
#include <optional>
#include <string>

namespace varnoli {

// The six call-kind buttons in the order the start tests them.
inline constexpr int kCallKindButtons[6] = {ids::main::City,      ids::main::Region50,
                                            ids::main::Region200, ids::main::Fern,
                                            ids::main::Abroad,    ids::main::Own};

// The settings the meter needs, read afresh whenever it needs one of them.
struct MeterSettings {
    bool toneEnabled = false;
    std::int16_t toneSeconds = 0;
    bool logEnabled = false;
    bool minimizeDuringCall = false;
};

// What the meter shows and reads back from the window: its controls, the information box
// and the compact window. Texts are UTF-8.
class MeterDisplay {
public:
    virtual ~MeterDisplay() = default;

    virtual bool isHolidayBoxTicked() = 0;
    virtual void tickHolidayBox() = 0;
    // Whether the radio button id (one of kCallKindButtons) is selected.
    virtual bool isButtonSelected(int id) = 0;
    virtual void setButtonEnabled(int id, bool enabled) = 0;
    virtual void setFieldText(int id, const std::string& text) = 0;
    // The info field 3026.
    virtual std::string infoFieldText() = 0;
    virtual void setInfoFieldText(const std::string& text) = 0;

    // Information box with an empty title and one OK button, owned by the main window.
    virtual void showInformation(const std::string& text) = 0;

    virtual void openCompactWindow() = 0;
    virtual void showCompactValue(DisplayField field, const std::string& text) = 0;
    virtual void raiseCompactWindow() = 0;

    // Asked once, when the meter is made. A display that shows nothing (a calculation) says
    // false: the meter then formats no texts and calls neither setFieldText nor
    // showCompactValue, and its text accessors keep their first values.
    virtual bool wantsDisplayTexts() { return true; }
};

// Everything else outside the meter: clock, unit timer, tone, log, remote stop and the
// settings. The meter keeps no copy of program state it does not own; it asks the host each
// time, so a choice made during a call counts at the next evaluation.
class MeterHost {
public:
    virtual ~MeterHost() = default;

    virtual DateTime currentDateTime() = 0;

    // Unit timer: the first expiry periodMs after this call, then every periodMs after
    // the previous deadline (absolute deadlines). A new start replaces the old timer.
    virtual void startUnitTimer(std::int64_t periodMs) = 0;
    virtual void stopUnitTimer() = 0;

    virtual void beep(int hz, int ms) = 0;
    // Called at a stop with logging on; what becomes of the entry is the host's to handle.
    virtual void appendToLog(const CallRecord& record) = 0;

    // A remote stop arriving while armed posts the stop command; disarmed, it does nothing.
    virtual void armRemoteStop() = 0;
    virtual void disarmRemoteStop() = 0;

    virtual MeterSettings meterSettings() = 0;
    virtual CountryChoice countryChoice() = 0;
    // The own tariff selectedTariff of ownTariffs while tariffChosen is set, else nullopt.
    // Its name should be UTF-8: the start puts it into the info field as it stands.
    virtual std::optional<OwnTariff> selectedOwnTariff() = 0;
};

} // namespace varnoli
