// The compact window driven directly, with a stand-in main window, and once behind the real
// main window and its meter.
#include "app/dialog_commands.h"
#include "app/main_window.h"
#include "dialogs/compact_window.h"
#include "engine/call_meter.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/places.h"
#include "store/profile.h"
#include "testing/fakes.h"
#include "testing/window_fixtures.h"
#include "tests/support/ini_snapshot.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace varnoli {
namespace {

// Drives the loops over the left side, the right side and the sent values, so the pair test covers
// 4 x 4 = 16 openings, the same field on both sides included.
constexpr std::array<DisplayField, 4> kFields{DisplayField::Duration, DisplayField::Costs,
                                              DisplayField::Units, DisplayField::Seconds};

// Plays the main window's part in DialogContext::meterText. Each field has a text of its own, so a
// value that lands on the wrong side, or comes from the wrong field, fails the comparison.
QString meterTextOf(DisplayField field) {
    switch (field) {
    case DisplayField::Duration:
        return QStringLiteral("00:01:02");
    case DisplayField::Costs:
        return QStringLiteral("   0.36");
    case DisplayField::Units:
        return QStringLiteral("3");
    case DisplayField::Seconds:
        break;
    }
    // Seconds breaks out of the switch to get here. With no default case, a compiler can still
    // warn when a new field is left out, and every path returns a text.
    return QStringLiteral("042");
}

// Handling one event can post further ones, as a show leads to activation and focus changes, so
// one pass may not be enough. It takes what is pending and does not wait for anything later.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

// Counts the events of one type that reach the watched object.
class EventCounter : public QObject {
public:
    // The count belongs to the caller and is held by reference, so it has to outlive the filter's
    // use.
    EventCounter(QEvent::Type type, int& count) : m_type(type), m_count(count) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == m_type) {
            ++m_count;
        }
        // The base class returns false, so the event still reaches the watched object and counting
        // changes nothing in its behaviour.
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    int& m_count;
};

// A plain widget plays the main window, posted commands are only recorded, and the profile lives
// in a temporary directory. Each test gets a fresh fixture, so no saved corner or setting passes
// from one test to the next.
class CompactWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, so no test runs with a
        // profile path in a directory that was not created.
        ASSERT_TRUE(m_dir.isValid());
        m_state.profile = Profile(iniPath());
        m_main.setFixedSize(300, 200);
        m_main.move(120, 80);
        m_main.show();
        settle();
        // Read back after the events are handled, so the reference is where the window really
        // ended up, even if that differs from the requested 120, 80.
        m_mainPos = m_main.pos();
    }

    // The strip given the settings and the stored corner, its corner kept in the profile, as
    // the main window does.
    CompactWindow& make() {
        DialogContext context;
        context.owner = &m_main;
        context.postCommand = [this](int id) { m_posted.push_back(id); };
        context.meterText = meterTextOf;
        // The assignment destroys the strip of an earlier call, so a reference from an earlier
        // make() or open() must not be used after this. The callback saves under the same dialog
        // id that values() reads, which lets a later opening find the corner.
        m_window = std::make_unique<CompactWindow>(context, [this](const WindowCorner& corner) {
            m_state.profile.saveWindowCorner(ids::compact::Dialog, corner);
        });
        return *m_window;
    }
    CompactValues values() const {
        // Built afresh on each call, so a test changes m_state.settings first and opens
        // afterwards. The corner is empty as long as nothing has been saved.
        return CompactValues{displayOptionsOf(m_state.settings),
                             m_state.profile.restoreWindowCorner(ids::compact::Dialog)};
    }
    CompactWindow& open() {
        CompactWindow& w = make();
        w.openCompactWindow(values());
        settle();
        return w;
    }

    QString text(int id) const { return m_window->control<QLabel>(id)->text(); }
    // click() runs the connected slots before it returns, so its direct effects can be checked
    // without settle().
    void plus() { m_window->control<QPushButton>(ids::compact::Restore)->click(); }

    QString iniPath() const { return QDir(m_dir.path()).filePath("varnoli.ini"); }
    test::IniSnapshot ini() const { return test::IniSnapshot(iniPath()); }

    static void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button,
                          Qt::MouseButtons buttons, QPoint global) {
        // The local position is worked out from the global one at the moment of sending. After a
        // drag has moved the strip, the same global point therefore maps to a different local one,
        // as with a real mouse.
        QMouseEvent event(type, target->mapFromGlobal(QPointF(global)), QPointF(global), button,
                          buttons, Qt::NoModifier);
        // Delivered at once and straight to the target, past the window system. The caller has to
        // give a consistent state: the button is the one that changed, the buttons are those held
        // after the event.
        QApplication::sendEvent(target, &event);
    }

    QTemporaryDir m_dir;
    AppState m_state;
    QWidget m_main;
    QPoint m_mainPos;
    std::vector<int> m_posted;
    // Declared last and so destroyed first, while m_main, m_state and m_posted, which its
    // callbacks and context refer to, still exist.
    std::unique_ptr<CompactWindow> m_window;
};

