// A call that ends other than by "Stoppen": its journal, an end from outside, and the next
// start that finds a journal left behind.
#include "app/call_recovery.h"
#include "app/main_window.h"
#include "platform/template_window.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/call_journal.h"
#include "store/call_log.h"
#include "store/log_lines.h"
#include "store/places.h"
#include "store/profile.h"
#include "store/verified_write.h"
#include "testing/fakes.h"
#include "testing/window_fixtures.h"
#include "tests/support/ini_snapshot.h"
#include "tests/support/memory_folder.h"
#include "tests/support/modal_dialog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace varnoli {
namespace {

using Kind = ScriptedMessageBoxes::Kind;

class CallEndTest : public ::testing::Test {
protected:
    // The program folder by the template given (by default where temporary files go).
    explicit CallEndTest(const QString& programDirTemplate = {})
        : m_programDir(programDirTemplate) {}

    void SetUp() override {
        qunsetenv("VARNOLI_PROGRAM_DIR");
        ASSERT_TRUE(m_programDir.isValid());
        ASSERT_TRUE(m_currentDir.isValid());
        setPlaces(Places{m_programDir.path(), m_programDir.path(), m_currentDir.path()});
        m_state.profile = Profile(path("varnoli.ini"));
        m_state.settings.logEnabled = true;
        m_now = test::wednesdayMorning();
    }
    void TearDown() override {
        m_window.reset();
        setPlaces(Places{});
    }

    // How many of the journals left in the program folder the start's recovery logged.
    int recovered(const AskCreateLog& askCreate = {}) {
        const std::vector<RecoveredJournal> journals =
            recoverLeftCalls(m_programDir.path(), QString(), askCreate);
        return static_cast<int>(
            std::count_if(journals.begin(), journals.end(), [](const RecoveredJournal& j) {
                return j.outcome == RecoveredJournal::Outcome::Logged;
            }));
    }

    MainWindow& open(std::shared_ptr<MessageBoxes> boxes = nullptr) {
        MainWindowServices s = test::fakeServices([this] { return m_now; });
        s.messages = boxes ? boxes : m_boxes;
        m_unit = static_cast<FakeTimerSource*>(s.unitTimer);
        s.quitLoop = [this] { ++m_quits; };
        s.dialogs.info = m_runInfo;
        m_window = std::make_unique<MainWindow>(m_state, s);
        EXPECT_TRUE(test::startUp(*m_window));
        return *m_window;
    }

    // Each second's journal write is done before the next second, as on an idle disk.
    void runSeconds(int n) {
        for (int i = 0; i < n; ++i) {
            ++m_now.second; // within one minute in these tests
            m_window->secondTick();
            settleBackgroundJournals();
        }
    }

    void startCall(const char* info) {
        m_window->dialog()->control<QLineEdit>(ids::main::Info)->setText(info);
        m_window->command(ids::cmd::Start);
        ASSERT_TRUE(m_window->callRunning());
    }

