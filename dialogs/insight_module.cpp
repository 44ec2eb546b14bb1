#include "dialogs/insight_module.h"

#include "dialogs/cost_calculator_window.h"
#include "dialogs/statistics_window.h"

namespace varnoli {

namespace {

QWidget* openStatistics(QWidget* owner, std::function<QString()> logPath,
                        std::function<void(int panel)> showHelp, MessageBoxes* messages,
                        const InsightContext& context) {
    return openStatisticsWindow(owner, std::move(logPath), std::move(showHelp), messages, context);
}

QWidget* openCostCalculator(QWidget* owner, std::function<void(int panel)> showHelp,
                            std::vector<OwnTariff> tariffs, int selectedTariff, int country,
                            const InsightContext& context) {
    return openCostCalculatorWindow(owner, std::move(showHelp), std::move(tariffs), selectedTariff,
                                    country, context);
}

const InsightModule table{&openStatistics, &openCostCalculator};

} // namespace

const InsightModule* linkedInsightModule() {
    return &table;
}

} // namespace varnoli
