/*
 * Charges a telephone call in advance: startCall books the first unit, each expiry of the unit
 * timer books the next in unitEnd, and secondTick moves clock, duration and countdown without
 * charging. evaluateUnit turns call kind, hour and the day flags into unit length and price, so
 * testDay has to run before it. A new hour merely marks a pending rate, taken up at the next unit
 * end; midnight during a call evaluates at once, yet the running timer keeps its period until that
 * end. stopCall builds the log record from the same state before it clears the duration.
 */
#include "engine/call_meter.h"

#include "engine/calendar.h"
#include "engine/utf8.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace varnoli {

namespace {

// fmt must take exactly three unsigned values; a longer result is cut to 47 characters.
std::string format3(const char* fmt, unsigned a, unsigned b, unsigned c) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, fmt, a, b, c);
    return buffer;
}

std::string clockOf(unsigned h, unsigned m, unsigned s) {
    return format3("%2.2u:%2.2u:%2.2u", h, m, s);
}

// A name that fills its whole field need not end in a NUL, so the scan also stops at the field's
// size.
std::string tariffName(const OwnTariff& tariff) {
    std::size_t length = 0;
    while (length < tariff.name.size() && tariff.name[length] != '\0') {
        ++length;
    }
    return cutUtf8(std::string(tariff.name.data(), length), length);
}

} // namespace

// Whether texts are wanted is asked once and stays fixed for the meter's life.
CallMeter::CallMeter(MeterHost& host, MeterDisplay& display)
    : m_host(host), m_display(display), m_texts(display.wantsDisplayTexts()) {}

void CallMeter::initialize() {
    if (m_texts) {
        m_costsText = "0.00";
        m_unitsText = "0";
    }
    m_durationHours = m_durationMinutes = m_durationSeconds = 0;
    m_display.setButtonEnabled(ids::main::Stop, false);
    m_now = m_host.currentDateTime();
    m_previousHour = m_now.hour;
    testDay(m_now);
    if (m_texts) {
        m_clockText = clockOf(m_now.hour, m_now.minute, m_now.second);
        m_display.setFieldText(ids::main::Clock, m_clockText);
    }
    setDateText();
}

void CallMeter::setDateText() {
    if (!m_texts) {
        return;
    }
    m_dateText = format3("%u.%u.%u", m_now.day, m_now.month, m_now.year);
    m_display.setFieldText(ids::main::Date, m_dateText);
}

void CallMeter::setInfoText(const std::string& text) {
    m_infoText = cutUtf8(text, kInfoTextMaxBytes);
}

// The holiday box is input as well as output: a recognised holiday ticks it and nothing here
// clears it, so the test after the next midnight finds it still ticked unless it was cleared
// elsewhere.
void CallMeter::testDay(const DateTime& date) {
    m_isWeekend = isWeekendDay(date);
    m_isHoliday = checkHoliday(date, m_display.isHolidayBoxTicked(), m_holidayName);
    if (m_isHoliday) {
        m_display.tickHolidayBox();
    }
}

bool CallMeter::evaluateUnit() {
    const int hour = m_now.hour;
    std::optional<OwnTariff> tariff;
    UnitLength length;
    // Only domestic calls have a time band; foreign and own tariffs keep the band of the last
    // domestic evaluation.
    TimeBand band = m_currentBand;
    switch (m_callKind) {
    case CallKind::Abroad: {
        const CountryChoice country = m_host.countryChoice();
        length = foreignUnitLength(hour, country.countryZone, country.countryIndex, m_isWeekend);
        break;
    }
    case CallKind::Own:
        tariff = m_host.selectedOwnTariff();
        if (!tariff) {
            return false;
        }
        length = ownUnitLength(hour, *tariff);
        break;
    default:
        band = timeBandOf(hour, m_isHoliday, m_isWeekend);
        // The cast needs the domestic call kinds to have the same numeric values as their tariff
        // zones.
        length = domesticUnitLength(band, static_cast<TariffZone>(m_callKind));
        break;
    }
    // A slot without a usable length leaves the length and price in force.
    if (!length.isValid()) {
        return false;
    }
    m_currentBand = band;
    m_unitLength = length;
    m_secondsLeft = static_cast<float>(length.seconds());
    m_currentPrice = Money::fromFloat(unitPriceOf(m_callKind, hour, tariff ? &*tariff : nullptr));
    return true;
}

void CallMeter::setCostsText() {
    const std::string amount = m_costs.toText();
    // Right-aligns the amount in seven characters: "1.20" gets three leading spaces, and longer
    // amounts stay whole.
    m_costsText = amount.size() < 7 ? std::string(7 - amount.size(), ' ') + amount : amount;
}

