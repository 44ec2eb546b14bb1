#pragma once

// "Tarifvergleich": the entries the statistics window shows, priced again under the public
// tariff and every own tariff, off the window's thread, with progress and a way to cancel.

#include "engine/records.h"
#include "store/log_entries.h"
#include "store/tariff_comparison.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QChart;
class QChartView;
class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTimer;

namespace varnoli {

class BackgroundTask;

// How the line of the index-th tariff is drawn: sixteen colours that do not repeat, and a
// dash pattern and a marker that tell lines apart without their colour.
struct SeriesStyle {
    QColor color;
    Qt::PenStyle dash = Qt::SolidLine;
    int marker = 0; // one of kSeriesMarkers shapes
};
inline constexpr int kSeriesColors = 16;
inline constexpr int kSeriesMarkers = 8;
SeriesStyle seriesStyle(int index);
// The marker of a style, size pixels wide, in its colour.
QImage seriesMarker(const SeriesStyle& style, int size);
// A stretch of the line with its marker, as the legend shows it.
QPixmap seriesSample(const SeriesStyle& style, int width, int height, bool cheapest);

// The costs per month of each tariff, one line each; every step-th month is labelled. The
// names stand in the page's legend beside or below it, whole, not in the chart.
QChart* comparisonChart(const TariffComparison& comparison, int step = 1);

class ComparisonPage : public QWidget {
    Q_OBJECT
public:
    enum Column { Tariff, Calls, Units, Costs, Difference, Uncertain, Unpriced, Mark, ColumnCount };

    explicit ComparisonPage(QWidget* parent = nullptr);
    ~ComparisonPage() override;

    // Asked at every comparison; names in UTF-8.
    void setOwnTariffs(std::function<std::vector<OwnTariff>()> ownTariffs) {
        m_ownTariffs = std::move(ownTariffs);
    }
    // Given the CSV and a suggested name, writes it where the user chooses.
    void setExporter(std::function<void(const QByteArray& csv, const QString& name)> exporter) {
        m_exporter = std::move(exporter);
    }

    // The entries shown: compared at once while the page is visible, else when it is shown.
    void setEntries(std::shared_ptr<const LogEntries> entries, std::vector<std::uint32_t> rows);
    // Starts a comparison of the entries given; one running is given up.
    void compare();
    // Stops a comparison; its incomplete sums are not shown.
    void cancel();
    bool comparing() const { return m_running; }
    // Whether the table shows a complete comparison of the entries given last.
    bool hasComparison() const { return m_complete; }
    const TariffComparison& comparison() const { return m_result; }
    QStandardItemModel* model() const { return m_model; }
    QChartView* chartView() const { return m_chart; }
    // The names beside or below the chart, one label each, in the order of the lines.
    QWidget* legend() const { return m_legend; }
    QString statusText() const;
    // "Exportieren…": the comparison as CSV; nothing to do without a complete one.
    void exportComparison();
    // While the log is read the entries given are not yet the log's: nothing is exported.
    void setLogReading(bool reading);

signals:
    // A comparison ended, done or cancelled, and the page shows it.
    void comparisonFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The pieces the page is built of, in the order of their focus.
    QHBoxLayout* makeBar();
    void makeTable();
    void makeChartArea();
    void finished(TariffComparison result);
    void showResult();
    void setRunning(bool running);
    void updateChart();
    void updateLegend();
    // The legend beside the chart where the page is wide, below it where it is narrow.
    void placeLegend();
    // The table's height with room for rows.
    int tableHeight(int rows) const;
    void fitTableHeight();

    std::function<std::vector<OwnTariff>()> m_ownTariffs;
    std::function<void(const QByteArray&, const QString&)> m_exporter;
    std::shared_ptr<const LogEntries> m_entries;
    std::vector<std::uint32_t> m_rows;
    bool m_stale = true;
    bool m_running = false;
    bool m_complete = false;
    bool m_logReading = false;
    QString m_note;
    TariffComparison m_result;

    BackgroundTask* m_task = nullptr;
    std::shared_ptr<std::atomic<int>> m_progress; // per mille of the calls priced
    QTimer* m_progressPoll = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_export = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancel = nullptr;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
    QLabel* m_status = nullptr;
    QChartView* m_chart = nullptr;
    QWidget* m_chartArea = nullptr;
    QBoxLayout* m_chartRow = nullptr;
    QWidget* m_legend = nullptr;
    QGridLayout* m_legendGrid = nullptr;
    int m_monthLabelStep = 1;
};

} // namespace varnoli
