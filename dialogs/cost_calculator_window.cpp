/*
 * Prices one call described by the input fields and, on a second page, the same call begun at each
 * hour of several days. A change to a field goes through inputsChanged(), which restarts a short
 * timer; when that runs out, recompute() reads the fields into a CallQuery and starts two
 * background tasks. Their results arrive separately in showQuote() and showGrid(). The constructor
 * and setQuery() skip the timer and call recompute() directly. Window geometry and the open page
 * are kept in the profile, where there is one.
 */
#include "dialogs/cost_calculator_window.h"

#include "dialogs/billing_period.h"
#include "dialogs/insight_formats.h"
#include "dialogs/insight_window_frame.h"
#include "engine/tariff.h"
#include "store/background_task.h"
#include "store/call_log.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDateTimeEdit>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace varnoli {

namespace {

// Tab leaves the field as it leaves any other; its day, month, year and time parts are reached
// with the arrow keys, not by six silent Tab presses.
class OneStopDateTimeEdit : public QDateTimeEdit {
public:
    using QDateTimeEdit::QDateTimeEdit;

protected:
    // Going straight to QWidget passes over the override in QDateTimeEdit, which would move from
    // one part of the date to the next.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

constexpr std::int64_t kHourMs = 3'600'000;
// What a reader says before each result.
const QString kUnitsName = QStringLiteral("Einheiten");
const QString kCostsName = QStringLiteral("Kosten in DM");
const QString kMessageName = QStringLiteral("Hinweis");
const QString kLogLineName = QStringLiteral("Logzeile");
constexpr int kMaxHours = 720; // a month, as varnoli-tarif allows

// The length comes from the view, whose text need not end in a zero byte.
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Copies down to the second; the milliseconds of the field are dropped. absoluteMs() is called
// before the weekday is known, so only date and time count for it here.
DateTime toDateTime(const QDateTime& moment) {
    DateTime t;
    t.year = static_cast<std::uint16_t>(moment.date().year());
    t.month = static_cast<std::uint8_t>(moment.date().month());
    t.day = static_cast<std::uint8_t>(moment.date().day());
    t.hour = static_cast<std::uint8_t>(moment.time().hour());
    t.minute = static_cast<std::uint8_t>(moment.time().minute());
    t.second = static_cast<std::uint8_t>(moment.time().second());
    return dateTimeAt(absoluteMs(t)); // fills in the weekday
}

// The result is in local time, the default of QDateTime, and the hundredths of t are dropped.
QDateTime toQDateTime(const DateTime& t) {
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

// Weekday 0 is Sunday. The % 7 keeps a larger number inside the table.
QString weekdayShort(const DateTime& t) {
    static const char* const names[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    return QString::fromLatin1(names[t.weekday % 7]);
}

// Day and month are padded to two digits, so day 5 reads 05; the year is written as it is.
QString dayText(const DateTime& t) {
    return QStringLiteral("%1 %2.%3.%4")
        .arg(weekdayShort(t))
        .arg(t.day, 2, 10, QLatin1Char('0'))
        .arg(t.month, 2, 10, QLatin1Char('0'))
        .arg(t.year);
}

// The grid's row heads are short, so that 24 columns fit.
QString shortDayText(const DateTime& t) {
    return QStringLiteral("%1 %2.%3.")
        .arg(weekdayShort(t))
        .arg(t.day, 2, 10, QLatin1Char('0'))
        .arg(t.month, 2, 10, QLatin1Char('0'));
}

} // namespace

// The units may change only between the two reset calls. Otherwise a view could still ask for rows
// that the new vector no longer has.
void UnitHistoryModel::setUnits(std::vector<SimulatedUnit> units) {
    beginResetModel();
    m_units = std::move(units);
    endResetModel();
}

// In a flat table no cell has children, so a valid parent gets 0; otherwise a view could take the
// rows for a tree.
int UnitHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_units.size());
}

int UnitHistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

// The row is tested against the current units, while a column beyond the four ends in the default
// branch. Alignment is answered before the test for the display role, so it holds for all four
// columns.
QVariant UnitHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_units.size()) {
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    const SimulatedUnit& u = m_units[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case 0:
        return QString::number(u.number);
    case 1:
        return clockText(u.beginMs);
    case 2:
        return clockText(u.periodMs);
    case 3:
        return unitPriceText(u.price);
    default:
        return {};
    }
}

// Only the column titles are answered here; row numbers and other roles go to the base class. The
// titles are decoded as UTF-8 because of the umlaut in one of them.
QVariant UnitHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    static const char* const titles[] = {"Einheit", "Beginn nach Start", "Länge",
                                         "Preis je Einheit (DM)"};
    return section >= 0 && section < 4 ? QString::fromUtf8(titles[section]) : QVariant();
}

