// Every window of the program on a 1024x768 screen at scale 2, over five own tariffs with long
// names and a 34-month log: inside the screen, and no column of figures narrower than its
// widest figure, on every page.
#include "app/dialog_commands.h"
#include "app/main_window.h"
#include "dialogs/address_book_dialog.h"
#include "dialogs/comparison_page.h"
#include "dialogs/cost_calculator_window.h"
#include "dialogs/cost_limits_dialog.h"
#include "dialogs/country_dialog.h"
#include "dialogs/display_options_dialog.h"
#include "dialogs/info_dialog.h"
#include "dialogs/insight_module.h"
#include "dialogs/line_meter_dialog.h"
#include "dialogs/own_tariffs_dialog.h"
#include "dialogs/statistics_window.h"
#include "dialogs/tariff_editor_dialog.h"
#include "dialogs/tone_dialog.h"
#include "platform/help.h"
#include "platform/help_window.h"
#include "platform/screen_fit.h"
#include "store/app_state.h"
#include "store/places.h"
#include "testing/fakes.h"
#include "testing/sample_data.h"
#include "testing/window_fixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace varnoli {
namespace {

// Polls condition while running the event loop, so work that finishes through events or timers can
// make it true. If it holds at once, no event is processed at all. The result is a last evaluation
// after the loop, so a condition that turns true in the final pass still counts; it is evaluated
// more than once and must bear that.
template <typename Condition>
bool eventually(Condition condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) {
        // The 20 ms cap bounds one pass only, so a steady stream of events cannot keep the loop
        // from looking at the condition and the clock. With nothing pending the call returns at
        // once.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// A cell of figures: amounts, counts, times, dates, differences, or the dash of none.
bool isFigure(const QString& text) {
    // A digit has to follow the optional sign, so "08:15", "+3" and "-1.234,50" match while "12 s"
    // and names do not. The static keeps one compiled expression for the many cells tested.
    static const QRegularExpression figure(QStringLiteral("^[+\\-]?[0-9][0-9.:,]*$"));
    return figure.match(text.trimmed()).hasMatch();
}

// Each figure of the visible tables within window fits its column, margins included.
void expectFiguresWhole(QWidget* window, const QString& where) {
    // The search takes in nested children. Tables on a tab page that is not current are not
    // visible and are skipped, so a caller has to turn to each page and call again.
    for (QTableView* view : window->findChildren<QTableView*>()) {
        if (!view->isVisible()) {
            continue;
        }
        const QAbstractItemModel* model = view->model();
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view);
        // At most the first 400 rows are measured, which bounds the time spent on a long log. A
        // wider figure further down would go unnoticed.
        const int rows = std::min(model->rowCount(), 400);
        for (int c = 0; c < model->columnCount(); ++c) {
            if (view->isColumnHidden(c)) {
                continue;
            }
            // Stays 0 when a column holds no figure; such a column, one of names for example, is
            // not checked and may cut its texts.
            int widest = 0;
            QString widestText;
            for (int r = 0; r < rows; ++r) {
                const QModelIndex index = model->index(r, c);
                const QString text = index.data().toString();
                if (!isFigure(text)) {
                    continue;
                }
                // A cell may carry its own font, a bold one for instance, whose digits are wider
                // than those of the view's font. It is measured in the font the model names,
                // otherwise in the view's.
                const QVariant font = index.data(Qt::FontRole);
                const QFontMetrics fm =
                    font.isValid() ? QFontMetrics(font.value<QFont>()) : view->fontMetrics();
                if (fm.horizontalAdvance(text) > widest) {
                    widest = fm.horizontalAdvance(text);
                    widestText = text;
                }
            }
            if (widest > 0) {
                // The margin counts once for each side: a widest figure of 60 with a margin of 3
                // needs a column of at least 66.
                EXPECT_GE(view->columnWidth(c), widest + 2 * margin)
                    << where.toStdString() << ", " << view->accessibleName().toStdString()
                    << ", column " << c << ": " << widestText.toStdString();
            }
        }
    }
}

// The window's own area on the screen and no larger than its room there; the frame the
// virtual screen adds is not the window manager's, so it is left out.
void expectOnScreen(QWidget* window, const QString& where) {
    // Two separate conditions: the geometry has to lie inside the available area, which also
    // catches a window that is small enough but placed too far out, and the size must not exceed
    // what windowRoom gives for that area and pixel ratio.
    const QRect available = window->screen()->availableGeometry();
    const QSize room = windowRoom(available, window->screen()->devicePixelRatio());
    EXPECT_TRUE(available.contains(window->geometry()) && window->width() <= room.width() &&
                window->height() <= room.height())
        << where.toStdString() << " " << window->windowTitle().toStdString() << ": "
        << window->width() << "x" << window->height() << " at " << window->x() << ","
        << window->y();
}

// Builds a main window over a state whose files lie in a temporary directory. The order in SetUp
// matters: places, tariffs and log are ready before the window is made from them.
class WindowsFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A value inherited from the caller's environment must not influence the run.
        qunsetenv("VARNOLI_PROGRAM_DIR");
        // A failed assertion here skips the test body, but TearDown still runs; resetting the
        // empty pointers there does nothing.
        ASSERT_TRUE(m_dir.isValid());
        setPlaces(Places{m_dir.path(), m_dir.path(), m_dir.path()});
        m_state.dataFiles = DataFiles(m_dir.path());
        const std::vector<OwnTariff> tariffs = test::longNamedTariffs();
        for (std::size_t i = 0; i < tariffs.size(); ++i) {
            m_state.ownTariffs.at(i) = tariffs[i];
        }
        // The count has to agree with the slots filled above. The checked access in the loop
        // throws if there are more sample tariffs than slots.
        m_state.settings.tariffCount = static_cast<std::int16_t>(tariffs.size());
        test::addAddress(m_state, QStringLiteral("Müller-Lüdenscheidt, Hans-Joachim"),
                         QStringLiteral("0211 4711080815"), 1);
        QFile log(m_state.callLog.logPath());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.write(test::longLogText());
        // Closing writes out what is still buffered, so the whole log is on disk before a window
        // reads it.
        log.close();
        MainWindowServices s = test::fakeServices([] { return test::wednesdayMorning(); });
        s.insight = [] { return linkedInsightModule(); };
        // Made before the main window, so that it is already in place when the first window
        // appears.
        m_fitting.reset(keepWindowsOnScreen(qApp));
        m_window = std::make_unique<MainWindow>(m_state, s);
        m_window->postInit();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The window goes first, while m_fitting and the state it was built from still exist. The
        // places are set for the whole process, so they are put back for the next test.
        m_window.reset();
        m_fitting.reset();
        setPlaces(Places{});
    }

    // Shows window, then each of its pages, and checks it at each.
    void checkPages(QWidget* window, const QString& name) {
        expectOnScreen(window, name);
        expectFiguresWhole(window, name);
        // Only a tab widget with the object name "tabs" is walked through; for a window without
        // one, the two checks above are all there is.
        if (auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabs"))) {
            for (int page = 0; page < tabs->count(); ++page) {
                tabs->setCurrentIndex(page);
                // Layout after a page change runs through posted events. Without this pass the
                // checks could measure sizes from before the change.
                QApplication::processEvents();
                const QString where = name + QStringLiteral(", ") + tabs->tabText(page);
                expectOnScreen(window, where);
                expectFiguresWhole(window, where);
            }
        }
    }

    // Members are destroyed in reverse order, so the directory is removed only after the state
    // that refers to it.
    QTemporaryDir m_dir;
    AppState m_state;
    std::unique_ptr<QObject> m_fitting;
    std::unique_ptr<MainWindow> m_window;
};

