// The main window by keyboard and as a screen reader sees it: mnemonics open the menus, Alt
// with a letter never types into a field, and the value fields are named after their labels.
#include "app/main_window.h"
#include "platform/help.h"
#include "platform/help_window.h"
#include "platform/menus.h"
#include "platform/template_window.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/places.h"
#include "testing/window_fixtures.h"
#include "tests/support/mnemonics.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace varnoli {
namespace {

// Builds a fresh main window over a temporary directory for each test, sends it Qt key events and
// reads back what changed. The checks look at state that belongs to the whole application: the
// focus widget, the active popup, the active window and the active modal dialog. That state
// follows only once events are processed, so steps are paired with settle(), and loops put the
// focus or the main window back before the next round. Modal dialogs are driven from a timer that
// is set up before the command that opens them.
class KeyboardAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // This setting lives outside the fixture, so TearDown() has to put it back or the next
        // test would start with a deleted directory.
        setPlaces(Places{m_dir.path(), m_dir.path(), m_dir.path()});
        m_state.profile = Profile(m_dir.filePath("varnoli.ini"));
        m_state.dataFiles = DataFiles(m_dir.path());
        m_window = std::make_unique<MainWindow>(m_state, m_fakes.services(test::wednesdayMorning));
        m_window->postInit();
        // QApplication::focusWidget() reports a widget of the active window only, so the focus
        // checks need the window activated and the events settled.
        m_window->activateWindow();
        settle();
    }
    void TearDown() override {
        // The window goes first, so that anything it does on its way out still finds the test's
        // places.
        m_window.reset();
        setPlaces(Places{});
    }
    static void settle() {
        // Handling one round of events can post further ones, such as a focus change after a popup
        // closes. The passes are bounded and do not wait for time to go by.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }
    QLineEdit* info() const { return m_window->dialog()->control<QLineEdit>(ids::main::Info); }
    // With no popup open this only settles, so it may be called after a letter that opened
    // nothing.
    void closeMenus() const {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        }
        settle();
    }

    // Members are destroyed in reverse order: the directory is declared first and so outlives the
    // state, the fakes and the window.
    QTemporaryDir m_dir;
    AppState m_state;
    test::Fakes m_fakes;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(KeyboardAccessTest, AltWithALetterOpensItsMenuAndNeverTypesIntoTheInfoField) {
    info()->setFocus();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), info());
    const struct {
        Qt::Key key;
        int menu; // 0: no menu has that letter
    } cases[] = {
        {Qt::Key_D, ids::menu::File},
        {Qt::Key_O, ids::menu::Options},
        {Qt::Key_H, ids::menu::Help},
        {Qt::Key_Q, 0},
        {Qt::Key_X, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        // The key is sent to the field itself, which is where a stray letter would show up.
        QTest::keyClick(info(), c.key, Qt::AltModifier);
        settle();
        EXPECT_EQ(info()->text(), "");
        // The cast gives null when there is no popup, which is the result expected for Q and X.
        QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (c.menu != 0) {
            ASSERT_NE(open, nullptr);
            EXPECT_EQ(open, findSubmenu(m_window->mainMenu(), c.menu));
        } else {
            EXPECT_EQ(open, nullptr);
        }
        // An open menu would take the next key, so each round ends with no popup and the focus
        // back in the field.
        closeMenus();
        info()->setFocus();
        settle();
    }
    // Letters without Alt are typed as ever.
    QTest::keyClicks(info(), "Dora");
    // The exact match also covers the rounds before: a letter left behind by one of them would
    // give something like "xDora".
    EXPECT_EQ(info()->text(), "Dora");
}

// Asks for each control the way a screen reader does, through its accessible interface, and
// compares both name and role. The buttons stand in the same table as the fields.
TEST_F(KeyboardAccessTest, ValueFieldsAreNamedAfterTheirLabels) {
    const struct {
        int id;
        const char* name;
        QAccessible::Role role;
    } cases[] = {
        {ids::main::Duration, "Dauer", QAccessible::EditableText},
        {ids::main::Units, "Einheiten", QAccessible::EditableText},
        {ids::main::Costs, "Kosten in DM", QAccessible::EditableText},
        {ids::main::Seconds, "Sekunden bis zur nächsten Einheit", QAccessible::EditableText},
        {ids::main::Info, "Info", QAccessible::EditableText},
        {ids::main::City, "City", QAccessible::RadioButton},
        {ids::main::Region50, "Region <50km", QAccessible::RadioButton},
        {ids::main::Region200, "Region <200km", QAccessible::RadioButton},
        {ids::main::Fern, "Fern", QAccessible::RadioButton},
        {ids::main::Abroad, "Ausland", QAccessible::RadioButton},
        {ids::main::Own, "Andere", QAccessible::RadioButton},
        {ids::main::Holiday, "Feiertag", QAccessible::CheckBox},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = m_window->dialog()->control(c.id);
        ASSERT_NE(w, nullptr);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name));
        EXPECT_EQ(iface->role(), c.role);
    }
    // The values are read as the fields' text, as before.
    QAccessibleInterface* costs =
        QAccessible::queryAccessibleInterface(m_window->dialog()->control(ids::main::Costs));
    // Only controls with readable text have a text interface, so it is checked before use. The
    // range from 0 to the character count reads the whole value, here the four characters of
    // "0.00" before any call.
    ASSERT_NE(costs->textInterface(), nullptr);
    EXPECT_EQ(costs->textInterface()->text(0, costs->textInterface()->characterCount()), "0.00");
}

