/*
 * Prices the given log entries again under several tariffs on a background task and shows the
 * outcome as a table, a line chart with a legend of its own and a status line. setEntries() stores
 * the input and marks it stale; compare() then runs at once on a visible page, otherwise from
 * showEvent(). The worker reports through one atomic counter that a timer polls, and its result
 * arrives in finished(), which redraws chart and table from m_result. m_stale, m_running and
 * m_complete together decide what is shown and whether it can be exported.
 */
#include "dialogs/comparison_page.h"

#include "dialogs/insight_window_frame.h"
#include "dialogs/statistics_charts.h"
#include "store/background_task.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <array>

namespace varnoli {

namespace {

QString moneyText(Money amount) {
    return QString::fromStdString(amount.toText());
}

// The sign is judged by the rounded cents, so an amount that rounds to zero gets no plus. Zero and
// negative amounts are passed on just as toText() writes them.
QString differenceText(Money amount) {
    const QString text = moneyText(amount);
    return amount.roundedCents() > 0 ? QLatin1Char('+') + text : text;
}

// A scroll area's page takes the viewport's height where its least height fits, and scrolls
// only below that; the preferred heights of a chart would have it scroll at any size.
class ScrolledPage : public QWidget {
public:
    using QWidget::QWidget;
    // The answer depends on the width because wrapped labels need more lines in a narrow page.
    // Until a layout is set, the base class answers.
    int heightForWidth(int width) const override {
        return layout() != nullptr ? layout()->totalMinimumHeightForWidth(width)
                                   : QWidget::heightForWidth(width);
    }
};

// 1234 rounded cents become 12.34. A double is precise enough for a plotted point; the sums
// themselves stay in Money.
double dm(Money amount) {
    return static_cast<double>(amount.roundedCents()) / 100.0;
}

} // namespace

// Colour, dash and marker run in separate cycles of 16, 5 and 8. Index 17 gets colour 1, dash 2
// and marker 1, so only its dash tells it from index 1; the whole combination first repeats at
// index 80.
SeriesStyle seriesStyle(int index) {
    // Colours of high contrast to each other and to white.
    static const std::array<QRgb, kSeriesColors> colors{
        0x0067a5, 0xbe0032, 0x008856, 0xf38400, 0x875692, 0x882d17, 0xe68fac, 0x848482,
        0x8db600, 0x2b3d26, 0x6fa8dc, 0x604e97, 0xd4a000, 0xb3446c, 0x654522, 0xe25822};
    static const std::array<Qt::PenStyle, 5> dashes{Qt::SolidLine, Qt::DashLine, Qt::DotLine,
                                                    Qt::DashDotLine, Qt::DashDotDotLine};
    // A negative index counts as 0, since % would pass its sign on to the array index.
    const int i = std::max(0, index);
    // QColor made from a QRgb ignores the alpha byte, so the six-digit values above give opaque
    // colours.
    return SeriesStyle{QColor(colors[static_cast<std::size_t>(i % kSeriesColors)]),
                       dashes[static_cast<std::size_t>(i % 5)], i % kSeriesMarkers};
}

// Draws the shape inside a margin of a tenth of the size, on a transparent ground. At size 33 the
// margin is 3.3 and the box 26.4 pixels wide. The chart and the legend both take their markers
// from here, which keeps them alike.
QImage seriesMarker(const SeriesStyle& style, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const double m = s * 0.1;
    const QRectF box(m, m, s - 2 * m, s - 2 * m);
    painter.setBrush(style.color);
    // The pen grows with the image, 5.5 pixels at size 33, but is at least one pixel wide. Half of
    // the stroke lies outside the outline, 2.75 pixels here, which the margin of 3.3 takes up.
    painter.setPen(QPen(style.color, std::max(1.0, s / 6.0)));
    const QPointF c = box.center();
    // seriesStyle() gives markers 0 to 7. Shapes 0 to 4 are filled, 5 and 6 consist of lines
    // alone, and 7 ends in the default branch, as would a number out of range.
    switch (style.marker) {
    case 0:
        painter.drawEllipse(box);
        break;
    case 1:
        painter.drawRect(box.adjusted(m, m, -m, -m));
        break;
    case 2:
        painter.drawPolygon(QPolygonF{{c.x(), box.top()}, box.bottomRight(), box.bottomLeft()});
        break;
    case 3:
        painter.drawPolygon(QPolygonF{
            {c.x(), box.top()}, {box.right(), c.y()}, {c.x(), box.bottom()}, {box.left(), c.y()}});
        break;
    case 4:
        painter.drawPolygon(QPolygonF{box.topLeft(), box.topRight(), {c.x(), box.bottom()}});
        break;
    case 5:
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
        break;
    case 6:
        painter.drawLine(QPointF(c.x(), box.top()), QPointF(c.x(), box.bottom()));
        painter.drawLine(QPointF(box.left(), c.y()), QPointF(box.right(), c.y()));
        break;
    default:
        // Without taking the brush away the ring would come out as a filled circle, hard to tell
        // from shape 0.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box.adjusted(m, m, -m, -m));
        break;
    }
    return image;
}

// Draws the line across the middle and the marker over it. The pen widths of 4 and 2 repeat those
// in comparisonChart(); changing them in one place only would make the legend differ from the
// lines.
QPixmap seriesSample(const SeriesStyle& style, int width, int height, bool cheapest) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(style.color, cheapest ? 4 : 2, style.dash));
    painter.drawLine(QPointF(0, height / 2.0), QPointF(width, height / 2.0));
    const int marker = std::min(height, 11);
    // The marker is made at three times its target size and scaled into the rectangle: with a
    // height of 18, a 33-pixel image fills 11 pixels. Below a height of 11 the marker shrinks with
    // the height instead of being cut off.
    painter.drawImage(QRect((width - marker) / 2, (height - marker) / 2, marker, marker),
                      seriesMarker(style, marker * 3));
    return pixmap;
}

