#include "dialogs/statistics_window.h"

#include "dialogs/billing_period.h"
#include "dialogs/comparison_page.h"
#include "dialogs/statistics_charts.h"
#include "dialogs/statistics_export.h"
#include "store/csv_export.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace varnoli {

namespace {

QString moneyText(Money amount) {
    return QString::fromStdString(amount.toText());
}

QTableView* summaryTable(SummaryModel* model, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return view;
}

QGroupBox* framed(const QString& title, QWidget* content) {
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(content);
    return box;
}

} // namespace

StatisticsWindow::StatisticsWindow(QWidget* owner, std::function<QString()> logPath,
                                   ShowHelpPanel showHelp, MessageBoxes* messages)
    : QWidget(owner, Qt::Window), m_logPath(std::move(logPath)), m_showHelp(std::move(showHelp)),
      m_messages(messages) {
    setObjectName(QStringLiteral("statistics"));
    setWindowTitle(QStringLiteral("Auswertung"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* periodLabel = new QLabel(QStringLiteral("&Zeitraum:"), this);
    m_period = new QComboBox(this);
    m_period->setObjectName(QStringLiteral("period"));
    // As wide as the longest choice from the start, so a reading does not shift the bar.
    m_period->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_period->setMinimumContentsLength(QStringLiteral("Aktueller Abrechnungszeitraum").size());
    periodLabel->setBuddy(m_period);
    auto* searchLabel = new QLabel(QStringLiteral("&Suche:"), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setClearButtonEnabled(true);
    m_search->setPlaceholderText(QStringLiteral("Zone, Land oder Info"));
    searchLabel->setBuddy(m_search);
    m_refresh = new QPushButton(QStringLiteral("&Aktualisieren"), this);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_export = new QPushButton(QStringLiteral("&Exportieren…"), this);
    m_export->setObjectName(QStringLiteral("export"));
    auto* exportMenu = new QMenu(m_export);
    connect(exportMenu->addAction(QStringLiteral("Angezeigte &Einträge…")), &QAction::triggered,
            this, &StatisticsWindow::exportEntries);
    connect(exportMenu->addAction(QStringLiteral("&Monatsübersicht…")), &QAction::triggered, this,
            &StatisticsWindow::exportMonths);
    m_export->setMenu(exportMenu);
    m_comparison = new ComparisonPage(this);
    m_comparison->setExporter(
        [this](const QByteArray& csv, const QString& name) { exportCsv(csv, name); });
    connect(exportMenu->addAction(QStringLiteral("&Tarifvergleich…")), &QAction::triggered,
            m_comparison, &ComparisonPage::exportComparison);
    auto* helpButton = new QPushButton(QStringLiteral("&Hilfe"), this);
    bar->addWidget(periodLabel);
    bar->addWidget(m_period);
    bar->addWidget(searchLabel);
    bar->addWidget(m_search, 1);
    bar->addWidget(m_refresh);
    bar->addWidget(m_export);
    bar->addWidget(helpButton);
    layout->addLayout(bar);

    auto* progressRow = new QHBoxLayout;
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progress"));
    m_progressBar->setRange(0, 1000);
    m_progressBar->setFormat(QStringLiteral("Logdatei wird gelesen … %p %"));
    m_cancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancel"));
    progressRow->addWidget(m_progressBar, 1);
    progressRow->addWidget(m_cancelButton);
    layout->addLayout(progressRow);
    m_progressBar->hide();
    m_cancelButton->hide();

    m_tabs = new QTabWidget(this);
    m_model = new LogEntriesModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("entries"));
    m_table->setModel(m_model);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(-1, Qt::AscendingOrder); // file order until a header is clicked
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    // A million rows: a fixed row height spares measuring each of them.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->horizontalHeader()->setStretchLastSection(true);
    const QFontMetrics fm = fontMetrics();
    const int widths[] = {fm.horizontalAdvance(QStringLiteral("00.00.00000")),
                          fm.horizontalAdvance(QStringLiteral("00:00:000")),
                          fm.horizontalAdvance(QStringLiteral("00:00:000")),
                          fm.horizontalAdvance(QStringLiteral("Einheiten00")),
                          fm.horizontalAdvance(QStringLiteral("Kosten (DM)00")),
                          fm.horizontalAdvance(QStringLiteral("Region <200km, Ostermontag0"))};
    for (int c = 0; c < 6; ++c) {
        m_table->setColumnWidth(c, widths[c] + 12);
    }
    m_tabs->addTab(m_table, QStringLiteral("Ei&nträge"));

    auto* sums = new QWidget(this);
    auto* grid = new QGridLayout(sums);
    m_months = new SummaryModel(QStringLiteral("Monat"), this);
    m_places = new SummaryModel(QStringLiteral("Zone oder Land"), this);
    m_hours = new SummaryModel(QStringLiteral("Beginn"), this);
    m_weekdays = new SummaryModel(QStringLiteral("Wochentag"), this);
    grid->addWidget(framed(QStringLiteral("Je Monat"), summaryTable(m_months, sums)), 0, 0);
    grid->addWidget(framed(QStringLiteral("Je Zone und Land"), summaryTable(m_places, sums)), 0, 1);
    grid->addWidget(framed(QStringLiteral("Je Tageszeit"), summaryTable(m_hours, sums)), 1, 0);
    grid->addWidget(framed(QStringLiteral("Je Wochentag"), summaryTable(m_weekdays, sums)), 1, 1);
    m_budget = new QLabel(sums);
    m_budget->setObjectName(QStringLiteral("budget"));
    grid->addWidget(m_budget, 2, 0, 1, 2);
    m_tabs->addTab(sums, QStringLiteral("Ü&bersicht"));

    auto* charts = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(charts);
    m_costsChart = new QChartView(charts);
    m_costsChart->setObjectName(QStringLiteral("costsChart"));
    m_hoursChart = new QChartView(charts);
    m_hoursChart->setObjectName(QStringLiteral("hoursChart"));
    for (QChartView* view : {m_costsChart, m_hoursChart}) {
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumHeight(220);
        chartLayout->addWidget(view);
    }
    m_tabs->addTab(charts, QStringLiteral("&Diagramme"));
    m_tabs->addTab(m_comparison, QStringLiteral("&Tarifvergleich"));
    layout->addWidget(m_tabs, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(200);
    m_progressPoll = new QTimer(this);
    m_progressPoll->setInterval(100);

    connect(m_period, &QComboBox::currentIndexChanged, this, &StatisticsWindow::applyFilter);
    connect(m_search, &QLineEdit::textChanged, m_searchDelay, qOverload<>(&QTimer::start));
    connect(m_searchDelay, &QTimer::timeout, this, &StatisticsWindow::applyFilter);
    connect(m_refresh, &QPushButton::clicked, this, &StatisticsWindow::refresh);
    connect(m_cancelButton, &QPushButton::clicked, this, &StatisticsWindow::cancelReading);
    connect(helpButton, &QPushButton::clicked, this, &StatisticsWindow::showHelp);
    connect(m_progressPoll, &QTimer::timeout, this, [this] {
        if (m_progress) {
            m_progressBar->setValue(m_progress->load(std::memory_order_relaxed));
        }
    });
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    helpKey->setContext(Qt::WindowShortcut);
    connect(helpKey, &QShortcut::activated, this, &StatisticsWindow::showHelp);
    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, &StatisticsWindow::refresh);

    resize(900, 600);
    showEntries(std::make_shared<LogEntries>());
}

StatisticsWindow::~StatisticsWindow() {
    if (m_thread != nullptr) {
        m_cancel->store(true);
        m_thread->wait();
    }
}

void StatisticsWindow::refresh() {
    if (m_thread != nullptr) {
        return;
    }
    m_readPath = m_logPath ? m_logPath() : QString();
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_progress = std::make_shared<std::atomic<int>>(0);
    m_readResult = std::make_shared<LogEntries>();
    m_readStatus = std::make_shared<LogReadStatus>(LogReadStatus::Ok);
    // The worker owns copies of everything it touches; the window reads the result only
    // after the thread has finished.
    m_thread = QThread::create([path = m_readPath, cancel = m_cancel, progress = m_progress,
                                result = m_readResult, status = m_readStatus] {
        *status =
            loadLogEntries(path, *result, cancel.get(), [&progress](qint64 done, qint64 total) {
                progress->store(total > 0 ? static_cast<int>(done * 1000 / total) : 1000,
                                std::memory_order_relaxed);
            });
    });
    connect(m_thread, &QThread::finished, this, &StatisticsWindow::readingDone);
    m_progressBar->setValue(0);
    m_progressBar->show();
    m_cancelButton->show();
    m_refresh->setEnabled(false);
    m_status->setText(QStringLiteral("Die Logdatei %1 wird gelesen …").arg(m_readPath));
    m_progressPoll->start();
    m_thread->start(QThread::LowPriority);
}

void StatisticsWindow::cancelReading() {
    if (m_cancel) {
        m_cancel->store(true);
    }
}

void StatisticsWindow::readingDone() {
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_progressPoll->stop();
    m_progressBar->hide();
    m_cancelButton->hide();
    m_refresh->setEnabled(true);
    const LogReadStatus status = *m_readStatus;
    std::shared_ptr<LogEntries> result = std::move(m_readResult);
    m_readStatus.reset();
    m_cancel.reset();
    m_progress.reset();
    if (status == LogReadStatus::Cancelled) {
        m_problem = QStringLiteral("Das Lesen wurde abgebrochen; die Anzeige ist nicht aktuell.");
        applyFilter();
    } else {
        showEntries(std::move(result), logReadMessage(status, m_readPath));
    }
    emit readingFinished();
}

void StatisticsWindow::showEntries(std::shared_ptr<const LogEntries> entries,
                                   const QString& problem) {
    m_entries = entries ? std::move(entries) : std::make_shared<LogEntries>();
    m_problem = problem;
    fillPeriods();
    applyFilter();
}

void StatisticsWindow::fillPeriods() {
    const QVariant previous = m_period->currentData();
    const QSignalBlocker blocker(m_period);
    m_period->clear();
    m_period->addItem(QStringLiteral("Alle Einträge"), 0U);
    m_period->addItem(QStringLiteral("Aktueller Abrechnungszeitraum"), kBillingPeriodChoice);
    for (const YearMonths& ym : periodsOf(*m_entries)) {
        m_period->addItem(QString::number(ym.year), ym.year * 100U);
        for (auto month = ym.months.rbegin(); month != ym.months.rend(); ++month) {
            m_period->addItem(QStringLiteral("    ") + monthName(*month) + QLatin1Char(' ') +
                                  QString::number(ym.year),
                              ym.year * 100U + *month);
        }
    }
    const int keep = m_period->findData(previous);
    m_period->setCurrentIndex(keep >= 0 ? keep : 0);
}

void StatisticsWindow::applyFilter() {
    const std::uint32_t period = m_period->currentData().toUInt();
    const bool billing = period == kBillingPeriodChoice;
    const LogFilter filter{billing ? 0 : period / 100, billing ? 0 : period % 100,
                           m_search->text()};
    std::vector<std::uint32_t> rows = filterEntries(*m_entries, filter);
    if (billing) {
        const int startDay = m_sources.costLimits ? m_sources.costLimits().periodStartDay : 1;
        rows = inBillingPeriod(*m_entries, rows, startDay, sourcesToday(m_sources));
    }
    m_summary = summarize(*m_entries, rows);
    m_model->setEntries(m_entries, std::move(rows));
    m_comparison->setEntries(m_entries, m_model->rows());
    updateBudget();

    const auto withTotal = [this](std::vector<SummaryRow> rows) {
        rows.push_back(m_summary.total);
        return rows;
    };
    m_months->setRows(withTotal(m_summary.months));
    m_places->setRows(withTotal(m_summary.places));
    std::vector<SummaryRow> hours(m_summary.hours.begin(), m_summary.hours.end() - 1);
    if (m_summary.hours.back().calls > 0) {
        hours.push_back(m_summary.hours.back());
    }
    m_hours->setRows(withTotal(std::move(hours)));
    std::vector<SummaryRow> days(m_summary.weekdays.begin(), m_summary.weekdays.end() - 1);
    if (m_summary.weekdays.back().calls > 0) {
        days.push_back(m_summary.weekdays.back());
    }
    m_weekdays->setRows(withTotal(std::move(days)));
    updateCharts();
    m_status->setText(statusText());
}

QString StatisticsWindow::statusText() const {
    QStringList parts;
    const LogEntries& all = *m_entries;
    if (!m_problem.isEmpty()) {
        parts << m_problem;
    }
    parts << QStringLiteral("Angezeigt: %1 von %2 Einträgen, %3 Einheiten, %4 DM")
                 .arg(m_summary.total.calls)
                 .arg(all.entries.size())
                 .arg(m_summary.total.units)
                 .arg(moneyText(m_summary.total.costs));
    parts << QStringLiteral("Logdatei: %1 Einheiten, %2 DM")
                 .arg(all.totals.units)
                 .arg(moneyText(all.totals.costs));
    if (all.badLines > 0) {
        QStringList numbers;
        for (const std::uint32_t n : all.badLineNumbers) {
            numbers << QString::number(n);
        }
        if (all.badLines > all.badLineNumbers.size()) {
            numbers << QStringLiteral("…");
        }
        parts << (all.badLines == 1
                      ? QStringLiteral("1 Zeile ist kein Eintrag (Zeile %1)").arg(numbers.join(""))
                      : QStringLiteral("%1 Zeilen sind keine Einträge (Zeilen %2)")
                            .arg(all.badLines)
                            .arg(numbers.join(QStringLiteral(", "))));
    }
    return parts.join(QStringLiteral(" · "));
}

void StatisticsWindow::setSources(InsightSources sources) {
    m_sources = std::move(sources);
    m_comparison->setOwnTariffs(m_sources.ownTariffs);
    updateBudget();
}

QString StatisticsWindow::budgetText() const {
    return m_budget->text();
}

void StatisticsWindow::updateBudget() {
    const CostLimits limits = m_sources.costLimits ? m_sources.costLimits() : CostLimits{};
    if (limits.budgetCents <= 0) {
        m_budget->clear();
        m_budget->hide();
        return;
    }
    const Money used =
        billingPeriodCosts(*m_entries, limits.periodStartDay, sourcesToday(m_sources));
    m_budget->setText(QString::fromStdString(budgetUsedText(used, limits.budgetCents)));
    m_budget->show();
}

void StatisticsWindow::updateCharts() {
    QChart* old = m_costsChart->chart();
    m_costsChart->setChart(monthCostsChart(m_summary));
    delete old;
    old = m_hoursChart->chart();
    m_hoursChart->setChart(hourCallsChart(m_summary));
    delete old;
}

void StatisticsWindow::exportEntries() {
    exportCsv(entriesCsv(*m_entries, m_model->rows()), QStringLiteral("eintraege.csv"));
}

void StatisticsWindow::exportMonths() {
    exportCsv(monthsCsv(m_summary), QStringLiteral("monate.csv"));
}

void StatisticsWindow::exportCsv(const QByteArray& csv, const QString& suggestedName) {
    exportCsvFile(this, csv, suggestedName, m_chooseSaveFile, m_messages);
}

void StatisticsWindow::showHelp() {
    if (m_showHelp) {
        m_showHelp(kStatisticsHelpPanel);
    }
}

StatisticsWindow* openStatisticsWindow(QWidget* owner, std::function<QString()> logPath,
                                       ShowHelpPanel showHelp, MessageBoxes* messages) {
    auto* window = owner != nullptr
                       ? owner->findChild<StatisticsWindow*>(QString(), Qt::FindDirectChildrenOnly)
                       : nullptr;
    if (window == nullptr) {
        window = new StatisticsWindow(owner, std::move(logPath), std::move(showHelp), messages);
        window->show();
        window->refresh();
    } else {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace varnoli
