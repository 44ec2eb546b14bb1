// Menus from templates and the item operations by id.

#include "platform/menus.h"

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
    std::unique_ptr<QMenuBar> bar{buildMenuBar(*loadMenuTemplate(3000), nullptr)};

    QStringList ids(QMenu* menu) const {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : QString::number(commandId(a)));
        return out;
    }
};

} // namespace

TEST_F(MenuTest, SubmenusAreFoundAtAnyDepth) {
    for (int id : {2004, 2007, 2013, 2034, 2030}) {
        QMenu* sub = findSubmenu(bar.get(), id);
        ASSERT_TRUE(sub) << id;
        EXPECT_EQ(commandId(sub->menuAction()), id);
    }
    EXPECT_FALSE(findSubmenu(bar.get(), 2008)); // an item, not a submenu
    EXPECT_FALSE(findSubmenu(bar.get(), 4711));
    EXPECT_EQ(ids(findSubmenu(bar.get(), 2013)), (QStringList{"2012", "-"}));
    QAction* info = findItem(bar.get(), 2002);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->objectName(), "2002");
    EXPECT_EQ(info->text(), "Info");

    std::unique_ptr<QMenu> popup(buildPopupMenu(*loadMenuTemplate(1065), nullptr));
    for (int id : {2013, 2034}) {
        QMenu* sub = findSubmenu(popup.get(), id);
        ASSERT_TRUE(sub) << id;
        EXPECT_TRUE(sub->actions().isEmpty());
    }
}

TEST_F(MenuTest, ItemsAreAppendedAtTheEndAndDeletedById) {
    ASSERT_TRUE(appendItem(findSubmenu(bar.get(), 2013), 2014, "Mobil"));
    ASSERT_TRUE(appendItem(findSubmenu(bar.get(), 2013), 2015, "Büro"));
    ASSERT_TRUE(appendItem(findSubmenu(bar.get(), 2034), 2046, "Anna"));
    EXPECT_FALSE(appendItem(findSubmenu(bar.get(), 4711), 2016, "nowhere"));
    EXPECT_EQ(ids(findSubmenu(bar.get(), 2013)), (QStringList{"2012", "-", "2014", "2015"}));
    EXPECT_FALSE(isItemChecked(bar.get(), 2014)); // appended without a check mark

    EXPECT_TRUE(deleteItem(bar.get(), 2014));
    EXPECT_FALSE(deleteItem(bar.get(), 2014));
    EXPECT_EQ(ids(findSubmenu(bar.get(), 2013)), (QStringList{"2012", "-", "2015"}));

    deleteItems(bar.get(), 2014, 2028);
    deleteItems(bar.get(), 2046, 2076);
    EXPECT_EQ(ids(findSubmenu(bar.get(), 2013)), (QStringList{"2012", "-"}));
    EXPECT_EQ(ids(findSubmenu(bar.get(), 2034)), (QStringList{"2045", "-"}));
    EXPECT_TRUE(findItem(bar.get(), 2012)); // fixed items stay
}

TEST_F(MenuTest, TextsOfDynamicItemsAreShownAsTheyAre) {
    QAction* a =
        appendItem(findSubmenu(bar.get(), 2034), 2046, QString::fromUtf8("Müller & Co\tBüro"));
    ASSERT_TRUE(a);
    EXPECT_EQ(itemText(a), QString::fromUtf8("Müller & Co Büro"));
}

TEST_F(MenuTest, CheckMarksChangeOnlyByTheProgram) {
    EXPECT_FALSE(isItemChecked(bar.get(), 2008));
    EXPECT_TRUE(setItemChecked(bar.get(), 2008, true));
    EXPECT_TRUE(isItemChecked(bar.get(), 2008));
    EXPECT_FALSE(setItemChecked(bar.get(), 4711, true));

    // Choosing the item delivers its command through the bar and leaves the mark alone.
    std::vector<int> commands;
    QObject::connect(bar.get(), &QMenuBar::triggered, bar.get(),
                     [&](QAction* a) { commands.push_back(commandId(a)); });
    findItem(bar.get(), 2008)->trigger();
    findItem(bar.get(), 2011)->trigger();
    EXPECT_EQ(commands, (std::vector<int>{2008, 2011}));
    EXPECT_TRUE(isItemChecked(bar.get(), 2008));
    EXPECT_FALSE(isItemChecked(bar.get(), 2011));

    EXPECT_TRUE(setItemChecked(bar.get(), 2008, false));
    EXPECT_FALSE(isItemChecked(bar.get(), 2008));
    EXPECT_FALSE(findItem(bar.get(), 2008)->isCheckable());

    // Dynamic items deliver their commands the same way.
    appendItem(findSubmenu(bar.get(), 2013), 2014, "Mobil");
    findItem(bar.get(), 2014)->trigger();
    EXPECT_EQ(commands.back(), 2014);
}

TEST_F(MenuTest, HighlightedItemIsKnownAndF1AsksForItsHelp) {
    MenuHighlight highlight(bar.get());
    std::vector<int> help;
    QObject::connect(&highlight, &MenuHighlight::helpRequested, &highlight,
                     [&](int id) { help.push_back(id); });
    findItem(bar.get(), 2003)->hover();
    EXPECT_EQ(highlight.highlightedItem(), 2003);

    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(findSubmenu(bar.get(), 2004), &f1);
    EXPECT_EQ(help, (std::vector<int>{2003}));
}