// Guards the meaning of the other tests: were the virtual screen or the scale not in effect, they
// could pass on a roomier one. At ratio 2 the screen measures 512x384 points, which gives 1024x768
// pixels.
TEST_F(WindowsFitTest, TheScreenIsASmallOneAtScaleTwo) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->geometry().size() * screen->devicePixelRatio(), QSize(1024, 768));
    EXPECT_EQ(screen->devicePixelRatio(), 2.0);
}

TEST_F(WindowsFitTest, MainWindowAndDialogsFit) {
    expectOnScreen(m_window.get(), QStringLiteral("Varnoli"));
    DialogContext context;
    context.owner = m_window.get();
    OwnTariff tariff = m_state.ownTariffs.at(3);
    CostLimits limits;
    // The file dialogs are children of the main window and owned here as well. The vector is
    // destroyed at the end of the test body, before TearDown deletes the window, and a deleted
    // child leaves its parent's list, so nothing is deleted twice.
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.emplace_back(std::make_unique<OwnTariffsDialog>(context, ownTariffListOf(m_state)));
    dialogs.emplace_back(std::make_unique<TariffEditorDialog>(TariffEditorDialog::Mode::Change,
                                                              tariff, nullptr, m_window.get()));
    dialogs.emplace_back(std::make_unique<AddressBookDialog>(context, addressBookOf(m_state)));
    dialogs.emplace_back(std::make_unique<CountryDialog>(context));
    dialogs.emplace_back(
        std::make_unique<ToneDialog>(toneOf(m_state.settings), nullptr, m_window.get()));
    dialogs.emplace_back(std::make_unique<InfoDialog>(m_window.get()));
    dialogs.emplace_back(std::make_unique<DisplayOptionsDialog>(displayOptionsOf(m_state.settings),
                                                                nullptr, m_window.get()));
    dialogs.emplace_back(std::make_unique<CostLimitsDialog>(limits, nullptr, m_window.get()));
    LineSettings line;
    line.source = LineSource::CallMonitor;
    dialogs.emplace_back(std::make_unique<LineMeterDialog>(
        line, [] { return QStringLiteral("keine Verbindung, neuer Versuch in 60 s"); }, nullptr,
        m_window.get()));
    // The file dialogs as "Logdatei auswählen" and "Exportieren…" make them.
    auto open = std::make_unique<QFileDialog>(m_window.get());
    open->setAcceptMode(QFileDialog::AcceptOpen);
    open->setDirectory(m_dir.path());
    dialogs.push_back(std::move(open));
    auto save = std::make_unique<QFileDialog>(m_window.get(), QStringLiteral("Exportieren"),
                                              QStringLiteral("eintraege.csv"),
                                              QStringLiteral("CSV-Dateien (*.csv)"));
    save->setAcceptMode(QFileDialog::AcceptSave);
    dialogs.push_back(std::move(save));
    // Each dialog is hidden again before the next is shown. The class name tells in a failure
    // message which one did not fit.
    for (const auto& dialog : dialogs) {
        dialog->show();
        QApplication::processEvents();
        checkPages(dialog.get(), QString::fromLatin1(dialog->metaObject()->className()));
        dialog->hide();
    }

    HelpSystem help;
    ASSERT_TRUE(help.setUp(m_window.get()));
    help.showHelpPanel(extendedHelpPanel);
    QApplication::processEvents();
    // Checked after the panel is shown, since the next line dereferences the pointer.
    ASSERT_NE(help.window(), nullptr);
    expectOnScreen(help.window(), QStringLiteral("Hilfe"));
    help.close();
}

