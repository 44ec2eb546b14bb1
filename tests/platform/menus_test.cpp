// Menus from templates and the item operations by id.

#include "platform/menus.h"
#include "res/ids.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>
#include <memory>

using namespace varnoli;

namespace {

class MenuTest : public testing::Test {
protected:
    // Each test gets a fixture of its own and so a fresh bar: items and check marks of one test do
    // not reach the next. It has no parent, which leaves the unique_ptr as its owner.
    std::unique_ptr<QMenuBar> bar{buildMenuBar(*loadMenuTemplate(ids::menu::Bar), nullptr)};

    // Lists a menu in display order as text, with "-" for a separator, so one comparison covers
    // ids, order and lines.
    QStringList itemIds(QMenu* menu) const {
        QStringList out;
        for (QAction* a : menu->actions()) {
            out << (a->isSeparator() ? QStringLiteral("-") : QString::number(commandId(a)));
        }
        return out;
    }
};

} // namespace

TEST_F(MenuTest, SubmenusAreFoundAtAnyDepth) {
    for (int id : {ids::menu::File, ids::menu::Options, ids::menu::Tariffs, ids::menu::Addresses,
                   ids::menu::Help}) {
        QMenu* sub = findSubmenu(bar.get(), id);
        ASSERT_TRUE(sub) << id;
        // A submenu carries its id on the action that opens it, not on the QMenu itself.
        EXPECT_EQ(commandId(sub->menuAction()), id);
    }
    EXPECT_FALSE(findSubmenu(bar.get(), ids::cmd::LogSwitch)); // an item, not a submenu
    EXPECT_FALSE(findSubmenu(bar.get(), 4711));
    EXPECT_EQ(itemIds(findSubmenu(bar.get(), ids::menu::Tariffs)), (QStringList{"2012", "-"}));
    QAction* info = findItem(bar.get(), ids::cmd::Info);
    ASSERT_TRUE(info);
    // The object name is the command id in decimal.
    EXPECT_EQ(info->objectName(), "2002");
    EXPECT_EQ(itemText(info), "Info");

    std::unique_ptr<QMenu> popup(buildPopupMenu(*loadMenuTemplate(ids::menu::Popup), nullptr));
    for (int id : {ids::menu::Tariffs, ids::menu::Addresses}) {
        QMenu* sub = findSubmenu(popup.get(), id);
        ASSERT_TRUE(sub) << id;
        // In the popup these two submenus start empty, while in the bar they already hold an item
        // and a separator.
        EXPECT_TRUE(sub->actions().isEmpty());
    }
}

TEST_F(MenuTest, ItemsAreAppendedAtTheEndAndDeletedById) {
    ASSERT_TRUE(
        appendItem(findSubmenu(bar.get(), ids::menu::Tariffs), ids::cmd::FirstTariff, "Mobil"));
    ASSERT_TRUE(
        appendItem(findSubmenu(bar.get(), ids::menu::Tariffs), ids::cmd::FirstTariff + 1, "Büro"));
    ASSERT_TRUE(
        appendItem(findSubmenu(bar.get(), ids::menu::Addresses), ids::cmd::FirstAddress, "Anna"));
    // No submenu has the id 4711, so appendItem() gets the empty result of the search and must
    // answer with null.
    EXPECT_FALSE(appendItem(findSubmenu(bar.get(), 4711), ids::cmd::FirstTariff + 2, "nowhere"));
    // New items go behind the separator in the order they were added: FirstTariff is 2014, the one
    // after it 2015.
    EXPECT_EQ(itemIds(findSubmenu(bar.get(), ids::menu::Tariffs)),
              (QStringList{"2012", "-", "2014", "2015"}));
    EXPECT_FALSE(isItemChecked(bar.get(), ids::cmd::FirstTariff)); // appended without a check mark

    EXPECT_TRUE(deleteItem(bar.get(), ids::cmd::FirstTariff));
    // The second call finds nothing, so the result tells whether an item was there to delete.
    EXPECT_FALSE(deleteItem(bar.get(), ids::cmd::FirstTariff));
    EXPECT_EQ(itemIds(findSubmenu(bar.get(), ids::menu::Tariffs)),
              (QStringList{"2012", "-", "2015"}));

    // 2014 is already gone at this point; gaps in the range do not keep 2015 from being deleted.
    deleteItems(bar.get(), ids::cmd::FirstTariff, ids::cmd::LastTariffMark);
    deleteItems(bar.get(), ids::cmd::FirstAddress, ids::cmd::LastAddressMark);
    EXPECT_EQ(itemIds(findSubmenu(bar.get(), ids::menu::Tariffs)), (QStringList{"2012", "-"}));
    EXPECT_EQ(itemIds(findSubmenu(bar.get(), ids::menu::Addresses)), (QStringList{"2045", "-"}));
    EXPECT_TRUE(findItem(bar.get(), ids::cmd::EditTariffs)); // fixed items stay
}

