// The statistics window and the cost calculator, opened from the main window's menu.
#include "app/cost_alarms.h"
#include "app/main_window.h"
#include "dialogs/comparison_page.h"
#include "dialogs/cost_calculator_window.h"
#include "dialogs/insight_formats.h"
#include "dialogs/insight_module.h"
#include "dialogs/insight_window_frame.h"
#include "dialogs/statistics_charts.h"
#include "dialogs/statistics_export.h"
#include "dialogs/statistics_window.h"
#include "engine/simulation.h"
#include "platform/template_window.h"
#include "store/app_state.h"
#include "store/csv_export.h"
#include "store/data_files.h"
#include "store/log_lines.h"
#include "store/places.h"
#include "testing/fakes.h"
#include "testing/window_fixtures.h"
#include "tests/support/memory_limit.h"
#include "tests/support/mnemonics.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/moments.h"

#include <QAbstractAxis>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <set>

namespace varnoli {
namespace {

using Kind = ScriptedMessageBoxes::Kind;

// Counts a signal's emissions and waits for the next one, as the event loop delivers them.
class SignalWait {
public:
    // The lambda is connected with m_loop as its context, so the connection ends when this object
    // goes out of scope. It has to be built before the action that triggers the signal, because an
    // emission before the constructor runs isn't counted.
    template <typename Sender, typename Signal>
    SignalWait(Sender* sender, Signal signal) {
        // The count and the quit are separate on purpose. A quit that arrives while m_loop isn't
        // running doesn't stop a later exec(), so without m_count an early emission would be lost
        // and wait() would run to its timeout.
        QObject::connect(sender, signal, &m_loop, [this] {
            ++m_count;
            m_loop.quit();
        });
    }
    // True for an emission since the last wait, or one within ms.
    bool wait(int ms) {
        // The loop is entered just when nothing new has come since the last wait. After an
        // emission that has already been counted, wait() returns true at once and runs no events.
        if (m_count == m_consumed) {
            QTimer::singleShot(ms, &m_loop, &QEventLoop::quit);
            m_loop.exec();
        }
        // exec() ends for the signal and for the timer alike, so the return value is taken from
        // the counts. They are still equal when the timer ended it.
        if (m_count == m_consumed) {
            return false;
        }
        // All emissions so far are used up together: after three signals in a row the next wait()
        // returns true once, and the one after that needs a fourth signal.
        m_consumed = m_count;
        return true;
    }

private:
    QEventLoop m_loop;
    int m_count = 0;
    int m_consumed = 0;
};

// Polls for a condition that has no signal to wait on. It runs pending events for up to 20 ms a
// round, so queued results and timers can change what the condition sees, and gives up after ms.
// It returns at once if the condition already holds.
template <typename Condition>
bool eventually(Condition condition, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Asked once more after the loop, so a condition that came true in the last round of events
    // counts even when the time is up.
    return condition();
}

// Builds a three-minute call in December 1996 at a fixed 12 pfennigs a unit, so the expected sums
// in the tests can be worked out by hand: 1 unit is 0.12, 3 units are 0.36, 7 units are 0.84. The
// start time is the same for all of them; just day, units and text vary.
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

// "hh:mm:ss" with an optional fraction after "," or ".", in milliseconds; -1 if it is none.
qint64 clockMs(const QString& text) {
    const QStringList parts = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).split(':');
    if (parts.size() != 3) {
        return -1;
    }
    // llround instead of a cast, since a fraction times 1000 can land just below the whole
    // millisecond and would be cut to one less.
    return parts[0].toLongLong() * 3'600'000 + parts[1].toLongLong() * 60'000 +
           std::llround(parts[2].toDouble() * 1000.0);
}

// "45.500 s" in milliseconds.
qint64 secondsMs(const QString& text) {
    // Without the " s" ending the result is -1. clockMs also returns -1 for a text it can't split,
    // so two unreadable texts would compare equal; the calculator test checks the tool's line for
    // four fields before it gets here.
    return text.endsWith(QStringLiteral(" s")) ? std::llround(text.chopped(2).toDouble() * 1000.0)
                                               : -1;
}

// Shared ground for the tests that go through the main window: a temporary folder that serves for
// all the program's places, an application state with its data files there, and scripted message
// boxes in place of real ones. The tests send menu commands and then look up the opened window
// among the main window's children.
class InsightWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv("VARNOLI_PROGRAM_DIR");
        ASSERT_TRUE(m_dir.isValid());
        // The places and the data files are pointed at the temporary folder before the main window
        // is built, so that nothing it does at its start touches the real user's files.
        setPlaces(Places{m_dir.path(), m_dir.path(), m_dir.path()});
        m_state.dataFiles = DataFiles(m_dir.path());
        MainWindowServices s = test::fakeServices([] { return test::wednesdayMorning(); });
        // Reads m_module at the moment of the call, not now. That lets a test set m_module to null
        // after the window has been built and still have the next menu command find no module.
        s.insight = [this] { return m_module; };
        // Keeps a second owner of the same message box object that the window uses, so the tests
        // can read what was shown. The static cast relies on fakeServices() having put a
        // ScriptedMessageBoxes there.
        m_boxes = std::static_pointer_cast<ScriptedMessageBoxes>(s.messages);
        m_window = std::make_unique<MainWindow>(m_state, s);
        m_window->postInit();
    }
    void TearDown() override {
        // The window goes first, while the places and m_state still exist: what it does on its way
        // out must still land in the temporary folder.
        m_window.reset();
        setPlaces(Places{});
    }

    // Replaces the whole log with the given bytes, without the checks or line format of
    // appendCallToLog, so broken content can be put in as well. An empty argument leaves a file of
    // zero bytes.
    void writeLog(const QByteArray& bytes) {
        QFile file(m_state.callLog.logPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Sends the menu command and returns when the log has been read, so the caller can check
    // figures at once. A second call while the window is open gives back the same window. The
    // result may be null, which callers check with ASSERT; here EXPECT is used, as ASSERT can't
    // stand in a function that returns a value.
    StatisticsWindow* openStatistics() {
        m_window->command(ids::cmd::Statistics);
        auto* window = m_window->findChild<StatisticsWindow*>();
        // A reading that is already over sends no further signal, so waiting without this question
        // would cost ten seconds and fail. No event loop runs between the question and the
        // connection, so a signal the event loop delivers can't slip through between them.
        if (window != nullptr && window->reading()) {
            SignalWait done(window, &StatisticsWindow::readingFinished);
            EXPECT_TRUE(done.wait(10000));
        }
        return window;
    }

    // Members are destroyed in reverse order: the window before the message boxes, the state and
    // the folder they work with. New members that the window uses belong above m_window.
    QTemporaryDir m_dir;
    AppState m_state;
    // The module linked into the test program itself. It shares the classes the tests name, which
    // is what makes findChild<StatisticsWindow*>() and the like work here.
    const InsightModule* m_module = linkedInsightModule();
    std::shared_ptr<ScriptedMessageBoxes> m_boxes;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(InsightWindowsTest, WithoutTheModuleBothItemsSayWhatIsMissing) {
    // The window already exists, but its service looks at m_module afresh on the next command, so
    // this is enough to take the module away.
    m_module = nullptr;
    for (const int command : {ids::cmd::Statistics, ids::cmd::CostCalculator}) {
        // Cleared for each command, so that the count of one below belongs to this command and not
        // to the one before.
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
    // Declared before the owner widget, and so destroyed after it: the statistics window is opened
    // under the owner and its path function refers to this folder.
    QTemporaryDir empty;
    // Both search folders are empty, so the answer is null, and the call must cope without the
    // second argument for the problem text.
    EXPECT_EQ(loadInsightModule({{empty.path(), empty.path()}}), nullptr);
    QString problem;
    const InsightModule* module = loadInsightModule(
        {{QStringLiteral(VARNOLI_INSIGHT_MODULE_DIR), QStringLiteral(VARNOLI_INSIGHT_MODULE_DIR)}},
        &problem);
    EXPECT_EQ(problem, QString());
    ASSERT_NE(module, nullptr);
    // If the loader gave back the linked module, the test would pass without having loaded
    // anything. The two pointers have to differ.
    ASSERT_NE(module, linkedInsightModule());
    QWidget owner;
    int helpPanel = 0;
    const auto help = [&helpPanel](int panel) { helpPanel = panel; };
    // The log named here doesn't exist; the window must open all the same. The windows are handled
    // as plain QWidget pointers, since the module brings its own copy of their classes.
    QWidget* statistics = module->openStatistics(
        &owner, [&empty] { return empty.filePath(QStringLiteral("none.log")); }, help, nullptr, {},
        {});
    ASSERT_NE(statistics, nullptr);
    EXPECT_EQ(statistics->windowTitle(), QStringLiteral("Auswertung"));
    // Asking again for the same owner gives the window that is already open, even with an empty
    // path function.
    EXPECT_EQ(module->openStatistics(&owner, {}, help, nullptr, {}, {}), statistics);
    QWidget* calculator = module->openCostCalculator(&owner, help, {}, 0, -1, {}, {});
    ASSERT_NE(calculator, nullptr);
    EXPECT_EQ(calculator->windowTitle(), QStringLiteral("Kosten berechnen"));
    // Searched by its text with the mnemonic sign. If no such button exists nothing is clicked,
    // helpPanel stays 0 and the check after the loop fails.
    for (QPushButton* button : calculator->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("&Hilfe")) {
            button->click();
        }
    }
    EXPECT_EQ(helpPanel, 111);
}

// Two steps with the same window: one call of one unit, then a second of two units. The noun
// changes with the count, "1 Eintrag" to "2 Einträgen" and "1 Einheit" to "3 Einheiten", and the
// sums go from 0.12 to (1 + 2) * 0.12 = 0.36.
TEST_F(InsightWindowsTest, StatusLineSaysOneEntryAndOneUnitInTheSingular) {
    const auto yes = [](const QString&) { return true; };
    ASSERT_EQ(m_state.callLog.appendCallToLog(loggedCall(20, 1, "Oma"), yes),
              AppendOutcome::Logged);
    StatisticsWindow* window = openStatistics();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statusText(),
              QString::fromUtf8("Angezeigt: 1 von 1 Eintrag, 1 Einheit, 0.12 DM · Logdatei: 1 "
                                "Einheit, 0.12 DM"));
    // A reader hears the line, not only its name.
    auto* status = window->findChild<QLabel*>(QStringLiteral("status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name),
              QStringLiteral("Stand: ") + window->statusText());
    ASSERT_EQ(m_state.callLog.appendCallToLog(loggedCall(21, 2, "Büro"), yes),
              AppendOutcome::Logged);
    // Connected before refresh() so that a reading which ends quickly isn't missed. The same order
    // is needed wherever a test triggers work and waits for its signal.
    SignalWait done(window, &StatisticsWindow::readingFinished);
    window->refresh();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(window->statusText(),
              QString::fromUtf8("Angezeigt: 2 von 2 Einträgen, 3 Einheiten, 0.36 DM · "
                                "Logdatei: 3 Einheiten, 0.36 DM"));
}

// Follows one window through its life: first reading, a second opening, a refresh after a new
// call, sorting and searching. The steps build on each other, so the row counts and sums below
// depend on the calls logged before them.
TEST_F(InsightWindowsTest, StatisticsAgreeWithTheLogAndFollowItOnRefresh) {
    const auto yes = [](const QString&) { return true; };
    ASSERT_EQ(m_state.callLog.appendCallToLog(loggedCall(20, 7, "Oma"), yes),
              AppendOutcome::Logged);
    ASSERT_EQ(m_state.callLog.appendCallToLog(loggedCall(21, 3, "Büro"), yes),
              AppendOutcome::Logged);
    // Written past CallLog straight into the file, as a user's note in an editor would be. The two
    // real calls must still be counted, and this line has to be reported as one that isn't an
    // entry.
    QFile log(m_state.callLog.logPath());
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write("Notiz: Rechnung geprüft\r\n");
    log.close();

    StatisticsWindow* window = openStatistics();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Auswertung"));
    // Brings the log's own totals up to date from the file, so that the window's sums are compared
    // with a second, separate reading: 7 + 3 = 10 units.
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
    // Still two rows although the file now holds three calls: the table shows what was last read
    // and doesn't watch the file.
    EXPECT_EQ(window->entriesModel()->rowCount(), 2);
    SignalWait done(window, &StatisticsWindow::readingFinished);
    window->findChild<QPushButton*>(QStringLiteral("refresh"))->click();
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(window->entriesModel()->rowCount(), 3);
    // readLogTotals() isn't called again here, so the log's total must have moved with the append,
    // from 10 to 11 units, and the refreshed window must agree with it.
    EXPECT_EQ(window->entries()->totals.units, m_state.callLog.totalUnits());

    // Sorting by costs, highest first, then filtering by the search text.
    LogEntriesModel* model = window->entriesModel();
    // Three rows of 7, 3 and 1 units cost 0.84, 0.36 and 0.12, so the first and the last row prove
    // the order.
    model->sort(LogEntriesModel::Costs, Qt::DescendingOrder);
    EXPECT_EQ(model->index(0, LogEntriesModel::Costs).data().toString(), QStringLiteral("0.84"));
    EXPECT_EQ(model->index(2, LogEntriesModel::Costs).data().toString(), QStringLiteral("0.12"));
    auto* search = window->findChild<QLineEdit*>(QStringLiteral("search"));
    // Lower case against the logged "Büro", so the search has to ignore case for a text with an
    // umlaut too.
    search->setText(QStringLiteral("büro"));
    // The filter needn't have taken effect when setText() returns, so the row count is polled
    // instead of checked at once.
    EXPECT_TRUE(eventually([&] { return model->rowCount() == 1; }));
    EXPECT_EQ(model->index(0, LogEntriesModel::Info).data().toString(), QStringLiteral("Büro"));
    // The summary follows the filter: of the 11 units in the log just the 3 of the matching call
    // are left.
    EXPECT_EQ(window->summary().total.units, 3U);
}

// A count of one takes the singular: "1 Eintrag", "1 Einheit".
TEST_F(InsightWindowsTest, StatusSaysOneEntryInTheSingular) {
    ASSERT_EQ(m_state.callLog.appendCallToLog(loggedCall(20, 1, "Oma"),
                                              [](const QString&) { return true; }),
              AppendOutcome::Logged);
    StatisticsWindow* window = openStatistics();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->statusText().startsWith(
        QString::fromUtf8("Angezeigt: 1 von 1 Eintrag, 1 Einheit, 0.12 DM · Logdatei: 1 Einheit, "
                          "0.12 DM")))
        << window->statusText().toStdString();
}

// Goes through four saves with one window, replacing the chosen path each time: a good file, a
// folder that doesn't exist, a name without extension and a cancelled dialog. The message boxes
// are never cleared, so the count of one after the second save has to stay one to the end.
TEST_F(InsightWindowsTest, ExportWritesSpreadsheetCsvAndAFailureKeepsTheOldFile) {
    const auto yes = [](const QString&) { return true; };
    ASSERT_EQ(m_state.callLog.appendCallToLog(loggedCall(20, 7, "Oma; Opa"), yes),
              AppendOutcome::Logged);
    StatisticsWindow* window = openStatistics();
    ASSERT_NE(window, nullptr);
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("export.csv"));
    QString suggested;
    // Stands in for the file dialog, which would block the test. It keeps the suggested name so
    // that this can be checked as well.
    window->setSaveFileChooser([&](const QString& name) {
        suggested = name;
        return path;
    });
    window->exportEntries();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected bytes come from entriesCsv() with the rows in the table's present order, so
    // this checks that the window exports just what it shows; the CSV format itself isn't tested
    // here.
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

    // A name typed without an extension gets the filter's.
    window->setSaveFileChooser(
        [&](const QString&) { return QDir(m_dir.path()).filePath(QStringLiteral("monate")); });
    window->exportMonths();
    EXPECT_TRUE(QFile::exists(QDir(m_dir.path()).filePath(QStringLiteral("monate.csv"))));
    EXPECT_FALSE(QFile::exists(QDir(m_dir.path()).filePath(QStringLiteral("monate"))));
    EXPECT_EQ(m_boxes->shown().size(), 1U);

    // Cancelled save dialog: nothing written, nothing said.
    window->setSaveFileChooser([](const QString&) { return QString(); });
    window->exportMonths();
    EXPECT_EQ(m_boxes->shown().size(), 1U);
}

