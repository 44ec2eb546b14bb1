// The cost alarms in the main window, driven by the fake clock and timers: when they fire,
// that they fire once, what they tell through the notifier and the notice that stands in
// for it, and the limits dialog's values in the profile.
#include "app/cost_alarms.h"
#include "app/main_window.h"
#include "dialogs/cost_limits_dialog.h"
#include "engine/simulation.h"
#include "platform/template_window.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/call_log.h"
#include "store/places.h"
#include "testing/fakes.h"
#include "testing/window_fixtures.h"
#include "tests/support/ini_snapshot.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/moments.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace varnoli {
namespace {

using test::momentAt;

// Whether a key press reached the widget it watches.
class KeySeen : public QObject {
public:
    bool pressed = false;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        pressed = pressed || event->type() == QEvent::KeyPress;
        return false;
    }
};

CallRecord loggedCall(int day, int month, int hour, int minute, int durationMinutes, int cents) {
    CallRecord c;
    c.date = {static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month), 1996};
    c.startTime = {static_cast<std::uint8_t>(hour), static_cast<std::uint8_t>(minute), 0};
    c.duration = {static_cast<std::uint8_t>(durationMinutes / 60),
                  static_cast<std::uint8_t>(durationMinutes % 60), 0};
    c.units = 1;
    c.costs = Money::fromCents(cents);
    return c;
}

template <typename Done>
bool waitFor(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return done();
}

class CostAlarmsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv("VARNOLI_PROGRAM_DIR");
        ASSERT_TRUE(m_dir.isValid());
        setPlaces(Places{m_dir.path(), m_dir.path(), m_dir.path()});
        m_state.profile = Profile(path("varnoli.ini"));
        m_state.dataFiles = DataFiles(m_dir.path());
        m_now = test::wednesdayMorning(); // 18.12.1996 10:15, City units of 90 s at 0.12 DM
    }
    void TearDown() override {
        m_window.reset();
        setPlaces(Places{});
    }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    void writeLog(const std::vector<CallRecord>& calls) {
        QByteArray text = logHeaderLine() + "\r\n" + logDoubleRuleLine() + "\r\n";
        for (const CallRecord& c : calls) {
            text += logEntryLine(c) + "\r\n";
        }
        text += logRuleLine() + "\r\n" + logTotalLine(1, Money(), false) + "\r\n";
        QFile file(path("varnoli.log"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    MainWindow& open() {
        MainWindowServices s = m_fakes.services([this] { return m_now; });
        m_second = m_fakes.second;
        m_unit = m_fakes.unit;
        m_window = std::make_unique<MainWindow>(m_state, s);
        m_window->postInit();
        // The log's totals are counted after the first paint; an append waits for them.
        EXPECT_TRUE(waitFor([this] { return !m_state.callLog.countingTotals(); }));
        m_window->costAlarms().logChanged();
        // The log's totals too: a call stopped while they are counted waits to be logged.
        EXPECT_TRUE(waitFor([this] {
            return (m_window->costAlarms().limits().budgetCents == 0 ||
                    m_window->costAlarms().periodCostsKnown()) &&
                   !m_state.callLog.countingTotals();
        }));
        return *m_window;
    }

    void runSeconds(int n) {
        for (int i = 0; i < n; ++i) {
            m_now = dateTimeAt(absoluteMs(m_now) + 1000);
            m_window->secondTick();
        }
    }
    void units(int n) {
        for (int i = 0; i < n; ++i) {
            m_unit->fire();
        }
    }
    void click(int id) { m_window->dialog()->control<QPushButton>(id)->click(); }
    QString field(int id) { return m_window->dialog()->control<QLineEdit>(id)->text(); }

    QStringList told() const {
        QStringList bodies;
        for (const auto& n : m_fakes.notifier->notices()) {
            bodies << n.body;
        }
        return bodies;
    }

    QTemporaryDir m_dir;
    AppState m_state;
    DateTime m_now;
    test::Fakes m_fakes;
    FakeTimerSource* m_second = nullptr;
    FakeTimerSource* m_unit = nullptr;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(CostAlarmsTest, CallCostsAndCallTimeFireOnceAtTheirMomentAndAgainInTheNextCall) {
    m_state.profile.writeCostLimits({30, 3, 0, 1, 80}); // 0.30 DM, 3 minutes
    open();
    click(ids::main::Start);
    runSeconds(90);
    units(1); // 0.24 DM
    runSeconds(89);
    EXPECT_TRUE(told().isEmpty());
    EXPECT_TRUE(m_fakes.beeper->beeps().empty());

    runSeconds(1); // 00:03:00
    EXPECT_EQ(told(), QStringList{"Das Gespräch dauert schon 3 Minuten."});
    EXPECT_EQ(m_fakes.notifier->notices().at(0).summary, "Varnoli: Kostengrenze erreicht");
    units(1); // 0.36 DM
    ASSERT_EQ(told().size(), 2);
    EXPECT_EQ(told().at(1), "Das Gespräch kostet 0.36 DM (Grenze 0.30 DM).");
    // Three short tones for each alarm, none like the unit's 200 Hz beep.
    ASSERT_TRUE(waitFor([this] { return m_fakes.beeper->beeps().size() == 6; }));
    for (const auto& beep : m_fakes.beeper->beeps()) {
        EXPECT_EQ(beep, (std::pair<int, int>{880, 90}));
    }
    runSeconds(600);
    units(7);
    EXPECT_EQ(told().size(), 2);
    // Metering goes on untouched.
    EXPECT_EQ(field(ids::main::Units), "10");
    EXPECT_EQ(field(ids::main::Costs), "   1.20");

    // The next call has its own alarms.
    click(ids::main::Stop);
    click(ids::main::Start);
    runSeconds(179);
    EXPECT_EQ(told().size(), 2);
    runSeconds(1);
    EXPECT_EQ(told().size(), 3);
}

TEST_F(CostAlarmsTest, APeriodFromThe15thWarnsAtItsShareThenAtTheBudgetOncePerPeriod) {
    m_state.settings.logEnabled = true;
    m_state.profile.writeCostLimits({0, 0, 1000, 15, 80}); // 10 DM from the 15th, warning at 8 DM
    writeLog({
        loggedCall(10, 12, 9, 0, 10, 300),   // the period before
        loggedCall(15, 12, 23, 50, 30, 500), // began the 14th: the period before too
        loggedCall(16, 12, 9, 0, 10, 780),
    });
    open();
    EXPECT_EQ(m_window->costAlarms().periodLogged(m_now), Money::fromCents(780));
    EXPECT_EQ(m_window->costAlarms().budgetUsedLine(m_now),
              "7.80 von 10.00 DM im Abrechnungszeitraum");

    click(ids::main::Start); // 7.92 DM
    runSeconds(90);
    EXPECT_TRUE(told().isEmpty());
    units(1); // 8.04 DM
    EXPECT_EQ(told(), QStringList{"80 % des Budgets erreicht: 8.04 von 10.00 DM im "
                                  "Abrechnungszeitraum."});
    units(16); // 9.96 DM
    EXPECT_EQ(told().size(), 1);
    units(1); // 10.08 DM
    ASSERT_EQ(told().size(), 2);
    EXPECT_EQ(told().at(1), "Budget erreicht: 10.08 von 10.00 DM im Abrechnungszeitraum.");
    click(ids::main::Stop);
    // The logged call is counted from now on, and the period's alarms stay silent.
    EXPECT_EQ(m_window->costAlarms().periodLogged(m_now), Money::fromCents(1008));
    click(ids::main::Start);
    runSeconds(200);
    units(3);
    EXPECT_EQ(told().size(), 2);
}

TEST_F(CostAlarmsTest, ACallAcrossThePeriodsStartCountsToThePeriodItBeganIn) {
    m_state.settings.logEnabled = true;
    m_state.profile.writeCostLimits({0, 0, 1000, 15, 0}); // no warning
    writeLog({loggedCall(20, 11, 10, 0, 5, 990)});
    m_now = momentAt(14, 12, 1996, 23, 59, 0);
    open();
    click(ids::main::Start); // 9.90 + 0.12 DM in the period from 15.11.
    runSeconds(1);
    EXPECT_EQ(told(), QStringList{"Budget erreicht: 10.02 von 10.00 DM im Abrechnungszeitraum."});
    runSeconds(120); // past midnight, into the period from 15.12.
    units(2);
    EXPECT_EQ(told().size(), 1);
    click(ids::main::Stop);
    EXPECT_EQ(m_window->costAlarms().periodLogged(momentAt(14, 12, 1996, 12, 0, 0)),
              Money::fromCents(990 + 36));
    EXPECT_EQ(m_window->costAlarms().periodLogged(m_now), Money());
}

TEST_F(CostAlarmsTest, WithoutANotificationServiceTheWindowShowsANoticeAndNoBox) {
    m_state.profile.writeCostLimits({10, 0, 0, 1, 80});
    m_fakes.notifier->setAvailable(false);
    m_fakes.notifier->answerLater();
    open();
    click(ids::main::Start);
    runSeconds(1);
    ASSERT_EQ(told().size(), 1);
    // The answer comes later; only then does the notice show.
    EXPECT_EQ(m_window->costAlarms().notice(), nullptr);
    m_fakes.notifier->answer();
    AlarmNotice* notice = m_window->costAlarms().notice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    // Its own window beside the main window's frame, over none of its controls, and
    // without the focus.
    EXPECT_TRUE(notice->isWindow());
    EXPECT_TRUE(notice->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_NE(QApplication::activeWindow(), notice);
    EXPECT_FALSE(notice->frameGeometry().intersects(m_window->frameGeometry()))
        << notice->y() << " " << m_window->frameGeometry().bottom();
    EXPECT_EQ(notice->x(), m_window->frameGeometry().x());
    EXPECT_EQ(notice->text(), "Das Gespräch kostet 0.12 DM (Grenze 0.10 DM).");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(m_fakes.boxes->shown().empty());
    EXPECT_TRUE(m_window->callRunning());
    // A screen reader hears an alert with the text.
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(notice);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), "Kostenwarnung");
    EXPECT_EQ(alert->text(QAccessible::Description), notice->text());
    // Esc closes it from the window that has the keyboard, and is no longer taken after.
    QWidget* info = m_window->dialog()->control(ids::main::Info);
    QTest::keyClick(info, Qt::Key_Escape);
    EXPECT_FALSE(notice->isVisible());
    KeySeen seen;
    info->installEventFilter(&seen);
    QTest::keyClick(info, Qt::Key_Escape);
    EXPECT_TRUE(seen.pressed);
}

TEST_F(CostAlarmsTest, AServiceThatShowsTheNotificationLeavesTheWindowAlone) {
    m_state.profile.writeCostLimits({10, 0, 0, 1, 80});
    open();
    click(ids::main::Start);
    runSeconds(1);
    EXPECT_EQ(told().size(), 1);
    EXPECT_EQ(m_window->costAlarms().notice(), nullptr);
}

// The log deleted: the period's logged costs are read anew, and the budget counts from zero.
TEST_F(CostAlarmsTest, ADeletedLogIsReadAnew) {
    m_state.profile.writeCostLimits({0, 0, 1000, 15, 80});
    writeLog({loggedCall(16, 12, 9, 0, 10, 780)});
    open();
    ASSERT_EQ(m_window->costAlarms().periodLogged(m_now), Money::fromCents(780));
    m_window->command(ids::cmd::DeleteLog);
    ASSERT_FALSE(QFile::exists(path("varnoli.log")));
    EXPECT_TRUE(waitFor([this] { return m_window->costAlarms().periodCostsKnown(); }));
    EXPECT_EQ(m_window->costAlarms().periodLogged(m_now), Money());
}

TEST_F(CostAlarmsTest, TheDialogsValuesGoIntoTheProfileAndCancelKeepsThem) {
    open();
    test::whenModalOpen<CostLimitsDialog>([](CostLimitsDialog& d) {
        d.field(CostLimitsField::CallAmount)->setText("2,50");
        d.field(CostLimitsField::Budget)->setText("abc");
        d.accept();
        EXPECT_TRUE(d.isVisible());
        d.field(CostLimitsField::Budget)->setText("40");
        d.field(CostLimitsField::StartDay)->setText("15");
        d.field(CostLimitsField::WarnPercent)->setText("");
        d.accept();
    });
    m_window->command(ids::cmd::CostLimits);
    EXPECT_EQ(m_window->costAlarms().limits(), (CostLimits{250, 0, 4000, 15, 0}));
    const test::IniSnapshot ini(path("varnoli.ini"));
    EXPECT_EQ(ini.value("Varnoli/gkosten").toString(), "250");
    EXPECT_EQ(ini.value("Varnoli/gminuten").toString(), "0");
    EXPECT_EQ(ini.value("Varnoli/budget").toString(), "4000");
    EXPECT_EQ(ini.value("Varnoli/zeitraum").toString(), "15");
    EXPECT_EQ(ini.value("Varnoli/vorwarnung").toString(), "0");
    // A budget set now needs the log's costs, which are read at once.
    EXPECT_TRUE(waitFor([this] { return m_window->costAlarms().periodCostsKnown(); }));

    test::whenModalOpen<CostLimitsDialog>([](CostLimitsDialog& d) {
        d.field(CostLimitsField::CallAmount)->setText("9");
        d.reject();
    });
    m_window->command(ids::cmd::CostLimits);
    EXPECT_EQ(m_window->costAlarms().limits().callCents, 250);
    EXPECT_EQ(test::IniSnapshot(path("varnoli.ini")).value("Varnoli/gkosten").toString(), "250");
}

} // namespace
} // namespace varnoli
