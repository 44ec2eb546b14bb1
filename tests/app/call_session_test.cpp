// The call without a window: the session with a display that only records, fake timers and a
// program folder of its own.
#include "app/call_session.h"
#include "engine/call_meter.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/places.h"
#include "testing/fakes.h"
#include "testing/window_fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnoli {
namespace {

class RecordingDisplay : public CallView {
public:
    bool isHolidayBoxTicked() override { return false; }
    void tickHolidayBox() override {}
    bool isButtonSelected(int id) override { return id == ids::main::City; }
    void setButtonEnabled(int id, bool enabled) override { buttons[id] = enabled; }
    void setFieldText(int id, const std::string& text) override { fields[id] = text; }
    std::string infoFieldText() override { return info; }
    void setInfoFieldText(const std::string& text) override { info = text; }
    void showInformation(const std::string& text) override { told.push_back(text); }
    void openCompactWindow() override {}
    void showCompactValue(DisplayField, const std::string&) override {}
    void raiseCompactWindow() override {}
    std::optional<bool> askCreateLog(const QString&) override {
        ++questions;
        if (whileAsked) {
            whileAsked();
        }
        return createLog;
    }

    std::map<int, bool> buttons;
    std::map<int, std::string> fields;
    std::string info = "Oma";
    std::vector<std::string> told;
    std::optional<bool> createLog = true;
    int questions = 0;
    std::function<void()> whileAsked;
};

class CallSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        setPlaces(Places{m_dir.path(), m_dir.path(), m_dir.path()});
        m_state.settings.logEnabled = true;
        m_now = test::wednesdayMorning();
        m_session = std::make_unique<CallSession>(
            m_state, m_display, [this] { return m_now; }, m_beeper, m_second, m_unit);
        connect();
        m_session->meter().initialize();
        ASSERT_TRUE(m_session->startSecondTicker());
    }
    void TearDown() override {
        m_session.reset();
        setPlaces(Places{});
    }
    void connect() {
        QObject::connect(m_session.get(), &CallSession::remoteStopArmChanged,
                         [this](bool armed) { m_armed.push_back(armed); });
    }
    void runSeconds(int n) {
        for (int i = 0; i < n; ++i) {
            ++m_now.second;
            m_second.fire();
        }
    }
    QString path(const char* name) const { return QDir(m_dir.path()).filePath(name); }
    QStringList journals() const { return QDir(m_dir.path()).entryList({"*.lauf"}); }

    QTemporaryDir m_dir;
    AppState m_state;
    DateTime m_now;
    RecordingDisplay m_display;
    RecordingBeeper m_beeper;
    FakeTimerSource m_second;
    FakeTimerSource m_unit;
    std::unique_ptr<CallSession> m_session;
    std::vector<bool> m_armed;
};

TEST_F(CallSessionTest, ACallWithoutAWindowEndsInTheLogAndTakesItsJournalAlong) {
    m_session->start();
    ASSERT_TRUE(m_session->callRunning());
    EXPECT_TRUE(m_session->remoteStopArmed());
    EXPECT_EQ(journals(), QStringList{"varnoli.log.lauf"});
    EXPECT_GT(m_unit.starts(), 0) << "the unit timer runs with the call";
    runSeconds(3);
    m_session->start(); // a second start during the call does nothing
    m_session->stop();
    EXPECT_FALSE(m_session->callRunning());
    EXPECT_FALSE(m_session->remoteStopArmed());
    EXPECT_EQ(m_armed, (std::vector<bool>{true, false}));
    QFile log(path("varnoli.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("00:00:03")) << "the call's duration";
    EXPECT_TRUE(journals().isEmpty());
    EXPECT_EQ(m_display.questions, 1);
    EXPECT_FALSE(m_display.fields.empty());
}

// What came of the append decides what becomes of the journal: logged or declined, it goes;
// with nobody to answer, it stays for the next start to ask again.
TEST_F(CallSessionTest, TheAppendsOutcomeDecidesTheJournal) {
    const struct {
        const char* name;
        std::optional<bool> answer;
        bool logged;
        bool journalStays;
    } cases[] = {
        {"nobody answers", std::nullopt, false, true},
        {"declined", false, false, false},
        {"created", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_display.createLog = c.answer;
        m_session->start();
        runSeconds(2);
        m_session->stop();
        EXPECT_EQ(QFile::exists(path("varnoli.log")), c.logged);
        EXPECT_EQ(!journals().isEmpty(), c.journalStays) << journals().join(' ').toStdString();
        for (const QString& name : journals()) {
            QFile::remove(QDir(m_dir.path()).filePath(name));
        }
        // The next case starts anew.
        m_session.reset();
        m_session = std::make_unique<CallSession>(
            m_state, m_display, [this] { return m_now; }, m_beeper, m_second, m_unit);
        connect();
        m_session->meter().initialize();
    }
}

// With logging off no entry is made and the journal of the call goes at its stop.
TEST_F(CallSessionTest, WithoutLoggingTheJournalGoesAtTheStop) {
    m_state.settings.logEnabled = false;
    m_session->start();
    runSeconds(2);
    m_session->stop();
    EXPECT_FALSE(QFile::exists(path("varnoli.log")));
    EXPECT_TRUE(journals().isEmpty());
    EXPECT_EQ(m_display.questions, 0);
}

// Logging switched off while the append's question is open changes nothing for the entry under
// way: left without an answer, its journal stays for the next start.
TEST_F(CallSessionTest, LoggingSwitchedOffDuringTheQuestionKeepsTheJournal) {
    m_display.createLog = std::nullopt;
    m_display.whileAsked = [this] { m_state.settings.logEnabled = false; };
    m_session->start();
    runSeconds(2);
    m_session->stop();
    EXPECT_EQ(m_display.questions, 1);
    EXPECT_FALSE(QFile::exists(path("varnoli.log")));
    EXPECT_EQ(journals(), QStringList{"varnoli.log.lauf"});
}

} // namespace
} // namespace varnoli