CostCalculatorWindow::CostCalculatorWindow(QWidget* owner, std::function<void(int panel)> showHelp,
                                           const InsightContext& context)
    : QWidget(owner, Qt::Window), m_showHelp(std::move(showHelp)), m_context(context) {
    setAccessibleRole(this, QAccessible::Window);
    setObjectName(QStringLiteral("costCalculator"));
    setWindowTitle(QStringLiteral("Kosten berechnen"));
    // Closing deletes the window, so a pointer to it must not be kept past that.
    // openCostCalculatorWindow() therefore searches for it at each call.
    setAttribute(Qt::WA_DeleteOnClose);

    // The form and the pages are filled before connectInputs() runs. The values set on the way
    // thus send nothing to inputsChanged(), which would need the timer that is only created there.
    makeInputs();
    QFormLayout* form = makeInputForm();
    QWidget* result = makeResultPage();
    QScrollArea* cheapestScroll = makeCheapestPage();

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->setAccessibleName(QStringLiteral("Seiten"));
    // Scrolls as the other page does.
    auto* resultScroll = new QScrollArea(this);
    resultScroll->setObjectName(QStringLiteral("resultPage"));
    resultScroll->setWidget(result);
    resultScroll->setWidgetResizable(true);
    resultScroll->setFrameShape(QFrame::NoFrame);
    resultScroll->setFocusPolicy(Qt::NoFocus);
    m_tabs->addTab(resultScroll, QStringLiteral("Be&rechnung"));
    m_tabs->addTab(cheapestScroll, QStringLiteral("Gü&nstigste Zeit"));

    auto* helpButton = new QPushButton(QStringLiteral("&Hilfe"), this);
    helpButton->setObjectName(QStringLiteral("help"));
    auto* closeButton = new QPushButton(QStringLiteral("&Schließen"), this);
    closeButton->setObjectName(QStringLiteral("close"));
    // Top to bottom: the tab bar before the pages, which were made first; then the buttons.
    QWidget* const order[] = {m_holiday,   m_tabs->tabBar(), m_historyView,
                              m_gridTable, helpButton,       closeButton};
    // Each call links one pair, so going through the array in order forms the whole chain from the
    // holiday box to the close button.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(helpButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    connect(helpButton, &QPushButton::clicked, this, &CostCalculatorWindow::showHelp);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connectInputs();

    // No signal has been connected while the first kind was chosen, so the fields that depend on
    // it are enabled or disabled once by hand.
    updateKindFields();
    const std::optional<InsightWindowState> saved =
        m_context.profile != nullptr
            ? m_context.profile->restoreInsightWindow(QLatin1String(kCostCalculatorProfileName))
            : std::nullopt;
    if (saved) {
        // A stored number outside the tabs is brought back into range: with two tabs, 5 opens the
        // second one.
        m_tabs->setCurrentIndex(std::clamp(saved->page, 0, m_tabs->count() - 1));
    }
    placeInsightWindow(this, QSize(1000, 700), saved);
    // Fills both pages at once from the default inputs, before setChoices() has supplied any
    // tariffs.
    recompute();
}

void CostCalculatorWindow::makeInputs() {
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("kind"));
    const std::pair<const char*, int> kinds[] = {{"City", ids::main::City},
                                                 {"Region <50km", ids::main::Region50},
                                                 {"Region <200km", ids::main::Region200},
                                                 {"Fern", ids::main::Fern},
                                                 {"Ausland", ids::main::Abroad},
                                                 {"Eigener Tarif", ids::main::Own}};
    for (const auto& [text, button] : kinds) {
        // The button id travels as item data, and query() and setQuery() go by it. The order of
        // the entries can therefore change without touching them.
        m_kind->addItem(QString::fromUtf8(text), button);
    }
    m_country = new QComboBox(this);
    m_country->setObjectName(QStringLiteral("country"));
    // The position in the box is the index into countryTable, and that number is what query(),
    // setQuery() and setChoices() exchange. Sorting the box or adding a blank entry would shift
    // the countries.
    for (const Country& country : countryTable) {
        m_country->addItem(fromUtf8(country.name));
    }
    m_tariff = new QComboBox(this);
    m_tariff->setObjectName(QStringLiteral("tariff"));
    // As wide as the longest name where there is room; a narrow window cuts the long ones.
    for (QComboBox* box : {m_country, m_tariff}) {
        box->setMinimumContentsLength(12);
    }
    m_begin = new OneStopDateTimeEdit(QDateTime::currentDateTime(), this);
    m_begin->setObjectName(QStringLiteral("begin"));
    m_begin->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    m_begin->setCalendarPopup(true);
    // The calendar's years; the grid looks a week ahead.
    m_begin->setDateTimeRange(QDateTime(QDate(1583, 1, 1), QTime(0, 0)),
                              QDateTime(QDate(9998, 12, 24), QTime(23, 59, 59)));
    m_hours = new QSpinBox(this);
    m_hours->setObjectName(QStringLiteral("hours"));
    m_hours->setRange(0, kMaxHours);
    m_hours->setSuffix(QStringLiteral(" h"));
    m_minutes = new QSpinBox(this);
    m_minutes->setObjectName(QStringLiteral("minutes"));
    m_minutes->setRange(0, 59);
    m_minutes->setSuffix(QStringLiteral(" min"));
    m_minutes->setValue(5);
    m_seconds = new QSpinBox(this);
    m_seconds->setObjectName(QStringLiteral("seconds"));
    m_seconds->setRange(0, 59);
    m_seconds->setSuffix(QStringLiteral(" s"));
    m_holiday = new QCheckBox(QStringLiteral("&Feiertag"), this);
    m_holiday->setObjectName(QStringLiteral("holiday"));
    m_holiday->setChecked(m_context.holiday);
    m_holiday->setToolTip(
        QStringLiteral("Zählt wie im Hauptfenster an Tagen im Mai, Oktober und Dezember"));
    m_kind->setAccessibleName(QStringLiteral("Gesprächsart"));
    m_country->setAccessibleName(QStringLiteral("Land"));
    m_tariff->setAccessibleName(QStringLiteral("Eigener Tarif"));
    m_begin->setAccessibleName(QStringLiteral("Beginn"));
    m_hours->setAccessibleName(QStringLiteral("Dauer, Stunden"));
    m_minutes->setAccessibleName(QStringLiteral("Dauer, Minuten"));
    m_seconds->setAccessibleName(QStringLiteral("Dauer, Sekunden"));
}