// An end while the export's file dialog is open closes it as "Abbruch": nothing is written,
// and the program ends.
TEST_F(InsightWindowsTest, EndDuringTheExportDialogCancelsIt) {
    const auto yes = [](const QString&) { return true; };
    ASSERT_EQ(m_state.callLog.appendCallToLog(loggedCall(20, 7, "Oma"), yes),
              AppendOutcome::Logged);
    StatisticsWindow* window = openStatistics();
    ASSERT_NE(window, nullptr);
    bool dialogOpen = false;
    // Registered before exportEntries(), which doesn't return while its dialog is open. No save
    // file chooser is set in this test, so a real QFileDialog comes up for this callback to act
    // on.
    test::whenModalOpen<QFileDialog>([&](QFileDialog& dialog) {
        dialogOpen = true;
        // With a file name chosen the dialog could be accepted. If the end of the program closed
        // it that way instead of cancelling, export.csv would appear and the check below would
        // fail.
        dialog.selectFile(QDir(m_dir.path()).filePath(QStringLiteral("export.csv")));
        m_window->endFromOutside();
    });
    window->exportEntries();
    // Without this the test would pass even if no dialog had ever opened.
    EXPECT_TRUE(dialogOpen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(m_window->endedInOrder());
    EXPECT_FALSE(QFile::exists(QDir(m_dir.path()).filePath(QStringLiteral("export.csv"))));
    EXPECT_TRUE(m_boxes->shown().empty());
}

// Puts a different broken log in place for each case and reads it with one and the same window, so
// it also shows that the window recovers from the case before. What the user sees is a message in
// the status line and a table without rows, not a message box.
TEST_F(InsightWindowsTest, BadLogsGiveAMessageOrAnEmptyTable) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* message;
    };
    const QString path = m_state.callLog.logPath();
    // The order matters, as each case starts from what the last one left: "folder" makes a
    // directory at the log's path, and "empty" has to remove that directory before it can write a
    // file there. The last log gives its byte array an explicit length, because the text holds
    // zero bytes and would otherwise end at the first of them.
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
    // The first case reads through the opening of the window, the later ones through refresh(), so
    // a missing log is met at the very start.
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