TEST_F(CompactWindowTest, DefaultsShowUnitsLeftAndDurationRightInPlaceOfTheMainWindow) {
    CompactWindow& w = open();
    EXPECT_TRUE(w.compactShown());
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(m_main.isVisible());
    EXPECT_EQ(text(ids::compact::LeftLabel), "Einheiten:");
    EXPECT_EQ(text(ids::compact::LeftValue), "3"); // what the main window shows now
    EXPECT_EQ(text(ids::compact::RightLabel), "Dauer:");
    EXPECT_EQ(text(ids::compact::RightValue), ""); // until the meter's next tick
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    // It takes the keyboard from the main window it stands in for, on "+", the way back.
    EXPECT_EQ(QApplication::activeWindow(), &w);
    EXPECT_EQ(QApplication::focusWidget(), w.control(ids::compact::Restore));

    // Without a saved corner: the bottom-left corner of the screen.
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w.frameGeometry().left(), avail.left());
    // Both are QRect::bottom(), the last row inside the rectangle, so they compare directly
    // without adding one.
    EXPECT_EQ(w.frameGeometry().bottom(), avail.bottom());
    // Just the texts and "+", no title bar.
    const QRect plusButton = w.control<QPushButton>(ids::compact::Restore)->geometry();
    EXPECT_GE(w.height(), plusButton.height());
    // Three button heights leave room for margins around a single row, yet would catch a strip
    // that kept the height of a larger dialog.
    EXPECT_LT(w.height(), 3 * plusButton.height());
}

TEST_F(CompactWindowTest, EveryPairOfFieldsGetsItsLabelsStartValuesAndUpdates) {
    for (DisplayField left : kFields) {
        for (DisplayField right : kFields) {
            SCOPED_TRACE(::testing::Message() << "left " << static_cast<int>(left) << " right "
                                              << static_cast<int>(right));
            m_state.settings.leftField = left;
            m_state.settings.rightField = right;
            CompactWindow& w = open();
            EXPECT_EQ(text(ids::compact::LeftLabel), compactLabel(left));
            EXPECT_EQ(text(ids::compact::RightLabel), compactLabel(right));
            // Costs and Units are filled from meterText on opening, Duration and Seconds stay
            // empty until a value is sent. With Duration left and Costs right, the strip starts
            // with "" and "   0.36".
            const auto startValue = [](DisplayField f) {
                return f == DisplayField::Costs || f == DisplayField::Units ? meterTextOf(f)
                                                                            : QString();
            };
            EXPECT_EQ(text(ids::compact::LeftValue), startValue(left));
            EXPECT_EQ(text(ids::compact::RightValue), startValue(right));

            // The meter sends every field; each side takes only its own, both when the same.
            for (DisplayField sent : kFields) {
                // The sent texts differ from all the start values and from each other, so a side
                // that missed its update or took another field's shows up.
                w.showCompactValue(sent, QStringLiteral("v%1").arg(static_cast<int>(sent)));
            }
            EXPECT_EQ(text(ids::compact::LeftValue),
                      QStringLiteral("v%1").arg(static_cast<int>(left)));
            EXPECT_EQ(text(ids::compact::RightValue),
                      QStringLiteral("v%1").arg(static_cast<int>(right)));
            // Brings the main window back, so the next pair again starts from a visible main
            // window before open() replaces the strip.
            plus();
        }
    }
}

