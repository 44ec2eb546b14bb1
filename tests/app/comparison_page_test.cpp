// "Tarifvergleich" in the statistics window, and the billing period's budget in it and in the
// cost calculator.
#include "app/cost_alarms.h"
#include "app/main_window.h"
#include "dialogs/billing_period.h"
#include "dialogs/comparison_page.h"
#include "dialogs/cost_calculator_window.h"
#include "dialogs/insight_module.h"
#include "dialogs/statistics_window.h"
#include "engine/call_quote.h"
#include "engine/cost_alarm.h"
#include "store/app_state.h"
#include "store/data_files.h"
#include "store/log_lines.h"
#include "store/log_statistics.h"
#include "store/places.h"
#include "store/tariff_comparison.h"
#include "testing/fakes.h"
#include "testing/window_fixtures.h"
#include "tests/support/moments.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace varnoli {
namespace {

// Polls condition while running the event loop, in passes of at most 20 ms, until it holds or ms
// milliseconds have gone. A condition that holds at once returns without handling an event. The
// last line asks again, so one that turns true in the final pass still counts. Timers and posted
// events of the windows run here, so code waited for must not depend on a nested loop.
template <typename Condition>
bool eventually(Condition condition, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// The first eight entries of hours get units twice as long at the same price. With 90 seconds,
// entries 0 to 7 hold 180 and the rest 90, so a call across eight o'clock is metered with two unit
// lengths. Callers pass the result through withUtf8Name before use.
OwnTariff ownTariff(const char* name, float seconds, float price) {
    OwnTariff t;
    setRecordText(t.name, QString::fromUtf8(name), kTariffNameMax);
    for (std::size_t h = 0; h < t.hours.size(); ++h) {
        t.hours[h].unitSeconds = h < 8 ? seconds * 2.0F : seconds;
        t.hours[h].unitPrice = price;
    }
    return t;
}

// Prices a call with the program's own quoteCall and hands back the record it would log. A refused
// quote fails the test with its refusal text, but as EXPECT, since ASSERT cannot stand in a
// function that returns a value. Pass an empty own for the public tariffs.
CallRecord metered(int button, int country, const std::optional<OwnTariff>& own,
                   const DateTime& begin, std::uint32_t duration) {
    CallQuery q;
    q.button = button;
    q.country = country;
    q.ownTariff = own;
    q.begin = begin;
    q.durationSeconds = duration;
    q.wantUnits = false;
    const CallQuote quote = quoteCall(q);
    EXPECT_TRUE(quote.started) << quote.refusal;
    return quote.record;
}

// A log as the program writes it, read back by the log reader; extra lines go in as they
// stand.
std::shared_ptr<LogEntries> logOf(const std::vector<CallRecord>& calls,
                                  const QByteArray& extra = {}) {
    // The reader is fed what a log file starts with, header line and double rule, and then one
    // line per call, each ended by CR LF. The bytes of extra follow the calls, so they become the
    // last rows and must bring their own line ends.
    QByteArray bytes = logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n";
    for (const CallRecord& call : calls) {
        bytes += logEntryLine(call) + "\r\n";
    }
    bytes += extra;
    LogEntriesReader reader;
    reader.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return std::make_shared<LogEntries>(reader.finish());
}

// Takes the machine's date instead of a fixed one, because the billing period test needs calls
// that lie in the period running now.
DateTime today(int hour, int minute) {
    const QDate d = QDate::currentDate();
    return test::momentAt(d.day(), d.month(), d.year(), hour, minute, 0);
}

// Gives each test a shown statistics window with two own tariffs and default limits. The sources
// read m_own and m_limits through this, so a test can change the members after SetUp and the
// window gets the new values when it next asks. m_window is declared last and therefore destroyed
// first, while the members its sources refer to still exist.
class ComparisonPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_own = {withUtf8Name(ownTariff("Sparen", 90.0F, 0.12F)),
                 withUtf8Name(ownTariff("Großkunde", 30.0F, 0.05F))};
        // No function for a log path is given, unlike in the export test that reads a real file;
        // the tests hand over their rows with showEntries.
        m_window = std::make_unique<StatisticsWindow>(nullptr, nullptr, nullptr, nullptr);
        InsightSources sources;
        sources.ownTariffs = [this] { return m_own; };
        sources.costLimits = [this] { return m_limits; };
        m_window->setSources(std::move(sources));
        m_window->show();
    }