// One call in two forms: the query given to the window and the same call as arguments for the
// command line tool. Whoever changes one half must change the other, or the comparison fails.
struct ToolCall {
    CallQuery query;
    QStringList args;
};

// Runs the tariff tool to its end and returns what it printed, line by line. Empty lines are left
// out, so an index into the result counts lines with content. A failed run shows up as a test
// failure with the tool's error text, and the function still returns, perhaps with no lines; the
// caller checks the number.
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

// The country counts for calls abroad; the default of -1 is what the other kinds of call in these
// tests pass.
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
    // The same own tariff goes to both sides: into m_state for the window and, through a DataFiles
    // of its own in a separate folder, into a file for the tool. Comparing their results makes
    // sense only while the two are the same.
    QTemporaryDir toolDir;
    ASSERT_TRUE(toolDir.isValid());
    OwnTariff own;
    setRecordText(own.name, QStringLiteral("Firmennetz"), kTariffNameMax);
    // Hours 0 to 7 have units of 120 s, hours 8 to 23 units of 45.5 s, so the band changes at
    // 08:00 and one length has a fraction. The price of 0.0875 needs four decimals, which shows
    // any rounding to pfennigs on the way to the table.
    for (std::size_t h = 0; h < own.hours.size(); ++h) {
        own.hours[h].unitSeconds = h < 8 ? 120.0F : 45.5F;
        own.hours[h].unitPrice = 0.0875F;
    }
    m_state.ownTariffs[0] = own;
    m_state.settings.tariffCount = 1;
    const QString tariffFile = toolDir.filePath(QStringLiteral("tarife.dat"));
    DataFiles files(toolDir.path());
    files.ownTariffs()[0] = own;
    files.saveOwnTariffs(1);
    // Checks that saving really wrote a record of the expected size; otherwise a missing or short
    // file would show up later as a puzzling difference between the tool and the window.
    ASSERT_EQ(QFile(tariffFile).size(), 232);

    // The calls are chosen for their edges: a change of band, midnight into a holiday, the ticked
    // holiday box, a call of 0 seconds, and an own tariff from 07:58:00, where a unit of 120 s
    // ends exactly at 08:00:00 as the length changes.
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
        // The list leaves the value after "--tarifdatei" open; it is filled in here on a copy of
        // the arguments, as the path lies in this run's temporary folder. Calls without that
        // option skip the step.
        if (const qsizetype at = args.indexOf(QStringLiteral("--tarifdatei")); at >= 0) {
            args[at + 1] = tariffFile;
        }
        const std::vector<QString> expected = toolLines(args << QStringLiteral("--verlauf"));
        // The first three lines are the log line, the units and the costs, and the rest is one
        // line for each unit. With fewer than three lines the indexes below would reach past the
        // end, and size() - 3 would wrap round.
        ASSERT_GE(expected.size(), 3U);

        // Made anew for each call and before setQuery(), so results of the previous call don't
        // count as an answer to this one.
        SignalWait shown(window, &CostCalculatorWindow::quoteShown);
        window->setQuery(c.query);
        ASSERT_TRUE(shown.wait(10000)) << args.join(' ').toStdString();
        // A later run may already be under way; wait until the inputs' own result is shown.
        while (window->logLineText() != expected[0] && shown.wait(2000)) {
        }
        EXPECT_EQ(window->logLineText(), expected[0]) << args.join(' ').toStdString();
        EXPECT_EQ(QStringLiteral("Einheiten: ") + window->unitsText(), expected[1]);
        EXPECT_EQ(QStringLiteral("Kosten: ") + window->costsText(), expected[2]);
        // A reader hears each figure with its name, not the name alone.
        for (const auto& [label, caption] : {std::pair{"units", "Einheiten"},
                                             {"costs", "Kosten in DM"},
                                             {"logLine", "Logzeile"}}) {
            auto* shownIn = window->findChild<QLabel*>(QString::fromLatin1(label));
            ASSERT_NE(shownIn, nullptr);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(shownIn)->text(QAccessible::Name),
                      QString::fromUtf8(caption) + QStringLiteral(": ") + shownIn->text());
        }
        UnitHistoryModel* history = window->historyModel();
        // The number of rows must match first, since the loop below uses the row as an index into
        // the tool's lines.
        ASSERT_EQ(static_cast<std::size_t>(history->rowCount()), expected.size() - 3);
        // The tool writes "1  00:01:04.500  45.500 s  0.0875 DM"; the window the same
        // figures in the clock's format.
        for (int row = 0; row < history->rowCount(); ++row) {
            // Two spaces part the columns and a single one stands before "s" and "DM", so
            // splitting at two spaces keeps each figure with its unit and gives exactly four
            // fields.
            const QStringList tool =
                expected[static_cast<std::size_t>(row) + 3].split(QStringLiteral("  "));
            ASSERT_EQ(tool.size(), 4) << expected[static_cast<std::size_t>(row) + 3].toStdString();
            const auto cell = [&](int column) {
                return history->index(row, column).data().toString();
            };
            EXPECT_EQ(cell(0), tool[0]);
            // Times are compared in milliseconds, not as text, because the two write the fraction
            // differently. chopped(3) further down takes " DM" off the price for the same reason,
            // and the numbers are compared.
            EXPECT_EQ(clockMs(cell(1)), clockMs(tool[1])) << cell(1).toStdString();
            EXPECT_EQ(clockMs(cell(2)), secondsMs(tool[2])) << cell(2).toStdString();
            EXPECT_EQ(cell(3).toDouble(), tool[3].chopped(3).toDouble()) << cell(3).toStdString();
        }
    }
}