TEST_F(WindowsFitTest, InsightWindowsFitAndShowTheCheapestTariff) {
    m_window->command(ids::cmd::Statistics);
    auto* statistics = m_window->findChild<StatisticsWindow*>();
    ASSERT_NE(statistics, nullptr);
    // The window is still reading when the command returns, so its tables are measured only once
    // reading() is false. The fatal assertion ends the test after 20 s rather than checking
    // half-filled pages.
    ASSERT_TRUE(eventually([&] { return !statistics->reading(); }));
    QApplication::processEvents();
    checkPages(statistics, QStringLiteral("Auswertung"));

    // Every row of the comparison, the cheapest among them, at the top of its page.
    ComparisonPage* page = statistics->comparisonPage();
    statistics->findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentWidget(page);
    // The comparison is ready only some time after its page becomes current. checkPages may have
    // measured this page without it, hence the second look at the figures.
    ASSERT_TRUE(eventually([&] { return page->hasComparison(); }));
    QApplication::processEvents();
    expectFiguresWhole(statistics, QStringLiteral("Tarifvergleich, verglichen"));
    auto* table = page->findChild<QTableView*>(QStringLiteral("comparisonTable"));
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_NE(table, nullptr);
    ASSERT_NE(scroll, nullptr);
    // A fixed number of rows keeps the loop below from passing on an empty or shortened table.
    ASSERT_EQ(table->model()->rowCount(), 7);
    // Two viewports can hide a row: the table's own and that of the scroll area around it. A row
    // counts as shown only if its first cell lies wholly within both, with nothing scrolled by the
    // test.
    const QRect shown(QPoint(0, 0), scroll->viewport()->size());
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QRect cell = table->visualRect(table->model()->index(row, 0));
        EXPECT_TRUE(table->viewport()->rect().contains(cell)) << row;
        // visualRect answers in the table viewport's coordinates; mapTo carries the corner over to
        // the scroll area's viewport, which has to be an ancestor of the table's.
        const QRect inPage(table->viewport()->mapTo(scroll->viewport(), cell.topLeft()),
                           cell.size());
        EXPECT_TRUE(shown.contains(inPage)) << row;
    }
    statistics->close();

    m_window->command(ids::cmd::CostCalculator);
    auto* calculator = m_window->findChild<CostCalculatorWindow*>();
    ASSERT_NE(calculator, nullptr);
    QApplication::processEvents();
    // An empty grid would leave no figures to measure, so the check waits for the costs.
    ASSERT_TRUE(eventually([&] { return !calculator->gridCosts().empty(); }));
    QApplication::processEvents();
    checkPages(calculator, QStringLiteral("Kosten berechnen"));
}

} // namespace
} // namespace varnoli