    QString path(const QString& name) const { return QDir(m_programDir.path()).filePath(name); }
    QString journal() const { return path("varnoli.log.lauf"); }
    QByteArray bytes(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeLog(const QString& name) {
        CallLog log;
        ASSERT_TRUE(log.setLogFileName(name));
        CallRecord earlier;
        earlier.units = 3;
        earlier.costs = Money::fromCents(36);
        earlier.infoText = "vorher";
        ASSERT_EQ(log.appendCallToLog(earlier, [](const QString&) { return true; }),
                  AppendOutcome::Logged);
    }
    JournalEntry journalEntry() const {
        settleBackgroundJournals();
        const JournalRead read = readJournal(journal());
        EXPECT_EQ(read.status, JournalRead::Status::Read);
        return read.entry;
    }

    QTemporaryDir m_programDir;
    QTemporaryDir m_currentDir;
    AppState m_state;
    DateTime m_now;
    std::shared_ptr<ScriptedMessageBoxes> m_boxes = std::make_shared<ScriptedMessageBoxes>();
    FakeTimerSource* m_unit = nullptr;
    std::function<void(const DialogContext&)> m_runInfo;
    int m_quits = 0;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(CallEndTest, JournalFollowsTheCallAndGoesOnceTheEntryIsIn) {
    writeLog("varnoli.log");
    open();
    startCall("Oma");
    EXPECT_EQ(journalEntry().record.units, 1U);
    EXPECT_EQ(journalEntry().record.infoText, "Oma");
    EXPECT_EQ(journalEntry().lastSeen.second, 0);

    runSeconds(14);
    EXPECT_EQ(journalEntry().lastSeen.second, 0) << "not rewritten at every tick";
    runSeconds(1);
    EXPECT_EQ(journalEntry().lastSeen.second, 15);
    EXPECT_EQ(journalEntry().record.duration.second, 15);
    runSeconds(2);
    m_unit->fire();
    EXPECT_EQ(journalEntry().record.units, 2U) << "a unit end is written at once";
    EXPECT_EQ(journalEntry().record.costs, Money::fromCents(24));

    m_window->command(ids::cmd::Stop);
    EXPECT_FALSE(QFileInfo::exists(journal()));
    EXPECT_TRUE(bytes("varnoli.log").contains("00:00:17         002"));
}

// Only the call's first journal and its end are written on the window's thread: the
// rewrites in between leave it asleep.
TEST_F(CallEndTest, RewritesDuringTheCallRunOffTheWindowsThread) {
    writeLog("varnoli.log");
    open();
    startCall("Oma");
    const std::thread::id window = std::this_thread::get_id();
    std::atomic<int> here{0};
    std::atomic<int> elsewhere{0};
    setWriteFaultHook([&](WriteStep step) {
        if (step == WriteStep::Sync) {
            ++(std::this_thread::get_id() == window ? here : elsewhere);
        }
        return 0;
    });
    runSeconds(16);
    m_unit->fire();
    EXPECT_EQ(journalEntry().record.units, 2U);
    setWriteFaultHook({});
    EXPECT_EQ(here, 0);
    EXPECT_EQ(elsewhere, 2) << "the 15-s write and the unit end's";
    m_window->command(ids::cmd::Stop);
    EXPECT_FALSE(QFileInfo::exists(journal()));
}

// A journal that cannot be written is said, once: a kill would lose what came since.
TEST_F(CallEndTest, FailedJournalWriteIsTold) {
    writeLog("varnoli.log");
    open();
    startCall("Oma");
    ASSERT_TRUE(QFile::remove(journal()));
    ASSERT_TRUE(QDir().mkdir(journal())); // in the way of every rewrite
    runSeconds(15);
    runSeconds(15);
    ASSERT_EQ(m_boxes->shown().size(), 1U) << m_boxes->texts().join(' ').toStdString();
    EXPECT_EQ(m_boxes->shown()[0].kind, Kind::Warning);
    EXPECT_TRUE(m_boxes->texts()[0].startsWith("Der Stand des laufenden Gesprächs konnte nicht "
                                               "in der Datei " +
                                               journal() + " gesichert werden: "))
        << m_boxes->texts()[0].toStdString();
    ASSERT_TRUE(QDir().rmdir(journal()));
    m_window->command(ids::cmd::Stop);
    EXPECT_EQ(bytes("varnoli.log").count("Oma"), 1);
}

TEST_F(CallEndTest, NoJournalWithoutLogging) {
    open();
    startCall("Oma");
    ASSERT_TRUE(QFileInfo::exists(journal()));
    m_window->command(ids::cmd::LogSwitch); // off during the call
    runSeconds(1);
    EXPECT_FALSE(QFileInfo::exists(journal()));
    m_window->command(ids::cmd::Stop);
    startCall("Opa");
    EXPECT_FALSE(QFileInfo::exists(journal()));
    m_window->command(ids::cmd::Stop);
    EXPECT_TRUE(QDir(m_programDir.path()).entryList({"*.lauf", "*.neu", "*.log"}).isEmpty());
}

TEST_F(CallEndTest, EndFromOutsideStopsTheCallLikeStopAndSavesLikeQuit) {
    writeLog("varnoli.log");
    open();
    startCall("Oma");
    runSeconds(3);
    m_window->endFromOutside();
    m_window->endFromOutside(); // a second signal
    EXPECT_FALSE(m_window->callRunning());
    EXPECT_EQ(m_quits, 1);
    EXPECT_TRUE(m_window->endedInOrder());
    EXPECT_TRUE(bytes("varnoli.log").contains("00:00:03         001"));
    EXPECT_TRUE(m_boxes->shown().empty());
    EXPECT_FALSE(QFileInfo::exists(journal()));
    m_state.profile = Profile(); // written as "Beenden" writes it
    EXPECT_TRUE(test::IniSnapshot(path("varnoli.ini")).contains("Varnoli/Window.xLeft"));
    m_window->command(ids::cmd::Start);
    EXPECT_FALSE(m_window->callRunning()) << "nothing starts once the end has begun";
}

TEST_F(CallEndTest, EndFromOutsideWithoutLogAsksNothingAndKeepsTheJournal) {
    open();
    startCall("Oma");
    runSeconds(7);
    m_window->endFromOutside();
    EXPECT_TRUE(m_boxes->shown().empty());
    EXPECT_FALSE(QFileInfo::exists(path("varnoli.log")));
    EXPECT_EQ(journalEntry().record.duration.second, 7) << "the journal holds the stop";
    EXPECT_EQ(m_quits, 1);
}

TEST_F(CallEndTest, RemoteEndStopsTheCallAndNeverWaitsOnABox) {
    // A profile nobody can write: "Beenden" from the menu says so in a box; the remote end
    // must not wait for someone to close one, or the instance would stay for ever. A call
    // that runs is stopped and logged first, with no "call still running" box.
    writeLog("varnoli.log");
    QFile::remove(path("varnoli.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("varnoli.ini")).constData(), 0600), 0);
    m_state.profile = Profile(path("varnoli.ini"));
    open();
    startCall("Oma");
    runSeconds(4);
    m_window->endFromRemote();
    EXPECT_FALSE(m_window->callRunning());
    EXPECT_EQ(m_quits, 1);
    EXPECT_TRUE(m_window->endedInOrder());
    EXPECT_TRUE(m_boxes->shown().empty()) << m_boxes->texts().join(' ').toStdString();
    EXPECT_EQ(bytes("varnoli.log").count("00:00:04         001         0.12       City     Oma"),
              1);
    EXPECT_FALSE(QFileInfo::exists(journal()));
    m_window->endFromRemote();
    m_window->endFromOutside();
    EXPECT_EQ(m_quits, 1) << "one end";
}

// Boxes that hand the end to the window while they are shown, as a signal or a remote "-ende"
// arriving in the box's loop does, and then give what a closed box gives.
class EndingBoxes : public ScriptedMessageBoxes {
public:
    std::function<void()> endNow;
    Answer question(QWidget* owner, const QString& text) override {
        (void)ScriptedMessageBoxes::question(owner, text);
        endNow();
        return Answer::No; // what the box said when rejected before
    }
    void warning(QWidget* owner, const QString& text) override {
        ScriptedMessageBoxes::warning(owner, text);
        if (endNow) {
            endNow();
        }
    }
};

// An end during the log's creation question, asked by the stop: nobody answered, so nothing
// is declined; the call stays in its journal and the next start asks again.
TEST_F(CallEndTest, EndDuringTheCreationQuestionLeavesTheCallToTheNextStart) {
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "-stoppen -ende" : "a signal");
        m_quits = 0;
        auto boxes = std::make_shared<EndingBoxes>();
        open(boxes);
        boxes->endNow = [this, remote] {
            if (remote) {
                m_window->endFromRemote();
            } else {
                m_window->endFromOutside();
            }
        };
        startCall("Oma");
        runSeconds(5);
        m_window->command(ids::cmd::Stop);
        EXPECT_EQ(boxes->shown().size(), 1U);
        EXPECT_EQ(m_quits, 1);
        EXPECT_FALSE(QFileInfo::exists(path("varnoli.log")));
        EXPECT_EQ(journalEntry().record.duration.second, 5);
        m_window.reset();

        m_boxes->clear();
        m_boxes->answerNext(true);
        open();
        ASSERT_EQ(m_boxes->shown().size(), 2U);
        EXPECT_EQ(m_boxes->shown()[0].kind, Kind::Question);
        EXPECT_EQ(bytes("varnoli.log").count("Oma (nachgetragen)"), 1);
        EXPECT_FALSE(QFileInfo::exists(journal()));
        m_window.reset();
        ASSERT_TRUE(QFile::remove(path("varnoli.log")));
    }
}

// The full disk: the box says the entry stays; an end while it is shown keeps it in its
// journal, and the next start logs it and says so.
TEST_F(CallEndTest, EndDuringTheWriteFailureBoxKeepsTheEntryInItsJournal) {
    writeLog("varnoli.log");
    auto boxes = std::make_shared<EndingBoxes>();
    open(boxes);
    m_state.callLog.setWriteAtForTesting([](int, const char*, long long, long long) {
        errno = ENOSPC;
        return -1LL;
    });
    boxes->endNow = [this] { m_window->endFromOutside(); };
    startCall("Oma");
    runSeconds(2);
    testing::internal::CaptureStderr();
    m_window->command(ids::cmd::Stop);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("Er wird beim nächsten Start nachgetragen."), std::string::npos) << told;
    EXPECT_EQ(told.find("verloren"), std::string::npos) << told;
    EXPECT_EQ(m_quits, 1);
    ASSERT_EQ(boxes->shown().size(), 1U) << "the rest goes to standard error";
    EXPECT_TRUE(boxes->shown()[0].text.contains("Er bleibt im Speicher"));
    EXPECT_EQ(journalEntry().record.duration.second, 2);
    m_window.reset();
    m_state.callLog = CallLog();

    m_boxes->clear();
    open();
    EXPECT_EQ(bytes("varnoli.log")
                  .count("00:00:02         001         0.12       City     Oma "
                         "(nachgetragen)"),
              1);
    ASSERT_EQ(m_boxes->texts().size(), 1);
    EXPECT_TRUE(m_boxes->texts()[0].startsWith("Ein Gespräch vom "));
}

// The full disk, and no journal could be written for the call: the end says that the entry is
// lost, rather than promise it to the next start.
TEST_F(CallEndTest, AnEntryWithoutAJournalIsSaidToBeLostAtTheEnd) {
    writeLog("varnoli.log");
    auto boxes = std::make_shared<EndingBoxes>();
    open(boxes);
    m_state.callLog.setWriteAtForTesting([](int, const char*, long long, long long) {
        errno = ENOSPC;
        return -1LL;
    });
    // A folder in the journal's place: no journal can be written for the call.
    ASSERT_TRUE(QDir(m_programDir.path()).mkdir(QStringLiteral("varnoli.log.lauf")));
    startCall("Oma");
    runSeconds(2);
    boxes->endNow = [this] { m_window->endFromOutside(); };
    testing::internal::CaptureStderr();
    m_window->command(ids::cmd::Stop);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_quits, 1);
    EXPECT_NE(told.find("die übrigen gehen verloren"), std::string::npos) << told;
    EXPECT_EQ(told.find("Er wird beim nächsten Start nachgetragen."), std::string::npos) << told;
    m_window.reset();
    m_state.callLog = CallLog();
}

// A box the start queued (a module's missing file, a channel that did not open): an end
// while it is shown, or before it comes up, ends all the same.
TEST_F(CallEndTest, EndDuringANoticeEndsAndLaterBoxesStayShut) {
    auto boxes = std::make_shared<EndingBoxes>();
    open(boxes);
    boxes->endNow = [this] { m_window->endFromOutside(); };
    m_window->warn("Das Modul fehlt.");
    EXPECT_EQ(m_quits, 1);
    m_window->warn("Noch ein Hinweis.");
    EXPECT_EQ(boxes->texts(), QStringList({"Das Modul fehlt."}));
}

TEST_F(CallEndTest, OpenDialogAndBoxAreLeftAsIfCancelled) {
    int dialogResult = -1;
    int boxResult = -1;
    m_runInfo = [&](const DialogContext&) {
        QDialog dialog(m_window.get());
        test::whenModalOpen<QDialog>([&](QDialog&) {
            test::whenModalOpen<QMessageBox>([&](QMessageBox&) { m_window->endFromOutside(); });
            QMessageBox box(QMessageBox::Question, QString(), "Sicher?",
                            QMessageBox::Yes | QMessageBox::No, &dialog);
            boxResult = box.exec();
        });
        dialogResult = dialog.exec();
    };
    writeLog("varnoli.log");
    open();
    startCall("Oma");
    m_window->command(ids::cmd::Info);
    EXPECT_NE(boxResult, QMessageBox::Yes);
    EXPECT_EQ(dialogResult, QDialog::Rejected);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(m_window->callRunning());
    EXPECT_EQ(m_quits, 1);
}

JournalEntry leftBehind(const char* info) {
    JournalEntry e;
    e.startDate = {18, 12, 1996};
    e.record.date = {18, 12, 1996};
    e.record.startTime = {9, 0, 0};
    e.lastSeen = {9, 4, 30};
    e.record.duration = {0, 4, 30};
    e.record.units = 4;
    e.record.costs = Money::fromCents(48);
    e.record.infoText = info;
    return e;
}

TEST_F(CallEndTest, NextStartLogsEveryJournalOnceAndTellsTheUser) {
    writeLog("varnoli.log");
    writeLog("anruf.log");
    ASSERT_TRUE(writeJournal(journal(), leftBehind("Oma")));
    ASSERT_TRUE(writeJournal(path("anruf.log.lauf"), leftBehind("Opa")));
    ASSERT_TRUE(writeJournal(path("x.log.lauf"), leftBehind("x")));
    QFile bad(path("x.log.lauf"));
    ASSERT_TRUE(bad.open(QIODevice::Append));
    bad.write("kaputt");
    bad.close();
    const QByteArray badBytes = bytes("x.log.lauf");

    open();
    EXPECT_TRUE(
        bytes("varnoli.log")
            .contains("18.12.1996     09:00:00     00:04:30         004         0.48       City"
                      "     Oma (nachgetragen)\r\n"));
    EXPECT_EQ(bytes("anruf.log").count("Opa (nachgetragen)"), 1);
    EXPECT_EQ(m_state.callLog.totalUnits(), 7U) << "totals read after the recovery";
    EXPECT_EQ(bytes("x.log.lauf.defekt"), badBytes);

    // One box for all of them.
    EXPECT_EQ(m_boxes->texts(),
              QStringList({"2 Gespräche wurden nicht ordentlich beendet. Sie wurden bis zu ihrem "
                           "letzten Stand in die Logdatei nachgetragen:\n"
                           "18.12.1996 09:00:00 bis 09:04:30, 4 Einheiten (0.48 DM)\n"
                           "18.12.1996 09:00:00 bis 09:04:30, 4 Einheiten (0.48 DM)\n\n"
                           "Die Datei " +
                           path("x.log.lauf") +
                           " eines nicht ordentlich beendeten Gesprächs konnte nicht gelesen "
                           "werden. Sie wurde unverändert als " +
                           path("x.log.lauf.defekt") + " aufbewahrt."}));
    for (const auto& shown : m_boxes->shown()) {
        EXPECT_EQ(shown.kind, Kind::Information);
    }
}

// Each of the many journals is logged with its syncs: their folder lies in memory.
class CallEndInMemory : public CallEndTest {
protected:
    CallEndInMemory() : CallEndTest(test::inMemoryFolderTemplate()) {}
};

TEST_F(CallEndInMemory, ManyJournalsGiveOneBoxThatListsThem) {
    writeLog("varnoli.log");
    for (int i = 0; i < 150; ++i) {
        JournalEntry e = leftBehind(("n" + std::to_string(i)).c_str());
        e.record.startTime = {static_cast<std::uint8_t>(10 + i / 60),
                              static_cast<std::uint8_t>(i % 60), 0};
        e.lastSeen = {e.record.startTime.hour, e.record.startTime.minute, 30};
        e.record.duration = {0, 0, 30};
        e.logName = "varnoli.log";
        const QString name = i == 0 ? QStringLiteral("varnoli.log.lauf")
                                    : QStringLiteral("varnoli.log.%1.lauf").arg(i + 1);
        ASSERT_TRUE(writeJournal(path(name), e));
    }
    open();
    ASSERT_EQ(m_boxes->texts().size(), 1);
    const QStringList lines = m_boxes->texts().front().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.front(), "150 Gespräche wurden nicht ordentlich beendet. Sie wurden bis zu "
                             "ihrem letzten Stand in die Logdatei nachgetragen:");
    EXPECT_EQ(lines.value(1), "18.12.1996 10:00:00 bis 10:00:30, 4 Einheiten (0.48 DM)");
    EXPECT_EQ(lines.value(20), "18.12.1996 10:19:00 bis 10:19:30, 4 Einheiten (0.48 DM)");
    EXPECT_EQ(lines.value(21), "… und 130 weitere");
    EXPECT_EQ(lines.size(), 22);
    // In the order of their begin, though "varnoli.log.10.lauf" sorts before the others.
    const QByteArray log = bytes("varnoli.log");
    EXPECT_LT(log.indexOf("n9 (nachgetragen)"), log.indexOf("n10 (nachgetragen)"));
    EXPECT_LT(log.indexOf("n0 (nachgetragen)"), log.indexOf("n1 (nachgetragen)"));
    EXPECT_EQ(log.count("(nachgetragen)"), 150);
}

