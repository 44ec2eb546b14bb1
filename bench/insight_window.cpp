// The statistics window over a million entries held in memory: sorting the table by a column
// (a header click), and the window made, filled and painted once, beside an empty one. Then
// the window as the menu opens it over a log file of a million entries: the time until it is
// painted with them, the process's memory while it is open and after it is closed, measured
// from /proc/self/status against the memory before the opening, round after round.
#include "dialogs/statistics_window.h"
#include "store/log_lines.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace varnoli;

std::shared_ptr<const LogEntries> sampleEntries(int count) {
    auto entries = std::make_shared<LogEntries>();
    entries->places = {QStringLiteral("City"), QStringLiteral("Fern"),
                       QStringLiteral("Frankreich (Euro 1)"), QStringLiteral("Region 50")};
    const char* infos[] = {"Anruf bei Familie Mustermann", "Anruf bei Familie Musterfrau",
                           "Büro Köln 0221 998877", "", "Mobilfunk D1"};
    std::uint32_t state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245U + 12345U;
        const std::uint32_t r = state >> 8;
        LogRow e;
        e.day = 1 + r % 28;
        e.month = 1 + r / 28 % 12;
        e.year = 1996 + r / 336 % 4;
        e.startHour = r % 24;
        e.startMinute = r / 7 % 60;
        e.startSecond = r / 11 % 60;
        e.durationSeconds = r % 5000;
        e.units = 1 + r % 80;
        e.costs = Money::fromCents(12 * (1 + r % 80));
        e.place = r % 4;
        const QByteArray info(infos[r % 5]);
        e.infoOffset = static_cast<std::uint32_t>(entries->texts.size());
        e.infoSize = static_cast<std::uint32_t>(info.size());
        entries->texts += info;
        e.lineNumber = static_cast<std::uint32_t>(i + 3);
        entries->entries.push_back(e);
    }
    return entries;
}

std::vector<std::uint32_t> allRows(const LogEntries& entries) {
    std::vector<std::uint32_t> rows(entries.entries.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        rows[i] = i;
    }
    return rows;
}

