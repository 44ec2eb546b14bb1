// The statistics window and the cost calculator, opened from the main window's menu.
#include "app/main_window.h"
#include "dialogs/cost_calculator_window.h"
#include "dialogs/insight_module.h"
#include "dialogs/statistics_window.h"
#include "engine/simulation.h"
#include "store/app_state.h"
#include "store/csv_export.h"
#include "store/data_files.h"
#include "store/places.h"
#include "testing/fakes.h"
#include "testing/window_fixtures.h"
#include "tests/support/moments.h"

#include <QAbstractAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace varnoli {
namespace {

using Kind = ScriptedMessageBoxes::Kind;

// Counts a signal's emissions and waits for the next one, as the event loop delivers them.
class SignalWait {
public:
    template <typename Sender, typename Signal>
    SignalWait(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, &m_loop, [this] {
            ++m_count;
            m_loop.quit();
        });
    }
    // True for an emission since the last wait, or one within ms.
    bool wait(int ms) {
        if (m_count == m_consumed) {
            QTimer::singleShot(ms, &m_loop, &QEventLoop::quit);
            m_loop.exec();
        }
        if (m_count == m_consumed) {
            return false;
        }
        m_consumed = m_count;
        return true;
    }

private:
    QEventLoop m_loop;
    int m_count = 0;
    int m_consumed = 0;
};

template <typename Condition>
bool eventually(Condition condition, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

CallRecord loggedCall(std::uint8_t day, std::uint32_t units, const char* info) {
    CallRecord c;
    c.date = {day, 12, 1996};
    c.startTime = {9, 5, 3};
    c.duration = {0, 3, 0};
    c.units = units;
    c.costs = Money::fromCents(12 * units);
    c.infoText = info;
    return c;
}

class InsightWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv("VARNOLI_PROGRAM_DIR");
        ASSERT_TRUE(m_dir.isValid());
        setPlaces(Places{m_dir.path(), m_dir.path(), m_dir.path()});
        m_state.dataFiles = DataFiles(m_dir.path());
        MainWindowServices s = test::fakeServices([] { return test::wednesdayMorning(); });
        s.insight = [this] { return m_module; };
        m_boxes = std::static_pointer_cast<ScriptedMessageBoxes>(s.messages);
        m_window = std::make_unique<MainWindow>(m_state, s);
        m_window->postInit();
    }
    void TearDown() override {
        m_window.reset();
        setPlaces(Places{});
    }

    void writeLog(const QByteArray& bytes) {
        QFile file(m_state.callLog.logPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    StatisticsWindow* openStatistics() {
        m_window->command(ids::cmd::Statistics);
        auto* window = m_window->findChild<StatisticsWindow*>();
        if (window != nullptr && window->reading()) {
            SignalWait done(window, &StatisticsWindow::readingFinished);
            EXPECT_TRUE(done.wait(10000));
        }
        return window;
    }

    QTemporaryDir m_dir;
    AppState m_state;
    const InsightModule* m_module = linkedInsightModule();
    std::shared_ptr<ScriptedMessageBoxes> m_boxes;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(InsightWindowsTest, WithoutTheModuleBothItemsSayWhatIsMissing) {
    m_module = nullptr;
    for (const int command : {ids::cmd::Statistics, ids::cmd::CostCalculator}) {
        m_boxes->clear();
        m_window->command(command);
        ASSERT_EQ(m_boxes->shown().size(), 1U) << command;
        EXPECT_EQ(m_boxes->shown()[0].kind, Kind::Warning);
        EXPECT_TRUE(m_boxes->shown()[0].text.contains(QLatin1String(kInsightModuleFile)));
        EXPECT_EQ(m_window->findChild<StatisticsWindow*>(), nullptr);
        EXPECT_EQ(m_window->findChild<CostCalculatorWindow*>(), nullptr);
    }
}

// The module as the program loads it, with its own copy of the windows' code.
TEST(InsightModuleTest, TheBuiltModuleOpensBothWindows) {
    QTemporaryDir empty;
    EXPECT_EQ(loadInsightModule({{empty.path(), empty.path()}}), nullptr);
    QString problem;
    const InsightModule* module = loadInsightModule(
        {{QStringLiteral(VARNOLI_INSIGHT_MODULE_DIR), QStringLiteral(VARNOLI_INSIGHT_MODULE_DIR)}},
        &problem);
    EXPECT_EQ(problem, QString());
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module, linkedInsightModule());
    QWidget owner;
    int helpPanel = 0;
    const auto help = [&helpPanel](int panel) { helpPanel = panel; };
    QWidget* statistics = module->openStatistics(
        &owner, [&empty] { return empty.filePath(QStringLiteral("none.log")); }, help, nullptr, {});
    ASSERT_NE(statistics, nullptr);
    EXPECT_EQ(statistics->windowTitle(), QStringLiteral("Auswertung"));
    EXPECT_EQ(module->openStatistics(&owner, {}, help, nullptr, {}), statistics);
    QWidget* calculator = module->openCostCalculator(&owner, help, {}, 0, -1, {});
    ASSERT_NE(calculator, nullptr);
    EXPECT_EQ(calculator->windowTitle(), QStringLiteral("Kosten berechnen"));
    for (QPushButton* button : calculator->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("&Hilfe")) {
            button->click();
        }
    }
    EXPECT_EQ(helpPanel, 111);
}

