#include "dialogs/statistics_window.h"

#include "platform/services.h"
#include "store/csv_export.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFontDatabase>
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
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace varnoli {

namespace {

QString moneyText(Money amount) {
    return QString::fromStdString(amount.toText());
}

template <typename T>
int threeWay(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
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

LogEntriesModel::LogEntriesModel(QObject* parent) : QAbstractTableModel(parent) {}

void LogEntriesModel::setEntries(std::shared_ptr<const LogEntries> entries,
                                 std::vector<std::uint32_t> rows) {
    beginResetModel();
    if (entries != m_entries) {
        m_infoRank.clear();
    }
    m_entries = std::move(entries);
    m_rows = std::move(rows);
    sortRows();
    endResetModel();
}

int LogEntriesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LogEntriesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LogEntriesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || m_entries == nullptr ||
        static_cast<std::size_t>(index.row()) >= m_rows.size()) {
        return {};
    }
    const LogRow& e = m_entries->entries[m_rows[static_cast<std::size_t>(index.row())]];
    if (role == Qt::TextAlignmentRole) {
        const bool number = index.column() == Units || index.column() == Costs;
        return QVariant::fromValue(
            Qt::Alignment(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignVCenter));
    }
    if (role == Qt::ToolTipRole) {
        return QStringLiteral("Zeile %1 der Logdatei").arg(e.lineNumber);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case Date:
        return entryDateText(e);
    case Begin:
        return entryBeginText(e);
    case Duration:
        return durationText(e.durationSeconds);
    case Units:
        return QString::number(e.units);
    case Costs:
        return moneyText(e.costs);
    case Place: {
        const QString& holiday = m_entries->holidays[e.holiday];
        const QString& place = m_entries->places[e.place];
        return holiday.isEmpty() ? place : place + QStringLiteral(", ") + holiday;
    }
    case Info:
        return m_entries->info(e);
    default:
        return {};
    }
}

QVariant LogEntriesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    static const char* const titles[ColumnCount] = {
        "Datum", "Beginn", "Dauer", "Einheiten", "Kosten (DM)", "Zone oder Land", "Info"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(titles[section]) : QVariant();
}

void LogEntriesModel::sort(int column, Qt::SortOrder order) {
    emit layoutAboutToBeChanged();
    m_sortColumn = column;
    m_sortOrder = order;
    sortRows();
    emit layoutChanged();
}

namespace {

struct KeyedRow {
    std::uint64_t key;
    std::uint32_t row;
};

// Stable LSD radix sort by key, one pass per byte in which the keys differ: a million rows in
// a few milliseconds, where a comparison sort takes a noticeable part of a second.
void radixSort(KeyedRow* rows, std::size_t n, std::vector<KeyedRow>& buffer) {
    buffer.resize(std::max(buffer.size(), n));
    KeyedRow* from = rows;
    KeyedRow* to = buffer.data();
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<std::size_t, 257> count{};
        for (std::size_t i = 0; i < n; ++i) {
            ++count[((from[i].key >> shift) & 0xFF) + 1];
        }
        if (std::find(count.begin() + 1, count.end(), n) != count.end()) {
            continue; // every key has the same byte here
        }
        for (std::size_t i = 1; i < count.size(); ++i) {
            count[i] += count[i - 1];
        }
        for (std::size_t i = 0; i < n; ++i) {
            to[count[(from[i].key >> shift) & 0xFF]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != rows) {
        std::copy(from, from + n, rows);
    }
}

} // namespace

void LogEntriesModel::sortRows() {
    if (m_entries == nullptr || m_sortColumn < 0 || m_sortColumn >= ColumnCount) {
        return;
    }
    const LogEntries& all = *m_entries;
    // Zones are few: sort their names once and compare ranks.
    std::vector<std::uint32_t> placeRank(static_cast<std::size_t>(all.places.size()));
    {
        std::vector<std::uint32_t> order(placeRank.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&all](std::uint32_t a, std::uint32_t b) {
            return all.places[a].localeAwareCompare(all.places[b]) < 0;
        });
        for (std::uint32_t r = 0; r < order.size(); ++r) {
            placeRank[order[r]] = r;
        }
    }
    if (m_sortColumn == Info) {
        rankInfoTexts();
    }
    // Every column's order as one unsigned key; false where a value does not fit its bits
    // (a hand-edited log), and the rows are compared field by field instead.
    const auto keyOf = [&](const LogRow& e, std::uint64_t& key) {
        switch (m_sortColumn) {
        case Date:
            if (e.year > 0xFFFF || e.month > 0xFF || e.day > 0xFF) {
                return false;
            }
            key = std::uint64_t{e.year} << 48 | std::uint64_t{e.month} << 40 |
                  std::uint64_t{e.day} << 32;
            [[fallthrough]];
        case Begin:
            if (e.startHour > 0xFF || e.startMinute > 0xFF || e.startSecond > 0xFF) {
                return false;
            }
            key = (m_sortColumn == Date ? key : 0) | std::uint64_t{e.startHour} << 16 |
                  std::uint64_t{e.startMinute} << 8 | e.startSecond;
            return true;
        case Duration:
            key = e.durationSeconds;
            return true;
        case Units:
            key = e.units;
            return true;
        case Costs:
            // Two's complement with the sign bit flipped orders as the signed value.
            key = static_cast<std::uint64_t>(e.costs.millionths()) ^ (std::uint64_t{1} << 63);
            return true;
        case Place:
            key = placeRank[e.place];
            return true;
        case Info:
            key = m_infoRank[static_cast<std::size_t>(&e - all.entries.data())];
            return true;
        default:
            key = 0;
            return true;
        }
    };
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    std::vector<KeyedRow> keyed(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        std::uint64_t key = 0;
        if (!keyOf(all.entries[m_rows[i]], key)) {
            sortRowsByFields(placeRank);
            return;
        }
        // Descending is ascending over the complement; equal keys keep their order.
        keyed[i] = {descending ? ~key : key, m_rows[i]};
    }
    std::vector<KeyedRow> buffer;
    radixSort(keyed.data(), keyed.size(), buffer);
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        m_rows[i] = keyed[i].row;
    }
}

