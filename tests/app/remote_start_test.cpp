// Remote requests that reach a starting window, wired to it as the start-up wires them.
#include "app/main_window.h"
#include "app/startup.h"
#include "platform/remote_control.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/call_journal.h"
#include "store/call_log.h"
#include "store/places.h"
#include "store/profile.h"
#include "testing/fakes.h"
#include "testing/window_fixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace varnoli {
namespace {

// The recovery's box: while it is open, the remote stop and end arrive and the posted
// "-starten" is delivered, as its nested loop would deliver them.
class BoxWithRemoteRequests : public ScriptedMessageBoxes {
public:
    // The pointers are filled in by the test after the window exists, because the window's
    // services already need this box when it is built.
    MainWindow* window = nullptr;
    RemoteControl* control = nullptr;
    // These start values are the opposite of what the test expects, or impossible, so a box that
    // never opens makes the test fail.
    bool takenWhileShown = false;
    bool runningWhileShown = true;
    int quitsWhileShown = -1;
    int* quits = nullptr;

    void information(QWidget* owner, const QString& text) override {
        ScriptedMessageBoxes::information(owner, text);
        // End is offered only if Stop was taken, so true means that both were acknowledged.
        takenWhileShown = control->offer(RemoteRequest::Stop) && control->offer(RemoteRequest::End);
        window->command(ids::cmd::Start);
        // Several rounds, so that events posted while handling an earlier one also get their turn
        // before the state is read.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        runningWhileShown = window->callRunning();
        quitsWhileShown = *quits;
    }
};

class RemoteAtStart : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv("VARNOLI_PROGRAM_DIR");
        ASSERT_TRUE(m_programDir.isValid());
        ASSERT_TRUE(m_currentDir.isValid());
        // The places must be set before the log is used: CallLog gets only a file name, and
        // logBytes later reads that file from the program folder.
        setPlaces(Places{m_programDir.path(), m_programDir.path(), m_currentDir.path()});
        m_state.profile = Profile(path("varnoli.ini"));
        m_state.settings.logEnabled = true;
        CallLog log;
        ASSERT_TRUE(log.setLogFileName(QStringLiteral("varnoli.log")));
        CallRecord earlier;
        earlier.units = 3;
        earlier.costs = Money::fromCents(36);
        earlier.infoText = "vorher";
        ASSERT_EQ(log.appendCallToLog(earlier, [](const QString&) { return true; }),
                  AppendOutcome::Logged);
    }
    void TearDown() override {
        // The window goes first, while its places and m_state still stand. The places outlive the
        // fixture and are therefore reset by hand.
        m_window.reset();
        setPlaces(Places{});
    }
    QString path(const char* name) const {
        return QDir(m_programDir.path()).filePath(QString::fromLatin1(name));
    }
    // Gives an empty array when the file cannot be opened, so the counts in the test then come out
    // as 0 and fail.
    QByteArray logBytes() const {
        QFile f(path("varnoli.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_programDir;
    QTemporaryDir m_currentDir;
    AppState m_state;
    int m_quits = 0;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(RemoteAtStart, StopAndEndDuringTheRecoveryBoxActAfterItOnTheStartsCall) {
    // A call that was cut off: started at 9:00:00 and last seen at 9:04:30, which makes the
    // duration of 4 min 30 s. Its text "Oma" tells it apart in the log from the earlier call
    // "vorher" and the new one "Neu".
    JournalEntry left;
    left.startDate = {18, 12, 1996};
    left.record.date = {18, 12, 1996};
    left.record.startTime = {9, 0, 0};
    left.lastSeen = {9, 4, 30};
    left.record.duration = {0, 4, 30};
    left.record.units = 4;
    left.record.costs = Money::fromCents(48);
    left.record.infoText = "Oma";
    // The journal bears the log's name with ".lauf" added and must lie there before the start-up,
    // which then finds it and opens the recovery's box.
    ASSERT_TRUE(writeJournal(path("varnoli.log.lauf"), left));

    const DateTime now = test::wednesdayMorning();
    auto boxes = std::make_shared<BoxWithRemoteRequests>();
    MainWindowServices s = test::fakeServices([now] { return now; });
    s.messages = boxes;
    // Only counts, so the test goes on after the end and can see that it came exactly once.
    s.quitLoop = [this] { ++m_quits; };
    m_window = std::make_unique<MainWindow>(m_state, s);
    m_window->setInfoText(QStringLiteral("Neu"));
    RemoteControl control([this] { m_window->command(ids::cmd::Stop); },
                          [this] { m_window->endFromRemote(); });
    // Connected before the start-up, since the requests already arrive while startUp is still
    // inside the box.
    connectRemoteControl(*m_window, control);
    boxes->window = m_window.get();
    boxes->control = &control;
    boxes->quits = &m_quits;

    EXPECT_TRUE(test::startUp(*m_window));
    EXPECT_TRUE(boxes->takenWhileShown) << "acknowledged while the box is open";
    EXPECT_FALSE(boxes->runningWhileShown) << "the start waits for the box";
    EXPECT_EQ(boxes->quitsWhileShown, 0) << "the end waits for the box";
    // What was put off may need further rounds of the event loop. The wait ends at the first quit,
    // or after 10 s, when the check below fails instead of hanging.
    const QDeadlineTimer deadline(10000);
    while (m_quits == 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(m_quits, 1) << "ended after the box";
    EXPECT_FALSE(m_window->callRunning()) << "the start's call was stopped";
    const QByteArray log = logBytes();
    // Exactly one line: the recovered call is entered once and marked as added later.
    EXPECT_EQ(log.count("Oma (nachgetragen)"), 1) << log.constData();
    EXPECT_EQ(log.count("Neu\r\n"), 1) << "the start's call is logged";
    // The journal must be gone although two calls passed through this start, the recovered one and
    // the new one that was stopped.
    EXPECT_FALSE(QFileInfo::exists(path("varnoli.log.lauf")));
    // Ending now: nothing more is taken, so nothing more is acknowledged.
    EXPECT_FALSE(control.offer(RemoteRequest::Stop));
    EXPECT_FALSE(control.offer(RemoteRequest::End));
}

} // namespace
} // namespace varnoli
