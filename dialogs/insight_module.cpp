/*
 * Supplies the table of functions through which the program opens the two insight windows. Each
 * function passes its arguments on to the window's own opener, then sets the sources and returns
 * the window as a plain QWidget, so callers need not know the window classes.
 */
#include "dialogs/insight_module.h"

#include "dialogs/cost_calculator_window.h"
#include "dialogs/statistics_window.h"

namespace varnoli {

namespace {

QWidget* openStatistics(QWidget* owner, std::function<QString()> logPath,
                        std::function<void(int panel)> showHelp, MessageBoxes* messages,
                        const InsightContext& context, InsightSources sources) {
    StatisticsWindow* window =
        openStatisticsWindow(owner, std::move(logPath), std::move(showHelp), messages, context);
    // Set after the opener returns, so a window that was already open and is raised takes the new
    // sources too.
    window->setSources(std::move(sources));
    return window;
}

QWidget* openCostCalculator(QWidget* owner, std::function<void(int panel)> showHelp,
                            std::vector<OwnTariff> tariffs, int selectedTariff, int country,
                            const InsightContext& context, InsightSources sources) {
    CostCalculatorWindow* window = openCostCalculatorWindow(
        owner, std::move(showHelp), std::move(tariffs), selectedTariff, country, context);
    window->setSources(std::move(sources));
    return window;
}

// Its address is handed out, so the table must have static storage; the order follows the members
// of InsightModule.
const InsightModule table{&openStatistics, &openCostCalculator};

} // namespace

const InsightModule* linkedInsightModule() {
    return &table;
}

} // namespace varnoli
