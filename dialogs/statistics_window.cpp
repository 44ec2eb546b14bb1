/*
 * Shows a log as a table of entries, sums per month, zone, hour and weekday, charts and a tariff
 * comparison. refresh() reads the file on a worker thread; readingDone() takes the result over on
 * the window's thread and passes it to showEntries(), or keeps the old entries after a cancel.
 * From there, and from each change of period or search, showFiltered() picks the rows, sums them
 * into m_summary and feeds tables, comparison, budget, charts and status line. m_entries is shared
 * with the model and the comparison. A failed allocation on this path ends in showTooLarge(),
 * which shows an empty log.
 */
#include "dialogs/statistics_window.h"

#include "dialogs/billing_period.h"
#include "dialogs/comparison_page.h"
#include "dialogs/insight_formats.h"
#include "dialogs/insight_window_frame.h"
#include "dialogs/statistics_charts.h"
#include "dialogs/statistics_export.h"
#include "store/csv_export.h"

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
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
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <tuple>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace varnoli {

namespace {

// What a reader says before the status line.
const QString kStatusName = QStringLiteral("Stand");

// The label column gives way; the figures keep the width they need. The sort indicator
// shows the order the rows come in.
QTableView* summaryTable(SummaryModel* model, const QString& name, int sortedColumn,
                         Qt::SortOrder order, QWidget* parent) {
    // The view only displays the model, which it does not own; the same model can therefore stand
    // behind two views, as the months and hours do on the summaries page and on the charts page.
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setAccessibleName(name);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    QHeaderView* header = view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(sortedColumn, order);
    // The rows come already ordered from the sums with the total last, so a click on a title must
    // not offer another order. The arrow merely tells which column the order follows.
    header->setSectionsClickable(false);
    // Each figure column as wide as its figures and title; Qt would give every title room for
    // the sort arrow, which only the sorted one shows.
    const auto fitFigures = [view, sortedColumn] {
        QHeaderView* header = view->horizontalHeader();
        const QFontMetrics fm = header->fontMetrics();
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // Column 0 holds the label and is left out, as it takes the width that remains. The width
        // starts from the title, grows by the arrow's room in the sorted column, and is then
        // raised to the widest cell. With a title of 40 pixels, a header margin of 4 and a widest
        // figure of 70 with a cell margin of 3, the column gets max(56, 82) = 82 pixels.
        for (int c = 1; c < view->model()->columnCount(); ++c) {
            const QString title = view->model()->headerData(c, Qt::Horizontal).toString();
            int width = fm.horizontalAdvance(title) + 4 * margin;
            if (c == sortedColumn) {
                width += fm.height() + margin;
            }
            const int cellMargin =
                view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            for (int r = 0; r < view->model()->rowCount(); ++r) {
                const QModelIndex index = view->model()->index(r, c);
                // A cell may bring its own font, and a bolder one runs wider than the view's.
                // Measuring such a cell in the view's font would cut its figures off.
                const QVariant font = index.data(Qt::FontRole);
                const QFontMetrics cell =
                    font.isValid() ? QFontMetrics(font.value<QFont>()) : view->fontMetrics();
                width = std::max(width,
                                 cell.horizontalAdvance(index.data().toString()) + 4 * cellMargin);
            }
            if (header->sectionSize(c) != width) {
                view->setColumnWidth(c, width);
            }
        }
    };
    // The widths depend on the texts, so they are measured anew after every reset of the model.
    // With the view as the context object, the connection ends with the view, whose pointer the
    // lambda holds. The call that follows covers the rows the model has already.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, fitFigures);
    fitFigures();
    keepNameColumnReadable(view, 0);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    leaveByTab(view);
    return view;
}

// Large blocks are mapped for themselves and given back when freed, and the tops of the
// threads' heaps are given back too. The allocator would otherwise raise both thresholds after
// the first large free, up to 32 and 64 MB, and keep what a large log's rows, tables and
// reading threads freed for as long as the program runs.
void keepLargeFreesFromStaying() {
#ifdef __GLIBC__
    // The static makes the two calls run once per process, however often the window is opened.
    // Outside glibc the function does nothing.
    static const bool set = [] {
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        return true;
    }();
    (void)set;
#endif
}

// Whether the table, its sort and the sums have room for this many entries: the table's
// header keeps 8 bytes a row, the table and the comparison 4 each, a sort 32 while it runs.
// Asked of the system itself, as the allocator's answer could be assumed.
bool roomToShow(std::size_t entries) {
    constexpr std::size_t kBytesPerEntry = 48;
    constexpr std::size_t kSpare = 16 * 1024 * 1024;
    // The limit is tested by division, because the multiplication below could wrap round and turn
    // a huge count into a small request that succeeds. For 1,000,000 entries the request is
    // 48,000,000 + 16,777,216 = 64,777,216 bytes.
    if (entries > (std::numeric_limits<std::size_t>::max() - kSpare) / kBytesPerEntry) {
        return false;
    }
    const std::size_t bytes = entries * kBytesPerEntry + kSpare;
    // The pages are mapped but not touched, so the question costs address space for a moment and
    // no memory. The mapping is given back at once and reserves nothing for later, which is why
    // the callers still catch std::bad_alloc from the real allocations.
    void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) {
        return false;
    }
    ::munmap(room, bytes);
    return true;
}

// The box is made without a parent and the content moves into it; the caller has to put the box
// into a layout, which gives it its owner.
QGroupBox* framed(const QString& title, QWidget* content) {
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    // Narrow margins leave the width to the figures of a narrow window.
    const int margin = content->fontMetrics().height() / 4;
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(content);
    return box;
}

} // namespace