// Checks the grid of costs by start hour against quotes made one by one. Cell n stands for a start
// n hours after midnight of the query's day, so cell 24 + 3 is 03:00 on the next day.
TEST_F(InsightWindowsTest, CheapestGridMatchesSingleQuotesAndSkipsThePast) {
    m_window->command(ids::cmd::CostCalculator);
    auto* window = m_window->findChild<CostCalculatorWindow*>();
    ASSERT_NE(window, nullptr);
    const CallQuery q = queryOf(ids::main::Fern, test::momentAt(18, 12, 1996, 10, 15, 0), 3600);
    SignalWait grid(window, &CostCalculatorWindow::gridShown);
    auto* busy = window->findChild<QProgressBar*>(QStringLiteral("gridBusy"));
    ASSERT_NE(busy, nullptr);
    // Starts the work and returns before any event has run. The checks up to the wait therefore
    // see the state right after the start, with the busy bar shown. isHidden() is asked because it
    // tells whether the bar itself was hidden, even while the page it stands on isn't in view.
    window->setQuery(q);
    // The grid shows that it works until its figures are there. The grid of the window's
    // first query is dropped, as every older run's is, so the first grid shown is q's.
    EXPECT_FALSE(busy->isHidden());
    ASSERT_TRUE(grid.wait(20000));
    EXPECT_TRUE(busy->isHidden());
    const auto& costs = window->gridCosts();
    ASSERT_EQ(costs.size(), static_cast<std::size_t>(kGridDays * 24));
    // The query begins at 10:15, so the hours from 0 to 10 of that day have already begun and hold
    // no value; 11 is the first that does.
    for (int hour = 0; hour <= 10; ++hour) {
        EXPECT_FALSE(costs[static_cast<std::size_t>(hour)].has_value()) << hour;
    }
    // Samples the first and the last hour left of the first day, a night hour, noon three days
    // later and the last cell of the grid, where an error in the day or hour index would show.
    for (const int cell : {11, 23, 24 + 3, 3 * 24 + 12, kGridDays * 24 - 1}) {
        CallQuery at = q;
        // Midnight of the query's day plus whole hours, worked out in milliseconds. Cell 3 * 24 +
        // 12 = 84 gives 12:00 on 21 December 1996. All else in the query stays the same, so the
        // single quote differs in its start alone.
        at.begin = dateTimeAt(absoluteMs(test::momentAt(18, 12, 1996, 0, 0, 0)) +
                              std::int64_t{cell} * 3'600'000);
        ASSERT_TRUE(costs[static_cast<std::size_t>(cell)].has_value()) << cell;
        EXPECT_EQ(*costs[static_cast<std::size_t>(cell)], quoteCall(at).record.costs) << cell;
    }
    // A one-hour call costs less at night than in the morning.
    EXPECT_LT(*costs[24 + 3], *costs[24 + 10]);
}

// Entries that fit in memory but whose table does not, and a log whose entries do not fit:
// the window says so instead of ending, shows no entries, and a log that fits shows as ever.
TEST(StatisticsWindowMemoryTest, WhatDoesNotFitIsSaidAndTheWindowStaysUsable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto many = std::make_shared<LogEntries>();
    LogRow row;
    row.day = 1;
    row.month = 12;
    row.year = 1996;
    // Two million rows are built before the limit applies, so the entries are in memory already
    // and just the table made from them has to find room. Line numbers start at 3, as they would
    // below a header line and a rule.
    for (std::uint32_t i = 0; i < 2'000'000; ++i) {
        row.units = 1 + i % 50;
        row.costs = Money::fromCents(12 * row.units);
        row.durationSeconds = i % 4000;
        row.lineNumber = i + 3;
        many->entries.push_back(row);
    }
    many->places = {QStringLiteral("City")};
    // A log whose texts alone take more than the headroom.
    const QString large = dir.filePath(QStringLiteral("gross.log"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray block = logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n";
        // Every text its own, so that none is kept once for many: one line, its number
        // written anew for each.
        QByteArray line = logEntryLine(loggedCall(
                              1, 1, "Kunde 0000000, Rückruf wegen der Rechnung vom Dezember")) +
                          "\r\n";
        // The place of the number within the line. It stays valid for the whole loop because
        // digits are overwritten one for one and the line never changes its length.
        const qsizetype digits = line.indexOf("0000000");
        ASSERT_GE(digits, 0);
        // The file grows only when a block is written, and the block is cleared right after, so
        // the loop ends with nothing left over. The limit of 80 MiB is well above the 48 MiB of
        // headroom.
        for (int i = 0; file.size() < 80 * 1024 * 1024; ++i) {
            // Writes i from the last digit to the first with leading zeros: 123 becomes 0000123.
            // Seven digits are far more than the lines an 80 MiB file of this length can hold, so
            // no number comes twice.
            for (int d = 6, v = i; d >= 0; --d, v /= 10) {
                line[digits + d] = static_cast<char>('0' + v % 10);
            }
            block += line;
            // Collects about 1 MiB before each write, which keeps the number of writes small while
            // the block itself stays small in memory.
            if (block.size() > 1 << 20) {
                ASSERT_EQ(file.write(block), block.size());
                block.clear();
            }
        }
    }
    const QString small = dir.filePath(QStringLiteral("klein.log"));
    {
        QFile file(small);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n" +
                   logEntryLine(loggedCall(2, 3, "Oma")) + "\r\n");
    }
    // Both must hold: the status line says what happened and the table is empty. A message above
    // half a table would mislead the user.
    const auto tooLarge = [](const StatisticsWindow& w) {
        return w.statusText().contains(QStringLiteral("zu groß für den freien Arbeitsspeicher")) &&
               w.entriesModel()->rowCount() == 0;
    };
    const auto readAgain = [](StatisticsWindow& w) {
        SignalWait done(&w, &StatisticsWindow::readingFinished);
        w.refresh();
        return done.wait(60000);
    };
    // The window gets a function that returns this variable, so assigning another path is enough
    // for the next refresh() to read another file.
    QString path = small;
    // Not shown: the child has none of the threads that Qt's painting shares its work with.
    StatisticsWindow window(
        nullptr, [&path] { return path; }, {}, nullptr);
    constexpr std::size_t kHeadroom = 48 * 1024 * 1024;
    // The function's result is the only thing that comes back from the limited run, so each step
    // has a number of its own: 2 for the table that doesn't fit, 3 for the small log after it, 4
    // for the large log and 5 for the small one at the end. 0 means that all four went well.
    EXPECT_EQ(test::withMemoryLimit(
                  kHeadroom,
                  [&] {
                      window.showEntries(many);
                      if (!tooLarge(window)) {
                          return 2;
                      }
                      if (!readAgain(window) || window.entriesModel()->rowCount() != 1) {
                          return 3;
                      }
                      // From here on it is the reading that runs out of room, not the table. The
                      // small log read afterwards shows that memory taken by the failed attempt
                      // was given back.
                      path = large;
                      if (!readAgain(window) || !tooLarge(window)) {
                          return 4;
                      }
                      path = small;
                      return readAgain(window) && window.entriesModel()->rowCount() == 1 ? 0 : 5;
                  }),
              0);
}