// The chart returned has no parent, so it belongs to the caller until QChartView::setChart() takes
// it over. A comparison without tariffs gives a chart with axes and no lines.
QChart* comparisonChart(const TariffComparison& comparison, int step) {
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Kosten je Monat und Tarif"));
    // The legend of a chart cuts long names; the page's own legend shows them whole.
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    QStringList months;
    // A month's place in this list is also its x value below, so the monthCosts of a row must
    // stand in the same order as comparison.months.
    for (const ComparisonMonth& month : comparison.months) {
        months << comparisonMonthLabel(month);
    }
    QCategoryAxis* monthAxis = monthCategoryAxis(months, step);
    auto* dmAxis = new QValueAxis;
    dmAxis->setTitleText(QStringLiteral("Kosten (DM)"));
    dmAxis->setLabelFormat(QStringLiteral("%.2f"));
    chart->addAxis(monthAxis, Qt::AlignBottom);
    chart->addAxis(dmAxis, Qt::AlignLeft);
    double maxCosts = 0.0;
    int index = 0;
    for (const TariffComparisonRow& row : comparison.tariffs) {
        // Recomputed follows the log's line closely; the table says how closely.
        if (row.kind == ComparedTariff::Recomputed) {
            continue;
        }
        // The index moves on only for rows that are drawn, so the skipped one uses up no style.
        // updateLegend() counts in the same way; a difference between the two would put the wrong
        // colour beside a name.
        const SeriesStyle style = seriesStyle(index++);
        auto* series = new QLineSeries;
        series->setName(row.cheapest ? row.name + QStringLiteral(" (günstigster)") : row.name);
        series->setPen(QPen(style.color, row.cheapest ? 4 : 2, style.dash));
        series->setMarkerSize(row.cheapest ? 11 : 9);
        series->setLightMarker(seriesMarker(style, 33));
        series->setPointsVisible(true);
        for (std::size_t m = 0; m < row.monthCosts.size(); ++m) {
            series->append(static_cast<double>(m), dm(row.monthCosts[m]));
            maxCosts = std::max(maxCosts, dm(row.monthCosts[m]));
        }
        // attachAxis() needs the series and the axis in the same chart, which is why addAxis() and
        // addSeries() come before it.
        chart->addSeries(series);
        series->attachAxis(monthAxis);
        series->attachAxis(dmAxis);
    }
    // Leaves a tenth of headroom above the highest point: 50 DM gives 0 to 55 before
    // applyNiceNumbers() adjusts range and ticks. Without costs the axis runs from 0 to 1, as 0 to
    // 0 would have no extent.
    dmAxis->setRange(0.0, maxCosts > 0.0 ? maxCosts * 1.1 : 1.0);
    dmAxis->applyNiceNumbers();
    return chart;
}