StatisticsWindow::StatisticsWindow(QWidget* owner, std::function<QString()> logPath,
                                   ShowHelpPanel showHelp, MessageBoxes* messages,
                                   const InsightContext& context)
    : QWidget(owner, Qt::Window), m_logPath(std::move(logPath)), m_showHelp(std::move(showHelp)),
      m_messages(messages), m_context(context) {
    // This comes before anything is read, so that the thresholds already hold when the first log's
    // blocks are allocated.
    keepLargeFreesFromStaying();
    setAccessibleRole(this, QAccessible::Window);
    setObjectName(QStringLiteral("statistics"));
    setWindowTitle(QStringLiteral("Auswertung"));
    // Closing deletes the window, and the destructor then has to end a reading that still runs.
    // Nobody may keep the pointer beyond the close.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    // The order of these steps matters: the filter bar also creates m_comparison, which is added
    // as a tab further down and which the export menu connects to. The signals are connected after
    // all the widgets exist, so no slot meets a null pointer.
    auto* bar = makeFilterBar();
    layout->addLayout(bar);

    auto* progressRow = makeProgressRow();
    layout->addLayout(progressRow);
    m_progressBar->hide();
    m_cancelButton->hide();

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->setAccessibleName(QStringLiteral("Seiten"));
    addEntriesPage();
    addSummariesPage();
    addChartsPage();
    m_tabs->addTab(m_comparison, QStringLiteral("&Tarifvergleich"));
    layout->addWidget(m_tabs, 1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAccessibleName(kStatusName);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto* buttons = makeButtons();
    layout->addLayout(buttons);

    connectControls();

    // Without a profile nothing is restored, and the window opens on its first page in file order.
    const std::optional<InsightWindowState> saved =
        m_context.profile != nullptr
            ? m_context.profile->restoreInsightWindow(QLatin1String(kStatisticsProfileName))
            : std::nullopt;
    if (saved) {
        // Kept for two later uses: fillPeriods() looks for the saved period until the log offers
        // it, and closeEvent() starts from this state when it saves.
        m_kept = *saved;
        // A saved number may lie outside the pages there are, so it is clamped. This needs all
        // tabs to have been added. The sort column is checked in the same spirit: -1 or a number
        // beyond the columns leaves the file order.
        m_tabs->setCurrentIndex(std::clamp(saved->page, 0, m_tabs->count() - 1));
        if (saved->sortColumn >= 0 && saved->sortColumn < LogEntriesModel::ColumnCount) {
            m_table->sortByColumn(saved->sortColumn,
                                  saved->descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        }
    }
    // Wide enough for the comparison's figures beside a tariff name of 32 characters in bold.
    placeInsightWindow(this, QSize(1040, 640), saved);
    // An empty log fills every page at once, so m_entries is not null and the tables and charts
    // have a summary before the first reading ends. It comes last, as it needs the widgets and the
    // period in m_kept.
    showEntries(std::make_shared<LogEntries>());
}

QHBoxLayout* StatisticsWindow::makeFilterBar() {
    auto* bar = new QHBoxLayout;
    auto* periodLabel = new QLabel(QStringLiteral("&Zeitraum:"), this);
    m_period = new QComboBox(this);
    m_period->setObjectName(QStringLiteral("period"));
    m_period->setAccessibleName(QStringLiteral("Zeitraum"));
    // As wide as the longest choice from the start, so a reading does not shift the bar.
    m_period->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_period->setMinimumContentsLength(QStringLiteral("Aktueller Abrechnungszeitraum").size());
    // A narrow window cuts the longer choices rather than push the search off the screen.
    m_period->setMinimumWidth(
        m_period->fontMetrics().horizontalAdvance(QStringLiteral("Alle Einträge")) +
        m_period->fontMetrics().height() * 3);
    periodLabel->setBuddy(m_period);
    auto* searchLabel = new QLabel(QStringLiteral("&Suche:"), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setAccessibleName(QStringLiteral("Suche"));
    m_search->setClearButtonEnabled(true);
    // The field's clear button has only an icon; a reader needs its name.
    for (QToolButton* clear : m_search->findChildren<QToolButton*>()) {
        clear->setAccessibleName(QStringLiteral("Suche leeren"));
    }
    m_search->setPlaceholderText(QStringLiteral("Zone, Land oder Info"));
    // Room for a few words and the clear button even in a narrow window.
    m_search->setMinimumWidth(m_search->fontMetrics().height() * 10);
    searchLabel->setBuddy(m_search);
    // Created here although its tab is added later, because the summaries and charts go before it
    // in the row of tabs. The exporter lets the page save its table through this window's
    // exportCsv().
    m_comparison = new ComparisonPage(this);
    m_comparison->setExporter(
        [this](const QByteArray& csv, const QString& name) { exportCsv(csv, name); });
    bar->addWidget(periodLabel);
    bar->addWidget(m_period);
    bar->addSpacing(fontMetrics().height());
    bar->addWidget(searchLabel);
    bar->addWidget(m_search, 1);
    return bar;
}

QHBoxLayout* StatisticsWindow::makeProgressRow() {
    auto* progressRow = new QHBoxLayout;
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progress"));
    m_progressBar->setAccessibleName(QStringLiteral("Fortschritt des Lesens"));
    // The bar counts in thousandths, the unit the worker stores; the format's %p turns them into
    // percent, so a value of 250 reads as 25.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setFormat(QStringLiteral("Logdatei wird gelesen … %p %"));
    m_cancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancel"));
    progressRow->addWidget(m_progressBar, 1);
    progressRow->addWidget(m_cancelButton);
    return progressRow;
}

void StatisticsWindow::addEntriesPage() {
    m_model = new LogEntriesModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("entries"));
    m_table->setAccessibleName(QStringLiteral("Einträge"));
    m_table->setModel(m_model);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(-1, Qt::AscendingOrder); // file order until a header is clicked
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    leaveByTab(m_table);
    m_table->verticalHeader()->hide();
    // A million rows: a fixed row height spares measuring each of them.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The figures keep their width; "Zone oder Land" gets what its longest text needs
    // (placeColumnWidth) and "Info" the rest.
    QHeaderView* header = m_table->horizontalHeader();
    header->setStretchLastSection(true);
    const QFontMetrics fm = fontMetrics();
    const int padding = fm.height();
    // The width is the larger of the sample and the title with its arrow, plus padding. With a
    // sample of 80 pixels, a title of 30 and a padding of 16, this gives max(80, 46) + 16 = 96.
    const auto fit = [&fm, padding, this](int column, const QString& sample) {
        const QString title =
            m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // The header's sort arrow needs room beside the title.
        return std::max(fm.horizontalAdvance(sample), fm.horizontalAdvance(title) + padding) +
               padding;
    };
    // One sample per column from Date to Costs, in the order of the enum, as the loop uses the
    // column number as the index. A column put in among them needs a sample at the same place.
    const QString samples[] = {QStringLiteral("00.00.0000"), QStringLiteral("00:00:00"),
                               QStringLiteral("00:00:00"), QStringLiteral("00000"),
                               QStringLiteral("0000.00")};
    for (int c = LogEntriesModel::Date; c <= LogEntriesModel::Costs; ++c) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        m_table->setColumnWidth(c, fit(c, samples[c]));
    }
    header->setSectionResizeMode(LogEntriesModel::Place, QHeaderView::Interactive);
    m_table->setColumnWidth(LogEntriesModel::Place,
                            fit(LogEntriesModel::Place, QStringLiteral("Region <200km")));
    // The resizes of the viewport reach eventFilter(), which shares the free width between the
    // last two columns again.
    m_table->viewport()->installEventFilter(this);
    m_tabs->addTab(m_table, QStringLiteral("Ei&nträge"));
}

void StatisticsWindow::addSummariesPage() {
    // Two tables side by side where both show every figure, else one below the other.
    auto* sumsScroll = new QScrollArea(this);
    sumsScroll->setObjectName(QStringLiteral("summaries"));
    sumsScroll->setWidgetResizable(true);
    sumsScroll->setFrameShape(QFrame::NoFrame);
    sumsScroll->setFocusPolicy(Qt::NoFocus);
    auto* sums = new QWidget;
    m_sumsGrid = new QGridLayout(sums);
    // The side margins go, so the width of the viewport can be compared directly with twice the
    // width a table needs.
    m_sumsGrid->setContentsMargins(0, m_sumsGrid->contentsMargins().top(), 0,
                                   m_sumsGrid->contentsMargins().bottom());
    m_months = new SummaryModel(QStringLiteral("Monat"), this);
    m_places = new SummaryModel(QStringLiteral("Zone oder Land"), this);
    m_hours = new SummaryModel(QStringLiteral("Beginn"), this);
    m_weekdays = new SummaryModel(QStringLiteral("Wochentag"), this);
    // The order the sums come in: months, hours and days in theirs, zones by costs.
    const std::tuple<SummaryModel*, const char*, int, Qt::SortOrder> tables[] = {
        {m_months, "Je Monat", 0, Qt::AscendingOrder},
        {m_places, "Je Zone und Land", 4, Qt::DescendingOrder},
        {m_hours, "Je Tageszeit", 0, Qt::AscendingOrder},
        {m_weekdays, "Je Wochentag", 0, Qt::AscendingOrder}};
    for (const auto& [model, title, column, order] : tables) {
        const QString name = QString::fromUtf8(title);
        QTableView* view = summaryTable(model, name, column, order, sums);
        view->setMinimumHeight(view->verticalHeader()->defaultSectionSize() * 8);
        m_sumsTables.push_back(view);
        m_sumsBoxes.push_back(framed(name, view));
    }
    // The boxes have no parent until this call puts them into the grid. showFiltered() and the
    // resizes of the viewport later choose between one and two columns.
    layOutSummaries(2);
    // Below the tables, however many columns they take (at most four rows).
    m_budget = new QLabel(sums);
    m_budget->setObjectName(QStringLiteral("budget"));
    // With one column the four boxes fill rows 0 to 3, so row 4 is free in both arrangements and
    // the label need not move. It spans both columns.
    m_sumsGrid->addWidget(m_budget, 4, 0, 1, 2);
    sumsScroll->setWidget(sums);
    sumsScroll->viewport()->installEventFilter(this);
    m_sumsViewport = sumsScroll->viewport();
    m_tabs->addTab(sumsScroll, QStringLiteral("Ü&bersicht"));
}

void StatisticsWindow::addChartsPage() {
    auto* chartsPage = new QWidget(this);
    auto* chartsPageLayout = new QVBoxLayout(chartsPage);
    m_chartsAsTables = new QPushButton(QStringLiteral("Als Tabe&lle"), chartsPage);
    m_chartsAsTables->setObjectName(QStringLiteral("chartsAsTables"));
    m_chartsAsTables->setCheckable(true);
    m_chartsAsTables->setToolTip(
        QStringLiteral("Zeigt die Zahlen, aus denen die Diagramme gezeichnet sind"));
    auto* toggleRow = new QHBoxLayout;
    toggleRow->addStretch();
    toggleRow->addWidget(m_chartsAsTables);
    chartsPageLayout->addLayout(toggleRow);
    auto* stack = new QStackedWidget(chartsPage);
    auto* charts = new QWidget;
    auto* chartLayout = new QVBoxLayout(charts);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    m_costsChart = new QChartView(charts);
    setAccessibleRole(m_costsChart, QAccessible::Chart);
    m_costsChart->setObjectName(QStringLiteral("costsChart"));
    m_costsChart->setAccessibleName(QStringLiteral("Diagramm Kosten je Monat"));
    m_hoursChart = new QChartView(charts);
    setAccessibleRole(m_hoursChart, QAccessible::Chart);
    m_hoursChart->setObjectName(QStringLiteral("hoursChart"));
    m_hoursChart->setAccessibleName(QStringLiteral("Diagramm Gespräche je Tageszeit"));
    for (QChartView* view : {m_costsChart, m_hoursChart}) {
        view->setRenderHint(QPainter::Antialiasing);
        view->setMinimumHeight(220);
        // Nothing in a chart takes keys; its figures are in the tables.
        view->setFocusPolicy(Qt::NoFocus);
        view->viewport()->setFocusPolicy(Qt::NoFocus);
        chartLayout->addWidget(view);
    }
    // A resize can change how many labels fit under the bars. eventFilter() watches the views for
    // this and has the charts drawn again if so.
    m_costsChart->installEventFilter(this);
    m_hoursChart->installEventFilter(this);
    // Low screens scroll the charts rather than squeeze them.
    auto* chartScroll = new QScrollArea;
    chartScroll->setWidget(charts);
    chartScroll->setWidgetResizable(true);
    chartScroll->setFrameShape(QFrame::NoFrame);
    chartScroll->setFocusPolicy(Qt::NoFocus);
    // The charts have to be page 0 and the tables page 1. The button's toggled(bool) is connected
    // straight to setCurrentIndex(int), so false shows the first and true the second.
    stack->addWidget(chartScroll);
    auto* chartTables = new QWidget;
    auto* chartTablesLayout = new QHBoxLayout(chartTables);
    chartTablesLayout->setContentsMargins(0, 0, 0, 0);
    // These tables use the same m_months and m_hours models as the summaries page. One setRows()
    // in showFiltered() fills both places, and they cannot show different figures.
    chartTablesLayout->addWidget(framed(QStringLiteral("Kosten je Monat"),
                                        summaryTable(m_months, QStringLiteral("Kosten je Monat"), 0,
                                                     Qt::AscendingOrder, chartTables)));
    chartTablesLayout->addWidget(
        framed(QStringLiteral("Gespräche je Tageszeit"),
               summaryTable(m_hours, QStringLiteral("Gespräche je Tageszeit"), 0,
                            Qt::AscendingOrder, chartTables)));
    // The tables scroll as the charts do.
    auto* chartTablesScroll = new QScrollArea;
    chartTablesScroll->setWidget(chartTables);
    chartTablesScroll->setWidgetResizable(true);
    chartTablesScroll->setFrameShape(QFrame::NoFrame);
    chartTablesScroll->setFocusPolicy(Qt::NoFocus);
    stack->addWidget(chartTablesScroll);
    chartsPageLayout->addWidget(stack, 1);
    connect(m_chartsAsTables, &QPushButton::toggled, stack, &QStackedWidget::setCurrentIndex);
    m_tabs->addTab(chartsPage, QStringLiteral("&Diagramme"));
}

QHBoxLayout* StatisticsWindow::makeButtons() {
    m_refresh = new QPushButton(QStringLiteral("&Aktualisieren"), this);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_export = new QPushButton(QStringLiteral("&Exportieren…"), this);
    m_export->setObjectName(QStringLiteral("export"));
    auto* exportMenu = new QMenu(m_export);
    connect(exportMenu->addAction(QStringLiteral("Angezeigte &Einträge…")), &QAction::triggered,
            this, &StatisticsWindow::exportEntries);
    connect(exportMenu->addAction(QStringLiteral("&Monatsübersicht…")), &QAction::triggered, this,
            &StatisticsWindow::exportMonths);
    connect(exportMenu->addAction(QStringLiteral("&Tarifvergleich…")), &QAction::triggered,
            m_comparison, &ComparisonPage::exportComparison);
    m_export->setMenu(exportMenu);
    auto* helpButton = new QPushButton(QStringLiteral("&Hilfe"), this);
    helpButton->setObjectName(QStringLiteral("help"));
    auto* closeButton = new QPushButton(QStringLiteral("S&chließen"), this);
    closeButton->setObjectName(QStringLiteral("close"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_export);
    buttons->addStretch();
    buttons->addWidget(helpButton);
    buttons->addWidget(closeButton);
    connect(helpButton, &QPushButton::clicked, this, &StatisticsWindow::showHelp);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    return buttons;
}

void StatisticsWindow::connectControls() {
    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    // Each change of the text starts the timer again, so a word typed quickly filters the log
    // once, 200 ms after its last letter, and not once per letter.
    m_searchDelay->setInterval(200);
    m_progressPoll = new QTimer(this);
    m_progressPoll->setInterval(100);

    connect(m_period, &QComboBox::currentIndexChanged, this, &StatisticsWindow::applyFilter);
    // The activated signal comes from a choice by the user and not from setCurrentIndex() in the
    // code. From then on fillPeriods() keeps the chosen period and no longer looks for the saved
    // one.
    connect(m_period, &QComboBox::activated, this, [this] { m_periodChosen = true; });
    connect(m_search, &QLineEdit::textChanged, m_searchDelay, qOverload<>(&QTimer::start));
    connect(m_searchDelay, &QTimer::timeout, this, &StatisticsWindow::applyFilter);
    connect(m_refresh, &QPushButton::clicked, this, &StatisticsWindow::refresh);
    connect(m_cancelButton, &QPushButton::clicked, this, &StatisticsWindow::cancelReading);
    connect(m_progressPoll, &QTimer::timeout, this, [this] {
        // The counter exists only during a reading; readingDone() drops it. Relaxed order is
        // enough, as the number guards no other data and is merely shown.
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
    // The key works even while the button is disabled during a reading; refresh() itself turns
    // such a call away.
    connect(refreshKey, &QShortcut::activated, this, &StatisticsWindow::refresh);
    addPageKeys(this, m_tabs);
}

StatisticsWindow::~StatisticsWindow() {
    // m_cancel is set whenever m_thread is, as refresh() makes both and readingDone() clears both.
    // Without the cancel the wait would last until the whole log had been read.
    if (m_thread != nullptr) {
        m_cancel->store(true);
        m_thread->wait();
    }
    // The model is a child and is deleted only after this body has run. Its share of the entries
    // is released here, together with the window's own, so that a large log does not stay until
    // then.
    m_model->setEntries(nullptr, {});
    m_entries.reset();
    m_readResult.reset();
    m_summary = LogSummary();
#ifdef __GLIBC__
    // The allocator keeps what a large log's rows, tables and pages freed; it is given back
    // once the last of them, the pages and views deleted after this, is gone too.
    QTimer::singleShot(0, qApp, [] { malloc_trim(0); });
#endif
}

void StatisticsWindow::refresh() {
    // One reading at a time: a second one would replace m_readResult, m_cancel and m_progress
    // while the first still counts on readingDone() finding its own.
    if (m_thread != nullptr) {
        return;
    }
    m_readPath = m_logPath ? m_logPath() : QString();
    // Each reading gets fresh objects, so a cancel meant for an earlier one cannot stop this one.
    // m_entries is left alone, and the old entries can be searched and sorted until the new ones
    // are complete.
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
                // Multiplying before dividing keeps the fraction: 300,000 of 1,200,000 bytes gives
                // 250 thousandths, where dividing first would give 0. The product is formed in 64
                // bits. An empty file has a total of 0 and counts as finished.
                progress->store(total > 0 ? static_cast<int>(done * 1000 / total) : 1000,
                                std::memory_order_relaxed);
            });
    });
    // The signal is sent from the worker but the window lives in the main thread, so Qt queues the
    // call and readingDone() may touch widgets. It is connected before the start, so even a very
    // short reading is not missed.
    connect(m_thread, &QThread::finished, this, &StatisticsWindow::readingDone);
    m_progressBar->setValue(0);
    m_progressBar->show();
    m_cancelButton->show();
    m_refresh->setEnabled(false);
    m_comparison->setLogReading(true);
    showResult(m_status, kStatusName,
               QStringLiteral("Die Logdatei %1 wird gelesen …").arg(m_readPath));
    m_progressPoll->start();
    m_thread->start(QThread::LowPriority);
}