QFormLayout* CostCalculatorWindow::makeInputForm() {
    auto* duration = new QHBoxLayout;
    duration->addWidget(m_hours);
    duration->addWidget(m_minutes);
    duration->addWidget(m_seconds);
    // Beside the duration, so that the form leaves the pages room on a low screen.
    duration->addSpacing(fontMetrics().height());
    duration->addWidget(m_holiday);
    duration->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Gesprächsart:"), m_kind);
    form->addRow(QStringLiteral("&Land:"), m_country);
    form->addRow(QStringLiteral("&Eigener Tarif:"), m_tariff);
    form->addRow(QStringLiteral("&Beginn:"), m_begin);
    auto* durationLabel = new QLabel(QStringLiteral("&Dauer:"), this);
    // The field of this row is a layout, for which QFormLayout sets no buddy. Without this line
    // the label's shortcut would lead nowhere; with it, it goes to the hours.
    durationLabel->setBuddy(m_hours);
    form->addRow(durationLabel, duration);

    return form;
}

QWidget* CostCalculatorWindow::makeResultPage() {
    m_units = new QLabel(this);
    m_units->setObjectName(QStringLiteral("units"));
    m_costs = new QLabel(this);
    m_costs->setObjectName(QStringLiteral("costs"));
    QFont big = m_costs->font();
    big.setBold(true);
    // A font of 10 points becomes 13. Both labels share it, so units and costs stay the same size.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_units->setFont(big);
    m_costs->setFont(big);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setStyleSheet(QStringLiteral("color: #b00000"));
    // The whole line as the log will hold it, wrapped where the page is narrower.
    m_logLine = new QLabel(this);
    m_logLine->setObjectName(QStringLiteral("logLine"));
    // A line containing < is shown as it stands and not taken for markup.
    m_logLine->setTextFormat(Qt::PlainText);
    m_logLine->setWordWrap(true);
    m_logLine->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_logLine->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_units->setAccessibleName(kUnitsName);
    m_costs->setAccessibleName(kCostsName);
    m_message->setAccessibleName(kMessageName);
    m_logLine->setAccessibleName(kLogLineName);
    m_history = new UnitHistoryModel(this);
    m_historyView = new QTableView(this);
    m_historyView->setObjectName(QStringLiteral("history"));
    m_historyView->setAccessibleName(QStringLiteral("Verlauf der Einheiten"));
    m_historyView->setModel(m_history);
    m_historyView->verticalHeader()->hide();
    m_historyView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows of one fixed height keep a long call cheap to show, since the view need not measure
    // each unit.
    m_historyView->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_historyView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_historyView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_historyView->setSelectionBehavior(QAbstractItemView::SelectRows);
    leaveByTab(m_historyView);
    {
        // No wider than its four columns, and all of them where the page has the room.
        const QFontMetrics fm = m_historyView->fontMetrics();
        // Starts with the frame and two line heights to spare. Each column then adds the wider of
        // its title and a sample time, plus one line height: with a line of 16, a title of 60 and
        // a time of 75 the column counts 91.
        int width = 2 * m_historyView->frameWidth() + fm.height() * 2;
        for (int c = 0; c < 4; ++c) {
            width +=
                std::max(fm.horizontalAdvance(
                             m_history->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()),
                         fm.horizontalAdvance(QStringLiteral("00:00:00.000"))) +
                fm.height();
        }
        m_historyView->setMaximumWidth(width);
        // The smaller of the two values is taken so that the minimum does not exceed the maximum
        // just set.
        m_historyView->setMinimumWidth(std::min(width, fm.height() * 24));
    }

    auto* result = new QWidget(this);
    auto* resultLayout = new QVBoxLayout(result);
    auto* figures = new QFormLayout;
    figures->addRow(QStringLiteral("Einheiten:"), m_units);
    figures->addRow(QStringLiteral("Kosten:"), m_costs);
    m_budget = new QLabel(this);
    m_budget->setObjectName(QStringLiteral("budget"));
    m_budget->setWordWrap(true);
    // The empty label puts the budget text in the same column as the figures above it.
    figures->addRow(QString(), m_budget);
    resultLayout->addLayout(figures);
    m_message->setWordWrap(true);
    resultLayout->addWidget(m_message);
    // Below the short figures, so that the units get the page's width for their columns.
    resultLayout->addWidget(m_historyView, 1);
    auto* logRow = new QFormLayout;
    logRow->addRow(QStringLiteral("Logzeile:"), m_logLine);
    resultLayout->addLayout(logRow);

    return result;
}

