// Appending must cost the same on a short and a long log; reading the totals of a long log
// must stay well under 100 ms.
#include "store/call_journal.h"
#include "store/call_log.h"
#include "store/places.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace varnoli;

CallRecord sampleCall(std::uint32_t i) {
    CallRecord call;
    call.date = {21, 12, 1996};
    call.startTime = {9, 5, 3};
    call.duration = {0, 12, 34};
    call.units = 1 + i % 50;
    call.costs = Money::fromCents(12 * (1 + i % 50));
    call.callKind = static_cast<CallKind>(i % 4);
    call.infoText = "Anruf bei Familie Mustermann";
    return call;
}

void writeLog(const CallLog& log, int entries) {
    QByteArray text = logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n";
    std::uint32_t units = 0;
    Money costs;
    for (int i = 0; i < entries; ++i) {
        const CallRecord call = sampleCall(static_cast<std::uint32_t>(i));
        text += logEntryLine(call) + "\r\n";
        units += call.units;
        costs += call.costs;
    }
    text += logRuleLine() + "\r\n" + logTotalLine(units, costs, false) + "\r\n";
    QFile file(log.logPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::abort();
    }
}

// A log of the given number of entries in a fresh program directory.
struct LogOf {
    explicit LogOf(int entries) {
        if (!dir.isValid()) {
            std::abort();
        }
        setPlaces({dir.path(), dir.path(), dir.path()});
        writeLog(log, entries);
    }
    ~LogOf() { setPlaces({}); }

    QTemporaryDir dir;
    CallLog log;
};

void appendCallToLog(benchmark::State& state) {
    LogOf fixture(static_cast<int>(state.range(0)));
    fixture.log.readLogTotals();
    std::uint32_t i = 0;
    for (auto _ : state) {
        const AppendOutcome written =
            fixture.log.appendCallToLog(sampleCall(i++), [](const QString&) { return true; });
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(appendCallToLog)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The yardstick for an append: one write of an entry's line and its sync, in the same folder.
void writeAndSync(benchmark::State& state) {
    LogOf fixture(1000);
    const QByteArray path = QFile::encodeName(fixture.log.logPath());
    const QByteArray line = logEntryLine(sampleCall(0)) + "\r\n";
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        std::abort();
    }
    for (auto _ : state) {
        if (::write(fd, line.constData(), static_cast<std::size_t>(line.size())) != line.size() ||
            ::fsync(fd) != 0) {
            std::abort();
        }
    }
    ::close(fd);
}
BENCHMARK(writeAndSync)->Unit(benchmark::kMicrosecond);

// A whole call end as the window's thread does it: the journal holding exactly the entry, the
// append, the journal's removal. Arg 1 takes the path of old, each step syncing the folder on
// its own (the journal's write and its removal), for a side-by-side figure in one run.
bool endCall(LogOf& fixture, OwnJournal& journal, std::uint32_t i, bool old) {
    const CallRecord call = sampleCall(i);
    JournalEntry entry;
    entry.record = call;
    entry.startDate = call.date;
    entry.lastSeen = {9, 17, 37};
    const QString logPath = fixture.log.logPath();
    if (!(old ? journal.write(logPath, entry) : journal.writeBeforeAppend(logPath, entry))) {
        return false;
    }
    if (fixture.log.appendCallToLog(call, {}) != AppendOutcome::Logged) {
        return false;
    }
    if (old) {
        journal.remove();
    } else {
        journal.removeLogged();
    }
    return true;
}

void callEnd(benchmark::State& state) {
    LogOf fixture(static_cast<int>(state.range(0)));
    fixture.log.readLogTotals();
    OwnJournal journal;
    std::uint32_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The call's last 15-s write, before "Stoppen".
        if (!journal.write(fixture.log.logPath(), JournalEntry{sampleCall(i), {}, {}, {}})) {
            std::abort();
        }
        state.ResumeTiming();
        if (!endCall(fixture, journal, i++, state.range(1) != 0)) {
            std::abort();
        }
    }
}
BENCHMARK(callEnd)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMicrosecond);