// The table's sort against a plain stable sort by the same fields, for every column and both
// orders, over rows with many ties, texts alike in their first bytes and values too large
// for a sort key.
TEST(LogEntriesModelTest, EveryColumnSortsAsAStableSortByItsFields) {
    // Runs everything twice. With ordinary values a sort may pack its fields into a compact key;
    // the second run puts in a few values that are too large for that, and the order has to be the
    // same as that of the plain sort.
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
        // A fixed seed and a simple generator give the same 2000 rows on every run, so a failure
        // can be repeated.
        std::uint32_t seed = 7;
        for (std::uint32_t i = 0; i < 2000; ++i) {
            seed = seed * 1103515245U + 12345U;
            // The low bits of such a generator repeat after a few steps, so the upper ones are
            // used. The different divisors below keep the fields from rising and falling together.
            const std::uint32_t r = seed >> 8;
            LogRow e;
            e.day = 1 + r % 3;
            e.month = 1 + r / 3 % 2;
            // 70000 doesn't fit into 16 bits, and the hour 300 below doesn't fit into 8. The
            // duration of row 1 is the largest 64-bit value. One row of each is enough, since a
            // single such value must not spoil the order of the others.
            e.year = hugeValues && i == 500 ? 70000 : 1996 + r / 7 % 2;
            e.startHour = hugeValues && i == 900 ? 300 : r / 11 % 3;
            e.startMinute = r / 13 % 2;
            e.durationSeconds = hugeValues && i == 1 ? ~std::uint64_t{0} : r / 17 % 9;
            e.units = r / 19 % 5;
            // From -3 to 3 pfennigs, so the sort also has to put negative amounts below zero.
            e.costs = Money::fromCents(static_cast<std::int64_t>(r / 23 % 7) - 3);
            e.place = r / 29 % 4;
            const QByteArray& info = infos[r / 31 % std::size(infos)];
            // The texts lie end to end in one array and a row holds offset and length. The length
            // decides where a text ends, which is why one with a zero byte in it can be stored at
            // all.
            e.infoOffset = static_cast<std::uint32_t>(entries->texts.size());
            e.infoSize = static_cast<std::uint32_t>(info.size());
            entries->texts += info;
            e.lineNumber = i;
            entries->entries.push_back(e);
        }
        const LogEntries& all = *entries;
        // Turns the fields that a column sorts by into one string whose plain comparison gives the
        // same order. Numbers are padded with zeros to a width that holds the largest value used:
        // 9 and 10 become "009" and "010". More significant fields come first, as year, month, day
        // and then the time for the date.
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
                // The shift of 1000000000 makes every amount positive before padding, as a minus
                // sign would upset the text order. -3 pfennigs are -30000 millionths and become
                // 000999970000, below 001000000000 for zero.
                return QStringLiteral("%1").arg(e.costs.millionths() + 1000000000, 12, 10,
                                                QChar(u'0'));
            case LogEntriesModel::Place: {
                // Ranks in collation order, as the table shows the names.
                int rank = 0;
                // The rank is the number of places whose names come before this one. With four
                // places it is a single digit from 0 to 3, so comparing it as text is correct.
                for (const QString& other : all.places) {
                    rank += other.localeAwareCompare(all.places[e.place]) < 0 ? 1 : 0;
                }
                return QString::number(rank);
            }
            default:
                // Two hex digits for each byte keep the order of the bytes, including zero bytes
                // and those above 127. A text that is the beginning of another comes first, as
                // "Anruf" does before "Anruf" with a zero byte.
                return QString::fromLatin1(info.toHex());
            }
        };
        // Starts from a shuffled order so that keeping ties in place can be told from sorting them
        // by row number. 7919 has no common factor with 2000, so each row number appears exactly
        // once: 0, 1919, 1838 and so on.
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
                // A new model for each column and order, filled in the same shuffled order, so no
                // earlier sort affects where ties end up.
                model.setEntries(entries, start);
                model.sort(column, order);
                std::vector<std::uint32_t> expected = start;
                std::stable_sort(
                    expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
                        // For the descending order the operands are swapped, not the result
                        // negated. Equal keys then still count as equal and keep their starting
                        // order; reversing an ascending result would turn the ties round.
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
    ASSERT_TRUE(grid.wait(20000)); // the query's grid: the first query's is dropped
    auto* view = window->findChild<QChartView*>(QStringLiteral("gridChart"));
    ASSERT_NE(view, nullptr);
    // The plot area has its real size only after the window has been shown and laid out, so the
    // events are run before it is measured.
    view->window()->show();
    QCoreApplication::processEvents();
    QChart* chart = view->chart();
    const QList<QAbstractAxis*> axes = chart->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    // The title of the vertical axis runs along its height, so the width of its text in the axis's
    // font is held against the height of the plot.
    EXPECT_GE(chart->plotArea().height(),
              QFontMetrics(axes.front()->titleFont()).horizontalAdvance(axes.front()->titleText()))
        << axes.front()->titleText().toStdString() << " in " << view->height();
}

// The axis of calls shows whole numbers, each once: with one call 0, 1, 2, not 0, 1, 1, 2.
TEST(StatisticsChartsTest, TheCallAxisStepsByWholeNumbers) {
    struct Case {
        std::uint64_t calls;
        std::uint64_t step;
    };
    // The steps listed are 1, 2 or 5 times a power of ten, the smallest that is at least a fifth
    // of the calls and never below 1: 7 / 5 = 1.4 gives 2, 24 / 5 = 4.8 gives 5 and 3600 / 5 = 720
    // gives 1000. The last case is the largest 64-bit count, where a careless sum would overflow.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{5, 1}, Case{7, 2}, Case{24, 5},
                         Case{3600, 1000}, Case{~std::uint64_t{0}, 5'000'000'000'000'000'000U}}) {
        SCOPED_TRACE(c.calls);
        EXPECT_EQ(wholeTickStep(c.calls), c.step);
        if (c.calls > 1'000'000) {
            continue;
        }
        LogSummary summary;
        // All calls fall into one hour, so the tallest bar is as high as the count in the case.
        summary.hours[9].calls = c.calls;
        std::unique_ptr<QChart> chart(hourCallsChart(summary));
        const QList<QAbstractAxis*> vertical = chart->axes(Qt::Vertical);
        ASSERT_EQ(vertical.size(), 1);
        auto* axis = qobject_cast<QValueAxis*>(vertical[0]);
        ASSERT_NE(axis, nullptr);
        // With dynamic ticks Qt places a mark at every multiple of the interval from the anchor
        // on. Anchor 0 and a whole step together are what keeps fractions off the axis.
        EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
        EXPECT_EQ(axis->tickAnchor(), 0.0);
        EXPECT_EQ(axis->tickInterval(), static_cast<double>(c.step));
        EXPECT_EQ(axis->min(), 0.0);
        // The end of the axis lies above the tallest bar and on a tick: for 7 calls in steps of 2
        // it must be an even number from 8 on.
        EXPECT_GT(axis->max(), static_cast<double>(c.calls));
        EXPECT_EQ(std::fmod(axis->max(), axis->tickInterval()), 0.0);
    }
}