TEST_F(InsightWindowsTest, StatisticsAgreeWithTheLogAndFollowItOnRefresh) {
    const auto yes = [](const QString&) { return true; };
    ASSERT_EQ(m_state.callLog.appendCallToLog(loggedCall(20, 7, "Oma"), yes),
              AppendOutcome::Logged);
    ASSERT_EQ(m_state.callLog.appendCallToLog(loggedCall(21, 3, "Büro"), yes),
              AppendOutcome::Logged);
    QFile log(m_state.callLog.logPath());
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write("Notiz: Rechnung geprüft\r\n");
    log.close();

    StatisticsWindow* window = openStatistics();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Auswertung"));
    m_state.callLog.readLogTotals();
    EXPECT_EQ(window->entries()->totals.units, m_state.callLog.totalUnits());
    EXPECT_EQ(window->entries()->totals.costs, m_state.callLog.totalCosts());
    EXPECT_EQ(window->summary().total.costs, m_state.callLog.totalCosts());
    EXPECT_TRUE(window->statusText().contains(QStringLiteral("1 Zeile ist kein Eintrag")))
        << window->statusText().toStdString();

    // Choosing the item again raises the same window.
    EXPECT_EQ(openStatistics(), window);
    EXPECT_EQ(m_window->findChildren<StatisticsWindow*>().size(), 1);

    // A call logged while the window is open appears after "Aktualisieren".
    ASSERT_EQ(m_state.callLog.appendCallToLog(loggedCall(22, 1, "neu"), yes),
              AppendOutcome::Logged);
    EXPECT_EQ(window->entriesModel()->rowCount(), 2);
    SignalWait done(window, &StatisticsWindow::readingFinished);
    window->findChild<QPushButton*>(QStringLiteral("refresh"))->click();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(window->entriesModel()->rowCount(), 3);
    EXPECT_EQ(window->entries()->totals.units, m_state.callLog.totalUnits());

    // Sorting by costs, highest first, then filtering by the search text.
    LogEntriesModel* model = window->entriesModel();
    model->sort(LogEntriesModel::Costs, Qt::DescendingOrder);
    EXPECT_EQ(model->index(0, LogEntriesModel::Costs).data().toString(), QStringLiteral("0.84"));
    EXPECT_EQ(model->index(2, LogEntriesModel::Costs).data().toString(), QStringLiteral("0.12"));
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("search"));
    search->setText(QStringLiteral("büro"));
    EXPECT_TRUE(eventually([&] { return model->rowCount() == 1; }));
    EXPECT_EQ(model->index(0, LogEntriesModel::Info).data().toString(), QStringLiteral("Büro"));
    EXPECT_EQ(window->summary().total.units, 3U);
}

