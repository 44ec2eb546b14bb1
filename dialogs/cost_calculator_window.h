#pragma once

// "Kosten berechnen": what a call will cost before it is made, and when it would cost least.
// Every figure comes from quoteCall, the metering the tariff calculator varnoli-tarif uses,
// computed off the window's thread as the inputs change.

#include "dialogs/insight_module.h"
#include "dialogs/insight_sources.h"
#include "engine/call_quote.h"
#include "engine/records.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QChartView;
class QComboBox;
class QDateTimeEdit;
class QFormLayout;
class QLabel;
class QLineSeries;
class QProgressBar;
class QScatterSeries;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimer;

namespace varnoli {

class BackgroundTask;

inline constexpr int kCostCalculatorHelpPanel = 111;
// The window's keys in the profile: "CostCalculator.width" and so on.
inline constexpr char kCostCalculatorProfileName[] = "CostCalculator";
// The cheapest-time grid: the days from the begin's day on, every full hour.
inline constexpr int kGridDays = 7;

// The charged units of a quote as varnoli-tarif --verlauf lists them.
class UnitHistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setUnits(std::vector<SimulatedUnit> units);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<SimulatedUnit> m_units;
};

class CostCalculatorWindow : public QWidget {
    Q_OBJECT
public:
    // The "Feiertag" box starts as context's; the window keeps its place in context's profile.
    CostCalculatorWindow(QWidget* owner, std::function<void(int panel)> showHelp,
                         const InsightContext& context = {});
    ~CostCalculatorWindow() override;

    // The own tariffs (names in UTF-8) and the choices the main window has made.
    void setChoices(std::vector<OwnTariff> tariffs, int selectedTariff, int country);
    // Sets every input at once (tests, the gallery); the figures follow.
    void setQuery(const CallQuery& query);
    CallQuery query() const;

    // What the window shows.
    QString unitsText() const;
    QString costsText() const;
    QString logLineText() const;
    QString messageText() const;
    // The cost limits and the logged costs for "danach: … im Abrechnungszeitraum".
    void setSources(InsightSources sources) { m_sources = std::move(sources); }
    QString budgetText() const;
    UnitHistoryModel* historyModel() const { return m_history; }
    // The grid's costs, 24 per day, nullopt where the call cannot start or begins before
    // the chosen begin.
    const std::vector<std::optional<Money>>& gridCosts() const { return m_grid; }

signals:
    void quoteShown();
    void gridShown();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The pieces the window is built of, in the order of their focus.
    void makeInputs();
    QFormLayout* makeInputForm();
    QWidget* makeResultPage();
    QScrollArea* makeCheapestPage();
    void connectInputs();
    void inputsChanged();
    void recompute();
    void showQuote(const CallQuote& quote);
    void showGrid(std::vector<std::optional<Money>> costs, DateTime first);
    void fitGridColumns();
    void showGridChart(QLineSeries* series, QScatterSeries* marks, DateTime first, double maxDm);
    void updateKindFields();
    void showHelp();

    std::function<void(int panel)> m_showHelp;
    InsightContext m_context;
    std::vector<OwnTariff> m_tariffs;
    std::vector<std::optional<Money>> m_grid;
    bool m_settingQuery = false;
    InsightSources m_sources;

    QComboBox* m_kind = nullptr;
    QComboBox* m_country = nullptr;
    QComboBox* m_tariff = nullptr;
    QDateTimeEdit* m_begin = nullptr;
    QSpinBox* m_hours = nullptr;
    QSpinBox* m_minutes = nullptr;
    QSpinBox* m_seconds = nullptr;
    QCheckBox* m_holiday = nullptr;
    QLabel* m_units = nullptr;
    QLabel* m_costs = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_budget = nullptr;
    QLabel* m_logLine = nullptr;
    QTableView* m_historyView = nullptr;
    UnitHistoryModel* m_history = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTableWidget* m_gridTable = nullptr;
    QLabel* m_cheapest = nullptr;
    QProgressBar* m_gridBusy = nullptr;
    QChartView* m_gridChart = nullptr;
    QTimer* m_delay = nullptr;
    BackgroundTask* m_quoteTask = nullptr;
    BackgroundTask* m_gridTask = nullptr;
};

// One window at a time, a child of owner; a second call raises it with the choices given.
CostCalculatorWindow* openCostCalculatorWindow(QWidget* owner,
                                               std::function<void(int panel)> showHelp,
                                               std::vector<OwnTariff> tariffs, int selectedTariff,
                                               int country, const InsightContext& context = {});

} // namespace varnoli
