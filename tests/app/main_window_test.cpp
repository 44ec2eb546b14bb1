// The main window driven as a user would, with a fake clock, fake timers and scripted boxes;
// its files go to temporary folders.
#include "app/call_session.h"
#include "app/cost_alarms.h"
#include "app/line_calls.h"
#include "app/main_window.h"
#include "engine/call_meter.h"
#include "platform/menus.h"
#include "platform/template_window.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/data_files.h"
#include "store/places.h"
#include "store/profile.h"
#include "testing/fakes.h"
#include "testing/window_fixtures.h"
#include "tests/support/ini_snapshot.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace varnoli {
namespace {

using Kind = ScriptedMessageBoxes::Kind;

// Carries seconds into minutes and minutes into hours: 10:15:59 plus 1 gives second 60, which
// becomes 0 and raises the minute to 16. The hour is not carried into the day and the weekday
// stays as it is, so a test must not run past midnight.
void advance(DateTime& dt, int seconds) {
    for (int i = 0; i < seconds; ++i) {
        if (++dt.second < 60) {
            continue;
        }
        dt.second = 0;
        if (++dt.minute < 60) {
            continue;
        }
        dt.minute = 0;
        ++dt.hour;
    }
}

// Fixture that opens a real MainWindow on an AppState the test can prepare beforehand and inspect
// afterwards. Time stands still unless a test moves m_now, and message boxes, timers, beeper,
// viewer and file chooser are fakes, so each outcome can be read back from m_state, the fakes or
// the files in the two folders.
class MainWindowTest : public ::testing::Test {
protected:
    // The program folder and the current folder are two different temporary directories, so a test
    // can tell where a file went: varnoli.ini and varnoli.log belong in the first, tarife.dat in
    // the second.
    void SetUp() override {
        qunsetenv("VARNOLI_PROGRAM_DIR");
        ASSERT_TRUE(m_programDir.isValid());
        ASSERT_TRUE(m_currentDir.isValid());
        setPlaces(Places{m_programDir.path(), m_programDir.path(), m_currentDir.path()});
        m_state.profile = Profile(programPath("varnoli.ini"));
        m_state.dataFiles = DataFiles(m_currentDir.path());
        m_now = test::wednesdayMorning(); // a plain weekday, City units of 90 s
    }

    // The window goes while the places still point at the temporary folders, so nothing its end
    // may touch lies outside them.
    void TearDown() override {
        m_window.reset();
        setPlaces(Places{});
    }

    // beforeCreation: what runs between making the window and its creation step, as the start
    // reads the profile there.
    MainWindow& open(const std::function<void()>& beforeCreation = {}) {
        // The clock is handed over as a function that reads m_now at each call, so moving m_now on
        // is enough to move the window's time.
        MainWindowServices s = m_fakes.services([this] { return m_now; });
        // The fake timers are looked up again after each services() call. A test that opens a
        // second window must use the members and not a pointer it kept from before.
        m_second = m_fakes.second;
        m_unit = m_fakes.unit;
        // An empty m_removeFile leaves the service the fakes supply; a set one replaces it for
        // windows opened from now on, so it has to be set before open().
        if (m_removeFile) {
            s.removeFile = m_removeFile;
        }
        s.quitLoop = [this] { ++m_quits; };
        s.dialogs.tone = [this](const DialogContext&, const ToneChoice&) {
            m_dialogsRun.push_back(ids::cmd::Tone);
            return std::optional<ToneChoice>();
        };
        s.dialogs.displayOptions = [this](const DialogContext&, const DisplayOptions& shown) {
            m_dialogsRun.push_back(ids::cmd::DisplayOptions);
            return m_displayAnswer ? m_displayAnswer(shown) : std::nullopt;
        };
        // The new window is built before the assignment destroys an old one. A test that opens
        // twice therefore resets m_window first, or two windows would share m_state for a moment.
        m_window = std::make_unique<MainWindow>(m_state, s);
        if (beforeCreation) {
            beforeCreation();
        }
        m_window->postInit();
        return *m_window;
    }

    // One second of wall time: the tick first, then a unit end due at the same moment.
    void runSeconds(int n) {
        for (int i = 0; i < n; ++i) {
            // The clock moves before the tick, so the tick handler already reads the new second.
            // The unit timer is not touched here: a test that crosses the end of a unit fires
            // m_unit itself.
            advance(m_now, 1);
            m_window->secondTick();
        }
    }

    // Looks a control up by its resource id in the window's dialog. field() and click() use the
    // result unchecked, so the id must exist and have the type they ask for.
    template <typename T = QWidget>
    T* control(int id) const {
        return m_window->dialog()->control<T>(id);
    }
    QString field(int id) const { return control<QLineEdit>(id)->text(); }
    void click(int id) const { control<QPushButton>(id)->click(); }

    QString programPath(const QString& name) const {
        return QDir(m_programDir.path()).filePath(name);
    }
    QString currentPath(const QString& name) const {
        return QDir(m_currentDir.path()).filePath(name);
    }
    // A new snapshot at each call, so that an expectation made after a command is not answered
    // from one taken before it.
    test::IniSnapshot ini() const { return test::IniSnapshot(programPath("varnoli.ini")); }

    void addTariff(const char* name) { test::addTariff(m_state, QString::fromUtf8(name), 0.2F); }
    void addAddress(const char* name, const char* number, std::int16_t zone) {
        test::addAddress(m_state, QString::fromUtf8(name), QString::fromUtf8(number), zone);
    }