TEST_F(CompactWindowTest, PlusSavesTheCornerAndBringsTheMainWindowBackWhereItWas) {
    CompactWindow& w = open();
    w.move(200, 150);
    settle();
    // Taken while the strip is still visible; it is the reference for the saved corner and for
    // both later openings.
    const QRect frame = w.frameGeometry();
    plus();
    settle();

    EXPECT_FALSE(w.compactShown());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(m_main.isVisible());
    EXPECT_EQ(m_main.pos(), m_mainPos);
    EXPECT_TRUE(m_posted.empty()); // "Gespräch stoppen beim Maximieren" is off

    // QRect::bottom() is top + height - 1, so one is added to get the edge. On a screen 600 high
    // starting at 0 this gives 600; a strip whose last row is 169 has its edge at 170 and is saved
    // with yBottom 430.
    const int screenBottom = QGuiApplication::primaryScreen()->geometry().bottom() + 1;
    const test::IniSnapshot s = ini();
    EXPECT_EQ(s.value("Varnoli/3100.xLeft").toString(), QString::number(frame.left()));
    EXPECT_EQ(s.value("Varnoli/3100.yBottom").toString(),
              QString::number(screenBottom - (frame.bottom() + 1)));

    // Values sent after "+" go nowhere.
    w.showCompactValue(DisplayField::Units, QStringLiteral("9"));
    EXPECT_EQ(text(ids::compact::LeftValue), "3");

    // The next opening, also in a new run, comes back to the same place.
    w.openCompactWindow(values());
    settle();
    EXPECT_EQ(w.frameGeometry().topLeft(), frame.topLeft());
    plus();
    // A new Profile on the same file stands for a new run: the corner has to come from what was
    // saved, not from the strip's memory.
    m_state.profile = Profile(iniPath());
    CompactWindow& again = open();
    EXPECT_EQ(again.frameGeometry().topLeft(), frame.topLeft());
}

TEST_F(CompactWindowTest, OpeningAndClosingManyTimesKeepsThePlaceWhateverQtReports) {
    CompactWindow& w = open();
    w.move(210, 170);
    settle();
    const QPoint place = w.frameGeometry().topLeft();
    plus();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // On top in even rounds, off in odd ones, so the window flags change between openings. Qt
        // hides a visible widget when its flags change and may create its native window anew,
        // which is where a position could get lost.
        m_state.settings.alwaysOnTop = i % 2 == 0;
        w.openCompactWindow(values());
        settle();
        EXPECT_EQ(w.frameGeometry().topLeft(), place);
        // The window system reports a place the strip is not at, as it may for a window it
        // has just mapped; Qt's position follows it.
        w.windowHandle()->setPosition(0, 0);
        settle();
        // Makes sure the false report has reached Qt's position. Otherwise the round would pass
        // without testing anything.
        ASSERT_EQ(w.pos(), QPoint(0, 0));
        plus();
        settle();
        m_state.profile = Profile(iniPath());
        const std::optional<WindowCorner> corner =
            m_state.profile.restoreWindowCorner(ids::compact::Dialog);
        ASSERT_TRUE(corner.has_value());
        // Turns the stored corner back into a top-left point for comparison. It must be the
        // original place and not 0, 0; an error of a single pixel per round would also show.
        EXPECT_EQ(topLeftForCorner(*corner, w.frameGeometry().size()), place);
    }
    // Once the user grabs the strip, what the window system reports is where it went.
    w.openCompactWindow(values());
    settle();
    QWidget* label = w.control(ids::compact::LeftLabel);
    const QPoint grab = label->mapToGlobal(label->rect().center());
    // A press and release without any move in between: the grab alone decides that later reports
    // count.
    sendMouse(label, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, grab);
    sendMouse(label, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, grab);
    w.windowHandle()->setPosition(place + QPoint(40, 30)); // where the window system put it
    settle();
    plus();
    m_state.profile = Profile(iniPath());
    EXPECT_EQ(topLeftForCorner(*m_state.profile.restoreWindowCorner(ids::compact::Dialog),
                               w.frameGeometry().size()),
              place + QPoint(40, 30));
}