    ComparisonPage* page() const { return m_window->comparisonPage(); }
    // The key is what the combo box holds as data: 0 for no period, year times 100 plus month for
    // a month (199612 is December 1996), or kBillingPeriodChoice. A key the box does not offer
    // fails here, but the ASSERT leaves just this helper and the calling test runs on.
    void choosePeriod(std::uint32_t key) {
        auto* period = m_window->findChild<QComboBox*>(QStringLiteral("period"));
        const int at = period->findData(key);
        ASSERT_GE(at, 0) << key;
        period->setCurrentIndex(at);
    }
    // Shows the page and waits for its comparison.
    void showComparison() {
        // Making the page the current tab sets off its comparison. Both conditions are needed: a
        // cancelled comparison is no longer comparing yet has no result. On failure the status
        // text is printed, as it tells what the page was doing.
        auto* tabs = m_window->findChild<QTabWidget*>();
        tabs->setCurrentWidget(page());
        ASSERT_TRUE(eventually([this] { return !page()->comparing() && page()->hasComparison(); }))
            << page()->statusText().toStdString();
    }

    std::vector<OwnTariff> m_own;
    CostLimits m_limits;
    std::unique_ptr<StatisticsWindow> m_window;
};

TEST_F(ComparisonPageTest, SumsEqualTheComparisonOfTheFilteredEntriesAndTheCheapestIsMarked) {
    using namespace ids::main;
    // Several calls run across an hour or a day: the first ends at 9:01:35, the second at 0:20 on
    // 25 December. The Own call runs from 7:58 to 8:03 and so crosses the change of unit length
    // that ownTariff sets. The first call lies in November, the other five in December, which is
    // what the month filter tells apart.
    std::vector<CallRecord> calls{
        metered(City, -1, {}, test::momentAt(12, 11, 1996, 8, 58, 30), 185),
        metered(Fern, -1, {}, test::momentAt(24, 12, 1996, 23, 50, 0), 1800),
        metered(Region50, -1, {}, test::momentAt(31, 12, 1996, 17, 59, 40), 600),
        metered(Abroad, 5, {}, test::momentAt(3, 12, 1996, 20, 0, 0), 400),
        metered(Own, -1, m_own[0], test::momentAt(6, 12, 1996, 7, 58, 0), 300),
        metered(City, -1, {}, test::momentAt(7, 12, 1996, 10, 0, 0), 90)};
    // The third case searches for this text in small letters.
    calls.back().infoText = "Oma";
    // A zone no tariff knows, as a hand edit leaves it, and an own tariff no longer there.
    QByteArray edited = logEntryLine(calls[0]);
    // Both words have four letters, so the rest of the line keeps its place. The line is a copy of
    // the November call and counts in that month.
    edited.replace("City", "Mond");
    // "Alt" is not in m_own, so the log has the call's costs while the tariff to recompute them
    // with is missing.
    CallRecord gone = metered(Own, -1, withUtf8Name(ownTariff("Alt", 60.0F, 0.1F)),
                              test::momentAt(8, 12, 1996, 12, 0, 0), 100);
    const std::shared_ptr<LogEntries> entries =
        logOf(calls, edited + "\r\n" + logEntryLine(gone) + "\r\n");
    // Six metered calls and the two extra lines. The reader has to keep the edited line too, or
    // the counts further down would not hold.
    ASSERT_EQ(entries->entries.size(), 8U);
    m_window->showEntries(entries);

    struct Case {
        std::uint32_t period;
        QString search;
    };
    // The three cases are the whole log, one month and one search text. The filter takes year and
    // month apart: 199612 gives 1996 and 12, and 0 gives 0 and 0, which sets no limit.
    for (const Case& c : {Case{0, {}}, Case{199612, {}}, Case{0, QStringLiteral("oma")}}) {
        SCOPED_TRACE(c.period);
        choosePeriod(c.period);
        m_window->findChild<QLineEdit*>(QStringLiteral("search"))->setText(c.search);
        // The model's rows are waited for before the comparison is looked at, as the filter need
        // not have run when setText returns. Otherwise the page could still be showing sums over
        // the rows of the case before.
        ASSERT_TRUE(eventually([&] {
            return filterEntries(*entries, {c.period / 100, c.period % 100, c.search}) ==
                   m_window->entriesModel()->rows();
        }));
        showComparison();
        const std::vector<std::uint32_t> rows =
            filterEntries(*entries, {c.period / 100, c.period % 100, c.search});
        // The expected figures come from the same compareTariffs, called directly with the
        // filtered rows. The test thus checks that the page passes on the right rows and tariffs
        // and shows the result unchanged, not the pricing itself.
        const TariffComparison expected =
            compareTariffs(*entries, rows, m_own, {1, nullptr, nullptr, {}});
        const TariffComparison& shown = page()->comparison();
        EXPECT_EQ(shown.calls, rows.size()) << c.period;
        EXPECT_EQ(shown.unpricedCalls, expected.unpricedCalls);
        ASSERT_EQ(shown.tariffs.size(), 5U) << "as metered, recomputed, public, two own";
        // Recomputed is told in the status line, not in the table.
        EXPECT_EQ(shown.tariffs[1].kind, ComparedTariff::Recomputed);
        EXPECT_TRUE(page()->statusText().contains(QStringLiteral("%1 von %2 passen")
                                                      .arg(expected.tariffs[1].agreeing)
                                                      .arg(expected.tariffs[1].calls)))
            << page()->statusText().toStdString();
        ASSERT_EQ(shown.tariffs.size(), expected.tariffs.size());
        QStandardItemModel* model = page()->model();
        ASSERT_EQ(model->rowCount(), 4);
        int marked = 0;
        for (std::size_t t = 0; t < expected.tariffs.size(); ++t) {
            const TariffComparisonRow& want = expected.tariffs[t];
            if (want.kind == ComparedTariff::Recomputed) {
                continue;
            }
            // The table leaves out the recomputed tariff at index 1, so the later ones move up by
            // one: index 0 stays row 0, and 2, 3 and 4 become rows 1, 2 and 3.
            const int row = static_cast<int>(t < 1 ? t : t - 1);
            const auto cell = [&](int column) { return model->index(row, column).data(); };
            EXPECT_EQ(cell(ComparisonPage::Tariff).toString(), want.name);
            EXPECT_EQ(cell(ComparisonPage::Calls).toULongLong(), want.calls)
                << want.name.toStdString();
            // The likeliest figure, and the range in the tooltip where the seconds decide.
            EXPECT_EQ(cell(ComparisonPage::Units).toULongLong(), want.units);
            // A call's true seconds can decide between two unit counts; then the tooltip gives the
            // range. Without a range the tooltip must be empty.
            EXPECT_EQ(model->index(row, ComparisonPage::Units).data(Qt::ToolTipRole).toString(),
                      want.hasRange() ? QStringLiteral("%1 bis %2 Einheiten")
                                            .arg(want.fewestUnits)
                                            .arg(want.mostUnits)
                                      : QString());
            EXPECT_EQ(cell(ComparisonPage::Costs).toString(),
                      QString::fromStdString(want.costs.toText()));
            const QString difference = QString::fromStdString(want.difference().toText());
            // The plus depends on the amount in whole cents: a difference that rounds to zero gets
            // none, and a negative one is shown just as toText writes it.
            EXPECT_EQ(cell(ComparisonPage::Difference).toString(),
                      want.difference().roundedCents() > 0 ? QLatin1Char('+') + difference
                                                           : difference);
            EXPECT_EQ(cell(ComparisonPage::Uncertain).toULongLong(), want.uncertain);
            EXPECT_EQ(cell(ComparisonPage::Unpriced).toULongLong(), want.unpriced);
            EXPECT_EQ(shown.tariffs[t].monthCosts, want.monthCosts);
            const bool cheapest =
                cell(ComparisonPage::Mark).toString() == QStringLiteral("günstigster");
            EXPECT_EQ(cheapest, want.cheapest) << want.name.toStdString();
            if (cheapest) {
                ++marked;
                // The mark is also in the accessible text of the name cell, so it does not rest on
                // the mark's column or the bold font alone.
                EXPECT_TRUE(model->index(row, ComparisonPage::Tariff)
                                .data(Qt::AccessibleTextRole)
                                .toString()
                                .contains(QStringLiteral("günstigster")));
                EXPECT_TRUE(model->index(row, ComparisonPage::Costs)
                                .data(Qt::FontRole)
                                .value<QFont>()
                                .bold());
            }
        }
        // Counted over the whole table, so that a second marked row or a table without a mark
        // fails, even if every row agrees with the expected flag.
        EXPECT_EQ(marked, 1) << c.period;
        // One line per tariff in the chart, over the months compared; none for recomputed.
        QChart* chart = page()->chartView()->chart();
        // Five tariffs less the recomputed one.
        ASSERT_EQ(chart->series().size(), 4);
        // The calls only the own tariffs can price are counted and the first named by their
        // line; every call here has a begin the calendar knows.
        if (c.search.isEmpty()) {
            EXPECT_EQ(expected.unpricedCalls, 0U);
            // In the whole log these are the "Mond" line and the call on "Alt". The first is dated
            // in November, so December alone leaves one. Both still have their logged costs, which
            // is why no call is unpriced.
            EXPECT_EQ(expected.unrecomputedCalls, c.period == 0 ? 2U : 1U);
            ASSERT_FALSE(expected.namedUnrecomputed.empty());
            const QString text = page()->statusText();
            EXPECT_TRUE(
                text.contains(QStringLiteral("%1 Gespräch").arg(expected.unrecomputedCalls)));
            // The status line points to the call by its line in the log, so that the user can find
            // it there.
            EXPECT_TRUE(text.contains(
                QStringLiteral("(Zeile %1: ").arg(expected.namedUnrecomputed[0].lineNumber)))
                << text.toStdString();
        }
    }
}