void StatisticsWindow::cancelReading() {
    if (m_cancel) {
        m_cancel->store(true);
    }
}

void StatisticsWindow::readingDone() {
    // The finished signal is sent shortly before the thread has really ended, and a QThread must
    // not be deleted while it runs. The wait closes this gap and also makes the worker's result
    // and status readable here.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_progressPoll->stop();
    m_progressBar->hide();
    m_cancelButton->hide();
    m_refresh->setEnabled(true);
    m_comparison->setLogReading(false);
    // The status is copied and the result moved out before the shared objects are dropped. With
    // m_thread null again, refresh() can start the next reading.
    const LogReadStatus status = *m_readStatus;
    std::shared_ptr<LogEntries> result = std::move(m_readResult);
    m_readStatus.reset();
    m_cancel.reset();
    m_progress.reset();
    if (status == LogReadStatus::Cancelled) {
        // What a cancelled reading has collected is discarded. The old entries stay, and filtering
        // them again brings the note into the status line.
        m_problem = QStringLiteral("Das Lesen wurde abgebrochen; die Anzeige ist nicht aktuell.");
        applyFilter();
    } else {
        // Any other status takes over the result, even if the reading failed, and the message goes
        // to the status line. The tables then show what was read, not the old log.
        showEntries(std::move(result), logReadMessage(status, m_readPath));
    }
    emit readingFinished();
}