// The three make functions have to run before the connections and the calls at the end, which use
// the buttons, the model and the chart without testing for null.
ComparisonPage::ComparisonPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("comparison"));
    // A low window scrolls the page rather than grow beyond the screen.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto* content = new ScrolledPage(scroll);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(content);
    QHBoxLayout* bar = makeBar();
    layout->addLayout(bar);

    makeTable();
    makeChartArea();
    // The table as high as its rows, the chart what a larger window adds.
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_table);
    layout->addWidget(m_chartArea, 1);
    // The month labels are thinned to the chart's width.
    m_chart->installEventFilter(this);

    m_task = new BackgroundTask(this);
    m_progressPoll = new QTimer(this);
    // The bar is a widget and may be touched only on this thread, so the counter is fetched ten
    // times a second instead of being pushed by the worker.
    m_progressPoll->setInterval(100);
    connect(m_progressPoll, &QTimer::timeout, this, [this] {
        if (m_progress) {
            // Relaxed order is enough, since the number stands alone and no other shared data is
            // read on the strength of it.
            m_progressBar->setValue(m_progress->load(std::memory_order_relaxed));
        }
    });
    connect(m_start, &QPushButton::clicked, this, &ComparisonPage::compare);
    connect(m_cancel, &QPushButton::clicked, this, &ComparisonPage::cancel);
    connect(m_export, &QPushButton::clicked, this, &ComparisonPage::exportComparison);
    // Brings the page into its idle state before anything has been compared: progress and cancel
    // are hidden, and chart, legend and table are built from the still empty m_result.
    setRunning(false);
    updateChart();
    showResult();
}

QHBoxLayout* ComparisonPage::makeBar() {
    auto* bar = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("&Vergleichen"), this);
    m_start->setObjectName(QStringLiteral("compare"));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("comparisonProgress"));
    m_progressBar->setAccessibleName(QStringLiteral("Fortschritt des Vergleichs"));
    // The range is per mille, as the worker stores it. The %p in the format turns it into whole
    // percent, so 437 reads as 43.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setFormat(QStringLiteral("Gespräche werden neu berechnet … %p %"));
    m_cancel = new QPushButton(QStringLiteral("Vergleich abb&rechen"), this);
    m_cancel->setObjectName(QStringLiteral("cancelComparison"));
    m_export = new QPushButton(QStringLiteral("Vergleich e&xportieren…"), this);
    m_export->setObjectName(QStringLiteral("exportComparison"));
    bar->addWidget(m_start);
    // While visible, the progress bar takes the free width because it alone has a stretch factor.
    // When it is hidden, the stretch further on keeps the start button left and the export button
    // right.
    bar->addWidget(m_progressBar, 1);
    bar->addWidget(m_cancel);
    bar->addStretch();
    bar->addWidget(m_export);
    return bar;
}