TEST_F(ComparisonPageTest, CancellingStopsTheComparisonAndShowsNoIncompleteSums) {
    // The call runs from 23:50 to 1:46:40 the next day. One row is enough, as it is repeated
    // below.
    const CallRecord call =
        metered(ids::main::Fern, -1, {}, test::momentAt(24, 12, 1996, 23, 50, 0), 7000);
    auto entries = logOf({call});
    const LogRow row = entries->entries[0];
    // Two million rows keep the comparison running long enough for the click on the cancel button
    // to reach it. Reserving first spares the list from growing in steps.
    entries->entries.reserve(2'000'000);
    while (entries->entries.size() < 2'000'000) {
        entries->entries.push_back(row);
    }
    m_window->showEntries(entries);
    auto* tabs = m_window->findChild<QTabWidget*>();
    tabs->setCurrentWidget(page());
    // No event is handled between the change of tab and this line, so the comparison has to start
    // within the change itself. If it did not, there would be nothing to cancel.
    ASSERT_TRUE(page()->comparing());
    auto* cancel = page()->findChild<QPushButton*>(QStringLiteral("cancelComparison"));
    auto* exportButton = page()->findChild<QPushButton*>(QStringLiteral("exportComparison"));
    // The two buttons take turns: cancel is visible while a comparison runs, export when none
    // does. The checks after the click expect the reverse.
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_FALSE(exportButton->isVisible());
    cancel->click();
    // The click merely asks for the stop; the end arrives through the event loop. The result and
    // the table are looked at only then, and nothing summed so far may be left in them.
    ASSERT_TRUE(eventually([this] { return !page()->comparing(); }));
    EXPECT_FALSE(page()->hasComparison());
    EXPECT_EQ(page()->model()->rowCount(), 0);
    EXPECT_TRUE(page()->statusText().contains(QStringLiteral("abgebrochen")));
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_TRUE(exportButton->isVisible());
    // "Vergleichen" starts it anew and it runs to the end.
    LogRows fewer;
    for (int i = 0; i < 1000; ++i) {
        fewer.push_back(row);
    }
    // The shared list is replaced after the wait above has seen the comparison end, so no run is
    // still going over the old rows.
    entries->entries = std::move(fewer);
    m_window->showEntries(entries);
    // The page is still the current tab, so new entries are compared without a change of tab.
    ASSERT_TRUE(eventually([this] { return page()->hasComparison(); }));
    EXPECT_EQ(page()->comparison().tariffs[0].calls, 1000U);
}