TEST(RecoveredCallMessage, OneUnitIsSingular) {
    JournalEntry entry;
    entry.startDate = {18, 12, 1996};
    entry.record.date = {19, 12, 1996};
    entry.record.startTime = {23, 59, 0};
    entry.lastSeen = {0, 0, 30};
    entry.record.units = 1;
    entry.record.costs = Money::fromCents(12);
    EXPECT_EQ(
        recoveredCallMessage(entry),
        "Ein Gespräch vom 18.12.1996 um 23:59:00 wurde nicht ordentlich beendet. Es wurde bis "
        "19.12.1996 00:00:30 mit 1 Einheit (0.12 DM) in die Logdatei nachgetragen.");
}

TEST_F(CallEndTest, JournalWhoseEntryIsInTheLogIsOnlyRemoved) {
    writeLog("varnoli.log");
    const JournalEntry e = leftBehind("Oma");
    {
        CallLog log;
        log.readLogTotals();
        ASSERT_EQ(log.appendCallToLog(e.record, {}), AppendOutcome::Logged);
    }
    const QByteArray before = bytes("varnoli.log");
    ASSERT_TRUE(writeJournal(journal(), e));
    open();
    EXPECT_EQ(bytes("varnoli.log"), before);
    EXPECT_FALSE(QFileInfo::exists(journal()));
    EXPECT_TRUE(m_boxes->shown().empty());
}

