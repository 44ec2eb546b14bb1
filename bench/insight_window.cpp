// The statistics window over a million entries held in memory: sorting the table by a column
// (a header click), and the window made, filled and painted once, beside an empty one.
#include "dialogs/statistics_window.h"

#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <memory>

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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