void CallMeter::setSecondsText() {
    // Halves round up, as the tone test does, so a 21.5-s unit counts 021, 020, 019, ...
    // instead of the C library's half-to-even 020, 020, 018.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%03.f",
                  std::floor(static_cast<double>(m_secondsLeft) + 0.5));
    m_secondsText = buffer;
}

void CallMeter::startCall() {
    // A second start during a call would restart the unit timer and throw away the units counted
    // so far.
    if (m_callRunning) {
        return;
    }
    if (m_texts) {
        m_unitsText = "1";
    }

    // With no button selected the kind of the previous call stays in force, City at first.
    int selected = -1;
    for (int i = 0; i < 6; ++i) {
        // The position in kCallKindButtons carries the meaning: 0 to 3 are cast straight to a
        // domestic CallKind, 4 is abroad and 5 an own tariff, so the array's order must not
        // change.
        if (m_display.isButtonSelected(kCallKindButtons[i])) {
            selected = i;
            break;
        }
    }
    CallKind kind = m_callKind;
    std::optional<OwnTariff> tariff;
    if (selected >= 0 && selected <= 3) {
        kind = static_cast<CallKind>(selected);
    } else if (selected == 4) {
        if (!m_host.countryChoice().countryChosen) {
            m_display.showInformation(kNoCountryMessage);
            return;
        }
        kind = CallKind::Abroad;
    } else if (selected == 5) {
        tariff = m_host.selectedOwnTariff();
        if (!tariff) {
            m_display.showInformation(kNoTariffMessage);
            return;
        }
        // Refused before anything is armed or shown, so nothing half-starts. The length of
        // an own tariff depends on the hour alone, so the evaluation below will succeed.
        if (!ownUnitLength(m_now.hour, *tariff).isValid()) {
            m_display.showInformation(kInvalidSlotMessage);
            return;
        }
        kind = CallKind::Own;
        // currentRecord reads this field back at the stop, so the tariff's name reaches the log
        // unless something is typed over it.
        m_display.setInfoFieldText(tariffName(*tariff));
    }
    m_callKind = kind;

    m_host.armRemoteStop();
    // The start time is that of the last tick, not a fresh reading, so it matches the hour the
    // rate is chosen by.
    m_startTime = m_now;
    // Tested again because the box may have been changed since the last test.
    testDay(m_startTime);
    // A call stopped between an hour change and its next unit end leaves this set; the new call
    // would then restart its timer at its first unit end for no reason.
    m_rateChangePending = false;
    evaluateUnit();
    // The first unit is due at once: with 90-second units, a call of 100 seconds costs two, one at
    // the start and one at second 90.
    m_units = 1;
    m_costs = m_currentPrice;
    m_host.startUnitTimer(m_unitLength.timerPeriodMs());

    m_durationHours = m_durationMinutes = m_durationSeconds = 0;
    if (m_texts) {
        setCostsText();
        m_durationText = "00:00:00";
        m_display.setFieldText(ids::main::Costs, m_costsText);
        m_display.setFieldText(ids::main::Units, m_unitsText);
        m_display.setFieldText(ids::main::Duration, m_durationText);
    }

    m_callRunning = true;
    for (const int id : kCallKindButtons) {
        m_display.setButtonEnabled(id, false);
    }
    m_display.setButtonEnabled(ids::main::Stop, true);
    m_display.setButtonEnabled(ids::main::Start, false);

    if (m_host.meterSettings().minimizeDuringCall) {
        m_display.openCompactWindow();
    }
}