// Names and rows whole, the figures as wide as they need, and the chart's months labelled
// as on "Diagramme", with two own tariffs and with fifteen (the most there are).
TEST_F(ComparisonPageTest, TheTableShowsNamesAndRowsWholeAndTheChartItsMonths) {
    std::vector<CallRecord> calls;
    // One call a month for three years, from January 1995 (i = 0) to December 1997 (i = 35). The
    // lengths go round in seven steps from 60 to 240 seconds, so the months differ in cost.
    for (int i = 0; i < 36; ++i) {
        calls.push_back(metered(ids::main::Fern, -1, {},
                                test::momentAt(10, 1 + i % 12, 1995 + i / 12, 9, 0, 0),
                                static_cast<std::uint32_t>(60 + 30 * (i % 7))));
    }
    m_window->showEntries(logOf(calls));
    struct Case {
        int ownTariffs;
        QSize window;
    };
    // With the two rows for the metered costs and the public tariff, the table has 4 rows in the
    // first case and 17 in the second, which gets the taller window, since all rows must be
    // visible without scrolling.
    for (const Case& c : {Case{2, {900, 600}}, Case{15, {900, 1100}}}) {
        SCOPED_TRACE(c.ownTariffs);
        m_own.resize(2);
        // The number is padded to two digits, so t = 2 gives "Sondertarif 02 für die Familie M"
        // with units of 62 seconds. The names differ early on and are long enough to strain the
        // table and the legend.
        for (int t = 2; t < c.ownTariffs; ++t) {
            // As long as names in a real tariff file are.
            m_own.push_back(
                withUtf8Name(ownTariff(QStringLiteral("Sondertarif %1 für die Familie M")
                                           .arg(t, 2, 10, QLatin1Char('0'))
                                           .toUtf8()
                                           .constData(),
                                       60.0F + static_cast<float>(t), 0.1F)));
        }
        m_window->resize(c.window);
        showComparison();
        // m_own was changed without the window being told, and in the second case showComparison
        // may be content with the result of the first. Comparing again here brings in the new
        // tariffs.
        page()->compare();
        ASSERT_TRUE(eventually([this] { return page()->hasComparison(); }));
        // The legend's names are laid out in a cascade of posted layout requests, which a loaded
        // machine may not have run by the first pass.
        EXPECT_TRUE(eventually([this] {
            const QList<QLabel*> shown =
                page()->legend()->findChildren<QLabel*>(QStringLiteral("legendName"));
            return std::all_of(shown.begin(), shown.end(), [](const QLabel* name) {
                // A label as tall as heightForWidth asks for at its present width shows all its
                // wrapped lines; a lower one would cut the last.
                return name->isVisible() && name->height() >= name->heightForWidth(name->width());
            });
        }));
        QStandardItemModel* model = page()->model();
        ASSERT_EQ(model->rowCount(), c.ownTariffs + 2);

        EXPECT_EQ(model->headerData(ComparisonPage::Difference, Qt::Horizontal).toString(),
                  QStringLiteral("Unterschied (DM)"));
        // The heading is short to keep the column narrow, so the full meaning is given both to the
        // mouse and to screen readers.
        for (const int role : {int{Qt::ToolTipRole}, int{Qt::AccessibleDescriptionRole}}) {
            EXPECT_EQ(model->headerData(ComparisonPage::Difference, Qt::Horizontal, role),
                      QStringLiteral("Unterschied zu den tatsächlichen Kosten"));
        }
        auto* table = page()->findChild<QTableView*>(QStringLiteral("comparisonTable"));
        ASSERT_NE(table, nullptr);
        const QRect viewport = table->viewport()->rect();
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < ComparisonPage::ColumnCount; ++column) {
                const QModelIndex index = model->index(row, column);
                const QRect cell = table->visualRect(index);
                // A cell wholly inside the viewport needs no scrolling in either direction.
                EXPECT_TRUE(viewport.contains(cell)) << row << " " << column;
                // The cheapest row has cells in bold, which run wider than the table's font.
                // Measuring those with the table's font would let a cut figure pass.
                const QFont font = index.data(Qt::FontRole).isValid()
                                       ? index.data(Qt::FontRole).value<QFont>()
                                       : table->font();
                EXPECT_GT(cell.width(),
                          QFontMetrics(font).horizontalAdvance(index.data().toString()))
                    << index.data().toString().toStdString();
            }
        }
        // The figures leave the rest to the names.
        EXPECT_GT(table->columnWidth(ComparisonPage::Tariff),
                  table->columnWidth(ComparisonPage::Difference));
        // Every name whole in the page's legend, in the order of the lines; the chart's own
        // legend, which cuts them, is hidden.
        const QList<QLabel*> names =
            page()->legend()->findChildren<QLabel*>(QStringLiteral("legendName"));
        ASSERT_EQ(names.size(), model->rowCount());
        for (int row = 0; row < model->rowCount(); ++row) {
            // The labels are expected in row order. The text is compared by its beginning, so the
            // legend may add something after the name.
            const QLabel* name = names[row];
            EXPECT_TRUE(name->text().startsWith(
                model->index(row, ComparisonPage::Tariff).data().toString()));
            EXPECT_TRUE(name->isVisible());
            EXPECT_GE(name->height(), name->heightForWidth(name->width())) << row;
            // Label and chart view are both mapped to the page's coordinates, since rectangles
            // relative to different parents cannot be compared.
            const QRect onPage(name->mapTo(page(), QPoint(0, 0)), name->size());
            EXPECT_FALSE(onPage.intersects(QRect(page()->chartView()->mapTo(page(), QPoint(0, 0)),
                                                 page()->chartView()->size())))
                << row;
        }

        QChart* chart = page()->chartView()->chart();
        EXPECT_FALSE(chart->legend()->isVisible());
        const QList<QAbstractAxis*> horizontal = chart->axes(Qt::Horizontal);
        ASSERT_EQ(horizontal.size(), 1);
        auto* months = qobject_cast<QCategoryAxis*>(horizontal[0]);
        ASSERT_NE(months, nullptr);
        EXPECT_EQ(months->titleText(), QStringLiteral("Monat"));
        const QStringList labels = months->categoriesLabels();
        ASSERT_GE(labels.size(), 3);
        EXPECT_EQ(labels.first(), QStringLiteral("Jan 95"));
        const QFontMetrics fm(months->labelsFont());
        int needed = 0;
        for (const QString& label : labels) {
            // A label is a month of three letters, a space and a year of two digits, as in "Jan
            // 95": six characters with the space at index 3.
            EXPECT_TRUE(label.size() == 6 && label[3] == QLatin1Char(' ')) << label.toStdString();
            needed += fm.horizontalAdvance(label);
        }
        // If the widths of all labels together fit the plot area, there is room to show them side
        // by side without cutting.
        EXPECT_LE(needed, chart->plotArea().width());
        const QList<QAbstractAxis*> vertical = chart->axes(Qt::Vertical);
        ASSERT_EQ(vertical.size(), 1);
        EXPECT_EQ(vertical[0]->titleText(), QStringLiteral("Kosten (DM)"));
        // The title of a vertical axis is drawn turned by 90 degrees, so its text width has to fit
        // the height of the plot area.
        EXPECT_GE(
            chart->plotArea().height(),
            QFontMetrics(vertical[0]->titleFont()).horizontalAdvance(vertical[0]->titleText()));
    }
}