QScrollArea* CostCalculatorWindow::makeCheapestPage() {
    m_gridTable = new QTableWidget(kGridDays, 24, this);
    m_gridTable->setObjectName(QStringLiteral("grid"));
    m_gridTable->setAccessibleName(QStringLiteral("Kosten je Beginn, Tage und Stunden"));
    m_gridTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    leaveByTab(m_gridTable);
    QFont small = m_gridTable->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_gridTable->setFont(small);
    m_gridTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Holds only until figures arrive; fitGridColumns() then sets the limit by the widest text
    // really shown.
    m_gridTable->horizontalHeader()->setMinimumSectionSize(
        QFontMetrics(small).horizontalAdvance(QStringLiteral("00.00")) + 4);
    m_gridTable->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_gridTable->verticalHeader()->setMinimumSectionSize(QFontMetrics(small).height() + 4);
    m_gridTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Counts one line for each day and one more for the column heads. The rows stretch over
    // whatever height the table gets beyond that.
    m_gridTable->setMinimumHeight((QFontMetrics(small).height() + 6) * (kGridDays + 1));
    QStringList hours;
    for (int h = 0; h < 24; ++h) {
        // "2 Uhr" on two lines, so that 24 columns fit.
        hours << hourText(h).replace(QLatin1Char(' '), QLatin1Char('\n'));
    }
    m_gridTable->setHorizontalHeaderLabels(hours);
    m_cheapest = new QLabel(this);
    m_cheapest->setObjectName(QStringLiteral("cheapest"));
    m_cheapest->setWordWrap(true);
    // Shown while the grid is computed; a month's call still takes a moment.
    m_gridBusy = new QProgressBar(this);
    m_gridBusy->setObjectName(QStringLiteral("gridBusy"));
    m_gridBusy->setAccessibleName(QStringLiteral("Die Kosten werden berechnet"));
    // A range from 0 to 0 makes the bar move without showing a level, as the grid task reports no
    // progress to measure.
    m_gridBusy->setRange(0, 0);
    m_gridBusy->setTextVisible(false);
    m_gridBusy->setMaximumWidth(160);
    m_gridBusy->hide();
    m_gridChart = new QChartView(this);
    setAccessibleRole(m_gridChart, QAccessible::Chart);
    m_gridChart->setObjectName(QStringLiteral("gridChart"));
    m_gridChart->setAccessibleName(QStringLiteral("Diagramm Kosten nach Beginn"));
    m_gridChart->setFocusPolicy(Qt::NoFocus);
    m_gridChart->viewport()->setFocusPolicy(Qt::NoFocus);
    // Replaced in showGridChart(), which puts the cheapest hour in front of this sentence.
    m_gridChart->setAccessibleDescription(
        QStringLiteral("Die Kosten jeder Stunde stehen in der Tabelle."));
    m_gridChart->setRenderHint(QPainter::Antialiasing);
    m_gridChart->setMinimumHeight(200);
    auto* cheapest = new QWidget(this);
    auto* cheapestLayout = new QVBoxLayout(cheapest);
    auto* cheapestLine = new QHBoxLayout;
    cheapestLine->addWidget(m_cheapest, 1);
    cheapestLine->addWidget(m_gridBusy);
    cheapestLayout->addLayout(cheapestLine);
    cheapestLayout->addWidget(m_gridTable, 1);
    cheapestLayout->addWidget(m_gridChart, 1);
    // A low screen scrolls the page rather than push the window's buttons off it.
    auto* cheapestScroll = new QScrollArea(this);
    cheapestScroll->setObjectName(QStringLiteral("cheapestPage"));
    cheapestScroll->setWidget(cheapest);
    cheapestScroll->setWidgetResizable(true);
    cheapestScroll->setFrameShape(QFrame::NoFrame);
    cheapestScroll->setFocusPolicy(Qt::NoFocus);

    return cheapestScroll;
}