TEST(InsightFormatsTest, AmountsTimesAndHoursAsTheProgramWritesThem) {
    struct Case {
        QString got;
        const char* want;
    };
    // The edges among these: half a pfennig is rounded away from zero, a negative time is shown as
    // zero, and 720 hours aren't wrapped at a day. A suffix is added only where the file name
    // itself has none, so the dot in a folder name doesn't count, and an empty path stays empty,
    // which keeps a cancelled dialog cancelled. A month that can't be read comes back unchanged.
    const Case cases[] = {
        {moneyText(Money::fromCents(12)), "0.12"},
        {moneyText(Money::fromMillionths(-3'495'000)), "-3.50"},
        {moneyText(Money::fromMillionths(120'000)), "0.12"},
        // A unit price keeps the digits the tariff gives, and two at least.
        {unitPriceText(Money::fromMillionths(120'000)), "0.12"},
        {unitPriceText(Money::fromMillionths(87'500)), "0.0875"},
        {unitPriceText(Money::fromMillionths(1'000'001)), "1.000001"},
        {unitPriceText(Money::fromMillionths(-50'000)), "-0.05"},
        {unitPriceText(Money{}), "0.00"},
        {clockText(0), "00:00:00"},
        {clockText(240'000), "00:04:00"},
        {clockText(64'500), "00:01:04.5"},
        {clockText(45'125), "00:00:45.125"},
        {clockText(3'723'000), "01:02:03"},
        {clockText(720LL * 3'600'000), "720:00:00"},
        {clockText(-5), "00:00:00"},
        {hourText(0), "0 Uhr"},
        {hourText(2), "2 Uhr"},
        {hourText(23), "23 Uhr"},
        {withCsvSuffix(QStringLiteral("/tmp/monate")), "/tmp/monate.csv"},
        {withCsvSuffix(QStringLiteral("/tmp/monate.csv")), "/tmp/monate.csv"},
        {withCsvSuffix(QStringLiteral("/tmp/monate.txt")), "/tmp/monate.txt"},
        {withCsvSuffix(QStringLiteral("/tmp/a.b/monate")), "/tmp/a.b/monate.csv"},
        {withCsvSuffix(QString()), ""},
        {monthShortLabel(QStringLiteral("03.1997")), "Mär 97"},
        {monthShortLabel(QStringLiteral("12.2001")), "Dez 01"},
        {monthLongLabel(QStringLiteral("01.1997")), "Januar 1997"},
        {monthShortLabel(QStringLiteral("kein Monat")), "kein Monat"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, QString::fromUtf8(c.want));
    }
}

// A log of 34 months, one call in each, from January 1995 on.
void writeMonthsLog(CallLog& log, int months) {
    const auto yes = [](const QString&) { return true; };
    for (int i = 0; i < months; ++i) {
        // Units go 1, 2, 3, 4, 5 and start again, so neighbouring months differ in their costs.
        // For the last of 34 calls i is 33, which gives 1 + 33 % 5 = 4 units or 0.48 DM, in month
        // 1 + 33 % 12 = 10 of the year 1995 + 33 / 12 = 1997.
        CallRecord c = loggedCall(10, static_cast<std::uint32_t>(1 + i % 5), "Monat");
        c.date = {10, static_cast<std::uint8_t>(1 + i % 12),
                  static_cast<std::uint16_t>(1995 + i / 12)};
        ASSERT_EQ(log.appendCallToLog(c, yes), AppendOutcome::Logged);
    }
}

// 34 months can't all be labelled in a narrow chart, so labels have to be left out there and not
// cut short. The test narrows one window step by step and measures at each width whether the
// labels still shown have room.
TEST_F(InsightWindowsTest, MonthLabelsOfALongLogFitBesideEachOther) {
    writeMonthsLog(m_state.callLog, 34);
    StatisticsWindow* window = openStatistics();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->summary().months.size(), 34U);
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabs"));
    ASSERT_NE(tabs, nullptr);
    // The page with the charts must be the current one, as the layout gives pages that aren't
    // shown no up-to-date size.
    tabs->setCurrentIndex(2);
    for (const int width : {1400, 700, 420}) {
        SCOPED_TRACE(width);
        window->resize(width, window->height());
        QApplication::processEvents();
        auto* view = window->findChild<QChartView*>(QStringLiteral("costsChart"));
        ASSERT_NE(view, nullptr);
        QChart* chart = view->chart();
        const QList<QAbstractAxis*> axes = chart->axes(Qt::Horizontal);
        ASSERT_EQ(axes.size(), 1);
        auto* months = qobject_cast<QCategoryAxis*>(axes[0]);
        ASSERT_NE(months, nullptr);
        const QStringList labels = months->categoriesLabels();
        ASSERT_GE(labels.size(), 3);
        // Each label has the room it needs, so none is shortened.
        const QFontMetrics fm(months->labelsFont());
        int needed = 0;
        for (const QString& label : labels) {
            EXPECT_TRUE(label.size() == 6 && label[3] == QLatin1Char(' ')) << label.toStdString();
            needed += fm.horizontalAdvance(label);
        }
        // The widths of all labels together must fit the plot. At least three labels were required
        // above, so a chart can't pass by dropping nearly all of them.
        EXPECT_LE(needed, chart->plotArea().width());
        EXPECT_EQ(labels.first(), QStringLiteral("Jan 95"));
        // The description names every month's amount in words, even those whose label was left out
        // below the axis. October 1997 is the last month of the log, with 4 units at 0.12.
        EXPECT_TRUE(view->accessibleDescription().contains(QStringLiteral("Oktober 1997: 0.48 DM")))
            << view->accessibleDescription().toStdString();
        // The hours below the other chart likewise, from 0 on, each with room beside the next.
        auto* hoursView = window->findChild<QChartView*>(QStringLiteral("hoursChart"));
        ASSERT_NE(hoursView, nullptr);
        const QList<QAbstractAxis*> hourAxes = hoursView->chart()->axes(Qt::Horizontal);
        ASSERT_EQ(hourAxes.size(), 1);
        auto* hours = qobject_cast<QCategoryAxis*>(hourAxes[0]);
        ASSERT_NE(hours, nullptr);
        const QStringList hourLabels = hours->categoriesLabels();
        ASSERT_GE(hourLabels.size(), 4);
        EXPECT_EQ(hourLabels.first(), QStringLiteral("0"));
        // The number of labels must divide the 24 hours, so that they stand at even distances,
        // such as 12 labels for every second hour.
        EXPECT_EQ(24 % hourLabels.size(), 0);
        int hoursNeeded = 0;
        for (const QString& label : hourLabels) {
            // Four pixels are added to each number as a gap, since digits that touch would read as
            // one larger number.
            hoursNeeded += QFontMetrics(hours->labelsFont()).horizontalAdvance(label) + 4;
        }
        EXPECT_LE(hoursNeeded, hoursView->chart()->plotArea().width());
    }
}

TEST_F(InsightWindowsTest, BothWindowsOpenWithinTheFreeScreenAreaAndKeepTheirState) {
    // Set before either window opens, because the windows keep their state in this file and the
    // fixture's state starts without it.
    m_state.profile = Profile(QDir(m_dir.path()).filePath(QStringLiteral("varnoli.ini")));
    ASSERT_TRUE(m_state.profile.isOpen());
    writeMonthsLog(m_state.callLog, 14);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    StatisticsWindow* statistics = openStatistics();
    ASSERT_NE(statistics, nullptr);
    m_window->command(ids::cmd::CostCalculator);
    auto* calculator = m_window->findChild<CostCalculatorWindow*>();
    ASSERT_NE(calculator, nullptr);
    for (QWidget* window : {static_cast<QWidget*>(statistics), static_cast<QWidget*>(calculator)}) {
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << window->objectName().toStdString() << " " << window->width() << "x"
            << window->height() << " on " << available.width() << "x" << available.height();
    }

    // Page, period and sort come back at the next opening; a size beyond the screen does not.
    statistics->findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentIndex(1);
    auto* period = statistics->findChild<QComboBox*>(QStringLiteral("period"));
    // Periods are keyed as year * 100 + month, so March 1995 is 199503. It exists because the 14
    // logged months start in January 1995. An unknown key would give index -1, which the next line
    // catches, together with the first entry.
    period->setCurrentIndex(period->findData(199503U));
    ASSERT_GT(period->currentIndex(), 0);
    statistics->findChild<QTableView*>(QStringLiteral("entries"))
        ->sortByColumn(LogEntriesModel::Costs, Qt::DescendingOrder);
    // Twice the screen in both directions, so the saved size can't be used as it is at the next
    // opening.
    statistics->resize(available.width() * 2, available.height() * 2);
    statistics->close();
    calculator->findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentIndex(1);
    calculator->close();
    // Lets the closed windows be deleted. While one of them still existed, the next command would
    // bring it back and nothing would have been restored from the profile.
    QApplication::processEvents();
    ASSERT_EQ(m_window->findChild<StatisticsWindow*>(), nullptr);
    // Looks into the profile itself before a window reads it again. If saving fails, the test
    // stops here and not at the restored window.
    const auto kept = m_state.profile.restoreInsightWindow(QStringLiteral("Statistics"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->page, 1);
    EXPECT_EQ(kept->period, 199503);
    EXPECT_EQ(kept->sortColumn, LogEntriesModel::Costs);
    EXPECT_TRUE(kept->descending);

    statistics = openStatistics();
    ASSERT_NE(statistics, nullptr);
    EXPECT_EQ(statistics->findChild<QTabWidget*>(QStringLiteral("tabs"))->currentIndex(), 1);
    EXPECT_EQ(statistics->findChild<QComboBox*>(QStringLiteral("period"))->currentData().toUInt(),
              199503U);
    const QHeaderView* header =
        statistics->findChild<QTableView*>(QStringLiteral("entries"))->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), LogEntriesModel::Costs);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_TRUE(available.contains(statistics->frameGeometry()));
    m_window->command(ids::cmd::CostCalculator);
    calculator = m_window->findChild<CostCalculatorWindow*>();
    ASSERT_NE(calculator, nullptr);
    EXPECT_EQ(calculator->findChild<QTabWidget*>(QStringLiteral("tabs"))->currentIndex(), 1);
}

// 1024x768 at scale 2 leaves 512x384: both windows, with every page shown and a comparison
// running, fit it at their smallest, and their buttons stay inside.
TEST_F(InsightWindowsTest, BothWindowsFitASmallScreenWithEveryPage) {
    // Two own tariffs, one with a long name, make the pages that list tariffs as wide as a user's
    // data can. The names and the count are in place before the windows open.
    for (std::size_t i = 0; i < 2; ++i) {
        OwnTariff own;
        setRecordText(own.name,
                      i == 0 ? QStringLiteral("Mondscheintarif für die ganze Familie")
                             : QStringLiteral("Firmennetz"),
                      kTariffNameMax);
        for (auto& hour : own.hours) {
            hour.unitSeconds = 60.0F;
            hour.unitPrice = 0.1F;
        }
        m_state.ownTariffs[i] = own;
    }
    m_state.settings.tariffCount = 2;
    // The budget adds its line to the calculator's figures.
    CostLimits limits = m_window->costAlarms().limits();
    limits.budgetCents = 5000;
    limits.periodStartDay = 15;
    m_window->costAlarms().setLimits(limits);
    writeMonthsLog(m_state.callLog, 34);
    StatisticsWindow* statistics = openStatistics();
    ASSERT_NE(statistics, nullptr);
    m_window->command(ids::cmd::CostCalculator);
    auto* calculator = m_window->findChild<CostCalculatorWindow*>();
    ASSERT_NE(calculator, nullptr);
    const QRect small(0, 0, 512, 384);
    struct Case {
        QWidget* window;
        std::vector<const char*> buttons;
    };
    const Case cases[] = {{statistics, {"refresh", "export", "help", "close"}},
                          {calculator, {"help", "close"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        auto* tabs = c.window->findChild<QTabWidget*>(QStringLiteral("tabs"));
        ASSERT_NE(tabs, nullptr);
        // Checks the window in its present state. The steps are in a fixed order: take the minimum
        // size, work out the size the screen allows, resize, run the layout, and then see where
        // the buttons ended up. It is called again for every page and while work is under way.
        const auto check = [&](const QString& state) {
            // Measured before the events run, which may end a comparison.
            const QSize minimum = c.window->minimumSizeHint();
            // fittedSize() may go below the minimum when the screen is too small for it. The check
            // after it therefore fails exactly when the window would need more than 512x384
            // leaves.
            const QSize fitted = fittedSize(QSize(900, 600), minimum, small);
            EXPECT_TRUE(fitted.width() >= minimum.width() && fitted.height() >= minimum.height())
                << state.toStdString() << ": " << minimum.width() << "x" << minimum.height();
            c.window->resize(fitted);
            QApplication::processEvents();
            // Qt doesn't shrink a window below its minimum. If the layout asks for more room after
            // the events than it did before, the window stays larger than requested, and that
            // shows here.
            EXPECT_LE(c.window->width(), fitted.width()) << state.toStdString();
            EXPECT_LE(c.window->height(), fitted.height()) << state.toStdString();
            for (const char* name : c.buttons) {
                auto* button = c.window->findChild<QPushButton*>(QString::fromLatin1(name));
                ASSERT_NE(button, nullptr) << name;
                const QRect at(button->mapTo(c.window, QPoint(0, 0)), button->size());
                EXPECT_TRUE(QRect(QPoint(0, 0), fitted).contains(at))
                    << state.toStdString() << ": " << name;
                // A button can lie inside the window and still be squeezed, so its own width is
                // checked against what its text needs.
                EXPECT_GE(button->width(), button->minimumSizeHint().width()) << name;
            }
        };
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            check(tabs->tabText(page));
        }
        if (c.window == calculator) {
            // The log line whole, wrapped where it must, and every unit column, at the small
            // size and the first one.
            tabs->setCurrentIndex(0);
            for (const QSize size : {c.window->size(), QSize(1000, 700)}) {
                c.window->resize(size);
                QApplication::processEvents();
                auto* line = calculator->findChild<QLabel*>(QStringLiteral("logLine"));
                ASSERT_NE(line, nullptr);
                EXPECT_EQ(line->text(), calculator->logLineText());
                EXPECT_FALSE(line->text().isEmpty());
                // The label breaks its text into lines. heightForWidth() tells how high all of
                // them are at the present width, so a smaller height would hide the last line.
                EXPECT_GE(line->height(), line->heightForWidth(line->width())) << size.width();
                auto* history = calculator->findChild<QTableView*>(QStringLiteral("history"));
                ASSERT_NE(history, nullptr);
                // The header's length is the sum of the column widths. If it were more than the
                // viewport is wide, a column would be out of view and the table would have to
                // scroll.
                EXPECT_LE(history->horizontalHeader()->length(), history->viewport()->width())
                    << size.width();
            }
        }
        if (c.window == statistics) {
            // The progress bars and their cancel buttons come with a reading and a comparison.
            SignalWait read(statistics, &StatisticsWindow::readingFinished);
            statistics->refresh();
            // Called straight after refresh(), while the reading's controls are still shown. The
            // events that run inside may finish the reading; the wait below still succeeds,
            // because its connection was made before and has counted the signal.
            check(QStringLiteral("reading"));
            ASSERT_TRUE(read.wait(10000));
            tabs->setCurrentWidget(statistics->comparisonPage());
            // Showing the page may have started a comparison by itself. Waiting for it to end
            // makes sure that the one measured next was started by compare().
            ASSERT_TRUE(eventually([&] { return !statistics->comparisonPage()->comparing(); }));
            statistics->comparisonPage()->compare();
            check(QStringLiteral("comparing"));
            ASSERT_TRUE(eventually([&] { return !statistics->comparisonPage()->comparing(); }));
            check(QStringLiteral("compared"));
        }
    }
}

TEST(InsightWindowFrameTest, FirstSizeFitsTheFreeArea) {
    struct Case {
        QSize wanted;
        QSize minimum;
        QRect available;
    };
    // 1600x1200 and 1024x768 at scale 2, a panel at the top, and a screen too small for the
    // window's minimum.
    const Case cases[] = {
        {{1000, 700}, {500, 300}, {0, 0, 800, 600}},
        {{900, 600}, {450, 300}, {0, 0, 512, 384}},
        {{900, 600}, {450, 300}, {0, 28, 1600, 1172}},
        {{1000, 700}, {700, 500}, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        // The result is held against three limits: smaller than the free area, no larger than
        // wanted, and not below the minimum as long as the area less 16 pixels allows it. In the
        // last case the minimum of 700 doesn't fit into 640, so at least 640 - 16 = 624 is
        // expected.
        const QSize size = fittedSize(c.wanted, c.minimum, c.available);
        EXPECT_LT(size.width(), c.available.width()) << c.available.width();
        EXPECT_LT(size.height(), c.available.height()) << c.available.height();
        EXPECT_TRUE(size.width() >= std::min(c.minimum.width(), c.available.width() - 16));
        EXPECT_EQ(size.width(), std::min(c.wanted.width(), size.width()));
    }
}

// Runs with the box ticked and then cleared. One value alone could agree by chance with a fixed
// starting value in the calculator.
TEST_F(InsightWindowsTest, CalculatorsHolidayBoxStartsAsTheMainWindowsBox) {
    for (const bool ticked : {true, false}) {
        auto* box = m_window->dialog()->control<QCheckBox>(ids::main::Holiday);
        ASSERT_NE(box, nullptr);
        box->setChecked(ticked);
        m_window->command(ids::cmd::CostCalculator);
        auto* calculator = m_window->findChild<CostCalculatorWindow*>();
        ASSERT_NE(calculator, nullptr);
        EXPECT_EQ(calculator->query().holidayBox, ticked);
        calculator->close();
        // The closed calculator has to be gone before the next round. Otherwise the command would
        // show the old window again, with the state of the box from the round before.
        QApplication::processEvents();
        ASSERT_EQ(m_window->findChild<CostCalculatorWindow*>(), nullptr);
    }
}

// The focus after each Tab from start, by object name (class name where it has none).
QStringList tabWalk(QWidget* start, Qt::Key key, int steps) {
    // The first entry in the list is the widget reached after one key press, not start itself. The
    // list is shorter than steps when the focus is lost on the way.
    start->setFocus(Qt::TabFocusReason);
    QStringList seen;
    for (int i = 0; i < steps; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr) {
            break;
        }
        // A keyboard sends Backtab together with Shift, so the modifier is set in the same way.
        // The key goes to the widget that has the focus now, not to start, so that each step goes
        // on from the last.
        QTest::keyClick(focused, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* now = QApplication::focusWidget();
        seen << (now == nullptr                ? QStringLiteral("none")
                 : now->objectName().isEmpty() ? QString::fromLatin1(now->metaObject()->className())
                                               : now->objectName());
    }
    return seen;
}

// A QTableView by default uses Tab to move between its cells, which would hold a keyboard user
// inside the table. The test walks out of three tables in both directions and then turns the pages
// from within them.
TEST_F(InsightWindowsTest, TabLeavesTablesAndCtrlTabTurnsPages) {
    writeMonthsLog(m_state.callLog, 3);
    StatisticsWindow* statistics = openStatistics();
    ASSERT_NE(statistics, nullptr);
    m_window->command(ids::cmd::CostCalculator);
    auto* calculator = m_window->findChild<CostCalculatorWindow*>();
    ASSERT_NE(calculator, nullptr);

    struct Case {
        QWidget* window;
        const char* table;
        int page;
        const char* after; // reached by Tab from the table
    };
    const Case cases[] = {
        {statistics, "entries", 0, "refresh"},
        {calculator, "history", 0, "help"},
        {calculator, "grid", 1, "help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        c.window->show();
        c.window->activateWindow();
        // Widgets get the keyboard focus only in the active window, and two windows are open here,
        // so the one under test is made active first.
        QApplication::setActiveWindow(c.window);
        auto* tabs = c.window->findChild<QTabWidget*>(QStringLiteral("tabs"));
        ASSERT_NE(tabs, nullptr);
        // The table's page has to be in front before the walk, as a widget on a hidden page can't
        // take the focus.
        tabs->setCurrentIndex(c.page);
        QApplication::processEvents();
        auto* table = c.window->findChild<QTableView*>(QString::fromLatin1(c.table));
        ASSERT_NE(table, nullptr);
        const QStringList forward = tabWalk(table, Qt::Key_Tab, 6);
        EXPECT_FALSE(forward.isEmpty());
        EXPECT_NE(forward.value(0), QString::fromLatin1(c.table))
            << forward.join(' ').toStdString();
        // The button has to come within six steps, not at once, since other controls may stand
        // between the table and the buttons below.
        EXPECT_TRUE(forward.contains(QString::fromLatin1(c.after)))
            << forward.join(' ').toStdString();
        const QStringList backward = tabWalk(table, Qt::Key_Backtab, 1);
        EXPECT_NE(backward.value(0), QString::fromLatin1(c.table));

        // Ctrl+Tab and Ctrl+PgDown forward, Ctrl+Shift+Tab and Ctrl+PgUp back, from inside
        // the table.
        const int count = tabs->count();
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int step;
        };
        const Key keys[] = {{Qt::Key_Tab, Qt::ControlModifier, 1},
                            {Qt::Key_PageDown, Qt::ControlModifier, 1},
                            {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
                            {Qt::Key_PageUp, Qt::ControlModifier, -1}};
        for (const Key& k : keys) {
            // Page and focus are set back for every key, so each one is tested from the same place
            // and not from the page the last one turned to.
            tabs->setCurrentIndex(c.page);
            table->setFocus(Qt::TabFocusReason);
            QTest::keyClick(table, k.key, k.modifiers);
            // Turning wraps at both ends. Adding count keeps the value from going negative: from
            // page 0 back with three pages is (0 - 1 + 3) % 3 = 2.
            EXPECT_EQ(tabs->currentIndex(), (c.page + k.step + count) % count) << k.key;
        }
    }
}

// Tab runs through each window once from top to bottom: the controls above the pages, the
// tab bar, the page shown, the buttons below; the calculator's date field is one stop.
TEST_F(InsightWindowsTest, TabRunsTopToBottomWithTheTabBarBeforeItsPage) {
    writeMonthsLog(m_state.callLog, 3);
    StatisticsWindow* statistics = openStatistics();
    ASSERT_NE(statistics, nullptr);
    m_window->command(ids::cmd::CostCalculator);
    auto* calculator = m_window->findChild<CostCalculatorWindow*>();
    ASSERT_NE(calculator, nullptr);
    for (QWidget* window : {static_cast<QWidget*>(statistics), static_cast<QWidget*>(calculator)}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabs"));
        ASSERT_NE(tabs, nullptr);
        QApplication::processEvents();
        QWidget* close = window->findChild<QPushButton*>(QStringLiteral("close"));
        ASSERT_NE(close, nullptr);
        // From the last button round to the first control and down again to it.
        close->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> order;
        // Tab is pressed until the focus is back on the starting button. The limit of 40 ends the
        // test when the focus circles among other widgets and never returns; the check after the
        // loop then fails.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            ASSERT_NE(now, nullptr);
            order.push_back(now);
            if (now == close) {
                break;
            }
        }
        ASSERT_EQ(order.back(), close);
        QStringList names;
        for (QWidget* w : order) {
            names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                : w->objectName());
        }
        SCOPED_TRACE(names.join(' ').toStdString());
        // Every stop once; top to bottom by where each stands in the window.
        std::set<QWidget*> once(order.begin(), order.end());
        // A set drops duplicates, so equal sizes mean that no widget was reached twice on the way
        // round.
        EXPECT_EQ(once.size(), order.size());
        int top = std::numeric_limits<int>::min();
        for (QWidget* w : order) {
            const int y = w->mapTo(window, QPoint(0, 0)).y();
            // top is the largest upper edge reached so far. Controls in one row may differ a
            // little in height and position, so a widget passes as long as its middle isn't above
            // that edge; a real jump upwards fails.
            EXPECT_GE(y + w->height() / 2, top) << w->objectName().toStdString();
            top = std::max(top, y);
        }
        // The tab bar must be among the stops, and nothing reached before it may belong to the
        // page it selects. The user then chooses a page before walking through its contents.
        const auto bar = std::find(order.begin(), order.end(), tabs->tabBar());
        ASSERT_NE(bar, order.end());
        for (auto it = order.begin(); it != bar; ++it) {
            EXPECT_FALSE(tabs->currentWidget()->isAncestorOf(*it)) << names.join(' ').toStdString();
        }
    }
}

// In each window an Alt letter belongs to one button, field or page; the tab bar is in view
// beside every page, so a letter of any page counts against it.
TEST_F(InsightWindowsTest, EachAltLetterBelongsToOneControlOfTheWindow) {
    StatisticsWindow* statistics = openStatistics();
    ASSERT_NE(statistics, nullptr);
    m_window->command(ids::cmd::CostCalculator);
    auto* calculator = m_window->findChild<CostCalculatorWindow*>();
    ASSERT_NE(calculator, nullptr);
    test::expectUniqueMnemonics(statistics, statistics->windowTitle());
    test::expectUniqueMnemonics(calculator, calculator->windowTitle());
    // Guards against a check that passes because no letters were found at all.
    EXPECT_GE(test::mnemonicsOf(statistics).size(), 10);
}

// Goes through what a screen reader is told about both windows: the window itself, each control
// that Tab can reach, and the charts. Controls are found by their focus policy and not by a list,
// so a new one without a name fails here without any change to the test.
TEST_F(InsightWindowsTest, EveryControlOfBothWindowsHasAName) {
    writeMonthsLog(m_state.callLog, 3);
    StatisticsWindow* statistics = openStatistics();
    ASSERT_NE(statistics, nullptr);
    m_window->command(ids::cmd::CostCalculator);
    auto* calculator = m_window->findChild<CostCalculatorWindow*>();
    ASSERT_NE(calculator, nullptr);
    for (QWidget* window : {static_cast<QWidget*>(statistics), static_cast<QWidget*>(calculator)}) {
        // A reader lists only windows among the program's windows, not a plain widget's filler.
        QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(window);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->role(), QAccessible::Window) << window->objectName().toStdString();
        EXPECT_EQ(frame->text(QAccessible::Name), window->windowTitle());
        // Counts the controls that got past the filters. If the filters ever skipped too much, the
        // names would go unchecked in silence; the minimum of six after the loop prevents that.
        int checked = 0;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // The controls the keyboard reaches; a tab widget's own bar is named by its pages.
            if ((w->focusPolicy() & Qt::TabFocus) == 0 || qobject_cast<QTabBar*>(w) != nullptr ||
                w->window() != window) {
                continue;
            }
            // A spin box's text field is part of the named box.
            if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) != nullptr) {
                continue;
            }
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            // Trimmed first, so a name made of blanks counts as none. Since controls without a
            // name often lack an object name too, the message adds the class of the widget and of
            // its parent.
            EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
                << window->objectName().toStdString() << ": " << w->metaObject()->className() << " "
                << w->objectName().toStdString() << " in "
                << w->parentWidget()->metaObject()->className();
            ++checked;
        }
        EXPECT_GE(checked, 6);
        for (QChartView* chart : window->findChildren<QChartView*>()) {
            // A reader passes over a filler; a chart it reads by name and description.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chart);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->role(), QAccessible::Chart) << chart->objectName().toStdString();
            EXPECT_FALSE(chart->accessibleName().isEmpty());
            EXPECT_FALSE(chart->accessibleDescription().isEmpty())
                << chart->objectName().toStdString();
        }
    }
}

} // namespace
} // namespace varnoli