// Sixteen lines of sixteen colours, each also told from its neighbours by dash and marker, and
// drawn as the style says.
TEST(ComparisonChartTest, LinesDifferInColourAndInDashAndMarker) {
    QSet<QRgb> colors;
    // Each style is compared with the next one, as neighbouring lines are the ones easily
    // confused. The last round asks for index kSeriesColors, one past the colours, so seriesStyle
    // has to accept that index too.
    for (int i = 0; i < kSeriesColors; ++i) {
        const SeriesStyle style = seriesStyle(i);
        colors.insert(style.color.rgb());
        const SeriesStyle next = seriesStyle(i + 1);
        EXPECT_NE(style.dash, next.dash) << i;
        EXPECT_NE(style.marker, next.marker) << i;
    }
    EXPECT_EQ(colors.size(), kSeriesColors);
    QSet<QByteArray> shapes;
    for (int m = 0; m < kSeriesMarkers; ++m) {
        // Colour, dash and size are the same for all markers, so two images can differ by shape
        // alone. Comparing the raw pixels in a set finds any two that are drawn alike.
        const QImage marker = seriesMarker(SeriesStyle{Qt::black, Qt::SolidLine, m}, 24);
        shapes.insert(QByteArray(reinterpret_cast<const char*>(marker.constBits()),
                                 static_cast<qsizetype>(marker.sizeInBytes())));
    }
    EXPECT_EQ(shapes.size(), kSeriesMarkers);

    TariffComparison comparison;
    // Rows made by hand, with costs for two months: row 2 has 2.00 and 2.40 DM.
    for (int i = 0; i < 7; ++i) {
        TariffComparisonRow row;
        row.name = QStringLiteral("Tarif %1").arg(i);
        row.monthCosts = {Money::fromCents(100 * i), Money::fromCents(120 * i)};
        // Row 0 costs nothing and would be the cheapest by its sums, yet row 2 has the flag. The
        // chart must go by the flag and not work it out anew.
        row.cheapest = i == 2;
        comparison.tariffs.push_back(row);
    }
    comparison.months = {{1996, 11}, {1996, 12}};
    // The caller owns the chart that comparisonChart returns.
    std::unique_ptr<QChart> chart(comparisonChart(comparison));
    const QList<QAbstractSeries*> series = chart->series();
    ASSERT_EQ(series.size(), 7);
    for (int i = 0; i < 7; ++i) {
        auto* line = qobject_cast<QLineSeries*>(series[i]);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->pen().color(), seriesStyle(i).color) << i;
        EXPECT_EQ(line->pen().style(), seriesStyle(i).dash) << i;
        EXPECT_FALSE(line->lightMarker().isNull()) << i;
        // The flagged row is drawn with a pen of 4, the others with 2.
        EXPECT_EQ(line->pen().width(), i == 2 ? 4 : 2) << i;
    }
}