TEST_F(CallEndTest, RecoveryWithoutLogAsksAndANoDropsTheJournal) {
    for (const bool yes : {false, true}) {
        ASSERT_TRUE(writeJournal(journal(), leftBehind("Oma")));
        m_boxes->clear();
        m_boxes->answerNext(yes);
        const int told = recovered([this](const QString& p) {
            return std::optional<bool>(m_boxes->question(nullptr, p) == Answer::Yes);
        });
        EXPECT_EQ(m_boxes->shown().size(), 1U);
        EXPECT_EQ(QFileInfo::exists(path("varnoli.log")), yes);
        EXPECT_EQ(told, yes ? 1 : 0);
        EXPECT_FALSE(QFileInfo::exists(journal()));
    }
    // Nobody to answer: the journal waits for the next start.
    ASSERT_TRUE(QFile::remove(path("varnoli.log")));
    ASSERT_TRUE(writeJournal(journal(), leftBehind("Oma")));
    EXPECT_EQ(recovered([](const QString&) { return std::optional<bool>(); }), 0);
    EXPECT_TRUE(QFileInfo::exists(journal()));
}

TEST_F(CallEndTest, AnotherProgramsLiveJournalIsLeftToIt) {
    writeLog("varnoli.log");
    const QByteArray before = bytes("varnoli.log");
    auto live = std::make_unique<OwnJournal>();
    ASSERT_TRUE(live->write(path("varnoli.log"), leftBehind("Oma")));
    OwnJournal second;
    ASSERT_TRUE(second.write(path("varnoli.log"), leftBehind("Opa")));
    EXPECT_EQ(live->path(), journal());
    EXPECT_EQ(second.path(), path("varnoli.log.2.lauf")) << "never over a live journal";

    EXPECT_EQ(recovered(), 0);
    EXPECT_EQ(bytes("varnoli.log"), before);
    EXPECT_TRUE(QFileInfo::exists(journal()));

    // Killed: the lock goes with the program, the file stays for the next start.
    live.reset();
    EXPECT_EQ(recovered(), 1);
    EXPECT_EQ(bytes("varnoli.log").count("Oma (nachgetragen)"), 1);
    EXPECT_FALSE(QFileInfo::exists(journal()));
    EXPECT_TRUE(QFileInfo::exists(second.path()));
}

