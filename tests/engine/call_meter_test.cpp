/*
 * Runs whole phone calls in simulated time and checks what the meter charges, displays, beeps and
 * logs. Simulation drives a CallMeter against a SimulationHost, which holds the settings and
 * tariff the meter works with and records the fields, beeps, messages and log records it produces.
 * Settings therefore go into the host before start; runUntil then delivers second ticks and unit
 * ends up to a given second of the call, and stop closes it. Some tests call secondTick or unitEnd
 * directly to reach an order of events that runUntil would not give.
 */
#include "engine/calendar.h"
#include "engine/call_meter.h"
#include "engine/simulation.h"
#include "res/ids.h"
#include "tests/support/moments.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace varnoli {
namespace {

DateTime at(int day, int month, int year, int hour, int minute, int second) {
    return test::momentAt(day, month, year, hour, minute, second);
}

// 12.6.1996 is a Wednesday.
constexpr int kWed = 12;

// Fills the 24 hours with 60 s at 0.12 and then overwrites the given ones; if an hour is listed
// twice, the later entry wins. std::copy does not check bounds, so the name must fit into the
// space t.name already has.
OwnTariff tariffWith(std::vector<std::pair<int, TariffSlot>> slots, const char* name = "Test") {
    OwnTariff t;
    for (int h = 0; h < 24; ++h) {
        t.hours[static_cast<std::size_t>(h)] = {60.0F, 0.12F};
    }
    for (const auto& [hour, slot] : slots) {
        t.hours[static_cast<std::size_t>(hour)] = slot;
    }
    std::string n(name);
    std::copy(n.begin(), n.end(), t.name.begin());
    return t;
}

std::vector<std::int64_t> periods(const Simulation& sim) {
    std::vector<std::int64_t> v;
    for (const SimulatedUnit& u : sim.chargedUnits()) {
        v.push_back(u.periodMs);
    }
    return v;
}

std::vector<std::int64_t> begins(const Simulation& sim) {
    std::vector<std::int64_t> v;
    for (const SimulatedUnit& u : sim.chargedUnits()) {
        v.push_back(u.beginMs);
    }
    return v;
}

// Prices are compared as whole millionths, so 0.10 becomes 100000 and no float tolerance is
// needed.
std::vector<std::int64_t> prices(const Simulation& sim) {
    std::vector<std::int64_t> v;
    for (const SimulatedUnit& u : sim.chargedUnits()) {
        v.push_back(u.price.millionths());
    }
    return v;
}

TEST(CallMeter, InitializeSetsTextsAndTicksBoxOnHoliday) {
    Simulation sim(at(24, 12, 1996, 9, 5, 3));
    const CallMeter& m = sim.meter();
    EXPECT_EQ(m.clockText(), "09:05:03");
    EXPECT_EQ(m.dateText(), "24.12.1996");
    EXPECT_EQ(sim.host().m_fields[ids::main::Date], "24.12.1996");
    EXPECT_EQ(m.costsText(), "0.00");
    EXPECT_EQ(m.unitsText(), "0");
    EXPECT_TRUE(sim.host().m_holidayBox);
    EXPECT_EQ(m.holidayName(), "Heiligabend");
    EXPECT_FALSE(sim.host().m_enabled[ids::main::Stop]);

    Simulation plain(at(5, 1, 1996, 0, 0, 0));
    EXPECT_EQ(plain.meter().dateText(), "5.1.1996");
    EXPECT_FALSE(plain.host().m_holidayBox);
    EXPECT_EQ(plain.meter().holidayName(), "");
}

TEST(CallMeter, CityCallAtStart) {
    Simulation sim(at(kWed, 6, 1996, 10, 15, 0));
    SimulationHost& h = sim.host();
    // A marker value shows that start does not write the seconds field; the countdown reaches it
    // only with the ticks.
    h.m_fields[ids::main::Seconds] = "untouched";
    ASSERT_TRUE(sim.start(ids::main::City));
    // The first unit is charged at the start, so one unit and its price stand there before any
    // time has passed.
    EXPECT_EQ(h.m_fields[ids::main::Units], "1");
    EXPECT_EQ(h.m_fields[ids::main::Costs], "   0.12");
    EXPECT_EQ(h.m_fields[ids::main::Duration], "00:00:00");
    EXPECT_EQ(h.m_fields[ids::main::Seconds], "untouched");
    EXPECT_EQ(h.m_timerPeriodMs, 90000);
    EXPECT_TRUE(h.m_remoteArmed);
    EXPECT_FALSE(h.m_enabled[ids::main::Start]);
    EXPECT_TRUE(h.m_enabled[ids::main::Stop]);
    for (const int id : kCallKindButtons) {
        EXPECT_FALSE(h.m_enabled[id]) << id;
    }
    EXPECT_EQ(h.m_compactOpened, 0);
    sim.runUntil(91);
    EXPECT_EQ(h.m_fields[ids::main::Units], "2");
    EXPECT_EQ(h.m_fields[ids::main::Costs], "   0.24");
    sim.stop();
    EXPECT_FALSE(h.m_remoteArmed);
    EXPECT_FALSE(h.m_timerRunning);
    EXPECT_TRUE(h.m_enabled[ids::main::Start]);
    EXPECT_FALSE(h.m_enabled[ids::main::Stop]);
    EXPECT_TRUE(h.m_enabled[ids::main::City]);
}

TEST(CallMeter, UnitsOfACityCallByDuration) {
    struct Case {
        std::uint32_t seconds, units;
    };
    // A unit end due at the very moment of the stop is not charged.
    for (const Case c :
         {Case{0, 1}, Case{89, 1}, Case{90, 1}, Case{91, 2}, Case{180, 2}, Case{181, 3}}) {
        Simulation sim(at(kWed, 6, 1996, 10, 15, 0));
        ASSERT_TRUE(sim.start(ids::main::City));
        sim.runUntil(c.seconds);
        sim.stop();
        EXPECT_EQ(sim.meter().units(), c.units) << c.seconds;
        EXPECT_EQ(sim.meter().costs(), Money::fromCents(12) * c.units) << c.seconds;
    }
}

TEST(CallMeter, CountdownOfA90SecondUnit) {
    Simulation sim(at(kWed, 6, 1996, 10, 15, 0));
    ASSERT_TRUE(sim.start(ids::main::City));
    std::vector<std::string> texts;
    // The callback runs after the tick has been handled, so the first text collected is already
    // 089.
    sim.runUntil(181, [&](std::uint32_t) { texts.push_back(sim.meter().secondsText()); });
    for (std::uint32_t tick = 1; tick <= 181; ++tick) {
        // Full multiples of 90 show 090 instead of 000, because the countdown reloads when it
        // reaches zero: tick 89 gives 1, tick 90 gives 90 and tick 181 gives 89.
        const int left = static_cast<int>(90 - tick % 90);
        char expected[8];
        std::snprintf(expected, sizeof expected, "%03d", left);
        EXPECT_EQ(texts[tick - 1], expected) << tick;
    }
    // The unit end right after the tick at 90 s shows the full length as well.
    EXPECT_EQ(sim.host().m_fields[ids::main::Seconds], "089");
    EXPECT_EQ(begins(sim), (std::vector<std::int64_t>{0, 90000, 180000}));
}

TEST(CallMeter, CountdownOfAFernUnitRunsInHalves) {
    Simulation sim(at(kWed, 6, 1996, 8, 0, 0));
    ASSERT_TRUE(sim.start(ids::main::Fern));
    EXPECT_EQ(sim.host().m_timerPeriodMs, 21500);
    // Ticks alone, as when the unit timer is late: the countdown runs on its own.
    std::vector<float> left;
    std::vector<std::string> texts;
    for (int tick = 1; tick <= 23; ++tick) {
        sim.host().m_clockMs += 1000;
        sim.meter().secondTick();
        left.push_back(sim.meter().secondsLeft());
        texts.push_back(sim.meter().secondsText());
    }
    for (std::size_t i = 0; i < 21; ++i) {
        // Halves of this size are exact in float, so plain equality is enough; the values run from
        // 20.5 down to 0.5.
        EXPECT_EQ(left[i], 20.5F - static_cast<float>(i)) << i;
    }
    // After 0.5 the next tick reaches -0.5 and reloads the full length.
    EXPECT_EQ(left[21], 21.5F);
    EXPECT_EQ(left[22], 20.5F);
    // Halves round up, so the field counts down by one at every tick: 021 ... 001, 022.
    for (std::size_t i = 0; i < 21; ++i) {
        char expected[8];
        std::snprintf(expected, sizeof expected, "%03d", static_cast<int>(21 - i));
        EXPECT_EQ(texts[i], expected) << i;
    }
    EXPECT_EQ(texts[21], "022");
    EXPECT_EQ(texts[22], "021");
}

TEST(CallMeter, ToneOfAHalfSecondUnitComesWhileTheFieldShowsItsSecond) {
    Simulation sim(at(kWed, 6, 1996, 8, 0, 0));
    sim.host().m_settings.toneEnabled = true;
    sim.host().m_settings.toneSeconds = 5;
    ASSERT_TRUE(sim.start(ids::main::Fern));
    std::vector<std::string> shownAtBeep;
    sim.runUntil(60, [&](std::uint32_t) {
        // More beeps than collected texts means that this tick has beeped, so the text is read in
        // the same second as the tone. With 4.5 s left the field shows 005, which matches the tone
        // set to 5.
        if (sim.host().m_beepMs.size() > shownAtBeep.size()) {
            shownAtBeep.push_back(sim.meter().secondsText());
        }
    });
    EXPECT_EQ(shownAtBeep, (std::vector<std::string>{"005", "005", "005"}));
}

// Unit lengths change at the first unit end after the hour changes, not at the hour.
TEST(CallMeter, HourChangeTakesEffectAtNextUnitEnd) {
    struct Case {
        int hour, minute, second;
        int button;
        std::uint32_t seconds;
        std::vector<std::int64_t> periods;
        std::vector<std::int64_t> begins;
    };
    const Case cases[] = {
        // Fern across 09:00: 21.5 s, then 12 s from the unit end at 64.5 s.
        {8,
         59,
         0,
         ids::main::Fern,
         90,
         {21500, 21500, 21500, 12000, 12000, 12000},
         {0, 21500, 43000, 64500, 76500, 88500}},
        // Fern across 21:00: 21.5 s, then 30 s.
        {20, 59, 50, ids::main::Fern, 60, {21500, 30000, 30000}, {0, 21500, 51500}},
        // City across 12:00 keeps 90 s; the timer restarts with the same period.
        {11, 59, 0, ids::main::City, 200, {90000, 90000, 90000}, {0, 90000, 180000}},
    };
    // In the first case the hour turns at 60 s, inside the unit from 43 s to 64.5 s. That unit
    // runs out at its old length, and the 12 s units begin after it.
    for (const Case& c : cases) {
        Simulation sim(at(kWed, 6, 1996, c.hour, c.minute, c.second));
        ASSERT_TRUE(sim.start(c.button));
        sim.runUntil(c.seconds);
        EXPECT_EQ(periods(sim), c.periods) << c.hour;
        EXPECT_EQ(begins(sim), c.begins) << c.hour;
    }
    // The same call is looked at half a second either side of the unit end at 64.5 s, where the
    // pending change is taken up and its flag cleared.
    Simulation sim(at(kWed, 6, 1996, 8, 59, 0));
    ASSERT_TRUE(sim.start(ids::main::Fern));
    sim.runUntil(64);
    EXPECT_TRUE(sim.meter().rateChangePending());
    EXPECT_EQ(sim.meter().unitLength().secondsPart, 21.5F);
    sim.runUntil(65);
    EXPECT_FALSE(sim.meter().rateChangePending());
    EXPECT_EQ(sim.meter().currentBand(), TimeBand::Morning);
    EXPECT_EQ(sim.meter().secondsLeft(), 11.0F); // restarted at 12 at 64.5 s, one tick since
}

TEST(CallMeter, OwnTariffPriceChangesOneUnitAfterTheHour) {
    Simulation sim(at(kWed, 6, 1996, 17, 59, 30));
    // The price lags one unit behind the length: the hour turns at 30 s, the unit beginning at 60
    // s already lasts 30 s but costs 0.10, and 0.30 applies from 90 s on. That gives 0.10 + 0.10 +
    // 0.30 + 0.30 = 0.80.
    sim.host().m_ownTariff = tariffWith({{17, {60.0F, 0.10F}}, {18, {30.0F, 0.30F}}}, "Abend");
    ASSERT_TRUE(sim.start(ids::main::Own));
    EXPECT_EQ(sim.host().m_infoField, "Abend");
    sim.runUntil(125);
    sim.stop();
    // The unit beginning at the first unit end after 18:00 still costs the 17 o'clock price.
    EXPECT_EQ(prices(sim), (std::vector<std::int64_t>{100000, 100000, 300000, 300000}));
    EXPECT_EQ(periods(sim), (std::vector<std::int64_t>{60000, 30000, 30000, 30000}));
    EXPECT_EQ(sim.meter().costs(), Money::fromCents(80));
}

TEST(CallMeter, MidnightChangesDateTariffAndHolidayBox) {
    // Monday 23.12.1996 into Christmas Eve; slot 23 and slot 0 differ in length and price.
    Simulation sim(at(23, 12, 1996, 23, 59, 35));
    // Unlike at an ordinary hour, the new slot's price is in force at midnight itself. The units
    // at 0, 10 and 20 s cost 0.10, midnight falls at 25 s, and the units at 30 and 37 s cost 0.20.
    // The running timer still keeps its 10 s until it expires at 30 s.
    sim.host().m_ownTariff = tariffWith({{23, {10.0F, 0.10F}}, {0, {7.0F, 0.20F}}});
    ASSERT_TRUE(sim.start(ids::main::Own));
    EXPECT_FALSE(sim.host().m_holidayBox);
    sim.runUntil(24);
    EXPECT_EQ(sim.meter().dateText(), "23.12.1996");
    sim.runUntil(25); // reads 00:00:00
    EXPECT_EQ(sim.host().m_fields[ids::main::Date], "24.12.1996");
    EXPECT_TRUE(sim.host().m_holidayBox);
    EXPECT_EQ(sim.meter().holidayName(), "Heiligabend");
    // Restarted at the full 7 s, then this tick's second is counted off.
    EXPECT_EQ(sim.meter().secondsText(), "006");
    EXPECT_EQ(sim.meter().currentPrice(), Money::fromFloat(0.20F));
    EXPECT_EQ(sim.host().m_timerPeriodMs, 10000); // old period until the next expiry
    sim.runUntil(40);
    EXPECT_EQ(prices(sim), (std::vector<std::int64_t>{100000, 100000, 100000, 200000, 200000}));
    EXPECT_EQ(periods(sim), (std::vector<std::int64_t>{10000, 10000, 10000, 7000, 7000}));
}

TEST(CallMeter, SkippedMidnightSecondStillTurnsTheDay) {
    // The day also turns while no call runs, so both states are tried; the difference is that a
    // change of rate becomes pending only during a call.
    for (const bool running : {false, true}) {
        Simulation sim(at(30, 4, 1996, 23, 59, 58));
        if (running) {
            ASSERT_TRUE(sim.start(ids::main::Region50));
        }
        SimulationHost& h = sim.host();
        h.m_clockMs = absoluteMs(at(30, 4, 1996, 23, 59, 59));
        sim.meter().secondTick();
        EXPECT_EQ(sim.meter().dateText(), "30.4.1996");
        // The clock jumps from 23:59:59 to 00:00:01, so the day change must not depend on a tick
        // that reads exactly 00:00:00.
        h.m_clockMs = absoluteMs(at(1, 5, 1996, 0, 0, 1));
        sim.meter().secondTick();
        EXPECT_EQ(h.m_fields[ids::main::Date], "1.5.1996") << running;
        EXPECT_TRUE(h.m_holidayBox) << running;
        EXPECT_EQ(sim.meter().holidayName(), "1.Mai");
        EXPECT_EQ(sim.meter().rateChangePending(), running);
    }
}

TEST(CallMeter, WarningTone) {
    struct Case {
        int hour;
        int button;
        std::int16_t toneSeconds;
        bool enabled;
        std::uint32_t seconds;
        std::vector<std::int64_t> beepTicks;
    };
    // In the Fern case with the tone at 5, the countdown reads 4.5 after 17 ticks. The unit end at
    // 21.5 s reloads it, so tick 22 gives 20.5 and tick 38 beeps next. The unit end at 43 s comes
    // after the tick of that second, so 20.5 is reached at tick 44 and the tone at tick 60, not
    // 59.
    const Case cases[] = {
        {10, ids::main::City, 5, true, 180, {85, 175}},
        {10, ids::main::City, 5, false, 180, {}},
        // 21.5-s units beep at 4.5 s left.
        {8, ids::main::Fern, 5, true, 60, {17, 38, 60}},
        // A 12-s unit beeps for 12 whenever its countdown starts again at a tick.
        {10, ids::main::Fern, 12, true, 36, {12, 24, 36}},
        {10, ids::main::Fern, 13, true, 36, {}},
        {10, ids::main::City, 90, true, 180, {90, 180}},
    };
    for (const Case& c : cases) {
        Simulation sim(at(kWed, 6, 1996, c.hour, 0, 0));
        sim.host().m_settings.toneEnabled = c.enabled;
        sim.host().m_settings.toneSeconds = c.toneSeconds;
        // The start time is kept because beeps are recorded as absolute times and runUntil moves
        // the clock; the difference in whole seconds is the tick number.
        const std::int64_t startMs = sim.host().m_clockMs;
        ASSERT_TRUE(sim.start(c.button));
        sim.runUntil(c.seconds);
        std::vector<std::int64_t> ticks;
        for (const std::int64_t ms : sim.host().m_beepMs) {
            ticks.push_back((ms - startMs) / 1000);
        }
        EXPECT_EQ(ticks, c.beepTicks) << c.toneSeconds << " " << c.hour;
    }
}

TEST(CallMeter, LoggedStopHandsTheRecord) {
    // From New Year's Eve into 1 January, abroad, with a long info text.
    Simulation sim(at(31, 12, 1996, 23, 59, 0));
    SimulationHost& h = sim.host();
    h.m_settings.logEnabled = true;
    h.m_country = {5, ForeignZone::Euro1, true, "Frankreich"};
    ASSERT_TRUE(sim.start(ids::main::Abroad));
    sim.runUntil(75);
    // 199 ASCII bytes and a two-byte character: the cut keeps whole characters.
    h.m_infoField = std::string(199, 'a') + "\xC3\xA4" + "rest";
    sim.stop();
    ASSERT_EQ(h.m_log.size(), 1U);
    const CallRecord& r = h.m_log[0];
    // The record carries the date of the stop but the time of the start: 75 s after 23:59:00 is
    // 00:00:15 on 1 January, while the start time still belongs to the old year.
    EXPECT_EQ(r.date.day, 1);
    EXPECT_EQ(r.date.month, 1);
    EXPECT_EQ(r.date.year, 1997);
    EXPECT_EQ(r.startTime.hour, 23);
    EXPECT_EQ(r.startTime.minute, 59);
    EXPECT_EQ(r.startTime.second, 0);
    EXPECT_EQ(r.duration.minute, 1);
    EXPECT_EQ(r.duration.second, 15);
    EXPECT_EQ(r.callKind, CallKind::Abroad);
    EXPECT_EQ(r.countryName, "Frankreich");
    EXPECT_EQ(r.countryZone, ForeignZone::Euro1);
    EXPECT_EQ(r.units, sim.meter().units());
    EXPECT_EQ(r.units, 9U); // 9 s units all the way
    EXPECT_EQ(r.costs, Money::fromFloat(0.12F) * 9);
    // January is never a holiday, whatever the box; the name stays from Silvester.
    EXPECT_FALSE(r.isHoliday);
    EXPECT_TRUE(h.m_holidayBox);
    EXPECT_EQ(r.holidayName, "Silvester");
    // The info field was filled after the start, so this also shows that it is read at the stop.
    // With the two-byte character the text would reach 201 bytes, more than is kept, so that
    // character goes as a whole.
    EXPECT_EQ(r.infoText, std::string(199, 'a'));
    EXPECT_EQ(sim.meter().durationSeconds(), 0);

    // Logging off: nothing is handed over and the fields keep the call's values.
    Simulation quiet(at(kWed, 6, 1996, 10, 15, 0));
    ASSERT_TRUE(quiet.start(ids::main::City));
    quiet.runUntil(100);
    quiet.stop();
    EXPECT_TRUE(quiet.host().m_log.empty());
    EXPECT_EQ(quiet.host().m_fields[ids::main::Units], "2");
    EXPECT_EQ(quiet.host().m_fields[ids::main::Duration], "00:01:40");
}

// Everything a run decides, apart from the display texts.
std::string outcome(Simulation& sim) {
    // One flat string lets a single comparison cover the run, and a mismatch prints both runs in
    // readable form. A new result that must not depend on the display has to be added here, or the
    // comparison below cannot notice it.
    std::string s;
    for (const SimulatedUnit& u : sim.chargedUnits()) {
        s += std::to_string(u.number) + "@" + std::to_string(u.beginMs) + "/" +
             std::to_string(u.periodMs) + "=" + std::to_string(u.price.millionths()) + " ";
    }
    s += "| beeps";
    for (const std::int64_t ms : sim.host().m_beepMs) {
        s += " " + std::to_string(ms);
    }
    for (const CallRecord& r : sim.host().m_log) {
        s += " | log " + std::to_string(r.date.day) + "." + std::to_string(r.date.month) + " " +
             std::to_string(r.duration.hour) + ":" + std::to_string(r.duration.minute) + ":" +
             std::to_string(r.duration.second) + " " + std::to_string(r.units) + " " +
             std::to_string(r.costs.millionths()) + " " + std::to_string(r.isHoliday) + " " +
             r.holidayName + " " + r.infoText;
    }
    s += " | box " + std::to_string(sim.host().m_holidayBox) + " compact " +
         std::to_string(sim.host().m_compactOpened) + "/" +
         std::to_string(sim.host().m_compactRaised) + " info " + sim.meter().infoText();
    return s;
}

TEST(CallMeter, WithoutDisplayTextsTheCallRunsTheSame) {
    struct Case {
        DateTime begin;
        int button;
        std::uint32_t seconds;
    };
    const Case cases[] = {
        // Across an hour's change into the night band.
        {at(kWed, 6, 1996, 17, 58, 30), ids::main::Fern, 200},
        // Abroad across midnight into a holiday.
        {at(24, 12, 1996, 23, 59, 0), ids::main::Abroad, 150},
        // An own tariff whose price changes at the hour.
        {at(kWed, 6, 1996, 9, 59, 0), ids::main::Own, 150},
    };
    for (const Case& c : cases) {
        std::string results[2];
        for (const DisplayTexts texts : {DisplayTexts::Wanted, DisplayTexts::None}) {
            Simulation sim(c.begin, false, texts);
            SimulationHost& h = sim.host();
            // The switches are on so that beeps, a log record and the compact window occur and
            // could differ between the two runs.
            h.m_settings = {true, 3, true, true};
            h.m_country = {5, ForeignZone::Euro1, true, "Frankreich"};
            h.m_ownTariff = tariffWith({{10, {30.0F, 0.25F}}});
            ASSERT_TRUE(sim.start(c.button));
            sim.runUntil(c.seconds);
            sim.stop();
            // The comparison is false for Wanted and true for None, so it selects index 0 or 1.
            results[texts == DisplayTexts::None] = outcome(sim);
            if (texts == DisplayTexts::None) {
                EXPECT_TRUE(h.m_fields.empty());
                EXPECT_TRUE(h.m_compactValues.empty());
                EXPECT_EQ(sim.meter().clockText(), "00:00:00");
            }
        }
        EXPECT_EQ(results[0], results[1]) << c.button;
    }
}

TEST(CallMeter, DurationWrapsAfter24Hours) {
    Simulation sim(at(kWed, 6, 1996, 10, 15, 0));
    sim.host().m_settings.logEnabled = true;
    ASSERT_TRUE(sim.start(ids::main::City));
    // The duration counts within one day, so 86405 s show as five seconds, while the date has
    // moved on to the 13th.
    sim.runUntil(24 * 3600 + 5);
    EXPECT_EQ(sim.meter().durationText(), "00:00:05");
    sim.stop();
    ASSERT_EQ(sim.host().m_log.size(), 1U);
    EXPECT_EQ(sim.host().m_log[0].duration.hour, 0);
    EXPECT_EQ(sim.host().m_log[0].duration.second, 5);
    EXPECT_EQ(sim.host().m_log[0].date.day, kWed + 1);
}

TEST(CallMeter, RefusedStartsChangeNothingButTheUnitsText) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int button;
        bool countryChosen;
        bool tariffChosen;
        float slotSeconds;
        const char* message;
    };
    // The lengths cover several ways a number can be unusable: zero, negative, NaN, infinite,
    // 1e30, which no 64-bit count of milliseconds can hold, and 0.0004 s, which is less than one
    // millisecond. NaN needs its own row, since a test such as length <= 0 lets it through.
    const Case cases[] = {
        {ids::main::Abroad, false, true, 60.0F, kNoCountryMessage},
        {ids::main::Own, true, false, 60.0F, kNoTariffMessage},
        {ids::main::Own, true, true, 0.0F, kInvalidSlotMessage},
        {ids::main::Own, true, true, -30.0F, kInvalidSlotMessage},
        {ids::main::Own, true, true, std::numeric_limits<float>::quiet_NaN(), kInvalidSlotMessage},
        {ids::main::Own, true, true, inf, kInvalidSlotMessage},
        {ids::main::Own, true, true, 1e30F, kInvalidSlotMessage},
        {ids::main::Own, true, true, 0.0004F, kInvalidSlotMessage},
    };
    for (const Case& c : cases) {
        Simulation sim(at(kWed, 6, 1996, 10, 15, 0));
        SimulationHost& h = sim.host();
        h.m_settings.minimizeDuringCall = true;
        h.m_country.countryChosen = c.countryChosen;
        if (c.tariffChosen) {
            // The start time of 10:15 makes slot 10 the one in force, so this length decides
            // whether the call may begin.
            h.m_ownTariff = tariffWith({{10, {c.slotSeconds, 0.12F}}});
        }
        h.m_infoField = "vorher";
        const auto enabled = h.m_enabled;
        EXPECT_FALSE(sim.start(c.button));
        ASSERT_EQ(h.m_messages.size(), 1U);
        EXPECT_EQ(h.m_messages[0], c.message);
        // The meter's own text already says 1 while the field has not been written. The field is
        // looked up with count because operator[] would add an empty entry to the map.
        EXPECT_EQ(sim.meter().unitsText(), "1");
        EXPECT_EQ(h.m_fields.count(ids::main::Units), 0U);
        EXPECT_EQ(h.m_infoField, "vorher");
        EXPECT_FALSE(h.m_remoteArmed);
        EXPECT_FALSE(h.m_timerRunning);
        EXPECT_EQ(h.m_compactOpened, 0);
        EXPECT_EQ(h.m_enabled, enabled);
        EXPECT_EQ(sim.meter().callKind(), CallKind::City);
    }
}