void StatisticsWindow::showEntries(std::shared_ptr<const LogEntries> entries,
                                   const QString& problem) {
    // A null pointer becomes an empty log, so the functions below can use *m_entries without a
    // check.
    m_entries = entries ? std::move(entries) : std::make_shared<LogEntries>();
    m_problem = problem;
    try {
        // Qt's table cannot say when its rows do not fit: their room is made sure of first.
        if (!roomToShow(m_entries->entries.size())) {
            throw std::bad_alloc();
        }
        // The period list has to be filled before the filter runs, because showFiltered() reads
        // the period from its current item. All three work on the m_entries just set.
        fitPlaceColumn();
        fillPeriods();
        showFiltered();
    } catch (const std::bad_alloc&) {
        showTooLarge();
    }
}

void StatisticsWindow::showTooLarge() {
    // The entries were read, but what shows them does not fit beside them: none are shown,
    // the status says why, and the window stays usable.
    m_model->setEntries(nullptr, {});
    // The model and the comparison are emptied before m_entries is replaced, as each shares the
    // large log; its memory is released with the last share. The steps below then run as for any
    // other log, on no entries.
    m_comparison->setEntries(nullptr, {});
    m_entries = std::make_shared<LogEntries>();
    m_summary = LogSummary();
    m_problem = logReadMessage(LogReadStatus::OutOfMemory, m_readPath);
    fitPlaceColumn();
    fillPeriods();
    showFiltered();
}

