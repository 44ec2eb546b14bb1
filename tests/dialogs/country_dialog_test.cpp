// The country dialog driven through its commands, with a menu bar that holds "Land auswählen".
#include "app/call_session.h"
#include "app/main_window.h"
#include "dialogs/country_dialog.h"
#include "engine/call_meter.h"
#include "engine/tariff.h"
#include "platform/dialog_template.h"
#include "platform/help.h"
#include "platform/help_window.h"
#include "platform/menus.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/places.h"
#include "testing/fakes.h"
#include "testing/window_fixtures.h"
#include "tests/support/modal_dialog.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace varnoli {
namespace {

namespace cd = ids::country;

// Holds one dialog at a time together with the state and context it is built from. Members are
// destroyed in reverse order, so the dialog goes before the context it was given.
class CountryDialogTest : public ::testing::Test {
protected:
    // Each call replaces the previous dialog with a fresh one. list(), choose() and chosen()
    // dereference m_dialog, so open() has to come first.
    CountryDialog& open() {
        m_dialog = std::make_unique<CountryDialog>(m_context);
        return *m_dialog;
    }
    QListWidget* list() const { return m_dialog->control<QListWidget>(cd::List); }
    // Selects the line with this name, as a click would.
    void choose(const char* name) {
        // Exactly one match is required, so a missing or doubled name is reported. The ASSERT
        // leaves only this helper and not the calling test.
        const auto found = list()->findItems(QString::fromUtf8(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        list()->setCurrentItem(found.first());
    }
    // Counts the checked entries of the country command below this menu, so that two marks would
    // be noticed as well as none. The conditional binds weaker than == and &&, so each action adds
    // 1 only if both conditions hold.
    static int checkMarks(QWidget* menu) {
        int n = 0;
        for (QAction* a : menu->findChildren<QAction*>()) {
            n += commandId(a) == ids::cmd::Country && a->isChecked() ? 1 : 0;
        }
        return n;
    }
    // The dialog's choice; an empty one after "Abbruch".
    CountryChoice chosen() const { return m_dialog->chosen().value_or(CountryChoice{}); }

    AppState m_state;
    DialogContext m_context;
    std::unique_ptr<CountryDialog> m_dialog;
};

TEST_F(CountryDialogTest, ListsTheEightyCountriesInTableOrderWithNothingSelected) {
    open();
    // Fatal, because item(i) gives null for a row that does not exist and the loop dereferences
    // it.
    ASSERT_EQ(list()->count(), kCountryCount);
    for (int i = 0; i < kCountryCount; ++i) {
        const auto& name = countryTable.at(static_cast<std::size_t>(i)).name;
        EXPECT_EQ(list()->item(i)->text().toStdString(), name);
    }
    EXPECT_TRUE(list()->selectedItems().isEmpty());
}

TEST_F(CountryDialogTest, TheFirstLineIsCurrentWithTheFocusButNotChosen) {
    CountryDialog& dialog = open();
    dialog.show();
    // A widget gets the application's focus only in an active window, and activation arrives as an
    // event, hence the processEvents() that follows.
    dialog.activateWindow();
    QApplication::processEvents();
    // The focus is in the list and shows on its current line, which nothing has chosen yet.
    EXPECT_EQ(QApplication::focusWidget(), list());
    EXPECT_EQ(list()->currentRow(), 0);
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    // Space chooses the line the focus shows; an arrow key moves on and chooses that one.
    for (const auto& [key, row] : {std::pair{Qt::Key_Space, 0}, std::pair{Qt::Key_Down, 1}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : "");
        QApplication::sendEvent(list(), &press);
        EXPECT_EQ(list()->currentRow(), row);
        ASSERT_EQ(list()->selectedItems().size(), 1);
        EXPECT_EQ(list()->row(list()->selectedItems().front()), row);
    }
}

TEST_F(CountryDialogTest, OkSetsTheWholeChoiceByPosition) {
    // Several rows are neighbours on either side of a change of zone: 28 and 29 part Euro1 from
    // Euro2, 57 and 58 Euro2 from World1, 59 and 60 World1 from World2, 78 and 79 World3 from
    // World4. A country inserted or moved in the table shifts these positions and shows up here.
    const struct {
        const char* name;
        int position;
        ForeignZone zone;
    } cases[] = {
        {"Andorra", 0, ForeignZone::Euro1},
        {"Vatikanstadt", 28, ForeignZone::Euro1},
        {"Ägypten", 29, ForeignZone::Euro2},
        {"Zypern", 57, ForeignZone::Euro2},
        {"Vereinigte Staaten von Amerika", 58, ForeignZone::World1},
        {"Kanada", 59, ForeignZone::World1},
        {"Australien", 60, ForeignZone::World2},
        {"Japan", 62, ForeignZone::World2},
        {"Argentinien", 66, ForeignZone::World3},
        {"Vereinigte Arabische Emirate", 78, ForeignZone::World3},
        {"Alle übrigen Länder", 79, ForeignZone::World4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        choose(c.name);
        // The command is given directly, as the button would send it, so the dialog need not be
        // shown.
        m_dialog->onCommand(cd::Ok);
        EXPECT_EQ(chosen().countryIndex, c.position);
        EXPECT_EQ(chosen().countryZone, c.zone);
        EXPECT_TRUE(chosen().countryChosen);
        EXPECT_EQ(chosen().countryName, c.name);
        // The result is the id of the button and not QDialog::Accepted.
        EXPECT_EQ(m_dialog->result(), cd::Ok);
    }
}

// The first line is current when the dialog opens but not selected, so OK must go by the selection
// or it would give Andorra. Name and zone equal those of the last line, yet the index is
// kNoCountrySelected and not 79.
TEST_F(CountryDialogTest, OkWithoutASelectionGivesWorld4) {
    open();
    m_dialog->onCommand(cd::Ok);
    EXPECT_EQ(chosen().countryIndex, kNoCountrySelected);
    EXPECT_EQ(chosen().countryZone, ForeignZone::World4);
    EXPECT_TRUE(chosen().countryChosen);
    EXPECT_EQ(chosen().countryName, "Alle übrigen Länder");
}

// The main window takes what the dialog gives: the choice and the check mark of "Land
// auswählen".
TEST_F(CountryDialogTest, CheckMarkFollowsOkAndCancel) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folders are set for the whole program, so they point to the temporary one before the
    // window is built and are reset at the end of the test.
    setPlaces(Places{dir.path(), dir.path(), dir.path()});
    MainWindow window(m_state, test::fakeServices(test::wednesdayMorning));
    window.postInit();
    // Runs the country command once and leaves its dialog with the given button, after choosing a
    // line if a name is given. The answer has to be registered before the command, since the
    // command returns only when the modal dialog has been left.
    const auto leave = [&window](const char* name, int button) {
        test::whenModalOpen<CountryDialog>([name, button](CountryDialog& d) {
            if (name != nullptr) {
                auto* list = d.control<QListWidget>(cd::List);
                list->setCurrentItem(
                    list->findItems(QString::fromUtf8(name), Qt::MatchExactly).value(0));
            }
            d.onCommand(button);
        });
        window.command(ids::cmd::Country);
    };
    leave("Kanada", cd::Ok);
    EXPECT_TRUE(isItemChecked(window.mainMenu(), ids::cmd::Country));
    leave("Japan", cd::Ok);
    // A second OK must leave the mark on. An entry that merely toggled with each command would be
    // unchecked now.
    EXPECT_EQ(checkMarks(window.mainMenu()), 1);
    EXPECT_EQ(window.session().country().countryName, "Japan");

    // Abbruch keeps the values but the choice no longer counts.
    leave("Zypern", cd::Cancel);
    EXPECT_FALSE(isItemChecked(window.mainMenu(), ids::cmd::Country));
    EXPECT_FALSE(window.session().country().countryChosen);
    // 62 and World2 belong to Japan. Had the selection made before Abbruch come through, these
    // would be 57 and Euro2 for Zypern.
    EXPECT_EQ(window.session().country().countryIndex, 62);
    EXPECT_EQ(window.session().country().countryZone, ForeignZone::World2);
    EXPECT_EQ(window.session().country().countryName, "Japan");

    // Abbruch without a choice before leaves no check mark either.
    leave(nullptr, cd::Cancel);
    EXPECT_EQ(checkMarks(window.mainMenu()), 0);
    setPlaces(Places{});
}

TEST_F(CountryDialogTest, EscapeAndCloseActAsCancelEnterAsOk) {
    const std::function<void(CountryDialog&)> leaves[] = {
        [](CountryDialog& d) {
            // A close() and an Escape key take different ways into the dialog, so both are tried.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d, &escape);
        },
        [](CountryDialog& d) { d.close(); },
    };
    for (const auto& leave : leaves) {
        open().show();
        choose("Japan");
        leave(*m_dialog);
        // Read from the dialog itself, because the helper chosen() turns a missing choice into an
        // empty one and would hide the difference.
        EXPECT_FALSE(m_dialog->chosen().has_value());
        EXPECT_FALSE(m_dialog->isVisible());
    }

    // Enter in the list chooses the selected country.
    open().show();
    choose("Kanada");
    list()->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers to the object it is given, whatever has the focus, so the dialog gets the
    // key as if the list had passed it on.
    QApplication::sendEvent(m_dialog.get(), &enter);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_TRUE(chosen().countryChosen);
    EXPECT_EQ(chosen().countryIndex, 59);
}

// Through the main window: a call abroad starts only while a country is chosen.
TEST_F(CountryDialogTest, FromTheMainWindowTheChoiceDecidesWhetherACallAbroadStarts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    setPlaces(Places{dir.path(), dir.path(), dir.path()});
    // Stands in for real message boxes, which would wait for a user. The test keeps its own
    // pointer so it can count what was shown.
    auto boxes = std::make_shared<ScriptedMessageBoxes>();
    MainWindowServices services = test::fakeServices(test::wednesdayMorning);
    services.messages = boxes;
    MainWindow window(m_state, services);
    window.postInit();

    const auto chooseIn = [](CountryDialog& d, const char* name) {
        auto* list = d.control<QListWidget>(cd::List);
        list->setCurrentItem(list->findItems(QString::fromUtf8(name), Qt::MatchExactly).value(0));
    };

    window.dialog()->control<QRadioButton>(ids::main::Abroad)->setChecked(true);
    test::whenModalOpen<CountryDialog>([&chooseIn](CountryDialog& d) {
        chooseIn(d, "Kanada");
        d.onCommand(cd::Ok);
    });
    window.command(ids::cmd::Country);
    EXPECT_TRUE(isItemChecked(window.mainMenu(), ids::cmd::Country));
    window.command(ids::cmd::Start);
    EXPECT_TRUE(window.callRunning());
    // Read directly after the start, so the call already costs 0.12 at its beginning. The text is
    // padded with blanks to seven characters.
    EXPECT_EQ(window.meter().costsText(), "   0.12");
    window.command(ids::cmd::Stop);

    test::whenModalOpen<CountryDialog>([](CountryDialog& d) { d.onCommand(cd::Cancel); });
    window.command(ids::cmd::Country);
    EXPECT_FALSE(isItemChecked(window.mainMenu(), ids::cmd::Country));
    // Only the difference counts, so a box shown earlier in the test would not matter. The refused
    // start must add exactly one.
    const std::size_t before = boxes->shown().size();
    window.command(ids::cmd::Start);
    EXPECT_FALSE(window.callRunning());
    EXPECT_EQ(boxes->shown().size(), before + 1);
    setPlaces(Places{});
}

} // namespace
} // namespace varnoli