TEST_F(InsightWindowsTest, ExportWritesSpreadsheetCsvAndAFailureKeepsTheOldFile) {
    const auto yes = [](const QString&) { return true; };
    ASSERT_EQ(m_state.callLog.appendCallToLog(loggedCall(20, 7, "Oma; Opa"), yes),
              AppendOutcome::Logged);
    StatisticsWindow* window = openStatistics();
    ASSERT_NE(window, nullptr);
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("export.csv"));
    QString suggested;
    window->setSaveFileChooser([&](const QString& name) {
        suggested = name;
        return path;
    });
    window->exportEntries();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), entriesCsv(*window->entries(), window->entriesModel()->rows()));
    file.close();
    EXPECT_TRUE(suggested.endsWith(QStringLiteral(".csv")));
    EXPECT_TRUE(m_boxes->shown().empty());

    window->setSaveFileChooser(
        [&](const QString&) { return QDir(m_dir.path()).filePath(QStringLiteral("no/x.csv")); });
    window->exportMonths();
    ASSERT_EQ(m_boxes->shown().size(), 1U);
    EXPECT_EQ(m_boxes->shown()[0].kind, Kind::Warning);
    EXPECT_TRUE(m_boxes->shown()[0].text.contains(QStringLiteral("no/x.csv")));

    // Cancelled save dialog: nothing written, nothing said.
    window->setSaveFileChooser([](const QString&) { return QString(); });
    window->exportMonths();
    EXPECT_EQ(m_boxes->shown().size(), 1U);
}

TEST_F(InsightWindowsTest, BadLogsGiveAMessageOrAnEmptyTable) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* message;
    };
    const QString path = m_state.callLog.logPath();
    const std::vector<Case> cases{
        {"missing", [&] { QFile::remove(path); }, "existiert nicht"},
        {"folder",
         [&] {
             QFile::remove(path);
             QDir().mkpath(path);
         },
         "keine Datei"},
        {"empty",
         [&] {
             QDir().rmdir(path);
             writeLog({});
         },
         "Angezeigt: 0 von 0"},
        {"garbage",
         [&] { writeLog(QByteArray(100000, '\xFF') + QByteArray("\n\0\0\n==\n1.2", 11)); },
         "Zeilen sind keine"},
    };
    StatisticsWindow* window = nullptr;
    for (const Case& c : cases) {
        c.make();
        if (window == nullptr) {
            window = openStatistics();
        } else {
            SignalWait done(window, &StatisticsWindow::readingFinished);
            window->refresh();
            ASSERT_TRUE(done.wait(10000)) << c.what;
        }
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->statusText().contains(QString::fromUtf8(c.message)))
            << c.what << ": " << window->statusText().toStdString();
        EXPECT_EQ(window->entriesModel()->rowCount(), 0) << c.what;
    }
}

struct ToolCall {
    CallQuery query;
    QStringList args;
};