void CostCalculatorWindow::connectInputs() {
    m_delay = new QTimer(this);
    // Each change starts the timer again, so typing a number or holding an arrow key leads to one
    // calculation, 60 ms after the last change, instead of one for each step.
    m_delay->setSingleShot(true);
    m_delay->setInterval(60);
    // With a task for each page, the single quote can appear without waiting for the many calls of
    // the grid, and a new run of one does not replace the other.
    m_quoteTask = new BackgroundTask(this);
    m_gridTask = new BackgroundTask(this);

    connect(m_kind, &QComboBox::currentIndexChanged, this, &CostCalculatorWindow::inputsChanged);
    connect(m_country, &QComboBox::currentIndexChanged, this, &CostCalculatorWindow::inputsChanged);
    connect(m_tariff, &QComboBox::currentIndexChanged, this, &CostCalculatorWindow::inputsChanged);
    connect(m_begin, &QDateTimeEdit::dateTimeChanged, this, &CostCalculatorWindow::inputsChanged);
    for (QSpinBox* box : {m_hours, m_minutes, m_seconds}) {
        connect(box, &QSpinBox::valueChanged, this, &CostCalculatorWindow::inputsChanged);
    }
    connect(m_holiday, &QCheckBox::toggled, this, &CostCalculatorWindow::inputsChanged);
    connect(m_delay, &QTimer::timeout, this, &CostCalculatorWindow::recompute);
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    helpKey->setContext(Qt::WindowShortcut);
    connect(helpKey, &QShortcut::activated, this, &CostCalculatorWindow::showHelp);
    // A plain QWidget does not react to Escape as a QDialog does, so the key is connected by hand.
    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);

    addPageKeys(this, m_tabs);
}

CostCalculatorWindow::~CostCalculatorWindow() = default;

// The state is written here because the window is deleted after closing. It starts from what the
// profile already holds, or from defaults if nothing is stored, so that values this window does
// not set are carried along.
void CostCalculatorWindow::closeEvent(QCloseEvent* event) {
    if (m_context.profile != nullptr) {
        InsightWindowState state = withGeometryOf(
            this, m_context.profile->restoreInsightWindow(QLatin1String(kCostCalculatorProfileName))
                      .value_or(InsightWindowState{}));
        state.page = m_tabs->currentIndex();
        m_context.profile->saveInsightWindow(QLatin1String(kCostCalculatorProfileName), state);
    }
    QWidget::closeEvent(event);
}

// m_tariffs and the entries of the box are filled in the same order, because query() uses the
// box's index to look up the tariff. Changing one without the other would price the call under a
// different tariff than the one named.
void CostCalculatorWindow::setChoices(std::vector<OwnTariff> tariffs, int selectedTariff,
                                      int country) {
    m_tariffs = std::move(tariffs);
    {
        // clear(), the first addItem() and setCurrentIndex() can each change the current index.
        // The signals are held back so that inputsChanged() runs once, at the end, with box and
        // list in agreement.
        const QSignalBlocker blocker(m_tariff);
        m_tariff->clear();
        for (const OwnTariff& t : m_tariffs) {
            // Reads up to the first zero byte, so the name must be terminated by one.
            m_tariff->addItem(QString::fromUtf8(t.name.data()));
        }
        // An index out of range is ignored, and the box stays on the first tariff, which became
        // current when it was added.
        if (selectedTariff >= 0 && selectedTariff < m_tariff->count()) {
            m_tariff->setCurrentIndex(selectedTariff);
        }
    }
    if (country >= 0 && country < kCountryCount) {
        const QSignalBlocker blocker(m_country);
        m_country->setCurrentIndex(country);
    }
    inputsChanged();
}

void CostCalculatorWindow::setQuery(const CallQuery& query) {
    // The fields are set one after the other, and each may signal a change. The flag keeps
    // inputsChanged() from starting the timer on a half-filled query.
    m_settingQuery = true;
    // findData() returns -1 for an unknown button; the first kind is chosen then.
    m_kind->setCurrentIndex(std::max(0, m_kind->findData(query.button)));
    if (query.country >= 0 && query.country < kCountryCount) {
        m_country->setCurrentIndex(query.country);
    }
    m_begin->setDateTime(toQDateTime(query.begin));
    // A longer duration is cut to what the fields allow, 720 hours or 2,592,000 seconds. The rest
    // is split up: 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds.
    const std::uint32_t seconds = std::min<std::uint32_t>(query.durationSeconds, kMaxHours * 3600);
    m_hours->setValue(static_cast<int>(seconds / 3600));
    m_minutes->setValue(static_cast<int>(seconds / 60 % 60));
    m_seconds->setValue(static_cast<int>(seconds % 60));
    m_holiday->setChecked(query.holidayBox);
    m_settingQuery = false;
    updateKindFields();
    // A change made shortly before may have left the timer running. Stopping it avoids a second
    // calculation with the same values right after this one.
    m_delay->stop();
    recompute();
}

