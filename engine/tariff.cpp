/*
 * Works out how long a charged unit lasts and what it costs. Domestic lengths come from a table by
 * time band and zone, foreign ones from zone, hour, weekend and country, and own ones from the
 * tariff's slot for the hour. The functions keep no state, so the caller passes hour and day
 * afresh for each evaluation. A UnitLength becomes a timer period through timerPeriodMs, and
 * isValid tells whether the timer can run it.
 */
#include "engine/tariff.h"

#include <algorithm>
#include <cmath>

namespace varnoli {

std::int64_t UnitLength::timerPeriodMs() const {
    const double ms = seconds() * 1000.0;
    if (std::isnan(ms)) {
        return 0;
    }
    // Saturate instead of converting an out-of-range double, which is undefined.
    constexpr double limit = 9.0e18;
    // Infinities end up in these two branches as well.
    if (ms >= limit) {
        return static_cast<std::int64_t>(limit);
    }
    if (ms <= -limit) {
        return -static_cast<std::int64_t>(limit);
    }
    return static_cast<std::int64_t>(ms);
}

// A length below 1 ms truncates to 0 and fails, as does the empty length ownUnitLength returns for
// a bad hour.
bool UnitLength::isValid() const {
    if (!std::isfinite(minutesPart) || !std::isfinite(secondsPart)) {
        return false;
    }
    const std::int64_t period = timerPeriodMs();
    return period >= 1 && period <= kMaxTimerPeriodMs;
}

ForeignZone countryZoneOf(int position) {
    if (position < 0 || position >= kCountryCount) {
        return ForeignZone::World4;
    }
    return countryTable[static_cast<std::size_t>(position)].zone;
}

TimeBand timeBandOf(int hour, bool isHoliday, bool isWeekend) {
    // Days off know only two bands: 10:00 is OffPeak instead of Morning, and 03:00 is LateEvening
    // instead of Night.
    if (isHoliday || isWeekend) {
        return hour >= 5 && hour <= 20 ? TimeBand::OffPeak : TimeBand::LateEvening;
    }
    if (hour >= 2 && hour <= 4) {
        return TimeBand::Night;
    }
    if ((hour >= 5 && hour <= 8) || (hour >= 18 && hour <= 20)) {
        return TimeBand::OffPeak;
    }
    if (hour >= 9 && hour <= 11) {
        return TimeBand::Morning;
    }
    if (hour >= 12 && hour <= 17) {
        return TimeBand::Afternoon;
    }
    // Left over on working days are the hours 21 to 1, across midnight.
    return TimeBand::LateEvening;
}

// Entries are {minutes, seconds}: City in OffPeak has {2, 30}, a period of 150,000 ms.
UnitLength domesticUnitLength(TimeBand band, TariffZone zone) {
    // [band][zone]
    static constexpr UnitLength table[5][4] = {
        {{4, 0}, {1, 0}, {0, 36}, {0, 30}},         // LateEvening
        {{4, 0}, {2, 0}, {2, 0}, {2, 0}},           // Night
        {{2, 30}, {0, 45}, {0, 22.5F}, {0, 21.5F}}, // OffPeak
        {{1, 30}, {0, 26}, {0, 13}, {0, 12}},       // Morning
        {{1, 30}, {0, 30}, {0, 14}, {0, 13.5F}},    // Afternoon
    };
    // Clamping keeps an enum value outside the table from reading past it; band 7 would count as
    // Afternoon.
    const int b = std::clamp(static_cast<int>(band), 0, 4);
    const int z = std::clamp(static_cast<int>(zone), 0, 3);
    return table[b][z];
}

// Only Euro1 looks at the country and the weekend, and only Euro1 and World1 at the hour. Holidays
// play no part here.
UnitLength foreignUnitLength(int hour, ForeignZone zone, int countryPosition, bool isWeekend) {
    switch (zone) {
    case ForeignZone::Euro1: {
        const bool longDay = std::find(longDayCountries.begin(), longDayCountries.end(),
                                       countryPosition) != longDayCountries.end();
        if (longDay) {
            // At 18:00 on a working day a long-day country still has 7.5 s, while the other Euro1
            // countries are already back at 9 s.
            return {0, !isWeekend && hour >= 8 && hour <= 19 ? 7.5F : 9.0F};
        }
        return {0, !isWeekend && hour >= 8 && hour <= 17 ? 7.2F : 9.0F};
    }
    case ForeignZone::Euro2:
        return {0, 5.63F};
    case ForeignZone::World1:
        return {0, hour >= 3 && hour <= 13 ? 5.46F : 5.0F};
    case ForeignZone::World2:
        return {0, 3.0F};
    case ForeignZone::World3:
        return {0, 2.6F};
    case ForeignZone::World4:
        break;
    }
    // Reached by World4 and by values outside the enum.
    return {0, 2.31F};
}

UnitLength ownUnitLength(int hour, const OwnTariff& tariff) {
    if (hour < 0 || hour > 23) {
        return {};
    }
    const float s = tariff.hours[static_cast<std::size_t>(hour)].unitSeconds;
    // Written as a negated comparison so that NaN, which fails every ordering test, takes this
    // branch too.
    if (!(s >= 60.0F) || std::isinf(s)) {
        // Below a minute, negative, NaN or infinite: taken as it is.
        return {0, s};
    }
    // Whole minutes at once rather than by repeated subtraction, which never ends for a
    // value so large that subtracting 60 leaves it unchanged. Exact for every value the
    // subtraction would handle.
    const double minutes = std::floor(static_cast<double>(s) / 60.0);
    // 150 s becomes {2, 30}, which seconds() adds up to 150 again.
    return {static_cast<float>(minutes),
            static_cast<float>(static_cast<double>(s) - minutes * 60.0)};
}

float unitPriceOf(CallKind kind, int hour, const OwnTariff* tariff) {
    if (kind != CallKind::Own) {
        return publicUnitPrice;
    }
    // Own without a tariff, or with an hour outside 0 to 23, costs nothing.
    if (tariff == nullptr || hour < 0 || hour > 23) {
        return 0.0F;
    }
    return tariff->hours[static_cast<std::size_t>(hour)].unitPrice;
}

} // namespace varnoli