TEST_F(ComparisonPageTest, ExportWritesTheComparisonAndAddsTheExtension) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    m_window->showEntries(
        logOf({metered(ids::main::City, -1, {}, test::momentAt(12, 11, 1996, 9, 0, 0), 185)}));
    QString suggested;
    // Stands in for the file dialog. It notes the name the page suggests and answers with one that
    // has no extension, so the page has to add ".csv" itself.
    m_window->setSaveFileChooser([&](const QString& name) {
        suggested = name;
        return dir.filePath(QStringLiteral("vergleich"));
    });
    showComparison();
    page()->findChild<QPushButton*>(QStringLiteral("exportComparison"))->click();
    EXPECT_EQ(suggested, QStringLiteral("tarifvergleich.csv"));
    QFile file(dir.filePath(QStringLiteral("vergleich.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must hold the exact bytes comparisonCsv makes of the comparison shown, so
    // formatting stays in that one function.
    EXPECT_EQ(file.readAll(), comparisonCsv(page()->comparison()));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("vergleich"))));
}

// While the log is read, the page still holds what was there before (at first nothing): it
// is not offered for export and not exported, and the comparison of the log read is.
TEST_F(ComparisonPageTest, NothingIsExportedWhileTheLogIsRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("varnoli.log"));
    {
        // The block closes the file, and so writes out its buffer, before the window opens it.
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const CallRecord call =
            metered(ids::main::City, -1, {}, test::momentAt(12, 11, 1996, 9, 0, 0), 185);
        file.write(logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n" + logEntryLine(call) +
                   "\r\n");
    }
    // This window gets a function for the log's path and reads the file itself, which the
    // fixture's window does not. Only so is there a time of reading to test.
    StatisticsWindow window(
        nullptr, [log] { return log; }, nullptr, nullptr);
    InsightSources sources;
    sources.ownTariffs = [this] { return m_own; };
    window.setSources(std::move(sources));
    int exports = 0;
    window.setSaveFileChooser([&](const QString&) {
        ++exports;
        return dir.filePath(QStringLiteral("vergleich.csv"));
    });
    window.show();
    ComparisonPage* shown = window.comparisonPage();
    window.findChild<QTabWidget*>()->setCurrentWidget(shown);
    // The first reading has to be over, with a result on the page, so that there is something old
    // that could wrongly be exported during the next one.
    ASSERT_TRUE(eventually([&] { return !shown->comparing() && shown->hasComparison(); }));
    auto* button = shown->findChild<QPushButton*>(QStringLiteral("exportComparison"));

    window.refresh();
    // Nothing handles events between refresh and the checks that follow, so the reading cannot
    // finish in between.
    ASSERT_TRUE(window.reading());
    EXPECT_FALSE(button->isEnabled());
    // A disabled button ignores clicks, so the method is called directly: it has to refuse by
    // itself, before it asks for a file name, and say why in the status line.
    shown->exportComparison();
    EXPECT_EQ(exports, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("vergleich.csv"))));
    const QString said = shown->findChild<QLabel*>(QStringLiteral("comparisonStatus"))->text();
    EXPECT_TRUE(said.contains(QStringLiteral("wird noch gelesen"))) << said.toStdString();

    // A result alone is not enough to wait for, as the page may still hold the one from before the
    // refresh.
    ASSERT_TRUE(eventually(
        [&] { return !window.reading() && !shown->comparing() && shown->hasComparison(); }));
    EXPECT_EQ(shown->comparison().calls, 1U);
    EXPECT_TRUE(button->isEnabled());
    shown->exportComparison();
    EXPECT_EQ(exports, 1);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("vergleich.csv"))));
}