// An invalid slot reached during a call keeps the length and price in force.
TEST(CallMeter, InvalidSlotDuringCallKeepsUnitInForce) {
    // An hour change takes up a new slot at the next unit end, midnight at once, so the invalid
    // slot is met on both routes.
    for (const bool atMidnight : {false, true}) {
        const DateTime begin =
            atMidnight ? at(kWed, 6, 1996, 23, 59, 50) : at(kWed, 6, 1996, 17, 59, 50);
        const int next = atMidnight ? 0 : 18;
        Simulation sim(begin);
        sim.host().m_ownTariff = tariffWith({{begin.hour, {20.0F, 0.50F}}, {next, {0.0F, 9.0F}}});
        ASSERT_TRUE(sim.start(ids::main::Own));
        // The invalid slot's hour begins at 10 s. If it were adopted, the units at 20, 40 and 60 s
        // would show a zero period or a price of 9.00.
        sim.runUntil(70);
        EXPECT_EQ(periods(sim), (std::vector<std::int64_t>{20000, 20000, 20000, 20000}));
        EXPECT_EQ(prices(sim), (std::vector<std::int64_t>{500000, 500000, 500000, 500000}));
        EXPECT_GT(sim.meter().secondsLeft(), 0.0F);
    }
}

TEST(CallMeter, StopWhileIdleOnlyResetsTheDuration) {
    Simulation sim(at(kWed, 6, 1996, 10, 15, 0));
    SimulationHost& h = sim.host();
    h.m_settings.logEnabled = true;
    // Copies taken before the stop show that neither buttons nor fields are touched when no call
    // runs.
    const auto enabled = h.m_enabled;
    const auto fields = h.m_fields;
    sim.stop();
    EXPECT_TRUE(h.m_log.empty());
    EXPECT_EQ(h.m_enabled, enabled);
    EXPECT_EQ(h.m_fields, fields);
    // A unit end arriving after the stop charges nothing.
    ASSERT_TRUE(sim.start(ids::main::City));
    sim.stop();
    sim.meter().unitEnd();
    EXPECT_EQ(sim.meter().units(), 1U);
}

