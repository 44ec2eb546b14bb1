#include "engine/calendar.h"
#include "engine/simulation.h"
#include "res/ids.h"

#include <benchmark/benchmark.h>

namespace {

using namespace varnoli;

// A whole day of a call to "Alle übrigen Länder": 86 400 ticks and about 37 400 unit ends
// of 2.31 s each. Argument 1: with the display texts, as the window sees them; 0: without,
// as the tariff calculator and the calculator window run it.
void BM_MeterDayOfWorld4Call(benchmark::State& state) {
    DateTime begin;
    begin.day = 12;
    begin.month = 6;
    begin.year = 1996;
    begin.hour = 10;
    begin.weekday = static_cast<std::uint8_t>(weekdayOfJulianDay(julianDay(12, 6, 1996)));
    constexpr std::uint32_t kTicks = 86'400;
    std::uint32_t units = 0;
    for (auto _ : state) {
        Simulation sim(begin, false,
                       state.range(0) != 0 ? DisplayTexts::Wanted : DisplayTexts::None);
        sim.host().m_country = {79, ForeignZone::World4, true, "Alle übrigen Länder"};
        sim.host().m_settings.toneEnabled = true;
        sim.host().m_settings.toneSeconds = 1;
        sim.start(ids::main::Abroad);
        sim.runUntil(kTicks);
        sim.stop();
        units = sim.meter().units();
        benchmark::DoNotOptimize(units);
    }
    state.counters["units"] = units;
    // Time per tick, the unit ends that fall between the ticks included.
    state.counters["per_tick"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTicks,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MeterDayOfWorld4Call)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
