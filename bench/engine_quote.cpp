// The cost window's cheapest-time grid: a one-hour call begun at every full hour of a week,
// metered as varnoli-tarif meters it; on one thread and on all of them.
#include "engine/call_quote.h"

#include <benchmark/benchmark.h>
#include <thread>

namespace {

using namespace varnoli;

CallQuery oneHourCall(int button) {
    CallQuery q;
    q.button = button;
    q.begin.day = 18;
    q.begin.month = 12;
    q.begin.year = 1996;
    q.begin.weekday = 3;
    q.durationSeconds = 3600;
    return q;
}

void cheapestGrid(benchmark::State& state) {
    const int threads = state.range(0) == 0
                            ? static_cast<int>(std::max(1U, std::thread::hardware_concurrency()))
                            : static_cast<int>(state.range(0));
    const CallQuery q = oneHourCall(ids::main::City);
    for (auto _ : state) {
        const auto costs = quoteSeries(q, q.begin, 7 * 24, 3'600'000, threads);
        benchmark::DoNotOptimize(costs.data());
    }
    state.counters["threads"] = threads;
}
// 0: as many threads as the machine has, as the window asks for.
BENCHMARK(cheapestGrid)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void singleQuote(benchmark::State& state) {
    CallQuery q = oneHourCall(ids::main::Fern);
    q.wantUnits = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quoteCall(q).record.costs);
    }
}
BENCHMARK(singleQuote)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