TEST_F(ComparisonPageTest, TheBillingPeriodFiltersAndItsBudgetShowsOnlyWithABudget) {
    const QDate now = QDate::currentDate();
    // The period starts today, or on the last day allowed as a start if today is later in the
    // month. Both calls dated today are in it either way.
    m_limits.periodStartDay = std::min(now.day(), kMaxPeriodStartDay);
    // The start lies in the current month, at most 30 days back, so a call 45 days ago belongs to
    // an earlier period.
    const QDate before = now.addDays(-45);
    std::vector<CallRecord> calls{
        metered(ids::main::City, -1, {}, today(0, 1), 120),
        metered(ids::main::Fern, -1, {},
                test::momentAt(before.day(), before.month(), before.year(), 10, 0, 0), 300),
        metered(ids::main::Region50, -1, {}, today(0, 3), 600)};
    const auto entries = logOf(calls);

    m_window->showEntries(entries);
    EXPECT_EQ(m_window->budgetText(), QString()) << "no budget";
    choosePeriod(kBillingPeriodChoice);
    // The call outside the period is the middle one, which leaves rows 0 and 2; a filter that just
    // cut off one end could not give this.
    EXPECT_EQ(m_window->entriesModel()->rows(), (std::vector<std::uint32_t>{0, 2}));

    m_limits.budgetCents = 2000;
    // The window is not told that the limits changed; showing the entries again makes it ask for
    // them. 2000 cents appear as 20.00 DM.
    m_window->showEntries(entries);
    EXPECT_EQ(m_window->budgetText(),
              QString::fromStdString(budgetUsedText(calls[0].costs + calls[2].costs, 2000)));
    EXPECT_TRUE(
        m_window->budgetText().endsWith(QStringLiteral("von 20.00 DM im Abrechnungszeitraum")));
    showComparison();
    // The comparison follows the chosen period as well and takes in the same two calls.
    EXPECT_EQ(page()->comparison().calls, 2U);
}

TEST(CostCalculatorBudgetTest, TheResultSaysThePeriodAfterTheCallOnlyWithABudget) {
    CostCalculatorWindow window(nullptr, {});
    CostLimits limits;
    // What the log holds for the period so far. An empty value means not known yet, which is
    // different from zero.
    std::optional<Money> logged = Money::fromCents(1234);
    DateTime asked;
    InsightSources sources;
    // Limits and logged costs are captured by reference, so the changes made further down reach
    // the window through its sources.
    sources.costLimits = [&limits] { return limits; };
    sources.periodLogged = [&](const DateTime& date) {
        asked = date;
        return logged;
    };
    window.setSources(std::move(sources));
    window.show();
    // Starting from the window's own query keeps its other fields as the window has them.
    CallQuery query = window.query();
    query.button = ids::main::Fern;
    query.begin = test::momentAt(3, 2, 1997, 10, 0, 0);
    query.durationSeconds = 600;
    // Sets the query as it stands at that moment and waits for the text, which need not be there
    // when setQuery returns.
    const auto shows = [&](const QString& text) {
        window.setQuery(query);
        return eventually([&] { return window.budgetText() == text; });
    };
    EXPECT_TRUE(shows(QString())) << "no budget";
    limits.budgetCents = 5000;
    // One second more makes the query differ from the one already set, so the window has something
    // new to calculate and asks for the budget again.
    query.durationSeconds = 601;
    const Money costs601 = quoteCall(query).record.costs;
    // The text counts the planned call in: 12.34 DM logged plus its costs, out of 50.00 DM.
    EXPECT_TRUE(shows(QStringLiteral("danach: ") + QString::fromStdString(budgetUsedText(
                                                       Money::fromCents(1234) + costs601, 5000))))
        << window.budgetText().toStdString();
    EXPECT_EQ(asked, query.begin) << "the period of the call's begin";
    // With costs of zero the text would be the same whether or not the call had been added.
    EXPECT_GT(costs601, Money{});
    logged.reset();
    query.durationSeconds = 600;
    // Without the logged sum no text is shown, rather than one that counts the call alone.
    EXPECT_TRUE(shows(QString())) << "logged costs not known yet";
}

