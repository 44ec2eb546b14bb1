// The tariff comparison over a life's calls: a log of random calls (every zone, countries
// abroad and own tariffs, from seconds to hours, across midnights and holidays) priced again
// under ten tariffs. Each figure also as a ratio to reading the same log's totals, which the
// main window does at every start, and to a read()+memchr pass over the same file. The log's
// length comes from VARNOLI_BENCH_CALLS (default 1,000,000); VARNOLI_BENCH_LOG names a file to
// write it to and keep, VARNOLI_BENCH_TARIFFS one for the own tariffs (for varnoli-tarif).
#include "engine/tariff.h"
#include "store/call_log.h"
#include "store/data_files.h"
#include "store/log_entries.h"
#include "store/tariff_comparison.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using namespace varnoli;

constexpr int kOwnTariffs = 8; // with "as metered" and the public tariff: ten

std::vector<OwnTariff> ownTariffs() {
    std::vector<OwnTariff> v;
    std::mt19937 random(8);
    for (int i = 0; i < kOwnTariffs; ++i) {
        OwnTariff t;
        for (TariffSlot& slot : t.hours) {
            slot.unitSeconds = static_cast<float>(random() % 1200) / 10.0F + 1.0F;
            slot.unitPrice = static_cast<float>(random() % 200) / 1000.0F;
        }
        const std::string name = "Tarif " + std::to_string(i + 1);
        std::copy(name.begin(), name.end(), t.name.begin());
        v.push_back(t);
    }
    return v;
}

struct BigLog {
    explicit BigLog(int entries) {
        if (!dir.isValid()) {
            std::abort();
        }
        // VARNOLI_BENCH_LOG keeps the log, for measuring the programs on it.
        const char* keep = std::getenv("VARNOLI_BENCH_LOG");
        path =
            keep != nullptr ? QFile::decodeName(keep) : dir.filePath(QStringLiteral("varnoli.log"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::abort();
        }
        file.write(logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n");
        std::mt19937 random(1996);
        std::exponential_distribution<double> minutes(1.0 / 4.0);
        QByteArray chunk;
        for (int i = 0; i < entries; ++i) {
            CallRecord call;
            call.date = {static_cast<std::uint8_t>(1 + random() % 28),
                         static_cast<std::uint8_t>(1 + random() % 12),
                         static_cast<std::uint16_t>(1996 + random() % 4)};
            call.startTime = {static_cast<std::uint8_t>(random() % 24),
                              static_cast<std::uint8_t>(random() % 60),
                              static_cast<std::uint8_t>(random() % 60)};
            const auto seconds =
                std::min(86'399U, static_cast<std::uint32_t>(minutes(random) * 60.0));
            call.duration = {static_cast<std::uint8_t>(seconds / 3600),
                             static_cast<std::uint8_t>(seconds / 60 % 60),
                             static_cast<std::uint8_t>(seconds % 60)};
            call.units = 1 + seconds / 60;
            call.costs = Money::fromCents(12 * call.units);
            const auto kind = random() % 10;
            call.callKind = kind < 7   ? static_cast<CallKind>(kind % 4)
                            : kind < 9 ? CallKind::Abroad
                                       : CallKind::Own;
            const auto country = random() % kCountryCount;
            call.countryZone = countryTable[country].zone;
            call.countryName = std::string(countryTable[country].name);
            call.infoText = call.callKind == CallKind::Own
                                ? "Tarif " + std::to_string(1 + random() % kOwnTariffs)
                                : "Anruf " + std::to_string(i % 1000);
            chunk += logEntryLine(call) + "\r\n";
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk + logRuleLine() + "\r\n");
        if (const char* tariffs = std::getenv("VARNOLI_BENCH_TARIFFS")) {
            QFile out(QFile::decodeName(tariffs));
            QByteArray records;
            for (const OwnTariff& t : ownTariffs()) {
                records += encodeOwnTariff(t);
            }
            if (!out.open(QIODevice::WriteOnly) || out.write(toDiskLineEnds(records)) < 0) {
                std::abort();
            }
        }
    }
    QTemporaryDir dir;
    QString path;
};

BigLog& bigLog() {
    static BigLog log([] {
        const char* calls = std::getenv("VARNOLI_BENCH_CALLS");
        return calls != nullptr ? std::atoi(calls) : 1'000'000;
    }());
    return log;
}

// Lines of the file by read() and memchr: what reading it costs at the least.
std::size_t readAndCount(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::abort();
    }
    static std::vector<char> buffer(1 << 20);
    std::size_t lines = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        const char* at = buffer.data();
        const char* end = at + n;
        while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
            ++lines;
            ++at;
        }
    }
    ::close(fd);
    return lines;
}