TEST_F(CompactWindowTest, StopOnRestorePostsStopAfterTheMainWindowIsShown) {
    m_state.settings.stopOnRestore = true;
    CompactWindow& w = open();
    plus();
    // Checked without settle(), since the click hands over the id directly. The fixture only
    // records it; that the stop runs after the show is checked behind the real main window.
    EXPECT_EQ(m_posted, std::vector<int>{ids::cmd::Stop});
    EXPECT_TRUE(m_main.isVisible());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(CompactWindowTest, ACornerOffEveryScreenOpensOnTheScreen) {
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // The y value counts upwards from the bottom of the screen, so -5000 lies below it and 900000
    // far above. The last corner takes both values to the ends of the 32-bit range.
    for (const WindowCorner corner : {WindowCorner{100000, -5000}, WindowCorner{-900, 900000},
                                      WindowCorner{INT32_MIN, INT32_MAX}}) {
        m_state.profile.saveWindowCorner(ids::compact::Dialog, corner);
        CompactWindow& w = open();
        EXPECT_TRUE(avail.contains(w.frameGeometry())) << corner.x << ", " << corner.y;
        plus();
    }
}

TEST_F(CompactWindowTest, KeysLeadBackAsPlusDoesAndOthersLeaveTheStrip) {
    // "+" has the keyboard as the strip opens; Enter, Space, Esc and "+" lead back as a
    // click on it does, from "+" and from the strip's body.
    const auto plusButton = [] { return QApplication::focusWidget(); };
    // Five keys on two targets, less Space on the body, make nine openings, each with a new strip.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape, Qt::Key_Plus}) {
        for (const bool onBody : {false, true}) {
            if (onBody && key == Qt::Key_Space) {
                continue; // Space presses a button, the body is none
            }
            SCOPED_TRACE(QKeySequence(key).toString().toStdString() + (onBody ? " body" : ""));
            CompactWindow& w = open();
            ASSERT_EQ(plusButton(), w.control(ids::compact::Restore));
            QWidget* target = onBody ? static_cast<QWidget*>(&w) : plusButton();
            QTest::keyClick(target, static_cast<Qt::Key>(key));
            settle();
            EXPECT_FALSE(w.compactShown());
            EXPECT_FALSE(w.isVisible());
            EXPECT_TRUE(m_main.isVisible());
        }
    }
    // Other keys do nothing.
    CompactWindow& w = open();
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Minus, Qt::Key_Tab}) {
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    settle();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.compactShown());
    EXPECT_FALSE(m_main.isVisible());
    // Tab was among the keys, so this also checks that it does not carry the focus away from "+".
    EXPECT_EQ(QApplication::focusWidget(), w.control(ids::compact::Restore));

    // Closing by the window system acts as "+".
    w.close();
    settle();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.compactShown());
    EXPECT_TRUE(m_main.isVisible());
    EXPECT_TRUE(ini().contains("Varnoli/3100.xLeft"));
}