// The windows opened from the menu take the own tariffs, the limits, the clock and the logged
// period costs from the program.
TEST(InsightSourcesTest, TheWindowsGetTheProgramsTariffsLimitsAndPeriodCosts) {
    qunsetenv("VARNOLI_PROGRAM_DIR");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    setPlaces(Places{dir.path(), dir.path(), dir.path()});
    AppState state;
    state.dataFiles = DataFiles(dir.path());
    // ownTariffs has room for more; tariffCount says how many of its entries are in use.
    state.ownTariffs[0] = withUtf8Name(ownTariff("Firmennetz", 60.0F, 0.08F));
    state.settings.tariffCount = 1;
    // The clock says 18.12.1996: the period began on the 15th.
    const CallRecord inPeriod =
        metered(ids::main::Fern, -1, {}, test::momentAt(16, 12, 1996, 10, 0, 0), 900);
    const CallRecord before =
        metered(ids::main::City, -1, {}, test::momentAt(10, 12, 1996, 10, 0, 0), 300);
    const auto yes = [](const QString&) { return true; };
    // The log is written before the main window exists. The older call goes first, so the call of
    // the 16th becomes row 1.
    ASSERT_EQ(state.callLog.appendCallToLog(before, yes), AppendOutcome::Logged);
    ASSERT_EQ(state.callLog.appendCallToLog(inPeriod, yes), AppendOutcome::Logged);
    MainWindowServices services = test::fakeServices([] { return test::wednesdayMorning(); });
    const InsightModule* module = linkedInsightModule();
    services.insight = [module] { return module; };
    auto window = std::make_unique<MainWindow>(state, services);
    window->postInit();
    // As "Kostengrenzen…" sets them.
    CostLimits limits = window->costAlarms().limits();
    limits.budgetCents = 3000;
    limits.periodStartDay = 15;
    window->costAlarms().setLimits(limits);

    window->command(ids::cmd::Statistics);
    auto* statistics = window->findChild<StatisticsWindow*>();
    ASSERT_NE(statistics, nullptr);
    ASSERT_TRUE(eventually([&] { return !statistics->reading(); }));
    // The 10th lies before the start on the 15th, so the period holds just the costs of the second
    // call, out of 30.00 DM.
    EXPECT_EQ(statistics->budgetText(),
              QString::fromStdString(budgetUsedText(inPeriod.costs, 3000)));
    auto* period = statistics->findChild<QComboBox*>(QStringLiteral("period"));
    period->setCurrentIndex(period->findData(kBillingPeriodChoice));
    EXPECT_EQ(statistics->entriesModel()->rows(), std::vector<std::uint32_t>{1});
    statistics->findChild<QTabWidget*>()->setCurrentWidget(statistics->comparisonPage());
    ASSERT_TRUE(eventually([&] { return statistics->comparisonPage()->hasComparison(); }));
    const TariffComparison& shown = statistics->comparisonPage()->comparison();
    // As metered, recomputed, public and the single own tariff, which is therefore at index 3.
    ASSERT_EQ(shown.tariffs.size(), 4U);
    EXPECT_EQ(shown.tariffs[3].name, QStringLiteral("Firmennetz"));

    window->command(ids::cmd::CostCalculator);
    auto* calculator = window->findChild<CostCalculatorWindow*>();
    ASSERT_NE(calculator, nullptr);
    CallQuery query = calculator->query();
    query.button = ids::main::City;
    // The calculator's call falls in the same period as the logged one, so both are added in the
    // expected text.
    query.begin = test::momentAt(18, 12, 1996, 12, 0, 0);
    query.durationSeconds = 200;
    const Money costs = quoteCall(query).record.costs;
    calculator->setQuery(query);
    const QString expected = QStringLiteral("danach: ") +
                             QString::fromStdString(budgetUsedText(inPeriod.costs + costs, 3000));
    EXPECT_TRUE(eventually([&] { return calculator->budgetText() == expected; }))
        << calculator->budgetText().toStdString();
    // The main window refers to state and to the places, so it is destroyed before the places are
    // set back and before state goes out of scope.
    window.reset();
    setPlaces(Places{});
}

} // namespace
} // namespace varnoli