void StatisticsWindow::fitPlaceColumn() {
    // The log's zones and holidays are few: each pair that occurs is measured once, not every
    // row. Info keeps at least half of the table.
    const LogEntries& all = *m_entries;
    // At least 1, so that the pair numbers stay distinct per place even for a log without a list
    // of holidays.
    const std::size_t holidays =
        std::max<std::size_t>(1, static_cast<std::size_t>(all.holidays.size()));
    std::vector<bool> seen(static_cast<std::size_t>(all.places.size()) * holidays);
    const QFontMetrics fm = m_table->fontMetrics();
    int width = fm.horizontalAdvance(QStringLiteral("Region <200km"));
    for (const LogRow& e : all.entries) {
        // Place and holiday become one index, row by row: with 3 holidays, place 2 and holiday 1
        // give 2 * 3 + 1 = 7. A pair outside the table or already measured is skipped, so the
        // costly text measuring runs once per pair.
        const std::size_t pair = std::size_t{e.place} * holidays + e.holiday;
        if (pair >= seen.size() || seen[pair]) {
            continue;
        }
        seen[pair] = true;
        const QString& holiday = all.holidays[e.holiday];
        const QString& place = all.places[e.place];
        width = std::max(width, fm.horizontalAdvance(holiday.isEmpty()
                                                         ? place
                                                         : place + QStringLiteral(", ") + holiday));
    }
    // The need is stored apart from the actual width, so a later resize can share the room again
    // without going through the entries.
    m_placeNeeded = width + fm.height();
    applyPlaceWidth();
}