TEST_F(CallEndTest, EntryThatWaitsInMemoryKeepsItsJournalThroughTheNextCall) {
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed during the next call" : "the next call stopped");
        QFile::remove(path("varnoli.log"));
        writeLog("varnoli.log");
        open();
        m_state.callLog.setWriteAtForTesting([](int, const char*, long long, long long) {
            errno = ENOSPC;
            return -1LL;
        });
        startCall("Oma");
        runSeconds(3);
        m_window->command(ids::cmd::Stop);
        ASSERT_EQ(m_state.callLog.pendingEntries(), 1U);
        m_state.callLog.setWriteAtForTesting({});
        startCall("Opa");
        runSeconds(2);
        if (killed) {
            // Nothing more is written; the journals' locks go with the program.
            m_window.reset();
            m_state.callLog = CallLog();
            EXPECT_EQ(recovered(), 2);
        } else {
            m_window->command(ids::cmd::Stop);
            m_window.reset();
        }
        const QByteArray log = bytes("varnoli.log");
        EXPECT_EQ(log.count("00:00:03         001         0.12       City     Oma"), 1)
            << log.toStdString();
        EXPECT_EQ(log.count("Opa"), 1) << log.toStdString();
    }
}

TEST_F(CallEndTest, EntryStillWaitingAtTheEndIsLeftToTheNextStart) {
    writeLog("varnoli.log");
    open();
    m_state.callLog.setWriteAtForTesting([](int, const char*, long long, long long) {
        errno = ENOSPC;
        return -1LL;
    });
    startCall("Oma");
    m_window->command(ids::cmd::Stop);
    m_boxes->clear();
    m_window->command(ids::cmd::Quit);
    EXPECT_EQ(m_boxes->texts(),
              QStringList({"1 Eintrag konnte nicht in die Logdatei " + path("varnoli.log") +
                           " geschrieben werden. Er wird beim nächsten Start nachgetragen."}));
    m_window.reset();
    m_state.callLog = CallLog();
    EXPECT_EQ(recovered(), 1);
    EXPECT_EQ(bytes("varnoli.log").count("Oma (nachgetragen)"), 1);
}