// Another program appends between two of ours: only what it added is read, so this too must
// cost the same on a short and a long log.
void appendAfterAnotherWriter(benchmark::State& state) {
    LogOf fixture(static_cast<int>(state.range(0)));
    fixture.log.readLogTotals();
    CallLog other;
    other.readLogTotals();
    std::uint32_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (other.appendCallToLog(sampleCall(i++), {}) != AppendOutcome::Logged) {
            state.SkipWithError("the other log took no entry");
        }
        state.ResumeTiming();
        const AppendOutcome written = fixture.log.appendCallToLog(sampleCall(i++), {});
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(appendAfterAnotherWriter)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void readLogTotals(benchmark::State& state) {
    LogOf fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        fixture.log.readLogTotals();
        benchmark::DoNotOptimize(fixture.log.totalUnits());
    }
    state.counters["per_entry"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(readLogTotals)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The yardstick for readLogTotals: one read() and memchr pass over the same file, counting
// its lines, as fast as the bytes can be looked at.
void readAndFindLines(benchmark::State& state) {
    LogOf fixture(static_cast<int>(state.range(0)));
    const QByteArray path = QFile::encodeName(fixture.log.logPath());
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::abort();
        }
        std::size_t lines = 0;
        for (;;) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0) {
                break;
            }
            const char* at = buffer.data();
            const char* const end = at + n;
            while ((at = static_cast<const char*>(
                        std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
                ++lines;
                ++at;
            }
        }
        ::close(fd);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["per_entry"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(readAndFindLines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

// "--write-log DIR ENTRIES" leaves a log in DIR for a program started with that program
// directory (bench_launch), "--write-journal DIR" the journal of a call a kill cut short
// beside it; anything else runs the benchmarks.
int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-journal") == 0) {
        const QString dir = QString::fromLocal8Bit(argv[2]);
        setPlaces({dir, dir, dir});
        JournalEntry entry;
        entry.record = sampleCall(7);
        entry.record.infoText = "abgebrochen"; // an entry the log does not hold yet
        entry.startDate = entry.record.date;
        entry.lastSeen = {9, 17, 37};
        return writeJournal(journalPathFor(CallLog().logPath()), entry) ? 0 : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--write-log") == 0) {
        const QString dir = QString::fromLocal8Bit(argv[2]);
        setPlaces({dir, dir, dir});
        writeLog(CallLog(), std::atoi(argv[3]));
        return 0;
    }
    // "--append COUNT" makes that many appends to a log of 1,000 entries, for counting their
    // system calls (strace -c -f, against a count of 0).
    if (argc == 3 && std::strcmp(argv[1], "--append") == 0) {
        LogOf fixture(1000);
        fixture.log.readLogTotals();
        const int count = std::atoi(argv[2]);
        for (int i = 0; i < count; ++i) {
            if (fixture.log.appendCallToLog(sampleCall(static_cast<std::uint32_t>(i)), {}) !=
                AppendOutcome::Logged) {
                return 1;
            }
        }
        return 0;
    }
    // "--call-end COUNT [old]": that many whole call ends (callEnd), for counting theirs.
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--call-end") == 0) {
        LogOf fixture(1000);
        fixture.log.readLogTotals();
        const bool old = argc == 4 && std::strcmp(argv[3], "old") == 0;
        const int count = std::atoi(argv[2]);
        for (int i = 0; i < count; ++i) {
            OwnJournal journal;
            if (!journal.write(fixture.log.logPath(), JournalEntry{sampleCall(0), {}, {}, {}})) {
                return 1;
            }
            // Only the call end itself is counted: the marker lets strace's output be cut.
            ::access("call-end-begins", F_OK);
            if (!endCall(fixture, journal, static_cast<std::uint32_t>(i), old)) {
                return 1;
            }
            ::access("call-end-ends", F_OK);
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