void StatisticsWindow::applyPlaceWidth() {
    // What the figures leave is shared: "Zone oder Land" takes what it needs up to half of
    // it, "Info" the rest; where even that is narrow, the table scrolls sideways.
    const QFontMetrics fm = m_table->fontMetrics();
    int figures = 0;
    for (int c = LogEntriesModel::Date; c <= LogEntriesModel::Costs; ++c) {
        figures += m_table->columnWidth(c);
    }
    const int half = (m_table->viewport()->width() - figures) / 2;
    // With a viewport of 1000 pixels and figures of 400, half is 300: a need of 350 gets 300, a
    // need of 200 gets 200. In a narrow viewport half may be tiny or negative, and eight text
    // heights take its place, though still no more than the need.
    const int width = std::min(m_placeNeeded, std::max(half, fm.height() * 8));
    if (m_table->columnWidth(LogEntriesModel::Place) != width) {
        m_table->setColumnWidth(LogEntriesModel::Place, width);
    }
}

void StatisticsWindow::fillPeriods() {
    // The period kept from the last opening, until the log has it or one is chosen.
    const QVariant previous = m_periodChosen ? m_period->currentData() : QVariant(m_kept.period);
    // Clearing and filling the box changes its current index several times. Each change would run
    // applyFilter() on a half-filled list, so the signals are held back and the caller filters
    // once afterwards.
    const QSignalBlocker blocker(m_period);
    m_period->clear();
    m_period->addItem(QStringLiteral("Alle Einträge"), 0U);
    m_period->addItem(QStringLiteral("Aktueller Abrechnungszeitraum"), kBillingPeriodChoice);
    for (const YearMonths& ym : periodsOf(*m_entries)) {
        // A choice is stored as year * 100 + month: 2024 as a whole is 202400 and March 2024 is
        // 202403. 0 stands for all entries. showFiltered() takes the number apart again.
        m_period->addItem(QString::number(ym.year), ym.year * 100U);
        for (auto month = ym.months.rbegin(); month != ym.months.rend(); ++month) {
            m_period->addItem(QStringLiteral("    ") + monthName(*month) + QLatin1Char(' ') +
                                  QString::number(ym.year),
                              ym.year * 100U + *month);
        }
    }
    // A period the new log does not have falls back to index 0, all entries.
    const int keep = m_period->findData(previous);
    m_period->setCurrentIndex(keep >= 0 ? keep : 0);
    // A saved 202403 is not found in the empty log of the constructor, so the flag stays false and
    // the search is repeated after the reading. Once it is found, or if the saved period was 0,
    // the box itself says what to keep.
    m_periodChosen = m_periodChosen || keep > 0 || m_kept.period == 0;
}

void StatisticsWindow::applyFilter() {
    // Called from Qt's signals, through which an exception must not pass; a failed allocation is
    // therefore caught here and shown as a log that is too large.
    try {
        showFiltered();
    } catch (const std::bad_alloc&) {
        showTooLarge();
    }
}