// The totals of the log are still being counted (as just after the start) when a call stops
// and the program ends at once; the count is held back as by a slow disk, for as long as the
// test runs: each end still writes the entry, and its journal goes.
TEST_F(CallEndTest, EndWhileTheTotalsAreCountedStillLogsTheStoppedCall) {
    const struct {
        const char* name;
        void (*end)(MainWindow&);
    } ends[] = {
        {"Beenden",
         [](MainWindow& w) {
             w.command(ids::cmd::Stop);
             w.command(ids::cmd::Quit);
         }},
        {"from remote",
         [](MainWindow& w) {
             w.command(ids::cmd::Stop);
             w.endFromRemote();
         }},
        {"from outside", [](MainWindow& w) { w.endFromOutside(); }},
    };
    for (const auto& c : ends) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("varnoli.log"));
        writeLog("varnoli.log");
        m_quits = 0;
        m_boxes->clear();
        m_state.callLog = CallLog();
        open();
        m_state.callLog.setCountStartForTesting([](const std::atomic<bool>& cancelled) {
            while (!cancelled) {
                std::this_thread::yield();
            }
        });
        m_state.callLog.readLogTotalsOnNeed();
        m_state.callLog.countTotalsInBackground();
        startCall("Oma");
        runSeconds(3);
        ASSERT_TRUE(m_state.callLog.countingTotals());
        c.end(*m_window);
        EXPECT_EQ(m_quits, 1);
        EXPECT_TRUE(m_boxes->texts().isEmpty()) << m_boxes->texts().join(' ').toStdString();
        EXPECT_EQ(m_state.callLog.pendingEntries(), 0U);
        const QByteArray log = bytes("varnoli.log");
        EXPECT_EQ(log.count("00:00:03         001         0.12       City     Oma"), 1)
            << log.toStdString();
        EXPECT_TRUE(log.endsWith(logTotalLine(4, Money::fromCents(48), false) + "\r\n"))
            << log.right(70).constData();
        m_window.reset();
        m_state.callLog = CallLog(); // stops the count
    }
}