void ComparisonPage::makeTable() {
    m_model = new QStandardItemModel(0, ColumnCount, this);
    // The labels follow the order of the Column enum, and so do the texts in showResult(). A new
    // column has to be entered in all three at the same position.
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("Tarif"), QStringLiteral("Gespräche"), QStringLiteral("Einheiten"),
         QStringLiteral("Kosten (DM)"), QStringLiteral("Unterschied (DM)"),
         QStringLiteral("unsicher"), QStringLiteral("nicht berechnet"),
         QStringLiteral("Bewertung")});
    // Short, so that the names keep the room; the whole words for the pointer and a reader.
    QStandardItem* difference = m_model->horizontalHeaderItem(Difference);
    difference->setToolTip(QStringLiteral("Unterschied zu den tatsächlichen Kosten"));
    difference->setData(QStringLiteral("Unterschied zu den tatsächlichen Kosten"),
                        Qt::AccessibleDescriptionRole);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("comparisonTable"));
    m_table->setAccessibleName(QStringLiteral("Tarifvergleich"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    leaveByTab(m_table);
    // tableHeight() multiplies the number of rows by the default section size, which is right only
    // as long as no row gets a height of its own.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    // The figures as wide as they are, the names the rest, as in the window's other tables.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    keepNameColumnReadable(m_table, Tariff);
    // Room for the mark in bold from the start.
    QFont bold = font();
    bold.setBold(true);
    // Has to come after the call that sets the mode of all columns, which would turn this one back
    // to ResizeToContents and undo its fixed width.
    m_table->horizontalHeader()->setSectionResizeMode(Mark, QHeaderView::Fixed);
    m_table->setColumnWidth(
        Mark, QFontMetrics(bold).horizontalAdvance(QStringLiteral("günstigster")) + 16);
}

// The status, the chart and its legend, below the table.
void ComparisonPage::makeChartArea() {
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("comparisonStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_chart = new QChartView(this);
    setAccessibleRole(m_chart, QAccessible::Chart);
    m_chart->setObjectName(QStringLiteral("comparisonChart"));
    m_chart->setAccessibleName(QStringLiteral("Kosten je Monat und Tarif"));
    m_chart->setAccessibleDescription(QStringLiteral(
        "Diagramm; die Summen stehen in der Tabelle „Tarifvergleich“ und im Export."));
    m_chart->setRenderHint(QPainter::Antialiasing);
    // Room for the axes' labels and titles whole.
    m_chart->setMinimumHeight(std::max(200, fontMetrics().height() * 12));
    m_chart->setMinimumWidth(fontMetrics().height() * 14);
    // Read, not worked: the keyboard goes past it, as past the other charts.
    m_chart->setFocusPolicy(Qt::NoFocus);
    // The view is a scroll area with a viewport as a separate widget, so both have to decline the
    // focus.
    m_chart->viewport()->setFocusPolicy(Qt::NoFocus);
    m_legend = new QWidget(this);
    m_legend->setObjectName(QStringLiteral("comparisonLegend"));
    m_legend->setAccessibleName(QStringLiteral("Legende"));
    m_legendGrid = new QGridLayout(m_legend);
    m_legendGrid->setContentsMargins(0, 0, 0, 0);
    // The names one below the other from the top, however high the chart beside them.
    m_legendGrid->setAlignment(Qt::AlignTop);
    // Below the table, above the chart: the rows and the cheapest come first in a low window.
    m_chartArea = new QWidget(this);
    auto* chartAreaLayout = new QVBoxLayout(m_chartArea);
    chartAreaLayout->setContentsMargins(0, 0, 0, 0);
    chartAreaLayout->addWidget(m_status);
    // placeLegend() turns this layout between side by side and stacked without taking the widgets
    // out. It addresses the chart as item 0, so the chart must stay the first one added.
    m_chartRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_chartRow->addWidget(m_chart, 1);
    m_chartRow->addWidget(m_legend);
    chartAreaLayout->addLayout(m_chartRow, 1);
    // The area is watched rather than the page, because placeLegend() decides by the area's width.
    m_chartArea->installEventFilter(this);
}

// Only looks on: the event is passed to the base class and still reaches the widget.
bool ComparisonPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == m_chartArea) {
            placeLegend();
        }
        // The chart is built anew only when the new width calls for another distance between month
        // labels. Without this test each step of dragging the window's edge would rebuild chart
        // and legend.
        if (watched == m_chart &&
            monthLabelStep(static_cast<int>(m_result.months.size()), m_chart->width(),
                           m_chart->fontMetrics()) != m_monthLabelStep) {
            updateChart();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ComparisonPage::updateChart() {
    // The step is kept because eventFilter() compares later widths with the one the current chart
    // was built for.
    m_monthLabelStep = monthLabelStep(static_cast<int>(m_result.months.size()), m_chart->width(),
                                      m_chart->fontMetrics());
    // setChart() takes over the new chart but leaves the previous one to the caller. It is deleted
    // only after the view has let go of it.
    QChart* old = m_chart->chart();
    m_chart->setChart(comparisonChart(m_result, m_monthLabelStep));
    delete old;
    updateLegend();
}

void ComparisonPage::updateLegend() {
    // takeAt() removes the layout item, while its label stays a child of m_legend and would remain
    // visible, so both are deleted. An empty grid returns null and ends the loop.
    while (QLayoutItem* item = m_legendGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QFontMetrics fm = fontMetrics();
    const int sampleWidth = fm.height() * 2;
    int index = 0;
    for (const TariffComparisonRow& row : m_result.tariffs) {
        // As in the chart: the re-pricing has no line of its own.
        if (row.kind == ComparedTariff::Recomputed) {
            continue;
        }
        // One number serves as style index and grid row. It is raised at the end of the loop,
        // after the skipped row has left it, which keeps it in step with the lines of the chart.
        const SeriesStyle style = seriesStyle(index);
        auto* sample = new QLabel(m_legend);
        sample->setPixmap(seriesSample(style, sampleWidth, fm.height(), row.cheapest));
        sample->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* name = new QLabel(
            row.cheapest ? row.name + QStringLiteral(" (günstigster)") : row.name, m_legend);
        name->setObjectName(QStringLiteral("legendName"));
        name->setWordWrap(true);
        // A name containing < or & appears as written instead of being read as rich text.
        name->setTextFormat(Qt::PlainText);
        if (row.cheapest) {
            QFont bold = name->font();
            bold.setBold(true);
            name->setFont(bold);
        }
        // The line beside the first line of a name that wraps.
        m_legendGrid->addWidget(sample, index, 0, Qt::AlignTop);
        m_legendGrid->addWidget(name, index, 1, Qt::AlignTop);
        ++index;
    }
    m_legendGrid->setColumnStretch(1, 1);
    m_legend->setVisible(index > 0);
    placeLegend();
}

void ComparisonPage::placeLegend() {
    // Beside the chart where the chart keeps most of the width, else below it; the names wrap
    // rather than shrink.
    const int em = fontMetrics().height();
    // The limits are multiples of the font's line height and so grow with the font. At 16 pixels
    // the legend stands beside the chart from a width of 640, itself between 160 and 256 wide.
    const bool beside = m_chartArea->width() >= 40 * em;
    const QBoxLayout::Direction direction =
        beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // This runs at each resize of the area, so the layout is touched only when the direction
    // really changes.
    if (m_chartRow->direction() != direction) {
        m_chartRow->setDirection(direction);
        m_chartRow->setStretch(0, 1);
    }
    // Below the chart both limits have to be lifted again, or a legend that once stood beside it
    // would keep its narrow width.
    m_legend->setMaximumWidth(beside ? 16 * em : QWIDGETSIZE_MAX);
    m_legend->setMinimumWidth(beside ? 10 * em : 0);
}

// With a header of 24, five rows of 22, a frame of 1 and a scroll bar of 14 this gives 24 + 110 +
// 2 + 14 = 150. The scroll bar is counted even while hidden, so that it takes no room from the
// last row when it appears.
int ComparisonPage::tableHeight(int rows) const {
    return m_table->horizontalHeader()->sizeHint().height() +
           rows * m_table->verticalHeader()->defaultSectionSize() + 2 * m_table->frameWidth() +
           m_table->horizontalScrollBar()->sizeHint().height();
}

void ComparisonPage::fitTableHeight() {
    // Every row, however low the window: the page scrolls down to the chart instead. Before
    // a comparison room for the two tariffs always compared and two own ones.
    m_table->setFixedHeight(tableHeight(std::max(m_model->rowCount(), 4)));
}

ComparisonPage::~ComparisonPage() = default;

// New entries make the shown result outdated, so m_complete falls at once and the old figures can
// no longer be exported. On a hidden page a running comparison is only cancelled; m_stale stays
// set, by which finished() chooses its note and showEvent() knows that a comparison is due.
void ComparisonPage::setEntries(std::shared_ptr<const LogEntries> entries,
                                std::vector<std::uint32_t> rows) {
    m_entries = std::move(entries);
    m_rows = std::move(rows);
    m_stale = true;
    m_complete = false;
    if (isVisible()) {
        compare();
    } else {
        if (m_running) {
            m_task->cancel();
        }
        m_note = QStringLiteral("Der Vergleich folgt, sobald diese Seite gezeigt wird.");
        showResult();
    }
}

// m_stale starts out true, so the first showing compares even if setEntries() has not been called
// yet.
void ComparisonPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_stale && !m_running) {
        compare();
    }
}

void ComparisonPage::compare() {
    // Cleared before the run starts: if the run ends cancelled with m_stale still false,
    // finished() reports it as broken off rather than as postponed.
    m_stale = false;
    m_complete = false;
    // Without entries an empty log is compared, so the worker has an object to dereference in
    // either case.
    std::shared_ptr<const LogEntries> entries =
        m_entries ? m_entries : std::make_shared<const LogEntries>();
    std::vector<OwnTariff> tariffs = m_ownTariffs ? m_ownTariffs() : std::vector<OwnTariff>{};
    // Each run gets its own counter. An earlier worker that is still winding down holds the old
    // one through its shared pointer and cannot move the bar of this run.
    m_progress = std::make_shared<std::atomic<int>>(0);
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    // The worker gets copies only; the entries are shared but never changed.
    m_task->run<TariffComparison>(
        [entries, rows = m_rows, tariffs = std::move(tariffs), progress = m_progress,
         threads](const std::atomic<bool>& cancel) {
            ComparisonOptions options;
            options.threads = threads;
            options.cancel = &cancel;
            options.progress = [&progress](std::uint64_t done, std::uint64_t total) {
                // Multiplying before dividing keeps the fraction: 250 of 2000 gives 125, where 250
                // / 2000 would be 0. A total of zero counts as done, which also avoids dividing by
                // it.
                progress->store(total > 0 ? static_cast<int>(done * 1000 / total) : 1000,
                                std::memory_order_relaxed);
            };
            return compareTariffs(*entries, rows, tariffs, options);
        },
        [this](TariffComparison result) { finished(std::move(result)); });
    // Stands in the status line as long as m_complete is false; the showResult() below puts it
    // there and empties the table.
    m_note = QStringLiteral("Die Gespräche werden neu berechnet …");
    setRunning(true);
    showResult();
}

// Only asks the task to stop. Flags and buttons keep their running state until finished() receives
// the result.
void ComparisonPage::cancel() {
    if (m_running) {
        m_task->cancel();
    }
}

void ComparisonPage::finished(TariffComparison result) {
    setRunning(false);
    if (result.cancelled) {
        // Partial sums are dropped entirely, because comparison() hands out m_result and the chart
        // draws it without looking at m_complete.
        m_result = {};
        m_complete = false;
        m_note = m_stale ? QStringLiteral("Der Vergleich folgt, sobald diese Seite gezeigt wird.")
                         : QStringLiteral("Der Vergleich wurde abgebrochen. „Vergleichen“ "
                                          "beginnt ihn neu.");
    } else {
        m_result = std::move(result);
        m_complete = true;
        m_note.clear();
    }
    updateChart();
    showResult();
    // Comes last, so that a listener asking for comparing(), comparison() or the model finds the
    // new state.
    emit comparisonFinished();
}

void ComparisonPage::setRunning(bool running) {
    m_running = running;
    m_progressBar->setVisible(running);
    m_cancel->setVisible(running);
    // Nothing to export meanwhile; its room goes to the progress.
    m_export->setVisible(!running);
    m_start->setEnabled(!running);
    if (running) {
        // Set back before the first poll, or the bar would show the level of the previous run for
        // a moment.
        m_progressBar->setValue(0);
        m_progressPoll->start();
    } else {
        m_progressPoll->stop();
    }
}

// Builds the rows anew each time. While m_complete is false the table stays empty, even if
// m_result still holds an earlier comparison.
void ComparisonPage::showResult() {
    m_model->removeRows(0, m_model->rowCount());
    m_export->setEnabled(m_complete && !m_logReading);
    if (m_complete) {
        for (const TariffComparisonRow& row : m_result.tariffs) {
            // The re-pricing under each call's own tariff is told in the status line.
            if (row.kind == ComparedTariff::Recomputed) {
                continue;
            }
            // The loop below picks these texts by column number, so their order is that of the
            // Column enum.
            const QStringList texts{row.name,
                                    QString::number(row.calls),
                                    QString::number(row.units),
                                    moneyText(row.costs),
                                    differenceText(row.difference()),
                                    QString::number(row.uncertain),
                                    QString::number(row.unpriced),
                                    row.cheapest ? QStringLiteral("günstigster") : QString()};
            // Where the moments within the logged seconds decide, the range.
            const QString unitsRange =
                row.hasRange()
                    ? QStringLiteral("%1 bis %2 Einheiten").arg(row.fewestUnits).arg(row.mostUnits)
                    : QString();
            const QString costsRange =
                row.hasRange() ? QStringLiteral("%1 bis %2 DM")
                                     .arg(moneyText(row.leastCosts), moneyText(row.mostCosts))
                               : QString();
            QList<QStandardItem*> items;
            for (int c = 0; c < ColumnCount; ++c) {
                auto* item = new QStandardItem(texts[c]);
                if (c == Tariff) {
                    // A narrow table shortens the name; the legend and the tooltip keep it.
                    item->setToolTip(row.name);
                } else if (c == Units && !unitsRange.isEmpty()) {
                    item->setToolTip(unitsRange);
                } else if (c == Costs && !costsRange.isEmpty()) {
                    item->setToolTip(costsRange);
                }
                if (c != Tariff && c != Mark) {
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                }
                if (row.cheapest) {
                    QFont font = item->font();
                    font.setBold(true);
                    item->setFont(font);
                    // Bold type says nothing to a screen reader, so the cell's spoken text carries
                    // the mark too: 120 becomes "120 (günstigster Tarif)".
                    item->setData(texts[c] + QStringLiteral(" (günstigster Tarif)"),
                                  Qt::AccessibleTextRole);
                }
                items << item;
            }
            // The model takes over the items; removeRows() at the start of the next call deletes
            // them.
            m_model->appendRow(items);
        }
    }
    m_status->setText(statusText());
    fitTableHeight();
}

QString ComparisonPage::statusText() const {
    if (!m_complete) {
        return m_note;
    }
    QStringList parts;
    parts << (m_result.calls == 1 ? QStringLiteral("1 Gespräch verglichen.")
                                  : QStringLiteral("%1 Gespräche verglichen.").arg(m_result.calls));
    // Lists the calls it is given and ends with dots if the count is higher than the list is long:
    // three named calls out of five give three entries and "…".
    const auto namedLines = [](const std::vector<UnpricedCall>& calls, std::uint64_t count) {
        QStringList named;
        for (const UnpricedCall& call : calls) {
            named << QStringLiteral("Zeile %1: %2")
                         .arg(call.lineNumber)
                         .arg(unpricedReasonText(call.reason));
        }
        if (count > calls.size()) {
            named << QStringLiteral("…");
        }
        return named.join(QStringLiteral(", "));
    };
    if (m_result.unpricedCalls > 0) {
        // The plural text has its count filled in first, which leaves only %2; the singular has
        // only %1. The last arg() fills the lowest number still open, so the same call puts the
        // list into either text.
        parts << (m_result.unpricedCalls == 1
                      ? QStringLiteral("1 Gespräch kann nicht neu berechnet werden (%1).")
                      : QStringLiteral("%1 Gespräche können nicht neu berechnet werden (%2).")
                            .arg(m_result.unpricedCalls))
                     .arg(namedLines(m_result.namedUnpriced, m_result.unpricedCalls));
    }
    if (m_result.unrecomputedCalls > 0) {
        parts << (m_result.unrecomputedCalls == 1
                      ? QStringLiteral("1 Gespräch nur mit den eigenen Tarifen berechnet (%1).")
                      : QStringLiteral("%1 Gespräche nur mit den eigenen Tarifen berechnet (%2).")
                            .arg(m_result.unrecomputedCalls))
                     .arg(namedLines(m_result.namedUnrecomputed, m_result.unrecomputedCalls));
    }
    // The largest count is enough, since it is only tested against zero to decide whether the
    // explanation is needed.
    std::uint64_t uncertain = 0;
    for (const TariffComparisonRow& row : m_result.tariffs) {
        if (row.kind == ComparedTariff::Recomputed) {
            if (row.calls > 0) {
                parts << QStringLiteral("Nachgerechnet mit dem eigenen Tarif: %1 von %2 passen zum "
                                        "Log, %3 nicht.")
                             .arg(row.agreeing)
                             .arg(row.calls)
                             .arg(row.disagreeing);
            }
            continue;
        }
        uncertain = std::max(uncertain, row.uncertain);
    }
    if (uncertain > 0) {
        parts << QStringLiteral("„unsicher“: der Moment innerhalb der Sekunde entscheidet; die "
                                "Spanne zeigt der Tooltip.");
    }
    parts << QStringLiteral("Feiertage nach dem Kalender; ob „Feiertag“ angekreuzt war, ist "
                            "nachträglich nicht bekannt.");
    return parts.join(QLatin1Char(' '));
}

// Repeats the condition used in showResult(). The two must agree, or the button would depend on
// which of them ran last.
void ComparisonPage::setLogReading(bool reading) {
    m_logReading = reading;
    m_export->setEnabled(m_complete && !m_logReading);
}

// Can be called without the button, so the button's conditions are tested again here and the
// status line says why nothing is exported.
void ComparisonPage::exportComparison() {
    if (m_logReading) {
        m_status->setText(QStringLiteral("Die Logdatei wird noch gelesen; danach kann der "
                                         "Vergleich exportiert werden."));
        return;
    }
    if (!m_complete) {
        // m_note is still empty on a page that has neither received entries nor started a
        // comparison; a fixed sentence stands in then.
        m_status->setText(m_note.isEmpty() ? QStringLiteral("Es gibt noch keinen Vergleich.")
                                           : m_note);
        return;
    }
    if (m_exporter) {
        m_exporter(comparisonCsv(m_result), QStringLiteral("tarifvergleich.csv"));
    }
}

} // namespace varnoli