// Arg: the column; every iteration sorts the rows as the previous one left them, ascending
// and descending in turn, as clicks on one header do.
void sortByColumn(benchmark::State& state) {
    static const auto entries = sampleEntries(1000000);
    LogEntriesModel model;
    model.setEntries(entries, allRows(*entries));
    bool descending = false;
    for (auto _ : state) {
        model.sort(static_cast<int>(state.range(0)),
                   descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        descending = !descending;
        benchmark::DoNotOptimize(model.rows().data());
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(sortByColumn)
    ->DenseRange(0, LogEntriesModel::ColumnCount - 1)
    ->Unit(benchmark::kMillisecond);

// Arg: the entries shown (0 for the empty window); made, filled, shown and painted once.
void windowPainted(benchmark::State& state) {
    const auto entries = sampleEntries(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        StatisticsWindow window(nullptr, {}, {}, nullptr);
        window.resize(940, 620);
        window.showEntries(entries);
        window.show();
        benchmark::DoNotOptimize(window.grab());
    }
}
BENCHMARK(windowPainted)->Arg(0)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The table's model set anew with a million rows, as after a new filter.
void tableReset(benchmark::State& state) {
    static const auto entries = sampleEntries(1000000);
    LogEntriesModel model;
    QTableView view;
    view.setModel(&model);
    view.resize(900, 500);
    view.show();
    for (auto _ : state) {
        model.setEntries(entries, allRows(*entries));
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(tableReset)->Unit(benchmark::kMillisecond);

// A log file as the program writes it: zones, countries and own tariffs, now and then a
// holiday, info texts that repeat and some that do not.
struct LargeLog {
    explicit LargeLog(int entries) {
        if (!dir.isValid()) {
            std::abort();
        }
        path = dir.filePath(QStringLiteral("large.log"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::abort();
        }
        QByteArray chunk = logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n";
        const char* countries[] = {"Frankreich", "Österreich", "Vereinigte Staaten", "Japan"};
        const char* infos[] = {"Anruf bei Familie Mustermann", "Büro Köln 0221 998877", "",
                               "Mobilfunk D1", "Rückruf Kundendienst"};
        const char* holidays[] = {"1.Weihnachtstag", "Silvester", "Ostermontag"};
        std::uint32_t units = 0;
        Money costs;
        std::uint32_t state = 4711;
        for (int i = 0; i < entries; ++i) {
            state = state * 1103515245U + 12345U;
            const std::uint32_t r = state >> 8;
            CallRecord call;
            call.date = {static_cast<std::uint8_t>(1 + r % 28),
                         static_cast<std::uint8_t>(1 + r / 28 % 12),
                         static_cast<std::uint16_t>(1996 + r / 336 % 4)};
            call.startTime = {static_cast<std::uint8_t>(r % 24),
                              static_cast<std::uint8_t>(r / 7 % 60),
                              static_cast<std::uint8_t>(r / 11 % 60)};
            call.duration = {static_cast<std::uint8_t>(r % 3),
                             static_cast<std::uint8_t>(r / 3 % 60),
                             static_cast<std::uint8_t>(r / 13 % 60)};
            call.units = 1 + r % 80;
            call.costs = Money::fromCents(12 * (1 + r % 80));
            call.callKind = static_cast<CallKind>(r % 6);
            call.countryZone = static_cast<ForeignZone>(r / 5 % 6);
            call.countryName = countries[r / 17 % 4];
            call.isHoliday = r % 29 == 0;
            call.holidayName = call.isHoliday ? holidays[r / 3 % 3] : "";
            call.infoText = r % 7 == 0 ? "Kunde " + std::to_string(r % 100000) : infos[r % 5];
            chunk += logEntryLine(call) + "\r\n";
            units += call.units;
            costs += call.costs;
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        chunk += logRuleLine() + "\r\n" + logTotalLine(units, costs, false) + "\r\n";
        if (file.write(chunk) != chunk.size() || !file.flush()) {
            std::abort();
        }
    }

    QTemporaryDir dir;
    QString path;
};

// One log file of each size for the whole run.
const LargeLog& logOf(int entries) {
    static std::map<int, std::unique_ptr<LargeLog>> logs;
    std::unique_ptr<LargeLog>& log = logs[entries];
    if (!log) {
        log = std::make_unique<LargeLog>(entries);
    }
    return *log;
}

// Resident and peak resident memory of this process in MB.
double statusMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field)) {
            return std::stod(line.substr(std::string(field).size())) / 1024.0;
        }
    }
    return 0.0;
}

void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The reading alone, on this thread, as the window's worker does it.
void readLargeLog(benchmark::State& state) {
    const LargeLog& log = logOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LogEntries entries;
        benchmark::DoNotOptimize(loadLogEntries(log.path, entries));
    }
}
BENCHMARK(readLargeLog)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One opening per iteration, as the menu does it, until the entries are painted; then the
// window is closed and deleted. Counters: the time to the painted window (ms), and in MB
// against the memory before the opening: while open, its peak, after closing; and against the
// first opening of the run over the same log: what stays after closing (sinceFirstMB), and how
// much higher this opening peaked (peakOverFirstMB).
void openOverLargeLog(benchmark::State& state) {
    static std::map<std::int64_t, std::pair<double, double>> firstOpening; // before, peak
    const LargeLog& log = logOf(static_cast<int>(state.range(0)));
    QWidget owner;
    double readyMs = 0;
    double openMb = 0;
    double peakMb = 0;
    double closedMb = 0;
    double peakAbsoluteMb = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents();
        const double before = statusMb("VmRSS:");
        resetPeakMemory();
        QElapsedTimer clock;
        clock.start();
        StatisticsWindow* window = openStatisticsWindow(
            &owner, [&log] { return log.path; }, {}, nullptr);
        QEventLoop wait;
        QObject::connect(window, &StatisticsWindow::readingFinished, &wait, &QEventLoop::quit);
        wait.exec();
        window->repaint();
        readyMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (window->entriesModel()->rowCount() != state.range(0)) {
            state.SkipWithError("the log was not read whole");
            break;
        }
        openMb = statusMb("VmRSS:") - before;
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        peakAbsoluteMb = statusMb("VmHWM:");
        peakMb = peakAbsoluteMb - before;
        closedMb = statusMb("VmRSS:") - before;
    }
    const double beforeMb = peakAbsoluteMb - peakMb;
    const auto& [firstBeforeMb, firstPeakMb] =
        firstOpening.try_emplace(state.range(0), beforeMb, peakAbsoluteMb).first->second;
    state.counters["sinceFirstMB"] = beforeMb + closedMb - firstBeforeMb;
    state.counters["peakOverFirstMB"] = peakAbsoluteMb - firstPeakMb;
    state.counters["readyMs"] = readyMs;
    state.counters["openMB"] = openMb;
    state.counters["peakMB"] = peakMb;
    state.counters["closedMB"] = closedMb;
    state.counters["peakAbsMB"] = peakAbsoluteMb;
}
// The empty log first: its rounds take the window's own first-time costs (fonts, styles,
// charts) and show what any opening costs; the million entries' rounds follow.
BENCHMARK(openOverLargeLog)
    ->Arg(0)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