// A count that does not come in soon, of a huge sparse log whose end holds no total line to go
// on from, does not hold up the end: the entry is left to its journal and the next start, as
// the box says.
TEST_F(CallEndTest, EndDoesNotWaitLongForACountOfAHugeLog) {
    // The count never ends; the end waits for it only briefly.
    struct ShortWait {
        ShortWait() { qputenv("VARNOLI_COUNT_WAIT_MS", "50"); }
        ~ShortWait() { qunsetenv("VARNOLI_COUNT_WAIT_MS"); }
        ShortWait(const ShortWait&) = delete;
        ShortWait& operator=(const ShortWait&) = delete;
    } shortWait;
    writeLog("varnoli.log");
    ASSERT_EQ(::truncate(QFile::encodeName(path("varnoli.log")).constData(), 1LL << 40), 0);
    open();
    m_state.callLog.readLogTotalsOnNeed();
    m_state.callLog.countTotalsInBackground();
    startCall("Oma");
    ASSERT_TRUE(m_state.callLog.countingTotals());
    m_window->command(ids::cmd::Stop);
    ASSERT_EQ(m_state.callLog.pendingEntries(), 1U);
    m_window->command(ids::cmd::Quit);
    EXPECT_EQ(m_quits, 1);
    EXPECT_EQ(m_boxes->texts(),
              QStringList({"1 Eintrag konnte nicht in die Logdatei " + path("varnoli.log") +
                           " geschrieben werden. Er wird beim nächsten Start nachgetragen."}));
    EXPECT_EQ(QDir(m_programDir.path()).entryList({"*.lauf"}).size(), 1);
    m_window.reset();
    m_state.callLog = CallLog(); // stops the count
}

// The start's recovery never reads a log whole: with a sparse log of a terabyte the window
// comes up at once. A log whose end holds its total line takes the call, the sums going on
// from that line; one without (nothing but zeros) leaves it in its journal, and says so.
TEST_F(CallEndTest, RecoveryIntoATerabyteLogReadsOnlyItsEnd) {
    constexpr long long kTerabyte = 1LL << 40;
    writeLog("varnoli.log");
    const QByteArray whole = bytes("varnoli.log");
    {
        QFile log(path("varnoli.log"));
        ASSERT_TRUE(log.open(QIODevice::ReadWrite));
        ASSERT_TRUE(log.resize(kTerabyte - whole.size()));
        ASSERT_TRUE(log.seek(kTerabyte - whole.size()));
        ASSERT_EQ(log.write(whole), whole.size());
    }
    ASSERT_TRUE(writeJournal(journal(), leftBehind("Oma")));
    open();
    const QByteArray end = [this] {
        QFile log(path("varnoli.log"));
        EXPECT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.seek(log.size() - 400));
        return log.read(400);
    }();
    EXPECT_TRUE(end.contains("Oma (nachgetragen)"));
    EXPECT_TRUE(end.endsWith(logTotalLine(7, Money::fromCents(84), false) + "\r\n"))
        << end.right(70).constData();
    EXPECT_FALSE(QFileInfo::exists(journal()));
    ASSERT_EQ(m_boxes->texts().size(), 1);
    EXPECT_TRUE(m_boxes->texts()[0].contains("in die Logdatei nachgetragen"));
    m_window.reset();

    ASSERT_TRUE(QFile::remove(path("varnoli.log")));
    QFile zeros(path("varnoli.log"));
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
    ASSERT_TRUE(zeros.resize(kTerabyte));
    zeros.close();
    ASSERT_TRUE(writeJournal(journal(), leftBehind("Oma")));
    m_boxes->clear();
    open();
    EXPECT_EQ(m_boxes->texts(),
              QStringList({"Ein Gespräch vom 18.12.1996 um 09:00:00 wurde nicht ordentlich "
                           "beendet. Es konnte jetzt nicht in die Logdatei nachgetragen werden; "
                           "es bleibt aufbewahrt und wird beim nächsten Start nachgetragen."}));
    EXPECT_EQ(journalEntry().record.infoText, "Oma");
    m_window->endFromOutside();
    EXPECT_EQ(m_quits, 1);
    EXPECT_EQ(journalEntry().record.infoText, "Oma");
}