void StatisticsWindow::showFiltered() {
    const std::uint32_t period = m_period->currentData().toUInt();
    const bool billing = period == kBillingPeriodChoice;
    // 202403 is split into year 2024 and month 3, 202400 into year 2024 and month 0, which stands
    // for the whole year. The billing period is no calendar month, so the filter gets zeros and
    // applies the search alone; the rows are then narrowed by date.
    const LogFilter filter{billing ? 0 : period / 100, billing ? 0 : period % 100,
                           m_search->text()};
    std::vector<std::uint32_t> rows = filterEntries(*m_entries, filter);
    if (billing) {
        // Without a source for the limits the period starts on the first day of the month.
        const int startDay = m_sources.costLimits ? m_sources.costLimits().periodStartDay : 1;
        rows = inBillingPeriod(*m_entries, rows, startDay, sourcesToday(m_sources));
    }
    // The sums are made from the rows before these are moved into the model. After the move the
    // comparison has to take them from m_model->rows(), as the local vector no longer holds them.
    m_summary = summarize(*m_entries, rows);
    m_model->setEntries(m_entries, std::move(rows));
    m_comparison->setEntries(m_entries, m_model->rows());
    updateBudget();

    // The rows are taken by value and the total is added to the copy. m_summary.months has to stay
    // without it, as the charts' tooltips use a bar's index to find its month there.
    const auto withTotal = [this](std::vector<SummaryRow> rows) {
        rows.push_back(m_summary.total);
        return rows;
    };
    m_months->setRows(withTotal(m_summary.months));
    m_places->setRows(withTotal(m_summary.places));
    // The last element is kept apart from the hours themselves and appears only if calls were
    // counted in it; otherwise the table would end in an idle row. The weekdays below are treated
    // alike.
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
    // Done after the tables have their rows, because the width needed follows from the figures in
    // them.
    layOutSummaries(m_sumsViewport->width() >= 2 * summaryWidthNeeded() ? 2 : 1);
    updateCharts();
    showResult(m_status, kStatusName, statusText());
}

QString StatisticsWindow::statusText() const {
    QStringList parts;
    const LogEntries& all = *m_entries;
    if (!m_problem.isEmpty()) {
        parts << m_problem;
    }
    const QString units = QStringLiteral("Einheiten");
    parts << QStringLiteral("Angezeigt: %1 von %2, %3, %4 DM")
                 .arg(m_summary.total.calls)
                 .arg(countText(all.entries.size(), QStringLiteral("Eintrag"),
                                QStringLiteral("Einträgen")))
                 .arg(countText(m_summary.total.units, QStringLiteral("Einheit"), units))
                 .arg(moneyText(m_summary.total.costs));
    parts << QStringLiteral("Logdatei: %1, %2 DM")
                 .arg(countText(all.totals.units, QStringLiteral("Einheit"), units))
                 .arg(moneyText(all.totals.costs));
    if (all.badLines > 0) {
        QStringList numbers;
        for (const std::uint32_t n : all.badLineNumbers) {
            numbers << QString::number(n);
        }
        // The log may keep fewer line numbers than it counted bad lines. The dots then show that
        // the list goes on: 5 bad lines with the numbers 3 and 8 kept read as "3, 8, …".
        if (all.badLines > all.badLineNumbers.size()) {
            numbers << QStringLiteral("…");
        }
        parts << (all.badLines == 1
                      ? QStringLiteral("1 Zeile ist kein Eintrag (Zeile\u00a0%1)")
                            .arg(numbers.join(""))
                      : QStringLiteral("%1 Zeilen sind keine Einträge (Zeilen\u00a0%2)")
                            .arg(all.badLines)
                            .arg(numbers.join(QStringLiteral(", "))));
    }
    return parts.join(QStringLiteral(" · "));
}

void StatisticsWindow::setSources(InsightSources sources) {
    // The functions are stored before anything asks them. The budget is worked out at once from
    // the entries on show, so the sources may come before or after a reading.
    m_sources = std::move(sources);
    m_comparison->setOwnTariffs(m_sources.ownTariffs);
    updateBudget();
}

QString StatisticsWindow::budgetText() const {
    return m_budget->text();
}

void StatisticsWindow::updateBudget() {
    const CostLimits limits = m_sources.costLimits ? m_sources.costLimits() : CostLimits{};
    // Without a budget above zero the label is hidden and its old text cleared, so budgetText()
    // returns nothing either.
    if (limits.budgetCents <= 0) {
        m_budget->clear();
        m_budget->hide();
        return;
    }
    // Taken from the whole log and not from the filtered rows: the budget covers the current
    // billing period whatever is searched for or chosen above.
    const Money used =
        billingPeriodCosts(*m_entries, limits.periodStartDay, sourcesToday(m_sources));
    m_budget->setText(QString::fromStdString(budgetUsedText(used, limits.budgetCents)));
    m_budget->show();
}

void StatisticsWindow::updateCharts() {
    // The steps are remembered, so that eventFilter() can tell whether a new width asks for other
    // labels. They and the charts come from m_summary, which has to be up to date before this
    // call.
    m_monthLabelStep = monthLabelStep(static_cast<int>(m_summary.months.size()),
                                      m_costsChart->width(), m_costsChart->fontMetrics());
    QChart* costs = monthCostsChart(m_summary, m_monthLabelStep);
    QChart* old = m_costsChart->chart();
    // setChart() hands the old chart back to the caller, who has to delete it. It is deleted only
    // after the view has let go of it, and its series and their connections go with it.
    m_costsChart->setChart(costs);
    delete old;
    for (auto* series : costs->findChildren<QBarSeries*>()) {
        connect(series, &QBarSeries::hovered, this, [this](bool on, int index) {
            // The index is checked against m_summary as it is at the moment of hovering. Leaving a
            // bar, or an index without a month, hides the tooltip.
            if (!on || index < 0 || static_cast<std::size_t>(index) >= m_summary.months.size()) {
                QToolTip::hideText();
                return;
            }
            const SummaryRow& row = m_summary.months[static_cast<std::size_t>(index)];
            QToolTip::showText(QCursor::pos(), QStringLiteral("%1: %2 DM")
                                                   .arg(monthLongLabel(row.label))
                                                   .arg(moneyText(row.costs)));
        });
    }
    m_hourLabelStep = hourLabelStep(m_hoursChart->width(), m_hoursChart->fontMetrics());
    QChart* hours = hourCallsChart(m_summary, m_hourLabelStep);
    old = m_hoursChart->chart();
    m_hoursChart->setChart(hours);
    delete old;
    for (auto* series : hours->findChildren<QBarSeries*>()) {
        connect(series, &QBarSeries::hovered, this, [this](bool on, int index) {
            // Only the indexes 0 to 23 are hours of the day; the summary's last element is no hour
            // and gets no tooltip.
            if (!on || index < 0 || index >= 24) {
                QToolTip::hideText();
                return;
            }
            const std::uint64_t calls = m_summary.hours[static_cast<std::size_t>(index)].calls;
            QToolTip::showText(QCursor::pos(), QStringLiteral("%1: %2 %3")
                                                   .arg(hourText(index))
                                                   .arg(calls)
                                                   .arg(calls == 1 ? QStringLiteral("Gespräch")
                                                                   : QStringLiteral("Gespräche")));
        });
    }
    m_costsChart->setAccessibleDescription(monthCostsDescription(m_summary));
    m_hoursChart->setAccessibleDescription(hourCallsDescription(m_summary));
}