// Gathers the inputs into a value of its own, which recompute() can copy into the tasks, so that
// they never touch a widget.
CallQuery CostCalculatorWindow::query() const {
    CallQuery q;
    q.button = m_kind->currentData().toInt();
    // The country box keeps its choice while disabled, so -1 marks that it does not count for this
    // kind of call.
    q.country = q.button == ids::main::Abroad ? m_country->currentIndex() : -1;
    const int tariff = m_tariff->currentIndex();
    // With no tariff in the box the index is -1 and q.ownTariff stays as constructed. The size
    // test guards the access should box and list ever differ.
    if (q.button == ids::main::Own && tariff >= 0 &&
        static_cast<std::size_t>(tariff) < m_tariffs.size()) {
        q.ownTariff = m_tariffs[static_cast<std::size_t>(tariff)];
    }
    q.begin = toDateTime(m_begin->dateTime());
    // The largest sum, 720 hours, 59 minutes and 59 seconds, is 2,595,599 and fits easily into an
    // int.
    q.durationSeconds = static_cast<std::uint32_t>(m_hours->value() * 3600 +
                                                   m_minutes->value() * 60 + m_seconds->value());
    q.holidayBox = m_holiday->isChecked();
    return q;
}

QString CostCalculatorWindow::unitsText() const {
    return m_units->text();
}

QString CostCalculatorWindow::costsText() const {
    return m_costs->text();
}

QString CostCalculatorWindow::logLineText() const {
    return m_logLine->text();
}

QString CostCalculatorWindow::budgetText() const {
    return m_budget->text();
}

QString CostCalculatorWindow::messageText() const {
    return m_message->text();
}

void CostCalculatorWindow::updateKindFields() {
    const int button = m_kind->currentData().toInt();
    m_country->setEnabled(button == ids::main::Abroad);
    m_tariff->setEnabled(button == ids::main::Own);
}

// The dependent fields change at once so that the user can go on to them; only the calculation
// waits for the timer.
void CostCalculatorWindow::inputsChanged() {
    updateKindFields();
    if (!m_settingQuery) {
        m_delay->start();
    }
}

void CostCalculatorWindow::recompute() {
    const CallQuery q = query();
    // The cancel flag goes unused, so a quote once begun is calculated to its end. The query is
    // captured by value, since the fields may change meanwhile.
    m_quoteTask->run<CallQuote>([q](const std::atomic<bool>&) { return walkedQuote(q); },
                                [this](CallQuote quote) { showQuote(quote); });
    // The grid begins at midnight of the chosen day, whatever the time of the call, so that a
    // column number is also the hour of the day.
    DateTime first = q.begin;
    first.hour = 0;
    first.minute = 0;
    first.second = 0;
    first.hundredths = 0;
    // Walked rate by rate, a week of month-long calls takes about a millisecond; cells only
    // the meter can price are metered second by second, and a few threads keep those quick
    // without taking every core of a shared machine.
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    // The last figures stay until the new ones replace them; the bar says they are coming.
    m_gridBusy->show();
    m_gridTask->run<std::vector<std::optional<Money>>>(
        [q, first, threads](const std::atomic<bool>& cancel) {
            // Asks for one price per hour in a single row of numbers. Entry i belongs to day i /
            // 24 and hour i % 24: entry 50 is 2 o'clock on the third day.
            return quoteSeries(q, first, kGridDays * 24, kHourMs, threads, &cancel);
        },
        [this, first](std::vector<std::optional<Money>> costs) {
            // The first day travels with the result, so the rows are labelled with the days that
            // were priced even if the begin field has changed since.
            showGrid(std::move(costs), first);
        });
}

// A call that cannot be started leaves dashes for the figures and its refusal as the message. Log
// line, units and budget are emptied too, so that nothing of the previous call stays beside it.
void CostCalculatorWindow::showQuote(const CallQuote& quote) {
    if (!quote.started) {
        showResult(m_units, kUnitsName, QStringLiteral("–"));
        showResult(m_costs, kCostsName, QStringLiteral("–"));
        showResult(m_logLine, kLogLineName, QString());
        showResult(m_message, kMessageName, QString::fromStdString(quote.refusal));
        m_history->setUnits({});
        m_budget->clear();
    } else {
        showResult(m_units, kUnitsName, QString::number(quote.record.units));
        showResult(m_costs, kCostsName, moneyText(quote.record.costs) + QStringLiteral(" DM"));
        showResult(m_logLine, kLogLineName, QString::fromUtf8(logEntryLine(quote.record)));
        showResult(m_message, kMessageName, QString());
        m_history->setUnits(quote.units);
        m_budget->setText(budgetAfterCallText(m_sources, query().begin, quote.record.costs));
    }
    // Sent for a refused call as well, once the labels hold their final texts.
    emit quoteShown();
}