// The compact strip by keyboard: "-" is a tab stop right after the info field and opens it
// with Enter or Space; the menu item "Kleines Fenster" and Ctrl+- open it too; Esc in the strip
// brings the main window back.
TEST_F(KeyboardAccessTest, TheCompactStripOpensAndClosesByKeyboard) {
    auto* minus = m_window->dialog()->control<QPushButton>(ids::main::Compact);
    ASSERT_NE(minus, nullptr);
    QAction* item = findItem(m_window->mainMenu(), ids::cmd::CompactWindow);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(itemText(item), "Kleines Fenster");
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Minus));
    // Expects the strip to be the active window. An ASSERT in here leaves only the lambda, not the
    // test. The strip is looked at again after Escape, so it must be hidden by then but not
    // deleted.
    const auto backWithEscape = [this] {
        QWidget* strip = QApplication::activeWindow();
        ASSERT_NE(strip, nullptr);
        ASSERT_NE(strip, m_window.get());
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        EXPECT_FALSE(strip->isVisible());
        EXPECT_TRUE(m_window->isVisible());
        // Makes the main window active again, so that the next way of opening the strip starts
        // with working focus.
        m_window->activateWindow();
        settle();
    };
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        info()->setFocus();
        settle();
        // Tab is pressed from the info field, so the next check proves the order of the tab stops
        // and not just that the button can take the focus.
        QTest::keyClick(info(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), minus);
        QTest::keyClick(minus, key);
        settle();
        EXPECT_FALSE(m_window->isVisible());
        backWithEscape();
    }
    info()->setFocus();
    settle();
    QTest::keyClick(info(), Qt::Key_Minus, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(m_window->isVisible());
    // The shortcut was sent to the text field, so this shows that the minus sign was not typed as
    // well.
    EXPECT_EQ(info()->text(), "");
    backWithEscape();
    // Triggers the action directly, without opening the menu.
    item->trigger();
    settle();
    EXPECT_FALSE(m_window->isVisible());
    backWithEscape();
}

// Runs drive on the next modal dialog other than `not` once it is open.
void whenAnotherModalOpens(const QWidget* other, std::function<void(QDialog&)> drive) {
    // The caller sets this up before opening the dialog, because the opening call returns only
    // when the dialog is closed. The timer keeps firing in the dialog's own event loop.
    auto* timer = new QTimer;
    // The callback cannot change its own captured copies, so the count sits behind a shared
    // pointer.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, other, drive] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog != other) {
            // The timer is in the middle of its own signal here, so it is released later instead
            // of deleted on the spot.
            timer->deleteLater();
            drive(*dialog);
        } else if (++*tries > 500) {
            // At one try every 5 ms, about 2.5 seconds pass before the wait ends with a failure.
            timer->deleteLater();
            ADD_FAILURE() << "the dialog did not open";
        }
    });
    timer->start(5);
}

// In each window an Alt letter belongs to one menu, button, field or page: the main window,
// every dialog its menus open, the tariff editor, the compact strip and the help window (the
// insight windows in their own tests).
TEST_F(KeyboardAccessTest, EveryWindowAnswersEachAltLetterOnce) {
    test::expectUniqueMnemonics(m_window.get(), QStringLiteral("main window"));
    // The checks run inside callbacks, so a dialog that never opened would skip them; the count
    // shows that they ran.
    int checked = 0;
    for (const int command :
         {ids::cmd::Info, ids::cmd::Country, ids::cmd::DisplayOptions, ids::cmd::Tone,
          ids::cmd::EditTariffs, ids::cmd::EditAddresses, ids::cmd::CostLimits}) {
        SCOPED_TRACE(command);
        whenAnotherModalOpens(nullptr, [command, &checked](QDialog& dialog) {
            test::expectUniqueMnemonics(&dialog, dialog.windowTitle());
            ++checked;
            if (command == ids::cmd::EditTariffs) {
                auto* list = dynamic_cast<TemplateDialog*>(&dialog);
                ASSERT_NE(list, nullptr);
                // The list dialog is still the active modal one when the timer starts, so it is
                // passed as the one to skip. This has to come before the click that opens the
                // editor.
                whenAnotherModalOpens(&dialog, [&checked](QDialog& editor) {
                    test::expectUniqueMnemonics(&editor, editor.windowTitle());
                    ++checked;
                    editor.reject();
                });
                list->control<QPushButton>(ids::tariffs::Add)->click();
            }
            // Rejecting closes the dialog, which lets command() return and the loop go on.
            dialog.reject();
        });
        m_window->command(command);
    }
    // Seven commands with one dialog each, plus the editor opened from the tariff list.
    EXPECT_EQ(checked, 8);

    m_window->command(ids::cmd::Compact);
    settle();
    QWidget* strip = QApplication::activeWindow();
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(strip, m_window.get());
    test::expectUniqueMnemonics(strip, QStringLiteral("compact window"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    HelpSystem help;
    ASSERT_TRUE(help.setUp(m_window.get()));
    help.showHelpIndex();
    ASSERT_NE(help.window(), nullptr);
    test::expectUniqueMnemonics(help.window(), QStringLiteral("help window"));
    help.close();
}

TEST_F(KeyboardAccessTest, MenuItemsShowTheirTextsWithTheLetterMarked) {
    QMenuBar* bar = m_window->mainMenu();
    // The "&" before the D is what makes Alt+D open this menu; itemText() gives the same text
    // without it.
    EXPECT_EQ(findItem(bar, ids::menu::File)->text(), "&Datei");
    EXPECT_EQ(itemText(findItem(bar, ids::menu::File)), "Datei");
    EXPECT_EQ(itemText(findItem(bar, ids::cmd::ChooseLog)),
              QString::fromUtf8("Logdatei auswählen"));
}

} // namespace
} // namespace varnoli