TEST(CallMeter, CompactWindowOnStartWhenMinimizing) {
    Simulation sim(at(kWed, 6, 1996, 10, 15, 0));
    sim.host().m_settings.minimizeDuringCall = true;
    ASSERT_TRUE(sim.start(ids::main::Region200));
    EXPECT_EQ(sim.host().m_compactOpened, 1);
    // The values fit a unit of 13 s: the second unit begins at 13 s, and the tick at 14 s takes
    // its countdown to 12.
    sim.runUntil(14);
    EXPECT_EQ(sim.host().m_compactValues[DisplayField::Duration], "00:00:14");
    EXPECT_EQ(sim.host().m_compactValues[DisplayField::Units], "2");
    EXPECT_EQ(sim.host().m_compactValues[DisplayField::Costs], "   0.24");
    EXPECT_EQ(sim.host().m_compactValues[DisplayField::Seconds], "012");
}

TEST(CallMeter, FiveThousandUnitsCostExactly600) {
    Simulation sim(at(kWed, 6, 1996, 10, 15, 0));
    ASSERT_TRUE(sim.start(ids::main::City));
    // start has charged the first unit, so 4999 calls make 5000. No simulated time passes, which
    // keeps the call at one rate. Summing 0.12 in binary floats would drift, whereas 5000 times
    // 120000 millionths is exactly 600.
    for (int i = 1; i < 5000; ++i) {
        sim.meter().unitEnd();
    }
    EXPECT_EQ(sim.meter().units(), 5000U);
    EXPECT_EQ(sim.meter().costsText(), " 600.00");
    EXPECT_EQ(sim.meter().unitsText(), "5000");
}