// F1 shows the strip's help at once after it opens, and again after a click on it while another
// window had the keyboard.
TEST_F(CompactWindowTest, F1AsksForItsHelpAtOnceAndAfterAClick) {
    CompactWindow& w = open();
    std::vector<int> panels;
    // Sender and receiver share a thread, so the panel number is recorded before keyClick()
    // returns.
    QObject::connect(&w, &TemplateDialog::helpRequested, &w,
                     [&panels](int panel) { panels.push_back(panel); });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(panels, std::vector<int>{105});

    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    other.activateWindow();
    other.setFocus();
    settle();
    ASSERT_EQ(QApplication::activeWindow(), &other);
    for (int i = 0; i < 6; ++i) {
        QWidget* label = w.control(ids::compact::RightLabel);
        const QPoint at = label->mapToGlobal(label->rect().center());
        sendMouse(label, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
        sendMouse(label, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
        settle();
        // Fatal, since F1 below goes to whichever widget has the focus; without the strip active,
        // the count at the end would say nothing about the click.
        ASSERT_EQ(QApplication::activeWindow(), &w) << i;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        // Gives the keyboard away again, so the next round's click has to win it back.
        other.activateWindow();
        settle();
    }
    // One request right after opening and one in each of the six rounds.
    EXPECT_EQ(panels.size(), 7U);
}

TEST_F(CompactWindowTest, EitherMouseButtonDragsTheStripByItsBody) {
    CompactWindow& w = open();
    // Away from the bottom-left start position, with room for both drags: from 100, 100 the first
    // ends at 130, 80 and the second at 160, 60.
    w.move(100, 100);
    settle();
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(button == Qt::LeftButton ? "left" : "right");
        const QPoint start = w.frameGeometry().topLeft();
        // Pressed on a text; labels pass the press on to the strip.
        QWidget* label = w.control(ids::compact::LeftLabel);
        const QPoint grab = label->mapToGlobal(label->rect().center());
        sendMouse(label, QEvent::MouseButtonPress, button, button, grab);
        // A move has no changed button of its own, so the dragging button appears only among the
        // held ones.
        sendMouse(label, QEvent::MouseMove, Qt::NoButton, button, grab + QPoint(30, -20));
        sendMouse(label, QEvent::MouseButtonRelease, button, Qt::NoButton, grab + QPoint(30, -20));
        settle();
        EXPECT_EQ(w.frameGeometry().topLeft(), start + QPoint(30, -20));
        // After the release, moving the mouse moves nothing.
        sendMouse(label, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, grab + QPoint(90, 90));
        EXPECT_EQ(w.frameGeometry().topLeft(), start + QPoint(30, -20));
    }
    EXPECT_TRUE(w.compactShown());
}

TEST_F(CompactWindowTest, OnTopOnlyWhenChosenAndNeverTheMainWindow) {
    for (bool onTop : {true, false}) {
        m_state.settings.alwaysOnTop = onTop;
        CompactWindow& w = open();
        EXPECT_EQ(bool(w.windowFlags() & Qt::WindowStaysOnTopHint), onTop);
        int restacks = 0;
        // Installed after open(), so restacking during the opening itself is not counted.
        // QWidget::raise() sends ZOrderChange to the raised widget.
        EventCounter counter(QEvent::ZOrderChange, restacks);
        w.installEventFilter(&counter);
        w.raiseCompactWindow();
        settle();
        w.removeEventFilter(&counter);
        EXPECT_EQ(restacks > 0, onTop);   // off, the strip stays where the stacking put it
        EXPECT_FALSE(m_main.isVisible()); // the main window is never raised by it
        plus();
    }
}

// Behind the real main window: "-", the meter's values, and "+" with the stop option.
class CompactBehindMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Keeps a value from the environment of the test run from playing a part beside the places
        // set below.
        qunsetenv("VARNOLI_PROGRAM_DIR");
        ASSERT_TRUE(m_dir.isValid());
        setPlaces(Places{m_dir.path(), m_dir.path(), m_dir.path()});
        m_state.profile = Profile(QDir(m_dir.path()).filePath("varnoli.ini"));
        m_state.dataFiles = DataFiles(m_dir.path());
        m_now = test::wednesdayMorning();
        // The clock is read through the fixture, so changing m_now changes the time the window
        // sees. It is set beforehand, as the window may ask for the time while it is being built.
        m_window =
            std::make_unique<MainWindow>(m_state, test::fakeServices([this] { return m_now; }));
        m_window->postInit();
        settle();
    }
    void TearDown() override {
        // The window goes first, while the places and m_state it was working with are still in
        // force. The places are global and would otherwise carry over into later tests.
        m_window.reset();
        setPlaces(Places{});
    }

    // Finds the strip among the application's top-level widgets, hidden ones included, and returns
    // the first. That is unambiguous as long as only one main window exists; nullptr means no
    // strip has been created yet.
    static CompactWindow* strip() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* c = qobject_cast<CompactWindow*>(w)) {
                return c;
            }
        }
        return nullptr;
    }
    void tick() {
        // The clock moves before the window is told, so the tick finds a new time. There is no
        // carry into the minutes, which is enough for the single tick used here.
        ++m_now.second;
        m_window->secondTick();
    }

    QTemporaryDir m_dir;
    AppState m_state;
    DateTime m_now;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(CompactBehindMainWindowTest, MinimizedCallIsMeteredInTheStripAndStoppedByPlus) {
    m_state.settings.minimizeDuringCall = true;
    m_state.settings.stopOnRestore = true;
    m_state.settings.leftField = DisplayField::Costs;
    m_state.settings.rightField = DisplayField::Seconds;
    const QPoint mainPos = m_window->pos();
    m_window->command(ids::cmd::Start);
    settle();
    CompactWindow* c = strip();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isVisible());
    EXPECT_FALSE(m_window->isVisible());
    // Costs has a text as soon as the strip opens, so this is compared before the first tick;
    // Seconds on the right needs the tick below.
    EXPECT_EQ(c->control<QLabel>(ids::compact::LeftValue)->text(),
              QString::fromStdString(m_window->meter().costsText()));
    tick();
    EXPECT_EQ(c->control<QLabel>(ids::compact::RightValue)->text(),
              QString::fromStdString(m_window->meter().secondsText()));
    // Without this, two empty texts would count as equal above.
    EXPECT_FALSE(c->control<QLabel>(ids::compact::RightValue)->text().isEmpty());

    c->control<QPushButton>(ids::compact::Restore)->click();
    EXPECT_TRUE(m_window->callRunning()); // the stop is queued behind the show
    EXPECT_TRUE(m_window->isVisible());
    settle();
    EXPECT_FALSE(m_window->callRunning());
    EXPECT_EQ(m_window->pos(), mainPos);
    EXPECT_FALSE(c->isVisible());
}