std::vector<QString> toolLines(const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral(VARNOLI_TARIF_EXE), args);
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    std::vector<QString> lines;
    for (const QString& line : QString::fromUtf8(tool.readAllStandardOutput()).split('\n')) {
        if (!line.isEmpty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

CallQuery queryOf(int button, DateTime begin, std::uint32_t seconds, int country = -1,
                  bool holiday = false) {
    CallQuery q;
    q.button = button;
    q.begin = begin;
    q.durationSeconds = seconds;
    q.country = country;
    q.holidayBox = holiday;
    return q;
}

// The window shows exactly what varnoli-tarif prints for the same call.
TEST_F(InsightWindowsTest, CalculatorAgreesWithTheTariffTool) {
    QTemporaryDir toolDir;
    ASSERT_TRUE(toolDir.isValid());
    OwnTariff own;
    setRecordText(own.name, QStringLiteral("Firmennetz"), kTariffNameMax);
    for (std::size_t h = 0; h < own.hours.size(); ++h) {
        own.hours[h].unitSeconds = h < 8 ? 120.0F : 45.5F;
        own.hours[h].unitPrice = 0.0875F;
    }
    m_state.ownTariffs[0] = own;
    m_state.settings.tariffCount = 1;
    const QString tariffFile = toolDir.filePath(QStringLiteral("tarife.dat"));
    DataFiles files(toolDir.path());
    files.ownTariffs()[0] = own;
    ASSERT_TRUE(files.saveOwnTariffs(1));

    const std::vector<ToolCall> calls{
        {queryOf(ids::main::City, test::momentAt(18, 12, 1996, 10, 15, 0), 91),
         {"--art", "city", "--beginn", "1996-12-18T10:15:00", "--dauer", "91"}},
        // Across the change to the night band, on a Saturday.
        {queryOf(ids::main::Fern, test::momentAt(21, 12, 1996, 17, 58, 30), 600),
         {"--art", "fern", "--beginn", "1996-12-21T17:58:30", "--dauer", "600"}},
        // Over midnight into a holiday.
        {queryOf(ids::main::Region50, test::momentAt(24, 12, 1996, 23, 50, 0), 1800),
         {"--art", "region50", "--beginn", "1996-12-24T23:50:00", "--dauer", "1800"}},
        {queryOf(ids::main::Region200, test::momentAt(6, 5, 1997, 9, 0, 0), 75, -1, true),
         {"--art", "region200", "--beginn", "1997-05-06T09:00:00", "--dauer", "75", "--feiertag"}},
        {queryOf(ids::main::Abroad, test::momentAt(3, 1, 1997, 20, 0, 0), 400, 5),
         {"--land", "5", "--beginn", "1997-01-03T20:00:00", "--dauer", "400"}},
        {queryOf(ids::main::Abroad, test::momentAt(3, 1, 1997, 20, 0, 0), 0, 79),
         {"--land", "79", "--beginn", "1997-01-03T20:00:00", "--dauer", "0"}},
        {queryOf(ids::main::Own, test::momentAt(6, 1, 1997, 7, 58, 0), 300),
         {"--eigener", "0", "--tarifdatei", "", "--beginn", "1997-01-06T07:58:00", "--dauer",
          "300"}},
    };
    m_window->command(ids::cmd::CostCalculator);
    auto* window = m_window->findChild<CostCalculatorWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    for (const ToolCall& c : calls) {
        QStringList args = c.args;
        if (const qsizetype at = args.indexOf(QStringLiteral("--tarifdatei")); at >= 0) {
            args[at + 1] = tariffFile;
        }
        const std::vector<QString> expected = toolLines(args << QStringLiteral("--verlauf"));
        ASSERT_GE(expected.size(), 3U);

        SignalWait shown(window, &CostCalculatorWindow::quoteShown);
        window->setQuery(c.query);
        ASSERT_TRUE(shown.wait(10000)) << args.join(' ').toStdString();
        // A later run may already be under way; wait until the inputs' own result is shown.
        while (window->logLineText() != expected[0] && shown.wait(2000)) {
        }
        EXPECT_EQ(window->logLineText(), expected[0]) << args.join(' ').toStdString();
        EXPECT_EQ(QStringLiteral("Einheiten: ") + window->unitsText(), expected[1]);
        EXPECT_EQ(QStringLiteral("Kosten: ") + window->costsText(), expected[2]);
        UnitHistoryModel* history = window->historyModel();
        ASSERT_EQ(static_cast<std::size_t>(history->rowCount()), expected.size() - 3);
        for (int row = 0; row < history->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < 4; ++column) {
                cells << history->index(row, column).data().toString();
            }
            EXPECT_EQ(cells.join(QStringLiteral("  ")) + QStringLiteral(" DM"),
                      expected[static_cast<std::size_t>(row) + 3]);
        }
    }
}

TEST_F(InsightWindowsTest, CheapestGridMatchesSingleQuotesAndSkipsThePast) {
    m_window->command(ids::cmd::CostCalculator);
    auto* window = m_window->findChild<CostCalculatorWindow*>();
    ASSERT_NE(window, nullptr);
    const CallQuery q = queryOf(ids::main::Fern, test::momentAt(18, 12, 1996, 10, 15, 0), 3600);
    SignalWait grid(window, &CostCalculatorWindow::gridShown);
    window->setQuery(q);
    ASSERT_TRUE(grid.wait(20000));
    while (grid.wait(1000)) {
    }
    const auto& costs = window->gridCosts();
    ASSERT_EQ(costs.size(), static_cast<std::size_t>(kGridDays * 24));
    for (int hour = 0; hour <= 10; ++hour) {
        EXPECT_FALSE(costs[static_cast<std::size_t>(hour)].has_value()) << hour;
    }
    for (const int cell : {11, 23, 24 + 3, 3 * 24 + 12, kGridDays * 24 - 1}) {
        CallQuery at = q;
        at.begin = dateTimeAt(absoluteMs(test::momentAt(18, 12, 1996, 0, 0, 0)) +
                              std::int64_t{cell} * 3'600'000);
        ASSERT_TRUE(costs[static_cast<std::size_t>(cell)].has_value()) << cell;
        EXPECT_EQ(*costs[static_cast<std::size_t>(cell)], quoteCall(at).record.costs) << cell;
    }
    // A one-hour call costs less at night than in the morning.
    EXPECT_LT(*costs[24 + 3], *costs[24 + 10]);
}

// The table's sort against a plain stable sort by the same fields, for every column and both
// orders, over rows with many ties, texts alike in their first bytes and values too large
// for a sort key.
TEST(LogEntriesModelTest, EveryColumnSortsAsAStableSortByItsFields) {
    for (const bool hugeValues : {false, true}) {
        auto entries = std::make_shared<LogEntries>();
        entries->places = {QStringLiteral("Region 50"), QStringLiteral("City"),
                           QStringLiteral("Ärmelkanal"), QStringLiteral("Fern")};
        // Alike in their first 8 and 16 bytes, 8 bytes long, a zero byte a hand-edited log
        // may hold.
        const QByteArray infos[] = {"Anruf bei Familie Mustermann",
                                    "Anruf bei Familie Musterfrau",
                                    "Anruf bei Familie",
                                    "Anruf be",
                                    "Anruf b",
                                    "",
                                    "\xc3\x84rger",
                                    QByteArray("Anruf b\0", 8),
                                    QByteArray("Anruf\0", 6)};
        std::uint32_t seed = 7;
        for (std::uint32_t i = 0; i < 2000; ++i) {
            seed = seed * 1103515245U + 12345U;
            const std::uint32_t r = seed >> 8;
            LogRow e;
            e.day = 1 + r % 3;
            e.month = 1 + r / 3 % 2;
            e.year = hugeValues && i == 500 ? 70000 : 1996 + r / 7 % 2;
            e.startHour = hugeValues && i == 900 ? 300 : r / 11 % 3;
            e.startMinute = r / 13 % 2;
            e.durationSeconds = hugeValues && i == 1 ? ~std::uint64_t{0} : r / 17 % 9;
            e.units = r / 19 % 5;
            e.costs = Money::fromCents(static_cast<std::int64_t>(r / 23 % 7) - 3);
            e.place = r / 29 % 4;
            const QByteArray& info = infos[r / 31 % std::size(infos)];
            e.infoOffset = static_cast<std::uint32_t>(entries->texts.size());
            e.infoSize = static_cast<std::uint32_t>(info.size());
            entries->texts += info;
            e.lineNumber = i;
            entries->entries.push_back(e);
        }
        const LogEntries& all = *entries;
        const auto fields = [&all](int column, const LogRow& e) {
            const QByteArray info(all.texts.constData() + e.infoOffset,
                                  static_cast<qsizetype>(e.infoSize));
            switch (column) {
            case LogEntriesModel::Date:
                return QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(e.year, 6, 10, QChar(u'0'))
                    .arg(e.month, 3, 10, QChar(u'0'))
                    .arg(e.day, 3, 10, QChar(u'0'))
                    .arg(e.startHour, 3, 10, QChar(u'0'))
                    .arg(e.startMinute, 3, 10, QChar(u'0'))
                    .arg(e.startSecond, 3, 10, QChar(u'0'));
            case LogEntriesModel::Begin:
                return QStringLiteral("%1 %2 %3")
                    .arg(e.startHour, 3, 10, QChar(u'0'))
                    .arg(e.startMinute, 3, 10, QChar(u'0'))
                    .arg(e.startSecond, 3, 10, QChar(u'0'));
            case LogEntriesModel::Duration:
                return QStringLiteral("%1").arg(e.durationSeconds, 20, 10, QChar(u'0'));
            case LogEntriesModel::Units:
                return QStringLiteral("%1").arg(e.units, 10, 10, QChar(u'0'));
            case LogEntriesModel::Costs:
                return QStringLiteral("%1").arg(e.costs.millionths() + 1000000000, 12, 10,
                                                QChar(u'0'));
            case LogEntriesModel::Place: {
                // Ranks in collation order, as the table shows the names.
                int rank = 0;
                for (const QString& other : all.places) {
                    rank += other.localeAwareCompare(all.places[e.place]) < 0 ? 1 : 0;
                }
                return QString::number(rank);
            }
            default:
                return QString::fromLatin1(info.toHex());
            }
        };
        std::vector<std::uint32_t> start(all.entries.size());
        for (std::uint32_t i = 0; i < start.size(); ++i) {
            start[i] = (i * 7919U) % static_cast<std::uint32_t>(start.size());
        }
        for (int column = 0; column < LogEntriesModel::ColumnCount; ++column) {
            std::vector<QString> key;
            for (const LogRow& e : all.entries) {
                key.push_back(fields(column, e));
            }
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                LogEntriesModel model;
                model.setEntries(entries, start);
                model.sort(column, order);
                std::vector<std::uint32_t> expected = start;
                std::stable_sort(
                    expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
                        return order == Qt::AscendingOrder ? key[a] < key[b] : key[b] < key[a];
                    });
                EXPECT_EQ(model.rows(), expected)
                    << "column " << column << " order " << order << " huge " << hugeValues;
            }
        }
    }
}

// At the window's first size the cost axis's title is not cut short.
TEST_F(InsightWindowsTest, CheapestGridChartHasRoomForItsAxisTitle) {
    m_window->command(ids::cmd::CostCalculator);
    auto* window = m_window->findChild<CostCalculatorWindow*>();
    ASSERT_NE(window, nullptr);
    SignalWait grid(window, &CostCalculatorWindow::gridShown);
    window->setQuery(queryOf(ids::main::City, test::momentAt(18, 12, 1996, 10, 15, 0), 300));
    ASSERT_TRUE(grid.wait(20000));
    while (grid.wait(1000)) {
    }
    auto* view = window->findChild<QChartView*>(QStringLiteral("gridChart"));
    ASSERT_NE(view, nullptr);
    view->window()->show();
    QCoreApplication::processEvents();
    QChart* chart = view->chart();
    const QList<QAbstractAxis*> axes = chart->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    EXPECT_GE(chart->plotArea().height(),
              QFontMetrics(axes.front()->titleFont()).horizontalAdvance(axes.front()->titleText()))
        << axes.front()->titleText().toStdString() << " in " << view->height();
}

} // namespace
} // namespace varnoli
