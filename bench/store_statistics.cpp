// The statistics window's work on a large log: read every entry, filter and sum them, as the
// window does before it shows the table. Memory is the resident growth while the entries are
// held, in MB.
#include "store/call_log.h"
#include "store/log_entries.h"
#include "store/log_statistics.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace varnoli;

// Takes the second field of statm, the resident page count, and turns it into KB at 4 KB a page.
// Returns 0 when the file cannot be opened or its two numbers cannot be read.
long residentKb() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * 4;
}

// Writes its log once, in a temporary folder that goes away with the object, so a BigLog must
// outlive every read of its path.
struct BigLog {
    explicit BigLog(int entries) {
        if (!dir.isValid()) {
            std::abort();
        }
        path = dir.filePath(QStringLiteral("varnoli.log"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::abort();
        }
        file.write(logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n");
        // Entry i takes text i % 4, so a quarter of the entries hold "Köln", the word searchLog
        // looks for in lower case.
        const char* infos[] = {"Anruf bei Familie Mustermann", "Büro Köln 0221 998877", "",
                               "Mobilfunk D1"};
        QByteArray chunk;
        for (int i = 0; i < entries; ++i) {
            CallRecord call;
            // Days stop at 28, so each date is valid in any month. The month moves on after 28
            // entries and the year after 336: entry 1000 gets day 21, month 12, year 1998. After
            // 1344 entries the dates start again at 1996.
            call.date = {static_cast<std::uint8_t>(1 + i % 28),
                         static_cast<std::uint8_t>(1 + i / 28 % 12),
                         static_cast<std::uint16_t>(1996 + i / 336 % 4)};
            call.startTime = {static_cast<std::uint8_t>(i % 24), 5, 3};
            call.duration = {0, static_cast<std::uint8_t>(i % 60), 34};
            call.units = 1 + static_cast<std::uint32_t>(i % 50);
            call.costs = Money::fromCents(12 * (1 + i % 50));
            call.callKind = static_cast<CallKind>(i % 6);
            call.countryName = "Frankreich";
            call.isHoliday = i % 17 == 0;
            call.holidayName = "Neujahr";
            call.infoText = infos[i % 4];
            chunk += logEntryLine(call) + "\r\n";
            // Written out in pieces of about 1 MB, so that the text of a million entries is never
            // held whole. What is left over goes out with the closing rule.
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk + logRuleLine() + "\r\n");
    }
    QTemporaryDir dir;
    QString path;
};

void statisticsOfLog(benchmark::State& state) {
    BigLog log(static_cast<int>(state.range(0)));
    double growthMb = 0;
    for (auto _ : state) {
        const long before = residentKb();
        LogEntries entries;
        if (loadLogEntries(log.path, entries) != LogReadStatus::Ok) {
            state.SkipWithError("log not read");
            return;
        }
        const std::vector<std::uint32_t> rows = filterEntries(entries, {});
        const LogSummary summary = summarize(entries, rows);
        benchmark::DoNotOptimize(summary.total.units);
        // Measured while entries and rows are still alive. The largest growth counts, because a
        // later iteration can reuse memory the process kept from an earlier one and then shows
        // less.
        growthMb = std::max(growthMb, static_cast<double>(residentKb() - before) / 1024.0);
    }
    state.counters["MB"] = growthMb;
    // Inverted, the rate is the time per entry in seconds: 200 ms for 1,000,000 entries gives 200
    // ns.
    state.counters["ns_per_entry"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(statisticsOfLog)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A search over every entry's texts, as typing in the search field does.
void searchLog(benchmark::State& state) {
    // Loaded before the loop, so only the filtering is timed.
    BigLog log(static_cast<int>(state.range(0)));
    LogEntries entries;
    if (loadLogEntries(log.path, entries) != LogReadStatus::Ok) {
        state.SkipWithError("log not read");
        return;
    }
    for (auto _ : state) {
        const auto rows = filterEntries(entries, {0, 0, QStringLiteral("köln")});
        benchmark::DoNotOptimize(rows.size());
    }
}
BENCHMARK(searchLog)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The totals the main window reads at start, over the same log, for comparison.
void totalsOfLog(benchmark::State& state) {
    BigLog log(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::uint32_t units = 0;
        // Keeps a sum and no entries. Units run from 1 to 50, which makes 25,500,000 for a million
        // entries and fits 32 bits.
        readLogEntries(log.path, [&units](const LogEntry& e) { units += e.units; });
        benchmark::DoNotOptimize(units);
    }
}
BENCHMARK(totalsOfLog)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