void LogEntriesModel::rankInfoTexts() {
    if (!m_infoRank.empty() || m_entries == nullptr) {
        return;
    }
    // Logs repeat their info texts: each distinct text is compared once, by bytes (collation
    // would take seconds over a million), and the entries get its rank.
    const LogEntries& all = *m_entries;
    std::unordered_map<std::string_view, std::uint32_t> ids;
    std::vector<std::string_view> distinct;
    std::vector<std::uint32_t> textIds(all.entries.size());
    for (std::size_t i = 0; i < all.entries.size(); ++i) {
        const LogRow& e = all.entries[i];
        const std::string_view text(all.texts.constData() + e.infoOffset, e.infoSize);
        const auto [at, added] = ids.try_emplace(text, static_cast<std::uint32_t>(distinct.size()));
        if (added) {
            distinct.push_back(text);
        }
        textIds[i] = at->second;
    }
    std::vector<std::uint32_t> order(distinct.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&distinct](std::uint32_t a, std::uint32_t b) { return distinct[a] < distinct[b]; });
    std::vector<std::uint32_t> rank(distinct.size());
    for (std::uint32_t r = 0; r < order.size(); ++r) {
        rank[order[r]] = r;
    }
    m_infoRank.resize(textIds.size());
    for (std::size_t i = 0; i < textIds.size(); ++i) {
        m_infoRank[i] = rank[textIds[i]];
    }
}

void LogEntriesModel::sortRowsByFields(const std::vector<std::uint32_t>& placeRank) {
    const LogEntries& all = *m_entries;
    const auto compare = [&](const LogRow& a, const LogRow& b) {
        switch (m_sortColumn) {
        case Date:
            if (const int c =
                    threeWay(std::tie(a.year, a.month, a.day), std::tie(b.year, b.month, b.day))) {
                return c;
            }
            [[fallthrough]];
        case Begin:
            return threeWay(std::tie(a.startHour, a.startMinute, a.startSecond),
                            std::tie(b.startHour, b.startMinute, b.startSecond));
        case Duration:
            return threeWay(a.durationSeconds, b.durationSeconds);
        case Units:
            return threeWay(a.units, b.units);
        case Costs:
            return threeWay(a.costs, b.costs);
        case Place:
            return threeWay(placeRank[a.place], placeRank[b.place]);
        case Info: {
            // Bytes, not collation: a million texts must sort at once.
            const int c =
                std::memcmp(all.texts.constData() + a.infoOffset,
                            all.texts.constData() + b.infoOffset, std::min(a.infoSize, b.infoSize));
            return c != 0 ? c : threeWay(a.infoSize, b.infoSize);
        }
        default:
            return 0;
        }
    };
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = compare(all.entries[a], all.entries[b]);
        return descending ? c > 0 : c < 0;
    });
}

SummaryModel::SummaryModel(QString labelTitle, QObject* parent)
    : QAbstractTableModel(parent), m_labelTitle(std::move(labelTitle)) {}

void SummaryModel::setRows(std::vector<SummaryRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int SummaryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int SummaryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant SummaryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_rows.size()) {
        return {};
    }
    const SummaryRow& r = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(
            index.column() == 0 ? Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter));
    }
    if (role == Qt::FontRole && static_cast<std::size_t>(index.row()) + 1 == m_rows.size()) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case 0:
        return r.label;
    case 1:
        return QString::number(r.calls);
    case 2:
        return durationText(r.seconds);
    case 3:
        return QString::number(r.units);
    case 4:
        return moneyText(r.costs);
    default:
        return {};
    }
}

