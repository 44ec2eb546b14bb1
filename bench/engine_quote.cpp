// The cost window's cheapest-time grid: a one-hour call begun at every full hour of a week,
// metered as varnoli-tarif meters it; on one thread and on all of them. Then the grid as the
// window asks for it, 4 threads, for calls of an hour, a day and a month (720 h), next to
// the same cells metered second by second one quote at a time. Last the single quote with its
// history, metered and walked.
#include "engine/call_quote.h"

#include <benchmark/benchmark.h>
#include <optional>
#include <thread>
#include <vector>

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

CallQuery longCall(int hours) {
    CallQuery q = oneHourCall(ids::main::Fern);
    q.durationSeconds = static_cast<std::uint32_t>(hours) * 3600U;
    return q;
}

void cheapestGridWalked(benchmark::State& state) {
    const CallQuery q = longCall(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto costs = quoteSeries(q, q.begin, 7 * 24, 3'600'000, 4);
        benchmark::DoNotOptimize(costs.data());
    }
    state.counters["hours"] = static_cast<double>(state.range(0));
}
BENCHMARK(cheapestGridWalked)
    ->Arg(1)
    ->Arg(24)
    ->Arg(720)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The grid as it was computed before: every cell a quote metered second by second.
void cheapestGridMetered(benchmark::State& state) {
    const CallQuery q = longCall(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::optional<Money>> costs(7 * 24);
        std::vector<std::thread> pool;
        for (int t = 0; t < 4; ++t) {
            pool.emplace_back([&costs, &q, t] {
                CallQuery cell = q;
                cell.wantUnits = false;
                for (int i = t; i < 7 * 24; i += 4) {
                    cell.begin = dateTimeAt(absoluteMs(q.begin) + std::int64_t{i} * 3'600'000);
                    const CallQuote quote = quoteCall(cell);
                    if (quote.started) {
                        costs[static_cast<std::size_t>(i)] = quote.record.costs;
                    }
                }
            });
        }
        for (std::thread& t : pool) {
            t.join();
        }
        benchmark::DoNotOptimize(costs.data());
    }
    state.counters["hours"] = static_cast<double>(state.range(0));
}
BENCHMARK(cheapestGridMetered)
    ->Arg(1)
    ->Arg(24)
    ->Arg(720)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void singleQuote(benchmark::State& state) {
    CallQuery q = oneHourCall(ids::main::Fern);
    q.wantUnits = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(quoteCall(q).record.costs);
    }
}
BENCHMARK(singleQuote)->Unit(benchmark::kMicrosecond);

// The calculator's "Berechnung": one quote with its history, hours as the argument; metered
// second by second, and walked rate by rate as the window asks for it.
void singleQuoteMetered(benchmark::State& state) {
    const CallQuery q = longCall(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(quoteCall(q).record.costs);
    }
}
BENCHMARK(singleQuoteMetered)->Arg(1)->Arg(720)->Unit(benchmark::kMillisecond);

void singleQuoteWalked(benchmark::State& state) {
    const CallQuery q = longCall(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(walkedQuote(q).record.costs);
    }
}
BENCHMARK(singleQuoteWalked)->Arg(1)->Arg(720)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