TEST_F(CompactBehindMainWindowTest, AnEndWhileTheStripIsShownSavesTheFrameAsItWas) {
    m_window->move(140, 90);
    settle();
    // Taken before the strip opens, because this is the frame that must be saved in the end.
    const QRect frame = m_window->frameGeometry();
    m_window->command(ids::cmd::Compact);
    settle();
    ASSERT_FALSE(m_window->isVisible());
    // A hidden window reports its client area only; whatever it reports now is not the frame.
    m_window->move(7, 3);
    m_window->command(ids::cmd::Quit); // as a remote "-ende" gives it
    const std::optional<WindowPos> saved = m_state.profile.restoreMainWindowPos();
    ASSERT_TRUE(saved.has_value());
    // The profile stores the bottom-left corner, so the expected frame goes through the same
    // conversion before x and y are compared.
    const QPoint corner = bottomLeftOf(frame);
    EXPECT_EQ(saved->x, corner.x());
    EXPECT_EQ(saved->y, corner.y());
    EXPECT_EQ(saved->width, frame.width());
    EXPECT_EQ(saved->height, frame.height());
}

TEST_F(CompactBehindMainWindowTest, MinusOpensTheStripAndACallGoesOnAfterPlus) {
    m_window->command(ids::cmd::Start);
    // Goes through the real button and not through command(), so its connection to the compact
    // command is tested too.
    m_window->dialog()->control<QPushButton>(ids::main::Compact)->click();
    settle();
    CompactWindow* c = strip();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->compactShown());
    EXPECT_FALSE(m_window->isVisible());
    m_window->command(ids::cmd::Stop); // stopping leaves the strip open
    EXPECT_TRUE(c->isVisible());
    // A call started while the strip is already open; it has to survive "+", in contrast to the
    // test with stopOnRestore set.
    m_window->command(ids::cmd::Start);
    c->control<QPushButton>(ids::compact::Restore)->click();
    settle();
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_TRUE(m_window->callRunning()); // "Gespräch stoppen beim Maximieren" is off
    // Ends the call, so TearDown() does not destroy the window in the middle of one.
    m_window->command(ids::cmd::Stop);
}

} // namespace
} // namespace varnoli