double readSeconds() {
    static const double seconds = [] {
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(readAndCount(bigLog().path));
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }();
    return seconds;
}

// The process's resident and peak resident memory in MB; resetPeak makes the peak the
// resident figure of now.
double statusMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) {
            return std::atof(line.c_str() + length + 1) / 1024.0;
        }
    }
    return 0;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Seconds to read the log's totals, as the main window's start does.
double totalsSeconds() {
    static const double seconds = [] {
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            const auto start = std::chrono::steady_clock::now();
            std::uint32_t units = 0;
            readLogEntries(bigLog().path, [&units](const LogEntry& e) { units += e.units; });
            benchmark::DoNotOptimize(units);
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }();
    return seconds;
}

void totalsOfLog(benchmark::State& state) {
    const QString& path = bigLog().path; // made before the clock runs
    for (auto _ : state) {
        std::uint32_t units = 0;
        readLogEntries(path, [&units](const LogEntry& e) { units += e.units; });
        benchmark::DoNotOptimize(units);
    }
}
BENCHMARK(totalsOfLog)->Unit(benchmark::kMillisecond);

void readAndMemchr(benchmark::State& state) {
    const QString& path = bigLog().path;
    for (auto _ : state) {
        benchmark::DoNotOptimize(readAndCount(path));
    }
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(readAndMemchr)->Unit(benchmark::kMillisecond);

// Threads as the argument; the entries are read once, as the window holds them.
void compareLog(benchmark::State& state) {
    LogEntries entries;
    if (loadLogEntries(bigLog().path, entries) != LogReadStatus::Ok) {
        state.SkipWithError("log not read");
        return;
    }
    std::vector<std::uint32_t> rows(entries.entries.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<std::uint32_t>(i);
    }
    const std::vector<OwnTariff> own = ownTariffs();
    ComparisonOptions options;
    options.threads = static_cast<int>(state.range(0));
    double seconds = 0;
    std::uint64_t pricings = 0;
    const double entriesMb = statusMb("VmRSS:");
    resetPeak();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const TariffComparison cmp = compareTariffs(entries, rows, own, options);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        pricings = 0;
        for (const TariffComparisonRow& row : cmp.tariffs) {
            pricings += row.calls + row.unpriced;
        }
        benchmark::DoNotOptimize(cmp.tariffs.front().costs);
    }
    const double perIteration = seconds / static_cast<double>(state.iterations());
    state.counters["tariffs"] = static_cast<double>(2 + own.size());
    // Core time: wall time × threads.
    state.counters["core_ns_per_call_and_tariff"] =
        perIteration * 1e9 / static_cast<double>(pricings) * static_cast<double>(options.threads);
    state.counters["x_totals"] = perIteration / totalsSeconds();
    state.counters["x_totals_per_tariff"] =
        perIteration / totalsSeconds() / static_cast<double>(2 + own.size());
    state.counters["x_read_memchr"] = perIteration / readSeconds();
    // The comparison's own memory at its peak, over the entries it prices.
    state.counters["peak_MB_over_entries"] = statusMb("VmHWM:") - entriesMb;
}
BENCHMARK(compareLog)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same from the file, read in pieces as varnoli-tarif --vergleich does: reading included,
// and the peak memory of all of it.
void compareLogFile(benchmark::State& state) {
    const QString& path = bigLog().path;
    const std::vector<OwnTariff> own = ownTariffs();
    ComparisonOptions options;
    options.threads = static_cast<int>(state.range(0));
    double seconds = 0;
    const double beforeMb = statusMb("VmRSS:");
    resetPeak();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TariffComparison cmp;
        if (varnoli::compareLogFile(path, {}, own, cmp, options) != LogReadStatus::Ok) {
            state.SkipWithError("log not read");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(cmp.tariffs.front().costs);
    }
    const double perIteration = seconds / static_cast<double>(state.iterations());
    state.counters["x_read_memchr"] = perIteration / readSeconds();
    state.counters["peak_MB"] = statusMb("VmHWM:") - beforeMb;
}
BENCHMARK(compareLogFile)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