TEST_F(MenuTest, TextsOfDynamicItemsAreShownAsTheyAre) {
    // In a Qt menu "&" marks an access key and a tab sets off the shortcut column. The text must
    // come back with its "&" single and the tab as a space.
    QAction* a = appendItem(findSubmenu(bar.get(), ids::menu::Addresses), ids::cmd::FirstAddress,
                            QString::fromUtf8("Müller & Co\tBüro"));
    ASSERT_TRUE(a);
    EXPECT_EQ(itemText(a), QString::fromUtf8("Müller & Co Büro"));
}

TEST_F(MenuTest, CheckMarksChangeOnlyByTheProgram) {
    EXPECT_FALSE(isItemChecked(bar.get(), ids::cmd::LogSwitch));
    EXPECT_TRUE(setItemChecked(bar.get(), ids::cmd::LogSwitch, true));
    EXPECT_TRUE(isItemChecked(bar.get(), ids::cmd::LogSwitch));
    // The result says whether the item was found, not what the mark was before.
    EXPECT_FALSE(setItemChecked(bar.get(), 4711, true));

    // Choosing the item delivers its command through the bar and leaves the mark alone.
    std::vector<int> commands;
    // A menu bar's triggered() also reports the actions of its menus, so one connection hears
    // every command chosen below.
    QObject::connect(bar.get(), &QMenuBar::triggered, bar.get(),
                     [&](QAction* a) { commands.push_back(commandId(a)); });
    findItem(bar.get(), ids::cmd::LogSwitch)->trigger();
    findItem(bar.get(), ids::cmd::Tone)->trigger();
    EXPECT_EQ(commands, (std::vector<int>{ids::cmd::LogSwitch, ids::cmd::Tone}));
    // Qt toggles a checkable action when it is triggered, so without care one choice would have
    // cleared this mark.
    EXPECT_TRUE(isItemChecked(bar.get(), ids::cmd::LogSwitch));
    EXPECT_FALSE(isItemChecked(bar.get(), ids::cmd::Tone));

    EXPECT_TRUE(setItemChecked(bar.get(), ids::cmd::LogSwitch, false));
    EXPECT_FALSE(isItemChecked(bar.get(), ids::cmd::LogSwitch));
    // Once unmarked, the item must not stay checkable, or the next choice would set a mark the
    // program did not ask for.
    EXPECT_FALSE(findItem(bar.get(), ids::cmd::LogSwitch)->isCheckable());

    // Dynamic items deliver their commands the same way.
    appendItem(findSubmenu(bar.get(), ids::menu::Tariffs), ids::cmd::FirstTariff, "Mobil");
    findItem(bar.get(), ids::cmd::FirstTariff)->trigger();
    EXPECT_EQ(commands.back(), ids::cmd::FirstTariff);
}

TEST_F(MenuTest, HighlightedItemIsKnownAndF1AsksForItsHelp) {
    MenuHighlight highlight(bar.get());
    std::vector<int> help;
    QObject::connect(&highlight, &MenuHighlight::helpRequested, &highlight,
                     [&](int id) { help.push_back(id); });
    // hover() acts as if the pointer had reached the item, without opening the menu.
    findItem(bar.get(), ids::cmd::ViewLog)->hover();
    EXPECT_EQ(highlight.highlightedItem(), ids::cmd::ViewLog);

    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    // sendEvent() delivers at once and does not take the event over, so it may live on the stack
    // and the result can be read on the next line.
    QCoreApplication::sendEvent(findSubmenu(bar.get(), ids::menu::File), &f1);
    EXPECT_EQ(help, (std::vector<int>{ids::cmd::ViewLog}));
}

TEST_F(MenuTest, TheLineUnderBearbeitenShowsAlsoWithNothingBelowIt) {
    for (int id : {ids::menu::Tariffs, ids::menu::Addresses}) {
        SCOPED_TRACE(id);
        QMenu* sub = findSubmenu(bar.get(), id);
        ASSERT_TRUE(sub);
        // Nothing has been appended yet, so the separator is the last entry. QMenu by default
        // hides separators with nothing after them, which is what this test guards against.
        QAction* line = sub->actions().last();
        ASSERT_TRUE(line->isSeparator());
        // The menu has to be shown and its events handled before the action geometry can be relied
        // on.
        sub->popup(QPoint(10, 10));
        QCoreApplication::processEvents();
        // A hidden separator would have no height. The check after it counts the rows below the
        // line: in a menu 40 high, a line whose last row is 36 leaves 40 - 36 - 1 = 3, just
        // enough.
        EXPECT_GT(sub->actionGeometry(line).height(), 0);
        // Not drawn on the frame's bottom edge, where it would not show.
        EXPECT_GE(sub->height() - sub->actionGeometry(line).bottom() - 1, 3);
        sub->hide();
    }
}