QVariant SummaryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case 0:
        return m_labelTitle;
    case 1:
        return QStringLiteral("Gespräche");
    case 2:
        return QStringLiteral("Dauer");
    case 3:
        return QStringLiteral("Einheiten");
    case 4:
        return QStringLiteral("Kosten (DM)");
    default:
        return {};
    }
}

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
    // As wide as the widest month from the start, so a reading does not shift the bar.
    m_period->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_period->setMinimumContentsLength(QStringLiteral("    September 0000").size());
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
    const LogFilter filter{period / 100, period % 100, m_search->text()};
    std::vector<std::uint32_t> rows = filterEntries(*m_entries, filter);
    m_summary = summarize(*m_entries, rows);
    m_model->setEntries(m_entries, std::move(rows));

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

void StatisticsWindow::updateCharts() {
    auto* costs = new QChart;
    costs->setTitle(QStringLiteral("Kosten je Monat"));
    costs->legend()->hide();
    auto* costSet = new QBarSet(QStringLiteral("Kosten"));
    QStringList months;
    double maxCosts = 0.0;
    for (const SummaryRow& row : m_summary.months) {
        const double dm = static_cast<double>(row.costs.roundedCents()) / 100.0;
        *costSet << dm;
        maxCosts = std::max(maxCosts, dm);
        months << row.label;
    }
    auto* costSeries = new QBarSeries;
    costSeries->append(costSet);
    costs->addSeries(costSeries);
    auto* monthAxis = new QBarCategoryAxis;
    monthAxis->append(months);
    monthAxis->setTitleText(QStringLiteral("Monat"));
    auto* dmAxis = new QValueAxis;
    dmAxis->setTitleText(QStringLiteral("Kosten (DM)"));
    dmAxis->setLabelFormat(QStringLiteral("%.2f"));
    dmAxis->setRange(0.0, maxCosts > 0.0 ? maxCosts * 1.1 : 1.0);
    dmAxis->applyNiceNumbers();
    costs->addAxis(monthAxis, Qt::AlignBottom);
    costs->addAxis(dmAxis, Qt::AlignLeft);
    costSeries->attachAxis(monthAxis);
    costSeries->attachAxis(dmAxis);
    QChart* old = m_costsChart->chart();
    m_costsChart->setChart(costs);
    delete old;

    auto* hours = new QChart;
    hours->setTitle(QStringLiteral("Gespräche je Tageszeit"));
    hours->legend()->hide();
    auto* callSet = new QBarSet(QStringLiteral("Gespräche"));
    QStringList hourLabels;
    std::uint64_t maxCalls = 0;
    for (std::size_t h = 0; h < 24; ++h) {
        *callSet << static_cast<double>(m_summary.hours[h].calls);
        maxCalls = std::max(maxCalls, m_summary.hours[h].calls);
        hourLabels << QString::number(h);
    }
    auto* callSeries = new QBarSeries;
    callSeries->append(callSet);
    hours->addSeries(callSeries);
    auto* hourAxis = new QBarCategoryAxis;
    hourAxis->append(hourLabels);
    hourAxis->setTitleText(QStringLiteral("Beginn (Stunde)"));
    auto* countAxis = new QValueAxis;
    countAxis->setTitleText(QStringLiteral("Gespräche"));
    countAxis->setLabelFormat(QStringLiteral("%.0f"));
    countAxis->setRange(0.0, maxCalls > 0 ? static_cast<double>(maxCalls) * 1.1 : 1.0);
    countAxis->applyNiceNumbers();
    hours->addAxis(hourAxis, Qt::AlignBottom);
    hours->addAxis(countAxis, Qt::AlignLeft);
    callSeries->attachAxis(hourAxis);
    callSeries->attachAxis(countAxis);
    old = m_hoursChart->chart();
    m_hoursChart->setChart(hours);
    delete old;
}

void StatisticsWindow::exportEntries() {
    exportCsv(entriesCsv(*m_entries, m_model->rows()), QStringLiteral("eintraege.csv"));
}

void StatisticsWindow::exportMonths() {
    exportCsv(monthsCsv(m_summary), QStringLiteral("monate.csv"));
}

void StatisticsWindow::exportCsv(const QByteArray& csv, const QString& suggestedName) {
    const QString path =
        m_chooseSaveFile
            ? m_chooseSaveFile(suggestedName)
            : QFileDialog::getSaveFileName(this, QStringLiteral("Exportieren"), suggestedName,
                                           QStringLiteral("CSV-Dateien (*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!saveCsvFile(path, csv, error) && m_messages != nullptr) {
        m_messages->warning(this, error);
    }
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
