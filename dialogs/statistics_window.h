#pragma once

// "Auswertung": the entries of the log in force as a sortable, filterable table, their sums
// per month, zone and country, hour and weekday, two charts and a CSV export. The log is read
// in a worker thread on its own copy of the path; the window stays usable meanwhile.

#include "dialogs/insight_module.h"
#include "dialogs/insight_sources.h"
#include "dialogs/statistics_export.h"
#include "dialogs/statistics_models.h"
#include "store/log_entries.h"
#include "store/log_statistics.h"
#include "store/profile.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QChartView;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QThread;
class QTimer;

namespace varnoli {

class ComparisonPage;
class MessageBoxes;

// Shows a help panel of the program's help.
using ShowHelpPanel = std::function<void(int panel)>;

inline constexpr int kStatisticsHelpPanel = 110;
// The window's keys in the profile: "Statistics.width" and so on.
inline constexpr char kStatisticsProfileName[] = "Statistics";

class StatisticsWindow : public QWidget {
    Q_OBJECT
public:
    // logPath is asked at every reading, so a log chosen meanwhile is the one read.
    StatisticsWindow(QWidget* owner, std::function<QString()> logPath, ShowHelpPanel showHelp,
                     MessageBoxes* messages, const InsightContext& context = {});
    ~StatisticsWindow() override;

    // Reads the log anew in the background ("Aktualisieren").
    void refresh();
    // Stops a reading; what was shown stays.
    void cancelReading();
    bool reading() const { return m_thread != nullptr; }
    // Shows entries read elsewhere (the gallery's samples).
    void showEntries(std::shared_ptr<const LogEntries> entries, const QString& problem = {});

    // Tests answer the save dialog: given the suggested name, the chosen path or empty.
    void setSaveFileChooser(SaveFileChooser chooser) { m_chooseSaveFile = std::move(chooser); }
    // "Exportieren…" without the menu: the filtered entries or the month summary.
    void exportEntries();
    void exportMonths();

    const LogEntries* entries() const { return m_entries.get(); }
    const LogSummary& summary() const { return m_summary; }
    LogEntriesModel* entriesModel() const { return m_model; }
    QString statusText() const;

    // The own tariffs for "Tarifvergleich" and the cost limits for the billing period.
    void setSources(InsightSources sources);
    ComparisonPage* comparisonPage() const { return m_comparison; }
    // "x von y DM im Abrechnungszeitraum" on "Übersicht"; empty without a budget.
    QString budgetText() const;

signals:
    // A reading ended (done, cancelled or failed) and the window shows its result.
    void readingFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The pieces the window is built of, in the order of their focus.
    QHBoxLayout* makeFilterBar();
    QHBoxLayout* makeProgressRow();
    void addEntriesPage();
    void addSummariesPage();
    void addChartsPage();
    QHBoxLayout* makeButtons();
    void connectControls();
    void applyFilter();
    void showFiltered();
    void showTooLarge();
    void fitPlaceColumn();
    void applyPlaceWidth();
    void layOutSummaries(int columns);
    int summaryWidthNeeded() const;
    void fillPeriods();
    void updateCharts();
    void readingDone();
    void exportCsv(const QByteArray& csv, const QString& suggestedName);
    void showHelp();
    void updateBudget();

    std::function<QString()> m_logPath;
    ShowHelpPanel m_showHelp;
    MessageBoxes* m_messages;
    InsightContext m_context;
    // What the profile held at opening; the period stays wanted until the log has it.
    InsightWindowState m_kept;
    bool m_periodChosen = false;
    int m_monthLabelStep = 1;
    int m_hourLabelStep = 1;
    SaveFileChooser m_chooseSaveFile;

    std::shared_ptr<const LogEntries> m_entries;
    LogSummary m_summary;
    QString m_problem;

    QThread* m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::shared_ptr<std::atomic<int>> m_progress; // per mille of the file read
    std::shared_ptr<LogEntries> m_readResult;
    std::shared_ptr<LogReadStatus> m_readStatus;
    QString m_readPath;

    QComboBox* m_period = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_export = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QTabWidget* m_tabs = nullptr;
    QTableView* m_table = nullptr;
    LogEntriesModel* m_model = nullptr;
    QGridLayout* m_sumsGrid = nullptr;
    QWidget* m_sumsViewport = nullptr;
    // The width the longest zone or country of the log needs.
    int m_placeNeeded = 0;
    std::vector<QTableView*> m_sumsTables;
    std::vector<QWidget*> m_sumsBoxes;
    int m_sumsColumns = 0;
    SummaryModel* m_months = nullptr;
    SummaryModel* m_places = nullptr;
    SummaryModel* m_hours = nullptr;
    SummaryModel* m_weekdays = nullptr;
    QPushButton* m_chartsAsTables = nullptr;
    QChartView* m_costsChart = nullptr;
    QChartView* m_hoursChart = nullptr;
    QLabel* m_status = nullptr;
    QTimer* m_searchDelay = nullptr;
    QTimer* m_progressPoll = nullptr;
    InsightSources m_sources;
    ComparisonPage* m_comparison = nullptr;
    QLabel* m_budget = nullptr;
};

// One window at a time, a child of owner; a second call raises it.
StatisticsWindow* openStatisticsWindow(QWidget* owner, std::function<QString()> logPath,
                                       ShowHelpPanel showHelp, MessageBoxes* messages,
                                       const InsightContext& context = {});

} // namespace varnoli