// Starts the call that "-starten" posted only once the boxes of the recovery are answered.
class StartingBoxes : public ScriptedMessageBoxes {
public:
    MainWindow* window = nullptr;
    bool runningWhileShown = true;
    const bool* painted = nullptr;
    bool paintedWhenShown = false;
    void information(QWidget* owner, const QString& text) override {
        ScriptedMessageBoxes::information(owner, text);
        paintedWhenShown = *painted;
        window->command(ids::cmd::Start); // as a nested loop would deliver it
        runningWhileShown = window->callRunning();
    }
};

// Whether a widget of the window has been painted.
class PaintSeen : public QObject {
public:
    explicit PaintSeen(const QWidget* window) : m_window(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            painted = true;
        }
        return false;
    }

private:
    const QWidget* m_window;
};

// The window is painted before the recovery writes to the log and opens its box; a start posted
// meanwhile, and one delivered during the box, wait for both and start the one call.
TEST_F(CallEndTest, RecoveryAfterTheFirstPaintHoldsBackAPostedStart) {
    writeLog("varnoli.log");
    const QByteArray before = bytes("varnoli.log");
    ASSERT_TRUE(writeJournal(journal(), leftBehind("Oma")));
    auto boxes = std::make_shared<StartingBoxes>();
    MainWindowServices s = test::fakeServices([this] { return m_now; });
    s.messages = boxes;
    m_window = std::make_unique<MainWindow>(m_state, s);
    const PaintSeen paints(m_window.get());
    boxes->window = m_window.get();
    boxes->painted = &paints.painted;
    bool done = false;
    QObject::connect(m_window.get(), &MainWindow::startUpDone, m_window.get(),
                     [&done] { done = true; });

    m_window->postInit();
    EXPECT_FALSE(done);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(bytes("varnoli.log"), before) << "nothing written before the first paint";
    EXPECT_TRUE(QFileInfo::exists(journal()));
    m_window->command(ids::cmd::Start); // as the options posted it
    EXPECT_FALSE(m_window->callRunning());

    EXPECT_TRUE(test::startUp(*m_window)) << "postInit() again only waits";
    EXPECT_TRUE(done);
    EXPECT_TRUE(boxes->paintedWhenShown);
    EXPECT_FALSE(boxes->runningWhileShown);
    EXPECT_TRUE(m_window->callRunning());
    EXPECT_EQ(bytes("varnoli.log").count("Oma (nachgetragen)"), 1);
    EXPECT_EQ(journalEntry().record.infoText, "") << "the new call's journal";
    EXPECT_EQ(m_state.callLog.totalUnits(), 7U) << "counted with the recovered call";
}

// An end that comes before the first paint leaves the journal, untouched, to the next start.
TEST_F(CallEndTest, EndBeforeTheFirstPaintLeavesTheJournal) {
    writeLog("varnoli.log");
    const QByteArray before = bytes("varnoli.log");
    ASSERT_TRUE(writeJournal(journal(), leftBehind("Oma")));
    const QByteArray journalBytes = bytes("varnoli.log.lauf");
    MainWindowServices s = test::fakeServices([this] { return m_now; });
    s.messages = m_boxes;
    s.quitLoop = [this] { ++m_quits; };
    m_window = std::make_unique<MainWindow>(m_state, s);
    const PaintSeen paints(m_window.get());
    m_window->postInit();
    m_window->command(ids::cmd::Start);
    m_window->endFromOutside();
    EXPECT_EQ(m_quits, 1);
    const QDeadlineTimer deadline(10000);
    while (!paints.painted && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(); // what the paint queued
    }
    EXPECT_FALSE(m_window->callRunning());
    EXPECT_EQ(bytes("varnoli.log"), before);
    EXPECT_EQ(bytes("varnoli.log.lauf"), journalBytes);
    EXPECT_TRUE(m_boxes->shown().empty());
}

} // namespace
} // namespace varnoli