bool StatisticsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table->viewport() && event->type() == QEvent::Resize) {
        applyPlaceWidth();
    }
    if (watched == m_sumsViewport && event->type() == QEvent::Resize) {
        layOutSummaries(m_sumsViewport->width() >= 2 * summaryWidthNeeded() ? 2 : 1);
    }
    // The month labels are thinned to the chart's width.
    if (watched == m_costsChart && event->type() == QEvent::Resize &&
        monthLabelStep(static_cast<int>(m_summary.months.size()), m_costsChart->width(),
                       m_costsChart->fontMetrics()) != m_monthLabelStep) {
        updateCharts();
    }
    // And the hours too.
    if (watched == m_hoursChart && event->type() == QEvent::Resize &&
        hourLabelStep(m_hoursChart->width(), m_hoursChart->fontMetrics()) != m_hourLabelStep) {
        updateCharts();
    }
    // The filter only looks on: the event goes on to its widget, which still has to lay itself
    // out.
    return QWidget::eventFilter(watched, event);
}

void StatisticsWindow::layOutSummaries(int columns) {
    // This is reached at each resize and each filtering, mostly with the number of columns
    // unchanged. Returning early spares the grid a new layout.
    if (columns == m_sumsColumns) {
        return;
    }
    m_sumsColumns = columns;
    for (QWidget* box : m_sumsBoxes) {
        // Taking a box out of the layout neither deletes nor hides it; it keeps its parent and is
        // placed again below.
        m_sumsGrid->removeWidget(box);
    }
    for (std::size_t i = 0; i < m_sumsBoxes.size(); ++i) {
        const int at = static_cast<int>(i);
        // The boxes fill the grid row by row. Box 3 goes to row 1, column 1 when there are two
        // columns, and to row 3, column 0 when there is one.
        m_sumsGrid->addWidget(m_sumsBoxes[i], at / columns, at % columns);
    }
}

int StatisticsWindow::summaryWidthNeeded() const {
    // The widest table's figures, a readable name, the scroll bar and the frames.
    int widest = 0;
    for (const QTableView* view : m_sumsTables) {
        const QHeaderView* header = view->horizontalHeader();
        int figures = 0;
        for (int c = 1; c < header->count(); ++c) {
            figures += header->sectionSize(c);
        }
        widest = std::max(widest, figures);
    }
    const int em = fontMetrics().height();
    // With a text height of 16 pixels and figures 300 wide, a table needs 300 + 224 = 524 pixels,
    // so two stand side by side from a viewport of 1048. The widest table decides for all, as they
    // share the grid's columns.
    return widest + 14 * em;
}

void StatisticsWindow::closeEvent(QCloseEvent* event) {
    if (m_context.profile != nullptr) {
        // Saved while the widgets still exist, as closing deletes the window. The state starts
        // from m_kept and the current values are written over it.
        InsightWindowState state = withGeometryOf(this, m_kept);
        state.page = m_tabs->currentIndex();
        state.period = static_cast<std::int32_t>(m_period->currentData().toUInt());
        const QHeaderView* header = m_table->horizontalHeader();
        // A section beyond the model's columns means no sorting and is saved as -1, which the
        // constructor reads as file order.
        state.sortColumn = header->sortIndicatorSection() < LogEntriesModel::ColumnCount
                               ? header->sortIndicatorSection()
                               : -1;
        state.descending = header->sortIndicatorOrder() == Qt::DescendingOrder;
        m_context.profile->saveInsightWindow(QLatin1String(kStatisticsProfileName), state);
    }
    QWidget::closeEvent(event);
}

void StatisticsWindow::exportEntries() {
    // Exports the rows the model holds, so the period and the search apply to the file as they do
    // to the table.
    exportCsv(entriesCsv(*m_entries, m_model->rows()), QStringLiteral("eintraege.csv"));
}

void StatisticsWindow::exportMonths() {
    // The sums come from m_summary and thus cover the filtered rows, not the whole log.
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
                                       ShowHelpPanel showHelp, MessageBoxes* messages,
                                       const InsightContext& context) {
    // An owner has at most one such window among its direct children, and it is found again here.
    // Without an owner there is nowhere to look, and each call makes a new window.
    auto* window = owner != nullptr
                       ? owner->findChild<StatisticsWindow*>(QString(), Qt::FindDirectChildrenOnly)
                       : nullptr;
    if (window == nullptr) {
        window =
            new StatisticsWindow(owner, std::move(logPath), std::move(showHelp), messages, context);
        // The reading runs while the window is laid out and painted.
        window->refresh();
        window->show();
    } else {
        // A window already open keeps its log, its filter and the functions it was made with; the
        // arguments of this call are not used and nothing is read again. It is brought back if
        // minimised, then put in front.
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace varnoli