void CallMeter::secondTick() {
    m_display.raiseCompactWindow();
    // Kept whole because the date comparison below needs the old day, month and year after m_now
    // is overwritten.
    const DateTime previous = m_now;
    m_previousHour = m_now.hour;
    m_now = m_host.currentDateTime();
    if (m_texts) {
        m_clockText = clockOf(m_now.hour, m_now.minute, m_now.second);
        m_display.setFieldText(ids::main::Clock, m_clockText);
    }

    // Any change of date is midnight, so a skipped 00:00:00 still turns the day.
    if (m_now.day != previous.day || m_now.month != previous.month || m_now.year != previous.year) {
        setDateText();
        testDay(m_now);
        if (m_callRunning) {
            // Length and price change now, but the timer is left alone; the hour change that comes
            // with midnight sets the pending flag below, and unitEnd then restarts it.
            evaluateUnit();
        }
    }

    if (!m_callRunning) {
        return;
    }
    if (m_now.hour != m_previousHour) {
        testDay(m_now);
        // The running unit is left to finish; restarting the timer here would stretch it.
        m_rateChangePending = true;
    }

    // Duration counts ticks instead of subtracting clock times, so a clock set forward or back
    // during the call does not distort it.
    if (++m_durationSeconds >= 60) {
        m_durationSeconds = 0;
        if (++m_durationMinutes >= 60) {
            m_durationMinutes = 0;
            if (++m_durationHours >= 24) {
                m_durationHours = 0;
            }
        }
    }
    // The countdown serves display and tone only; charging follows the unit timer. A 21.5-second
    // unit reaches 0.5 after 21 ticks and -0.5 after 22, where it starts again at 21.5.
    m_secondsLeft -= 1.0F;
    if (m_secondsLeft <= 0.0F) {
        m_secondsLeft = static_cast<float>(m_unitLength.seconds());
    }
    if (m_texts) {
        m_durationText = clockOf(m_durationHours, m_durationMinutes, m_durationSeconds);
        m_display.setFieldText(ids::main::Duration, m_durationText);
        setSecondsText();
        m_display.setFieldText(ids::main::Seconds, m_secondsText);
        m_display.showCompactValue(DisplayField::Duration, m_durationText);
        m_display.showCompactValue(DisplayField::Seconds, m_secondsText);
    }

    const MeterSettings settings = m_host.meterSettings();
    if (settings.toneEnabled) {
        // Compares the rounded value, so fractional lengths can match too: with the tone at 5
        // seconds, 4.5 left rounds to 5 and beeps, while 5.5 rounds to 6.
        const auto whole = static_cast<std::int16_t>(
            static_cast<std::int32_t>(static_cast<double>(m_secondsLeft) + 0.5));
        if (whole == settings.toneSeconds) {
            m_host.beep(200, 50);
        }
    }
}

void CallMeter::unitEnd() {
    // A late expiry after the stop charges nothing.
    if (!m_callRunning) {
        return;
    }
    ++m_units;
    // Booked before the evaluation below, so after an hour change this unit still has the price in
    // force until now, though it may run for the new length. MeterCourse in the repricing walk
    // repeats this order, and the two must change together.
    m_costs += m_currentPrice;
    if (m_texts) {
        m_unitsText = std::to_string(m_units);
        m_display.setFieldText(ids::main::Units, m_unitsText);
        setCostsText();
        m_display.setFieldText(ids::main::Costs, m_costsText);
        m_display.showCompactValue(DisplayField::Units, m_unitsText);
        m_display.showCompactValue(DisplayField::Costs, m_costsText);
    }

    if (m_rateChangePending) {
        m_rateChangePending = false;
        evaluateUnit();
        // The timer repeats by itself, so it is restarted only when its period may have changed.
        m_host.stopUnitTimer();
        m_host.startUnitTimer(m_unitLength.timerPeriodMs());
    }
    // Brings the countdown back in step with the timer, from which whole-second ticks drift when
    // the length has a fraction.
    m_secondsLeft = static_cast<float>(m_unitLength.seconds());
    if (m_texts) {
        setSecondsText();
        m_display.setFieldText(ids::main::Seconds, m_secondsText);
    }
}

CallRecord CallMeter::currentRecord() {
    const CountryChoice country = m_host.countryChoice();
    CallRecord record;
    // The date is that of the last tick but the time that of the start: a call from 23:50 to 00:10
    // is logged under the later day with 23:50.
    record.date = LogDate{m_now.day, m_now.month, m_now.year};
    record.startTime = Clock3{m_startTime.hour, m_startTime.minute, m_startTime.second};
    record.duration = Clock3{m_durationHours, m_durationMinutes, m_durationSeconds};
    record.units = m_units;
    record.costs = m_costs;
    record.callKind = m_callKind;
    record.countryZone = country.countryZone;
    record.countryName = country.countryName;
    record.isHoliday = m_isHoliday;
    record.holidayName = m_holidayName;
    record.infoText = cutUtf8(m_display.infoFieldText(), kInfoTextMaxBytes);
    return record;
}

// Without a running call this only clears the duration, so a repeated stop writes no second log
// entry.
void CallMeter::stopCall() {
    if (m_callRunning) {
        m_host.disarmRemoteStop();
        m_host.stopUnitTimer();
        m_callRunning = false;
        m_display.setButtonEnabled(ids::main::Start, true);
        m_display.setButtonEnabled(ids::main::Stop, false);
        for (const int id : kCallKindButtons) {
            m_display.setButtonEnabled(id, true);
        }
        if (m_host.meterSettings().logEnabled) {
            // Taken while the duration still stands; the reset at the end of this method would
            // otherwise log every call as 00:00:00.
            const CallRecord record = currentRecord();
            m_infoText = record.infoText;
            m_host.appendToLog(record);
        }
    }
    m_durationHours = m_durationMinutes = m_durationSeconds = 0;
}

} // namespace varnoli