TEST(CallMeter, OwnPricesWithSixDecimalsSumExactly) {
    // Over 1000 units, a price rounded too early would shift the total. 0.000005 gives 0.005,
    // which rounds up to 0.01, while 0.014994 gives 14.994, which rounds down to 14.99.
    const struct {
        float price;
        const char* costs;
    } cases[] = {
        {0.12345F, " 123.45"},  // not 123.50 from a price rounded to 0.1235
        {0.000005F, "   0.01"}, // 0.005 DM in all
        {0.123454F, " 123.45"},
        {0.014994F, "  14.99"},
    };
    for (const auto& c : cases) {
        Simulation sim(at(kWed, 6, 1996, 10, 15, 0));
        sim.host().m_ownTariff = tariffWith({{10, {60.0F, c.price}}});
        ASSERT_TRUE(sim.start(ids::main::Own));
        for (int i = 1; i < 1000; ++i) {
            sim.meter().unitEnd();
        }
        EXPECT_EQ(sim.meter().costsText(), c.costs) << c.price;
    }
}

TEST(CallMeter, InfoTextIsCutAtACharacterBoundary) {
    Simulation sim(at(kWed, 6, 1996, 10, 15, 0));
    // 198 bytes plus the three of this character exceed what is kept, so all three go although the
    // first would still fit.
    sim.meter().setInfoText(std::string(198, 'x') + "\xE2\x82\xAC" + "y");
    EXPECT_EQ(sim.meter().infoText(), std::string(198, 'x'));
    // A lead byte without its continuation is dropped even though the limit of 10 is not reached.
    // In the next line a limit of 3 falls inside the second two-byte character, so only the first
    // stays.
    EXPECT_EQ(cutUtf8("ab\xC3", 10), "ab");
    EXPECT_EQ(cutUtf8("\xC3\xA4\xC3\xB6", 3), "\xC3\xA4");
}

} // namespace
} // namespace varnoli