    // Ids and check marks of the dynamic items of a submenu, in order.
    static std::vector<std::pair<int, bool>> dynamicItems(QWidget* menu, int submenuId) {
        std::vector<std::pair<int, bool>> items;
        QMenu* sub = findSubmenu(menu, submenuId);
        // A missing submenu gives an empty list, so the comparison in the test fails with a
        // readable difference instead of a crash.
        if (sub == nullptr) {
            return items;
        }
        for (QAction* a : sub->actions()) {
            const int id = commandId(a);
            // Leaves out the fixed items of the submenu. The tariff range reaches five ids past
            // the last permitted one on purpose: with FirstTariff at 2014 and the last mark at
            // 2028 it spans 2014 to 2033, twenty ids, so surplus items made for a tariff count of
            // 20 would be seen and counted.
            if ((id >= ids::cmd::FirstTariff && id <= ids::cmd::LastTariffMark + 5) ||
                id >= ids::cmd::FirstAddress) {
                items.emplace_back(id, a->isChecked());
            }
        }
        return items;
    }

    QTemporaryDir m_programDir;
    QTemporaryDir m_currentDir;
    AppState m_state;
    DateTime m_now;
    test::Fakes m_fakes;
    // These share the fakes' own objects, which is why m_fakes has to be declared before them:
    // members are initialised in the order of declaration.
    std::shared_ptr<ScriptedMessageBoxes> m_boxes = m_fakes.boxes;
    std::shared_ptr<RecordingBeeper> m_beeper = m_fakes.beeper;
    std::shared_ptr<RecordingViewer> m_viewer = m_fakes.viewer;
    std::shared_ptr<ScriptedFileChooser> m_files = m_fakes.files;
    // Gives the result of a removal as a system error number, such as EACCES.
    std::function<int(const QString&)> m_removeFile;
    FakeTimerSource* m_second = nullptr;
    FakeTimerSource* m_unit = nullptr;
    int m_quits = 0;
    std::vector<int> m_dialogsRun;
    // What the display options give for what they show; empty: nothing, as "Abbruch".
    std::function<std::optional<DisplayOptions>(const DisplayOptions&)> m_displayAnswer;
    // Declared last and so destroyed first: the state, the fakes and the folders the window works
    // with are still there when it goes.
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(MainWindowTest, CreationShowsClockDateAndIdleButtons) {
    // Single digits throughout, to tell the two formats apart: the clock pads to 09:03:07, the
    // date stays 5.1.1996.
    m_now.day = 5;
    m_now.month = 1;
    m_now.year = 1996;
    m_now.weekday = 5;
    m_now.hour = 9;
    m_now.minute = 3;
    m_now.second = 7;
    open();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(control<QLabel>(ids::main::Clock)->text(), "09:03:07");
    EXPECT_EQ(control<QLabel>(ids::main::Date)->text(), "5.1.1996");
    EXPECT_TRUE(control<QRadioButton>(ids::main::City)->isChecked());
    EXPECT_TRUE(control<QPushButton>(ids::main::Start)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(ids::main::Stop)->isEnabled());
    EXPECT_FALSE(control<QCheckBox>(ids::main::Holiday)->isChecked());
    EXPECT_EQ(m_window->windowTitle(), "Varnoli");
    // Equal minimum and maximum mean that the user cannot resize the window, which fits the
    // missing maximize button.
    EXPECT_EQ(m_window->minimumSize(), m_window->maximumSize());
    EXPECT_TRUE(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(m_window->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Without a saved position the template's place: its bottom edge 67 units up.
    const QRect frame = m_window->frameGeometry();
    // QRect::bottom() is one less than top plus height. Both sides carry that same offset, so it
    // cancels out in the difference.
    const int unitsUp = m_window->screen()->geometry().bottom() - frame.bottom();
    const DialogUnits du = DialogUnits::forFont(m_window->dialog()->font());
    // The frame's decorations are known only once it is shown.
    EXPECT_NEAR(unitsUp, du.toPixelsY(67), 4);
}

TEST_F(MainWindowTest, TabReachesOnlyTabStopsAndEntersTheZonesAtTheCheckedOne) {
    MainWindow& w = open();
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
    // Fern is neither the first nor the last of the zone buttons, so entering the group at the
    // checked button cannot be confused with entering it at either end.
    w.selectZoneButton(ids::main::Fern);
    w.dialog()->control(ids::main::Info)->setFocus(Qt::TabFocusReason);
    // Sends the key to whatever has the focus and notes where the focus went, by object name,
    // which for the dialog's controls is the id as a number. The starting widget itself is not in
    // the list.
    const auto walk = [&w](Qt::Key key) {
        QStringList seen;
        for (int i = 0; i < 8; ++i) {
            QWidget* focused = QApplication::focusWidget();
            if (focused == nullptr) {
                break;
            }
            // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
            // set, so the event is built the same way.
            QKeyEvent press(QEvent::KeyPress, key,
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            QApplication::sendEvent(focused, &press);
            seen << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                 : QStringLiteral("none"));
        }
        return seen;
    };
    const QStringList forward = walk(Qt::Key_Tab);
    // Begins where the forward walk left the focus, so it goes back over the same controls.
    const QStringList backward = walk(Qt::Key_Backtab);
    for (const QStringList& seen : {forward, backward}) {
        SCOPED_TRACE(seen.join(' ').toStdString());
        for (const int readOnly :
             {ids::main::Duration, ids::main::Units, ids::main::Costs, ids::main::Seconds}) {
            EXPECT_FALSE(seen.contains(QString::number(readOnly)));
        }
        // Of the six zone buttons only the checked one is reached.
        for (const int zone : kCallKindButtons) {
            // Compares both ways at once: the checked button must have been reached in each
            // direction, and each of the others must not.
            EXPECT_EQ(seen.contains(QString::number(zone)), zone == ids::main::Fern) << zone;
        }
    }
    // Top to bottom: "-" below the info field's right end, then the zone group.
    ASSERT_GE(forward.size(), 2);
    EXPECT_EQ(forward.at(0), QString::number(ids::main::Compact));
    EXPECT_EQ(forward.at(1), QString::number(ids::main::Fern));

    // Starting and stopping hands the focus between the two buttons, never to a value field.
    w.dialog()->control(ids::main::Start)->setFocus(Qt::TabFocusReason);
    // Starting disables the button that has the focus. Qt would then pass the focus on to the next
    // control in the tab order, so the window has to put it on "Stop" itself; the same holds the
    // other way round on stopping.
    w.command(ids::cmd::Start);
    EXPECT_EQ(QApplication::focusWidget(), w.dialog()->control(ids::main::Stop));
    w.command(ids::cmd::Stop);
    EXPECT_EQ(QApplication::focusWidget(), w.dialog()->control(ids::main::Start));
}

TEST_F(MainWindowTest, ChristmasTicksTheHolidayBoxAtCreation) {
    // A week after the fixture's 18.12.1996, so the weekday it carries is still right. Being a
    // Wednesday, the day can tick the box only as a holiday and not as a Sunday.
    m_now.day = 25; // Wednesday, 25.12.1996
    open();
    EXPECT_TRUE(control<QCheckBox>(ids::main::Holiday)->isChecked());
}

TEST_F(MainWindowTest, WholeCallThroughTheWindowEndsInTheLog) {
    m_state.settings.logEnabled = true;
    m_state.settings.toneEnabled = true;
    m_state.settings.toneSeconds = 5;
    open();
    control<QLineEdit>(ids::main::Info)->setText("Oma");
    click(ids::main::Start);

    EXPECT_TRUE(m_window->callRunning());
    EXPECT_TRUE(m_window->remoteStopArmed());
    // The first unit is charged when the call starts, before any time has passed: one City unit at
    // 12 cents.
    EXPECT_EQ(field(ids::main::Units), "1");
    EXPECT_EQ(field(ids::main::Costs), "   0.12");
    EXPECT_EQ(field(ids::main::Duration), "00:00:00");
    EXPECT_FALSE(control<QPushButton>(ids::main::Start)->isEnabled());
    EXPECT_TRUE(control<QPushButton>(ids::main::Stop)->isEnabled());
    for (int id : {ids::main::City, ids::main::Region50, ids::main::Region200, ids::main::Fern,
                   ids::main::Abroad, ids::main::Own}) {
        EXPECT_FALSE(control(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(m_unit->isActive());
    EXPECT_EQ(m_unit->period(), 90000);

    runSeconds(1);
    // The field counts down the seconds left in the unit: 90 less 1, padded to three digits.
    EXPECT_EQ(field(ids::main::Seconds), "089");
    // Together with the first second this makes 90, exactly one City unit, so the unit timer is
    // due now. Firing it brings the second unit, 0.24 in all, and the countdown back to 090.
    runSeconds(89);
    m_unit->fire();
    EXPECT_EQ(field(ids::main::Units), "2");
    EXPECT_EQ(field(ids::main::Costs), "   0.24");
    EXPECT_EQ(field(ids::main::Seconds), "090");
    // The list is compared as a whole: 90 ticks and a unit change have given one beep, so the tone
    // does not repeat with each tick after it is due.
    EXPECT_EQ(m_beeper->beeps(), (std::vector<std::pair<int, int>>{{200, 50}}));
    runSeconds(5);
    // 1 + 89 + 5 seconds make 95, that is 00:01:35, and the clock has moved from 10:15:00 to
    // 10:16:35.
    EXPECT_EQ(field(ids::main::Duration), "00:01:35");
    EXPECT_EQ(control<QLabel>(ids::main::Clock)->text(), "10:16:35");

    // The answer has to be queued before the click: the question whether to create the log comes
    // up while the stop is being handled.
    m_boxes->answerNext(true);
    click(ids::main::Stop);
    EXPECT_FALSE(m_window->callRunning());
    EXPECT_FALSE(m_window->remoteStopArmed());
    EXPECT_FALSE(m_unit->isActive());
    EXPECT_TRUE(control<QPushButton>(ids::main::Start)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(ids::main::Stop)->isEnabled());
    EXPECT_TRUE(control(ids::main::City)->isEnabled());
    // The fields keep the call's last values until the next start.
    EXPECT_EQ(field(ids::main::Units), "2");

    const QString log = programPath("varnoli.log");
    ASSERT_EQ(m_boxes->shown().size(), 1U);
    EXPECT_EQ(m_boxes->shown()[0].kind, Kind::Question);
    EXPECT_EQ(m_boxes->shown()[0].text, "Soll die Logdatei " + log + " angelegt werden?");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The entry has the start time and not the time of the stop, followed by the duration and the
    // units, here 002.
    EXPECT_TRUE(text.contains("18.12.1996     10:15:00     00:01:35         002"));
    EXPECT_TRUE(text.contains("City     Oma\r\n"));
    EXPECT_EQ(m_state.callLog.totalUnits(), 2U);
}

TEST_F(MainWindowTest, SecondsOwedByABusyLoopStayOutOfTheCallButMissedOnesAreInIt) {
    // The ticker's overdue wake-up runs after the command in each case, as a busy event loop
    // may order it; only the catch-up at the start and at the stop keeps the call right.
    m_state.settings.logEnabled = true;
    open();
    // The other tests call secondTick() directly. Here the missed ticks have to arrive through the
    // timer, so the ticker must be running for it to owe any.
    ASSERT_TRUE(m_window->startSecondTicker());
    // 19 s of start-up (a long log read, a frozen window) before "Starten".
    advance(m_now, 19);
    // The clock has moved by 19 s, but the ticks for it are still outstanding. If the start did
    // not settle them first, deliverDue() would count them into the new call and show 00:00:19.
    m_second->stall(19);
    click(ids::main::Start);
    m_second->deliverDue();
    EXPECT_EQ(field(ids::main::Duration), "00:00:00");
    EXPECT_EQ(control<QLabel>(ids::main::Clock)->text(), "10:15:19");

    runSeconds(80);
    // A 15-s freeze during the call, across the end of the first unit.
    advance(m_now, 15);
    // 80 s ticked normally and 15 s missed make 95 s. The unit's end at 90 s falls into the
    // freeze, so its timer owes one firing as well. The stop has to make up for both before the
    // entry is written, or the log would say 00:01:20 and one unit.
    m_second->stall(15);
    m_unit->stall(1);
    m_boxes->answerNext(true);
    click(ids::main::Stop);
    // The late wake-ups now find the call ended and must change nothing: the log still has
    // 00:01:35 and two units.
    m_second->deliverDue();
    m_unit->deliverDue();

    QFile file(programPath("varnoli.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("18.12.1996     10:15:19     00:01:35         002"));
    EXPECT_EQ(m_state.callLog.totalUnits(), 2U);
}

TEST_F(MainWindowTest, LoggingOffWritesNothingAndRefusalsUseInformationBoxes) {
    open();
    m_window->selectZoneButton(ids::main::Abroad); // no country chosen
    click(ids::main::Start);
    m_window->selectZoneButton(ids::main::Own); // no own tariff chosen
    click(ids::main::Start);
    EXPECT_FALSE(m_window->callRunning());
    ASSERT_EQ(m_boxes->shown().size(), 2U);
    EXPECT_EQ(m_boxes->shown()[0].kind, Kind::Information);
    EXPECT_EQ(m_boxes->shown()[0].text, "Es wurde kein Land ausgewählt!");
    EXPECT_EQ(m_boxes->shown()[1].text, "Es wurde kein Tarif ausgewählt!");
    EXPECT_EQ(m_boxes->shown()[1].owner, m_window.get());

    m_window->selectZoneButton(ids::main::Fern);
    click(ids::main::Start);
    runSeconds(3);
    click(ids::main::Stop);
    // With logging off, the stop neither writes the file nor asks whether to create it, so the
    // number of boxes stays at the two refusals.
    EXPECT_FALSE(QFile::exists(programPath("varnoli.log")));
    EXPECT_EQ(m_boxes->shown().size(), 2U);
}

TEST_F(MainWindowTest, AnOwnTariffCallCarriesItsNameEvenFromAnOldFile) {
    addTariff("x");
    // "Mütter" as the older platform stored it, in code page 850.
    const char old[] = "M\x81tter";
    // The name is a fixed array without a length. Clearing it first means that the six bytes
    // copied in are followed by zeros, so the terminator need not be copied and nothing of the "x"
    // remains.
    std::fill(m_state.ownTariffs[0].name.begin(), m_state.ownTariffs[0].name.end(), '\0');
    std::copy(old, old + 6, m_state.ownTariffs[0].name.begin());
    open();
    // An own-tariff call needs both steps, the tariff chosen in the menu and the zone button; with
    // the button alone the start is refused.
    m_window->command(ids::cmd::FirstTariff);
    m_window->selectZoneButton(ids::main::Own);
    click(ids::main::Start);
    ASSERT_TRUE(m_window->callRunning());
    EXPECT_EQ(m_window->dialog()->control<QLineEdit>(ids::main::Info)->text(),
              QString::fromUtf8("Mütter"));
}

TEST_F(MainWindowTest, QuitIsRefusedDuringACallAndSavesWhenIdle) {
    addTariff("Firma");
    m_state.ownTariffsEdited = true; // as the own tariffs list's "Ok" leaves it
    open();
    m_window->move(40, 50);
    click(ids::main::Start);

    m_window->command(ids::cmd::Quit);
    m_window->close(); // the system menu's close asks "Beenden" too
    // Lets anything the two attempts may have left in the event queue run, so that a quit merely
    // put off would show up in m_quits.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_quits, 0);
    ASSERT_EQ(m_boxes->shown().size(), 2U);
    for (const auto& box : m_boxes->shown()) {
        EXPECT_EQ(box.kind, Kind::Warning);
        EXPECT_EQ(box.text, "Zur Zeit wird noch ein Gespräch geführt!");
    }
    // A refused quit must not save halfway: neither the tariff file nor the window's position has
    // been written.
    EXPECT_FALSE(QFile::exists(currentPath("tarife.dat")));
    EXPECT_FALSE(ini().contains("Varnoli/Window.xLeft"));
    EXPECT_TRUE(m_window->isVisible());

    click(ids::main::Stop);
    m_window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_quits, 1);
    // A tariff takes 232 bytes in the file, so this size means exactly one record; the profile
    // holds the matching count under "eigene".
    EXPECT_EQ(QFileInfo(currentPath("tarife.dat")).size(), 232);
    EXPECT_EQ(ini().value("Varnoli/eigene").toInt(), 1);
    EXPECT_EQ(ini().value("Varnoli/Window.xLeft").toInt(), m_window->frameGeometry().x());

    // The next start puts the frame where it was.
    const QPoint where = m_window->frameGeometry().topLeft();
    m_window.reset();
    open();
    EXPECT_EQ(m_window->frameGeometry().topLeft(), where);
}

TEST_F(MainWindowTest, QuitKeepsATariffFileTheRunNeverEdited) {
    // Three tariffs on disk, but the profile lost its count: nothing was loaded.
    const QByteArray three(3 * 232, '\x01');
    {
        QFile file(currentPath("tarife.dat"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(three), three.size());
    }
    open();
    // No tariffs were loaded and none were edited. A quit that saved regardless would replace the
    // three records with an empty list, so the file has to come out byte for byte the same.
    m_window->command(ids::cmd::Quit);
    EXPECT_EQ(m_quits, 1);
    QFile file(currentPath("tarife.dat"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), three);
}

TEST_F(MainWindowTest, ASavedPositionOffTheScreenStaysReachable) {
    // Far off to the right, and one above the smallest 32-bit integer vertically. With such a
    // value a plain subtraction can overflow, so the limits must hold for the calculation as well
    // as for the result.
    m_state.profile.saveMainWindowPos(WindowPos{100000, -2147483647, 354, 280});
    open();
    const QRect avail = m_window->screen()->availableGeometry();
    EXPECT_TRUE(avail.contains(m_window->frameGeometry())) << m_window->frameGeometry().x();
}

// Hidden before the window system framed it (a call started at once with "-klein"), the window
// keeps the place and size it was given, so that it does not creep from start to start.
TEST_F(MainWindowTest, AWindowHiddenBeforeItIsFramedKeepsItsPlace) {
    const WindowPos placed{300, 117, 352, 297};
    m_state.profile.saveMainWindowPos(placed);
    open();
    m_window->command(ids::cmd::Compact);
    m_window->command(ids::cmd::Quit);
    // Read through a new Profile, so that what counts is the file on disk and not what m_state
    // still has in memory.
    const std::optional<WindowPos> saved =
        Profile(programPath("varnoli.ini")).restoreMainWindowPos();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->x, placed.x);
    EXPECT_EQ(saved->y, placed.y);
    EXPECT_EQ(saved->width, placed.width);
    EXPECT_EQ(saved->height, placed.height);
}

TEST_F(MainWindowTest, DynamicItemsCarryOneCheckMarkEach) {
    addTariff("Mobil");
    addTariff("Firma");
    addTariff("Nacht");
    addAddress("Anna", "1", 0);
    addAddress("Bert", "2", 1);
    m_state.settings.logEnabled = true;
    open();
    QMenuBar* bar = m_window->mainMenu();

    EXPECT_TRUE(isItemChecked(bar, ids::cmd::LogSwitch));
    EXPECT_FALSE(isItemChecked(bar, ids::cmd::Tone));
    using Items = std::vector<std::pair<int, bool>>;
    EXPECT_EQ(dynamicItems(bar, ids::menu::Tariffs),
              (Items{{2014, false}, {2015, false}, {2016, false}}));
    EXPECT_EQ(itemText(findItem(bar, ids::cmd::FirstTariff + 1)), "Firma");
    EXPECT_EQ(dynamicItems(bar, ids::menu::Addresses), (Items{{2046, false}, {2047, false}}));

    // Two choices in a row: the mark must move from the first tariff to the third and not stay on
    // both. The session keeps the index, 2, and not the command id 2016.
    findItem(bar, ids::cmd::FirstTariff)->trigger();
    findItem(bar, ids::cmd::FirstTariff + 2)->trigger();
    EXPECT_EQ(dynamicItems(bar, ids::menu::Tariffs),
              (Items{{2014, false}, {2015, false}, {2016, true}}));
    EXPECT_EQ(m_window->session().chosenTariff(), std::optional<std::int16_t>(2));

    findItem(bar, ids::cmd::FirstAddress + 1)->trigger();
    findItem(bar, ids::cmd::FirstAddress)->trigger();
    EXPECT_EQ(dynamicItems(bar, ids::menu::Addresses), (Items{{2046, true}, {2047, false}}));

    // The popup gets fresh items without marks; its choices act like the menu bar's.
    m_window->showPopupMenu(m_window->mapToGlobal(QPoint(20, 20)));
    // The popup deletes itself after it is hidden. The QPointer turns null at that moment, which
    // is how the test can tell without touching a dead menu.
    QPointer<QMenu> popup = m_window->popupMenu();
    ASSERT_TRUE(popup);
    EXPECT_EQ(dynamicItems(popup, ids::menu::Tariffs),
              (Items{{2014, false}, {2015, false}, {2016, false}}));
    EXPECT_EQ(dynamicItems(popup, ids::menu::Addresses), (Items{{2046, false}, {2047, false}}));
    findItem(popup, ids::cmd::FirstAddress + 1)->trigger();
    EXPECT_EQ(field(ids::main::Info), "Bert 2");
    // A choice in the popup is marked in the menu bar: the mark goes from 2046 to 2047, although
    // the popup is a separate copy.
    EXPECT_EQ(dynamicItems(bar, ids::menu::Addresses), (Items{{2046, false}, {2047, true}}));
    popup->hide();
    // Qt keeps deleteLater() requests back until control returns to the event loop. No loop runs
    // here, so they have to be sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());

    // A right click on the window's surface, a value field included, opens a new copy.
    for (QWidget* target : {static_cast<QWidget*>(m_window->dialog()),
                            m_window->dialog()->control(ids::main::Costs)}) {
        // Sent straight to the widget under test. The costs field is a line edit, which would
        // otherwise handle a right click by itself, so this shows that the window's menu comes up
        // there as well.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5),
                          target->mapToGlobal(QPointF(5, 5)), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        ASSERT_NE(m_window->popupMenu(), nullptr);
        EXPECT_EQ(dynamicItems(m_window->popupMenu(), ids::menu::Tariffs).size(), 3U);
        m_window->popupMenu()->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MainWindowTest, ItemsStayInsideTheirIdRanges) {
    for (int i = 0; i < kAddressCapacity; ++i) {
        // The zones repeat as 0, 1, 2, 3, so the last two entries differ: 27 % 4 is 3 (Fern) and
        // 28 % 4 is 0 (City).
        addAddress("X", "1", static_cast<std::int16_t>(i % 4));
    }
    for (int i = 0; i < kOwnTariffMax; ++i) {
        addTariff("T");
    }
    // Set after the tariffs are added, so that the count claims more than the array holds. The
    // menu must stop at 15 items, ids 2014 to 2028, and neither read past the array nor give out
    // ids beyond its range.
    m_state.settings.tariffCount = 20; // only a hand-edited profile says so
    open();
    QMenuBar* bar = m_window->mainMenu();
    const auto tariffs = dynamicItems(bar, ids::menu::Tariffs);
    ASSERT_EQ(tariffs.size(), 15U);
    EXPECT_EQ(tariffs.back().first, ids::cmd::LastTariffMark);
    // The help index still has its own text, so no tariff item has taken its place in the lookup
    // by id.
    EXPECT_EQ(itemText(findItem(bar, ids::cmd::HelpIndex)), "Hilfeindex");
    const auto addresses = dynamicItems(bar, ids::menu::Addresses);
    ASSERT_EQ(addresses.size(), 29U);
    EXPECT_EQ(addresses.back().first, ids::cmd::FirstAddress + 28);

    // The last entries act too.
    findItem(bar, ids::cmd::FirstAddress + 28)->trigger();
    EXPECT_TRUE(isItemChecked(bar, ids::cmd::FirstAddress + 28));
    EXPECT_TRUE(control<QRadioButton>(ids::main::City)->isChecked()); // entry 28: zone 0
    findItem(bar, ids::cmd::FirstAddress + 27)->trigger();
    EXPECT_TRUE(control<QRadioButton>(ids::main::Fern)->isChecked());
}

TEST_F(MainWindowTest, AddressSetsInfoAndZoneButNotTheRunningCall) {
    addAddress("Tante Grete", "089 123456", 3);
    addAddress("Ohne Zone", "555", -1);
    open();
    m_window->command(ids::cmd::FirstAddress);
    EXPECT_EQ(field(ids::main::Info), "Tante Grete 089 123456");
    EXPECT_TRUE(control<QRadioButton>(ids::main::Fern)->isChecked());
    // Zone -1 stands for no zone: the info text changes, while the button stays on Fern from the
    // address before.
    m_window->command(ids::cmd::FirstAddress + 1);
    EXPECT_EQ(field(ids::main::Info), "Ohne Zone 555");
    EXPECT_TRUE(control<QRadioButton>(ids::main::Fern)->isChecked());

    m_window->selectZoneButton(ids::main::City);
    click(ids::main::Start);
    m_window->command(ids::cmd::FirstAddress);
    // The button follows the address even during a call, but the meter keeps the City rate the
    // call was started with, and its unit stays at 90 s.
    EXPECT_TRUE(control<QRadioButton>(ids::main::Fern)->isChecked());
    EXPECT_EQ(m_window->meter().callKind(), CallKind::City);
    EXPECT_EQ(m_unit->period(), 90000);
}

// The info field holds 100 characters; a character outside the BMP is kept whole or dropped.
TEST_F(MainWindowTest, InfoFieldTakesAtMostAHundredWholeCharacters) {
    open();
    // The limit counts UTF-16 units. After 99 letters the pair would take places 100 and 101, so
    // cutting at 100 would leave half of it, and it is dropped altogether. After 98 letters it
    // ends exactly at 100 and stays; only the "b" goes.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QString(150, 'x'), QString(100, 'x')},
        {QString(99, 'a') + smile + 'b', QString(99, 'a')},
        {QString(98, 'a') + smile + 'b', QString(98, 'a') + smile},
        {QStringLiteral("Oma"), QStringLiteral("Oma")},
    };
    for (const auto& c : cases) {
        m_window->setInfoText(c.text);
        EXPECT_EQ(field(ids::main::Info), c.shown) << c.text.size();
    }
}

TEST_F(MainWindowTest, LogSwitchWritesMitlogenEachTime) {
    open();
    m_window->command(ids::cmd::LogSwitch);
    EXPECT_TRUE(isItemChecked(m_window->mainMenu(), ids::cmd::LogSwitch));
    EXPECT_TRUE(m_state.settings.logEnabled);
    // Checked right after the command: the switch is written at once and does not wait for the
    // program to quit.
    EXPECT_EQ(ini().value("Varnoli/mitlogen").toString(), "1");
    m_window->command(ids::cmd::LogSwitch);
    EXPECT_FALSE(isItemChecked(m_window->mainMenu(), ids::cmd::LogSwitch));
    EXPECT_FALSE(m_state.settings.logEnabled);
    EXPECT_EQ(ini().value("Varnoli/mitlogen").toString(), "0");

    m_state.settings.toneSeconds = -1;
    m_window->command(ids::cmd::Tone);
    EXPECT_EQ(m_dialogsRun, std::vector<int>{ids::cmd::Tone});
    EXPECT_EQ(ini().value("Varnoli/ton").toString(), "-1");
    EXPECT_EQ(ini().value("Varnoli/tonan").toString(), "0");
}

// The start reads the profile after the window is made: the cost limits and the line's
// settings are those it holds, not those of the empty profile before.
TEST_F(MainWindowTest, TheProfileReadAfterTheWindowIsMadeGivesTheAlarmsAndTheLine) {
    {
        QFile ini(programPath("varnoli.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Varnoli]\r\ngkosten=250\r\nbudget=5000\r\nmonitorhost=192.168.178.1\r\n"
                  "monitorport=1013\r\n");
    }
    // The load runs between the constructor and postInit(). Limits or line settings copied in the
    // constructor alone would come from the profile as it was before the file was written.
    open([this] { m_state.load(Profile(programPath("varnoli.ini"))); });
    EXPECT_EQ(m_window->costAlarms().limits().callCents, 250);
    EXPECT_EQ(m_window->costAlarms().limits().budgetCents, 5000);
    EXPECT_EQ(m_window->lineCalls().settings().host, QStringLiteral("192.168.178.1"));
    EXPECT_EQ(m_window->lineCalls().settings().port, 1013);
}

// The window hands its messages to what the state writes through: a profile that cannot be
// written is said once per error, and the state is left without them when the window goes.
TEST_F(MainWindowTest, AFailedWriteIsSaidOnceInTheWindowsBox) {
    // A folder in the file's place makes the write fail for root too, whom permissions would not
    // stop. The file has to go first, since mkdir() fails on a name already taken.
    ASSERT_TRUE(QFile::remove(programPath("varnoli.ini")));
    ASSERT_TRUE(QDir(m_programDir.path()).mkdir(QStringLiteral("varnoli.ini")));
    open();
    m_state.load(Profile(programPath("varnoli.ini")));
    // Drops whatever opening and loading have already reported, so that only the boxes of the two
    // switches are counted. Both writes fail in the same way, and one box is expected.
    m_boxes->clear();
    m_window->command(ids::cmd::LogSwitch);
    m_window->command(ids::cmd::LogSwitch);
    ASSERT_EQ(m_boxes->shown().size(), 1U);
    EXPECT_EQ(m_boxes->shown()[0].kind, ScriptedMessageBoxes::Kind::Warning);
    EXPECT_TRUE(m_boxes->shown()[0].text.startsWith(
        "Die Datei " + QFileInfo(programPath("varnoli.ini")).absoluteFilePath() +
        " konnte nicht gespeichert werden: "))
        << m_boxes->shown()[0].text.toStdString();
    m_window.reset();
    // The state outlives the window, so a sink left in place would point at a destroyed object.
    EXPECT_EQ(m_state.writeFailureSink(), nullptr);
}

TEST_F(MainWindowTest, DisplayOptionsShowTheProfileAndAreWrittenOnlyWhenAccepted) {
    m_state.profile.writeInt32(QStringLiteral("lkosten"), 1);
    m_state.profile.writeInt32(QStringLiteral("minimieren"), 0);
    open();
    // The settings now differ from the profile, as a command-line switch makes them. The dialog
    // must show the profile's value, 0, or accepting it would make the switch permanent.
    m_state.settings.minimizeDuringCall = true; // "-klein" of this run
    const Settings before = m_state.settings;
    DisplayOptions shown;
    m_displayAnswer = [&](const DisplayOptions& options) {
        shown = options;
        return std::optional<DisplayOptions>();
    };
    m_window->command(ids::cmd::DisplayOptions);
    EXPECT_EQ(shown.leftField, DisplayField::Costs);
    EXPECT_FALSE(shown.minimizeDuringCall);
    // Not left with "OK": nothing is written, and the "-klein" of this run stays.
    EXPECT_FALSE(ini().contains("Varnoli/rsekunden"));
    EXPECT_EQ(m_state.settings, before);

    m_displayAnswer = [](DisplayOptions options) {
        options.rightField = DisplayField::Seconds;
        return std::optional<DisplayOptions>(options);
    };
    m_window->command(ids::cmd::DisplayOptions);
    EXPECT_EQ(m_state.settings.rightField, DisplayField::Seconds);
    EXPECT_EQ(m_state.settings.leftField, DisplayField::Costs);
    // Accepting takes over all the options as shown, so the profile's value replaces the one of
    // this run.
    EXPECT_FALSE(m_state.settings.minimizeDuringCall);
    // Each choice of a field has a key of its own: the chosen one is 1 and the one for the
    // duration is 0, so that only one applies on the next read.
    EXPECT_EQ(ini().value("Varnoli/rsekunden").toString(), "1");
    EXPECT_EQ(ini().value("Varnoli/rdauer").toString(), "0");
    EXPECT_EQ(ini().value("Varnoli/lkosten").toString(), "1");
    EXPECT_EQ(m_dialogsRun, (std::vector<int>{ids::cmd::DisplayOptions, ids::cmd::DisplayOptions}));
}

// A log of `units` units in one entry, written as the program writes it.
void writeLog(CallLog& log, std::uint32_t units) {
    CallRecord call;
    call.units = units;
    call.costs = Money::fromCents(12) * units;
    // ASSERT_EQ leaves only this function and not the test that called it, so a caller that
    // depends on the log checks its totals itself.
    ASSERT_EQ(log.appendCallToLog(call, [](const QString&) { return true; }),
              AppendOutcome::Logged);
}

TEST_F(MainWindowTest, ChoosingALogKeepsOnlyItsName) {
    CallLog other;
    // A second CallLog prepares the file in the program folder. Its 3 units show later which file
    // was really read.
    ASSERT_TRUE(other.setLogFileName("anrufe.log"));
    writeLog(other, 3);
    open();
    // This path leads to another folder. Only "anrufe.log" is taken from it, and the total of 3
    // can come only from the file of that name in the program folder.
    m_files->chooseNext(QStringLiteral("/irgendwo/anders/anrufe.log"));
    m_window->command(ids::cmd::ChooseLog);
    EXPECT_EQ(m_files->lastCurrent(), programPath("varnoli.log")); // where the log is
    EXPECT_EQ(m_state.callLog.logFileName(), "anrufe.log");
    EXPECT_EQ(m_state.callLog.totalUnits(), 3U);

    // No further choice is queued, so the chooser returns as if cancelled.
    m_window->command(ids::cmd::ChooseLog); // cancelled: nothing changes
    EXPECT_EQ(m_files->calls(), 2);
    EXPECT_EQ(m_files->lastCurrent(), programPath("anrufe.log"));
    EXPECT_EQ(m_state.callLog.logFileName(), "anrufe.log");
    EXPECT_EQ(m_state.callLog.totalUnits(), 3U);

    m_window->command(ids::cmd::ViewLog);
    ASSERT_EQ(m_viewer->opened().size(), 1);
    EXPECT_EQ(m_viewer->opened()[0], programPath("anrufe.log"));
}

// Viewing and deleting act on the log the calls go into, whatever the current directory holds.
TEST_F(MainWindowTest, TheLogViewedAndDeletedIsTheLogWritten) {
    writeLog(m_state.callLog, 4);
    // A file of the same name in the current folder: if viewing or deleting looked there, the
    // wrong path or the changed contents would give it away.
    const QByteArray decoy = "eine andere Datei\r\n";
    QFile other(currentPath("varnoli.log"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    ASSERT_EQ(other.write(decoy), decoy.size());
    other.close();
    open();
    m_window->command(ids::cmd::ViewLog);
    ASSERT_EQ(m_viewer->opened().size(), 1);
    EXPECT_EQ(m_viewer->opened()[0], programPath("varnoli.log"));

    // Makes sure that there is a total to lose; otherwise the 0 after the deletion would prove
    // nothing.
    ASSERT_EQ(m_state.callLog.totalUnits(), 4U);
    m_window->command(ids::cmd::DeleteLog);
    EXPECT_FALSE(QFile::exists(programPath("varnoli.log")));
    EXPECT_EQ(m_state.callLog.totalUnits(), 0U);
    ASSERT_EQ(m_boxes->shown().size(), 1U);
    EXPECT_EQ(m_boxes->shown()[0].text,
              "Die Logdatei " + programPath("varnoli.log") + " wurde erfolgreich gelöscht.");
    QFile kept(currentPath("varnoli.log"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), decoy);
}

TEST_F(MainWindowTest, ChoosingTheProfileAsTheLogIsRefusedAndSaid) {
    open();
    m_files->chooseNext(programPath("varnoli.ini"));
    m_window->command(ids::cmd::ChooseLog);
    EXPECT_EQ(m_state.callLog.logFileName(), "varnoli.log");
    ASSERT_EQ(m_boxes->shown().size(), 1U);
    EXPECT_TRUE(m_boxes->shown()[0].text.startsWith(
        QString::fromUtf8("Der Name „varnoli.ini“ wird nicht als Logdatei verwendet")))
        << m_boxes->shown()[0].text.toStdString();
}

// A cut append's side file that no longer fits the log is set aside, and the user is told: its
// entry is missing from the log.
TEST_F(MainWindowTest, ASideFileSetAsideIsSaid) {
    writeLog(m_state.callLog, 4);
    QFile side(programPath("varnoli.log.neu"));
    ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    ASSERT_GT(side.write("kein Seitenstück\n"), 0);
    side.close();
    open();
    // Reads the log only once the window is open, because the window supplies the box in which the
    // state's messages appear.
    m_state.callLog.readLogTotals();
    // The log itself is untouched: its 4 units still count, and the side file is renamed and not
    // deleted, so its contents can still be recovered.
    EXPECT_EQ(m_state.callLog.totalUnits(), 4U);
    EXPECT_FALSE(QFile::exists(programPath("varnoli.log.neu")));
    ASSERT_TRUE(QFile::exists(programPath("varnoli.log.neu.defekt")));
    ASSERT_EQ(m_boxes->shown().size(), 1U);
    EXPECT_EQ(m_boxes->shown()[0].kind, Kind::Warning);
    EXPECT_EQ(m_boxes->shown()[0].text,
              "Ein unterbrochener Eintrag in die Logdatei " + programPath("varnoli.log") +
                  " ließ sich nicht nachholen, da sich die Logdatei seither geändert hat. Er "
                  "fehlt in ihr und liegt unverändert in " +
                  programPath("varnoli.log.neu.defekt") + ".");
}

TEST_F(MainWindowTest, DeletingTheLogHasThreeOutcomes) {
    const QString log = programPath("varnoli.log");
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QString message;
        bool totalsKept;
    };
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {"deleted", [] {}, "Die Logdatei " + log + " wurde erfolgreich gelöscht.", false},
        {"missing", [&] { QFile::remove(log); }, "Das Logfile " + log + " existiert nicht!", true},
        {"read-only folder",
         [&] {
             if (root) {
                 // Permissions do not bind root; the system's answer is given instead.
                 m_removeFile = [](const QString&) { return EACCES; };
             } else {
                 // On Unix, removing a file needs write permission for its folder and not for the
                 // file, so the folder is what gets locked.
                 QFile::setPermissions(m_programDir.path(),
                                       QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             }
         },
         "Auf das Logfile " + log + " kann nicht zugegriffen werden!", true},
        {"a folder of that name",
         [&] {
             QFile::remove(log);
             QDir().mkdir(log);
         },
         "Das Logfile " + log + " konnte nicht gelöscht werden!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so the traces of the one before are cleared first.
        // QFile::remove() takes away a file and removeRecursively() a folder of that name;
        // whichever does not apply does no harm.
        m_removeFile = nullptr;
        QFile::remove(log);
        QDir(log).removeRecursively();
        writeLog(m_state.callLog, 4);
        // Runs after the log is written and before the window opens, so that m_removeFile, if the
        // case sets it, still reaches the new window's services.
        c.prepare();
        m_boxes->clear();
        open();
        // m_state.callLog lives on from case to case, so the total is compared with its value just
        // before the command and not with a fixed number.
        const std::uint32_t before = m_state.callLog.totalUnits();
        m_window->command(ids::cmd::DeleteLog);
        // Given back before the first assertion: a failing ASSERT leaves the test at once, and a
        // folder still locked could then not be cleaned up.
        QFile::setPermissions(m_programDir.path(), QFileDevice::ReadOwner |
                                                       QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner);
        ASSERT_EQ(m_boxes->shown().size(), 1U);
        EXPECT_EQ(m_boxes->shown()[0].kind, Kind::Warning);
        EXPECT_EQ(m_boxes->shown()[0].text, c.message);
        if (c.totalsKept) {
            EXPECT_EQ(m_state.callLog.totalUnits(), before);
        } else {
            EXPECT_EQ(before, 4U);
            EXPECT_EQ(m_state.callLog.totalUnits(), 0U);
            EXPECT_FALSE(QFile::exists(log));
        }
        m_window.reset();
    }
}

} // namespace
} // namespace varnoli
