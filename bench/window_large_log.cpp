// The window must answer at once after its first paint, however long the log: the totals are
// counted on a thread of their own. A timer due every millisecond runs on the window's thread
// from the first paint until the count is in and a while after; the longest wait between two
// of its runs is how long an event could have waited. afterStartJournal adds a call that a
// kill left, so that the start's recovery appends to the long log once the window is painted.
// readTotalsHere is the yardstick: the same window with the totals read on its own thread. The
// argument is the log's number of entries (0: the header only, the window's own work).
//
// Run on a display (Xvfb with a window manager), e.g.
//   DISPLAY=:N bench_window_large_log --benchmark_repetitions=5
#include "app/main_window.h"
#include "engine/records.h"
#include "platform/first_paint.h"
#include "platform/services.h"
#include "store/app_state.h"
#include "store/call_journal.h"
#include "store/log_lines.h"
#include "store/places.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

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

void writeLog(const QString& path, int entries) {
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
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::abort();
    }
}

void writeLeftJournal(const QString& logPath) {
    JournalEntry entry;
    entry.record = sampleCall(7);
    entry.startDate = {21, 12, 1996};
    entry.lastSeen = {9, 17, 37};
    if (!writeJournal(journalPathFor(logPath), entry)) {
        std::abort();
    }
}

// The recovery's box is answered at once, as a user would, only without waiting.
class NoBoxes : public MessageBoxes {
public:
    void information(QWidget*, const QString&) override {}
    void warning(QWidget*, const QString&) override {}
    Answer question(QWidget*, const QString&) override { return Answer::Yes; }
};

enum class Totals { Background, Here };

// The longest wait of the window's thread, in ms, from the first paint until 300 ms after the
// totals are known; also how long after the first paint they were known.
// And how long the window's start took before it could show.
struct Probe {
    double longestWaitMs = 0;
    double countedAfterMs = 0;
    double startMs = 0;
};

Probe probeWindow(const QString& logPath, Totals totals) {
    AppState state;
    state.settings.logEnabled = true;
    MainWindowServices services;
    services.messages = std::make_shared<NoBoxes>();
    Probe probe;
    QElapsedTimer start;
    start.start();
    auto window = std::make_unique<MainWindow>(state, services);
    window->postInit();
    probe.startMs = static_cast<double>(start.nsecsElapsed()) / 1e6;
    QElapsedTimer sincePaint;
    QElapsedTimer sinceLast;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    bool counted = false;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        probe.longestWaitMs =
            std::max(probe.longestWaitMs, static_cast<double>(sinceLast.nsecsElapsed()) / 1e6);
        sinceLast.start();
        if (!counted && !state.callLog.countingTotals()) {
            counted = true;
            probe.countedAfterMs = static_cast<double>(sincePaint.nsecsElapsed()) / 1e6;
            QTimer::singleShot(300, qApp, &QCoreApplication::quit);
        }
    });
    afterFirstPaint(window.get(), [&] {
        sincePaint.start();
        sinceLast.start();
        tick.start(1);
        if (totals == Totals::Here) {
            QTimer::singleShot(0, [&state] { state.callLog.readLogTotals(); });
        }
    });
    QApplication::exec();
    benchmark::DoNotOptimize(state.callLog.totalUnits());
    if (!QFile::exists(logPath)) {
        std::abort();
    }
    return probe;
}

void run(benchmark::State& state, Totals totals, bool journal) {
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::abort();
    }
    qputenv("VARNOLI_PROGRAM_DIR", QFile::encodeName(dir.path()));
    setPlaces({dir.path(), dir.path(), dir.path()});
    const QString logPath = dir.path() + QStringLiteral("/varnoli.log");
    writeLog(logPath, static_cast<int>(state.range(0)));
    Probe worst;
    for (auto _ : state) {
        if (journal) {
            state.PauseTiming();
            writeLeftJournal(logPath);
            state.ResumeTiming();
        }
        const Probe probe = probeWindow(logPath, totals);
        worst.longestWaitMs = std::max(worst.longestWaitMs, probe.longestWaitMs);
        worst.countedAfterMs = std::max(worst.countedAfterMs, probe.countedAfterMs);
        worst.startMs = std::max(worst.startMs, probe.startMs);
    }
    state.counters["longest_wait_ms"] = worst.longestWaitMs;
    state.counters["counted_after_ms"] = worst.countedAfterMs;
    state.counters["start_ms"] = worst.startMs;
    setPlaces({});
}

void afterStart(benchmark::State& state) {
    run(state, Totals::Background, false);
}
BENCHMARK(afterStart)->Arg(0)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

void afterStartJournal(benchmark::State& state) {
    run(state, Totals::Background, true);
}
BENCHMARK(afterStartJournal)->Arg(0)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

void readTotalsHere(benchmark::State& state) {
    run(state, Totals::Here, false);
}
BENCHMARK(readTotalsHere)->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