// Works in two passes, since a cell can be marked as cheapest only after all prices have been
// compared. The costs come by value because some are removed here before the rest moves into
// m_grid.
void CostCalculatorWindow::showGrid(std::vector<std::optional<Money>> costs, DateTime first) {
    const std::int64_t firstMs = absoluteMs(first);
    const std::int64_t beginMs = absoluteMs(query().begin);
    // Hours before the chosen begin are shown but do not count.
    for (std::size_t i = 0; i < costs.size(); ++i) {
        // With a begin at 14:30 the hours 0 to 14 of the first day lose their price, as 14:00 is
        // already past; 15:00 is the first that counts. The cells without a price show a dash.
        if (firstMs + static_cast<std::int64_t>(i) * kHourMs < beginMs) {
            costs[i].reset();
        }
    }
    std::optional<Money> cheapest;
    for (const auto& c : costs) {
        // Hours without a price are passed over. If all are, cheapest stays empty, which selects
        // the other sentence further down.
        if (c && (!cheapest || *c < *cheapest)) {
            cheapest = c;
        }
    }
    // The two series have no owner yet; adding them to the chart in showGridChart() hands them
    // over. A new way out of this function before that call would leak them.
    auto* series = new QLineSeries;
    series->setName(QStringLiteral("Kosten"));
    auto* marks = new QScatterSeries;
    marks->setName(QStringLiteral("Am günstigsten"));
    marks->setMarkerSize(9);
    marks->setColor(QColor(0, 150, 60));
    QStringList days;
    int cheapestCount = 0;
    QString firstCheapest;
    double maxDm = 0.0;
    for (int day = 0; day < kGridDays; ++day) {
        const DateTime date = dateTimeAt(firstMs + std::int64_t{day} * 24 * kHourMs);
        days << shortDayText(date);
        for (int hour = 0; hour < 24; ++hour) {
            const std::size_t i = static_cast<std::size_t>(day * 24 + hour);
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            const DateTime at = dateTimeAt(firstMs + static_cast<std::int64_t>(i) * kHourMs);
            // QDateTimeAxis counts in milliseconds since the epoch, so the points have to use the
            // same scale.
            const qreal x = static_cast<qreal>(toQDateTime(at).toMSecsSinceEpoch());
            // The size test lets a result shorter than the grid end in dashes instead of being
            // read past its end.
            if (i < costs.size() && costs[i]) {
                const Money c = *costs[i];
                const double dm = static_cast<double>(c.roundedCents()) / 100.0;
                maxDm = std::max(maxDm, dm);
                item->setText(moneyText(c));
                item->setToolTip(QStringLiteral("%1, %2: %3 DM")
                                     .arg(shortDayText(at), hourText(hour), moneyText(c)));
                // Only hours with a price become points, so the line joins the neighbours of a gap
                // directly.
                series->append(x, dm);
                if (cheapest && c == *cheapest) {
                    ++cheapestCount;
                    item->setBackground(QColor(170, 230, 170));
                    QFont bold = item->font();
                    bold.setBold(true);
                    item->setFont(bold);
                    item->setToolTip(item->toolTip() + QStringLiteral(", am günstigsten"));
                    marks->append(x, dm);
                    // The cells are visited in order of time, so the first match is the earliest
                    // cheapest hour. It is named in the sentence, and the others are only counted.
                    if (firstCheapest.isEmpty()) {
                        firstCheapest = QStringLiteral("%1 um %2").arg(dayText(at), hourText(hour));
                    }
                }
            } else {
                item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
                item->setText(QStringLiteral("–"));
            }
            // The table takes over the item and deletes the one it replaces, so the grid can be
            // filled again without clearing it.
            m_gridTable->setItem(day, hour, item);
        }
    }
    m_gridTable->setVerticalHeaderLabels(days);
    fitGridColumns();
    // Has to be in place before the chart is shown, because the chart's tooltips look up their
    // prices in m_grid. Nothing below may use costs any more.
    m_grid = std::move(costs);
    m_gridBusy->hide();

    if (cheapest) {
        // The third part is either empty or tells of the ties: with four equally cheap hours it
        // reads "(und 3 weitere Stunden mit diesem Preis)". All three texts go into one arg()
        // call, so a % in one is not taken for a place to fill.
        m_cheapest->setText(
            QStringLiteral("Am günstigsten: %1 für %2 DM%3.")
                .arg(firstCheapest, moneyText(*cheapest),
                     cheapestCount > 1
                         ? QStringLiteral(" (und %1 weitere Stunden mit diesem Preis)")
                               .arg(cheapestCount - 1)
                         : QString()));
    } else {
        m_cheapest->setText(QStringLiteral("Zu keiner Stunde lässt sich das Gespräch beginnen."));
    }

    showGridChart(series, marks, first, maxDm);
    emit gridShown();
}

// No hour narrower than its widest figure, the cheapest in bold included; a narrow window
// scrolls the grid sideways instead.
void CostCalculatorWindow::fitGridColumns() {
    int widest = QFontMetrics(m_gridTable->font()).horizontalAdvance(QStringLiteral("00.00"));
    for (int day = 0; day < kGridDays; ++day) {
        for (int hour = 0; hour < 24; ++hour) {
            // The item is used without a null test, so this may run only after showGrid() has
            // filled every cell.
            const QTableWidgetItem* item = m_gridTable->item(day, hour);
            widest = std::max(widest, QFontMetrics(item->font()).horizontalAdvance(item->text()));
        }
    }
    m_gridTable->horizontalHeader()->setMinimumSectionSize(widest + 8);
}

void CostCalculatorWindow::showGridChart(QLineSeries* series, QScatterSeries* marks, DateTime first,
                                         double maxDm) {
    const std::int64_t firstMs = absoluteMs(first);
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Kosten nach Beginn"));
    chart->legend()->hide();
    // The chart becomes the owner of both series here.
    chart->addSeries(series);
    chart->addSeries(marks);
    auto* timeAxis = new QDateTimeAxis;
    timeAxis->setFormat(QStringLiteral("dd.MM."));
    // One tick more than there are days puts a tick on each midnight, the one that ends the last
    // day included.
    timeAxis->setTickCount(kGridDays + 1);
    timeAxis->setTitleText(QStringLiteral("Beginn"));
    timeAxis->setRange(toQDateTime(first),
                       toQDateTime(dateTimeAt(firstMs + kGridDays * 24 * kHourMs)));
    auto* dmAxis = new QValueAxis;
    // Short: the chart is low, and its title already says what the axis shows.
    dmAxis->setTitleText(QStringLiteral("DM"));
    dmAxis->setLabelFormat(QStringLiteral("%.2f"));
    // Leaves 15 percent above the highest price, so 20 DM gives a range up to 23 before it is
    // rounded. Without prices the axis runs from 0 to 1 rather than having no extent.
    dmAxis->setRange(0.0, maxDm > 0.0 ? maxDm * 1.15 : 1.0);
    dmAxis->applyNiceNumbers();
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(dmAxis, Qt::AlignLeft);
    // Follows addSeries() and addAxis(), since series and axis must already be in the chart to be
    // attached.
    for (QAbstractSeries* s :
         {static_cast<QAbstractSeries*>(series), static_cast<QAbstractSeries*>(marks)}) {
        s->attachAxis(timeAxis);
        s->attachAxis(dmAxis);
    }
    const qint64 firstEpochMs = toQDateTime(first).toMSecsSinceEpoch();
    // The pointer can touch the line between two points, so its place is rounded to the nearest
    // hour: 100 minutes after the start is 1.67 and gives entry 2. The start values are captured
    // as copies because the lambda outlives this function.
    const auto showValue = [this, firstEpochMs, firstMs](const QPointF& point, bool on) {
        const qint64 index = std::llround((point.x() - static_cast<double>(firstEpochMs)) /
                                          static_cast<double>(kHourMs));
        // The tooltip goes when the pointer leaves the line, and also when rounding ends outside
        // the grid or on an hour without a price.
        if (!on || index < 0 || index >= static_cast<qint64>(m_grid.size()) ||
            !m_grid[static_cast<std::size_t>(index)]) {
            QToolTip::hideText();
            return;
        }
        const DateTime at = dateTimeAt(firstMs + index * kHourMs);
        QToolTip::showText(QCursor::pos(),
                           QStringLiteral("%1, %2: %3 DM")
                               .arg(shortDayText(at), hourText(at.hour),
                                    moneyText(*m_grid[static_cast<std::size_t>(index)])));
    };
    connect(series, &QLineSeries::hovered, this, showValue);
    connect(marks, &QScatterSeries::hovered, this, showValue);
    // Takes over the sentence about the cheapest hour, so showGrid() has to set m_cheapest before
    // it calls this function.
    m_gridChart->setAccessibleDescription(
        m_cheapest->text() + QStringLiteral(" Die Kosten jeder Stunde stehen in der Tabelle."));
    // The view gives the old chart back to the caller when it gets a new one. Deleting it also
    // removes its series and axes, and with them the hover connections of the previous grid.
    QChart* old = m_gridChart->chart();
    m_gridChart->setChart(chart);
    delete old;
}

void CostCalculatorWindow::showHelp() {
    if (m_showHelp) {
        m_showHelp(kCostCalculatorHelpPanel);
    }
}

// Keeps one window for each owner, found by its type among the owner's direct children. A window
// found this way gets the new choices but keeps the help function and the context it was created
// with. Without an owner there is nothing to search, so each call opens another window.
CostCalculatorWindow* openCostCalculatorWindow(QWidget* owner,
                                               std::function<void(int panel)> showHelp,
                                               std::vector<OwnTariff> tariffs, int selectedTariff,
                                               int country, const InsightContext& context) {
    auto* window =
        owner != nullptr
            ? owner->findChild<CostCalculatorWindow*>(QString(), Qt::FindDirectChildrenOnly)
            : nullptr;
    if (window == nullptr) {
        window = new CostCalculatorWindow(owner, std::move(showHelp), context);
        // The choices are set before the window is shown, so its boxes are filled when it first
        // appears.
        window->setChoices(std::move(tariffs), selectedTariff, country);
        window->show();
    } else {
        window->setChoices(std::move(tariffs), selectedTariff, country);
        // Brings a minimised window back, which raise() and activateWindow() alone would not do
        // reliably.
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace varnoli
