// The address book dialog driven through its commands, on a book in a temporary folder.
#include "app/dialog_commands.h"
#include "app/main_window.h"
#include "dialogs/address_book_dialog.h"
#include "platform/help.h"
#include "platform/help_window.h"
#include "platform/menus.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/data_files.h"
#include "store/places.h"
#include "store/profile.h"
#include "testing/fakes.h"
#include "testing/window_fixtures.h"
#include "tests/support/ini_snapshot.h"
#include "tests/support/modal_dialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace varnoli {
namespace {

namespace ab = ids::addresses;

// Cases reach the dialog in two ways. open() builds it straight from the book in m_state, and
// press() sends it commands without a modal loop. fromTheWindow() goes through the main window's
// menu command, so that taking over, writing and the menu are tested too. The helpers that read
// lines, entries and the selection work on the dialog of open() only.
class AddressBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_state.profile = Profile(path("varnoli.ini"));
        m_state.dataFiles = DataFiles(m_dir.path());
        m_context.messages = &m_boxes;
    }
    // fromTheWindow sets the places for the whole program, so they are reset for the next test.
    void TearDown() override { setPlaces(Places{}); }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
    // A new snapshot at each call, so a check sees the file as it stands at that moment.
    test::IniSnapshot ini() const { return test::IniSnapshot(path("varnoli.ini")); }

    void add(const char* name, const char* number, std::int16_t zone) {
        test::addAddress(m_state, QString::fromUtf8(name), QString::fromUtf8(number), zone);
    }
    // The book as it stands, saved and counted in the profile.
    void saveBook() {
        // Count and records are kept apart: the profile holds how many entries there are, the data
        // file the records. Reading takes the count from the profile, so both have to be written
        // together.
        m_state.profile.writeAddressCount(m_state.settings.addressCount);
        m_state.dataFiles.saveAddresses(m_state.settings.addressCount);
        ASSERT_TRUE(QFile::exists(m_state.dataFiles.addressesPath()));
    }

    // Opens the book from the main window's menu and runs `drive` on it once it is modal;
    // the window takes and writes what the dialog gave. Gives the address items.
    QStringList fromTheWindow(std::function<void(AddressBookDialog&)> drive) {
        // The window is made once and kept, so a case that opens the dialog repeatedly does so on
        // the same window and the same state. The check inside is an EXPECT because ASSERT can
        // only be used in functions that return void.
        if (!m_window) {
            EXPECT_TRUE(m_current.isValid());
            setPlaces(Places{m_dir.path(), m_dir.path(), m_current.path()});
            m_window = std::make_unique<MainWindow>(m_state, test::fakeServices());
            m_window->postInit();
        }
        // Must come before the command: that one returns only after the dialog has closed, and
        // until then only the timer set up here can act on it.
        test::whenModalOpen<AddressBookDialog>(std::move(drive));
        m_window->command(ids::cmd::EditAddresses);
        QStringList texts;
        QMenu* sub = findSubmenu(m_window->mainMenu(), ids::menu::Addresses);
        for (QAction* a : sub->actions()) {
            // The submenu has other items as well; the addresses are those numbered from
            // FirstAddress on. An item is noted with its number, as in "2046 Anna", so a shifted
            // numbering shows up too.
            if (commandId(a) >= ids::cmd::FirstAddress) {
                texts << QString("%1 %2").arg(commandId(a)).arg(itemText(a));
            }
        }
        return texts;
    }

    AddressBookDialog& open() {
        // Takes the book from m_state at this moment and replaces an earlier dialog, so changes to
        // m_state must be made before this call.
        m_dialog = std::make_unique<AddressBookDialog>(m_context, addressBookOf(m_state));
        return *m_dialog;
    }
    void press(int id) { m_dialog->onCommand(id); }
    // The zone is both the index in the box and the number stored in the entry; -1 leaves the box
    // without a choice. The texts are set without key presses, so the limit while typing needs a
    // test of its own.
    void setFields(const QString& name, const QString& number, int zone) {
        m_dialog->control<QLineEdit>(ab::Name)->setText(name);
        m_dialog->control<QLineEdit>(ab::Number)->setText(number);
        m_dialog->control<QComboBox>(ab::Zone)->setCurrentIndex(zone);
    }
    QListWidget* list() const { return m_dialog->control<QListWidget>(ab::List); }
    QStringList lines() const {
        QStringList texts;
        for (int i = 0; i < list()->count(); ++i) {
            texts << list()->item(i)->text();
        }
        return texts;
    }
    int selected() const {
        const auto items = list()->selectedItems();
        return items.isEmpty() ? -1 : list()->row(items.first());
    }
    void select(int row) { list()->setCurrentRow(row); }
    // The open dialog's book as edited so far.
    int count() const { return m_dialog->book().count; }
    const AddressEntry& entry(int i) const {
        return m_dialog->book().entries.at(static_cast<std::size_t>(i));
    }
    QString name(int i) const { return recordText(entry(i).name); }
    QString number(int i) const { return recordText(entry(i).number); }

    QTemporaryDir m_dir;
    AppState m_state;
    DialogContext m_context;
    ScriptedMessageBoxes m_boxes;
    // Declared after m_context and m_boxes, to which it refers, so it is destroyed before them.
    std::unique_ptr<AddressBookDialog> m_dialog;
    QTemporaryDir m_current;
    std::unique_ptr<MainWindow> m_window;
};

// End and Return in the open list choose the last zone; Return closes only the list.
TEST_F(AddressBookTest, ZoneChosenByKeyInTheOpenListIsStored) {
    open().show();
    auto* zone = m_dialog->control<QComboBox>(ab::Zone);
    zone->setFocus();
    zone->showPopup();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    // The keys go to the list's view, not to the combo box: End moves to the last line and Return
    // takes it.
    for (const Qt::Key k : {Qt::Key_End, Qt::Key_Return}) {
        QKeyEvent key(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(zone->view(), &key);
    }
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(zone->currentIndex(), 3);
    press(ab::New);
    ASSERT_EQ(count(), 1);
    // The zone must arrive in the record, not just in the box: index 3 is "Fern".
    EXPECT_EQ(entry(0).zone, 3);
}

TEST_F(AddressBookTest, EmptyBookShowsNothingAndDeleteAndLoadDoNothing) {
    open();
    EXPECT_EQ(list()->count(), 0);
    auto* zone = m_dialog->control<QComboBox>(ab::Zone);
    ASSERT_EQ(zone->count(), 4);
    EXPECT_EQ(zone->itemText(0), "City");
    EXPECT_EQ(zone->itemText(1), "Region<50km");
    EXPECT_EQ(zone->itemText(2), "Region<200km");
    EXPECT_EQ(zone->itemText(3), "Fern");
    // An empty book gives no zone to show, so none is chosen beforehand, not even "City".
    EXPECT_EQ(zone->currentIndex(), -1);

    press(ab::Delete);
    press(ab::Load);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(m_dialog->control<QLineEdit>(ab::Name)->text(), "");
}

TEST_F(AddressBookTest, NewEntryGoesLastAndTheFirstLineIsSelected) {
    add("Anna", "111", 0);
    add("Bernd", "222", 3);
    open();
    EXPECT_EQ(selected(), 0);

    setFields("Carla", "030 1234", 2);
    press(ab::New);
    EXPECT_EQ(lines(), (QStringList{"Anna", "Bernd", "Carla"}));
    // Adding refills the list, which puts both the selection and the loaded entry back to the
    // first line and not to the new one.
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(m_dialog->loadedIndex(), 0);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(name(2), "Carla");
    EXPECT_EQ(number(2), "030 1234");
    EXPECT_EQ(entry(2).zone, 2);
    // The fields keep their text, the zone is reset by the fill.
    EXPECT_EQ(m_dialog->control<QLineEdit>(ab::Name)->text(), "Carla");
    EXPECT_EQ(m_dialog->control<QComboBox>(ab::Zone)->currentIndex(), -1);

    // No zone chosen and empty fields: an empty entry without zone, added all the same.
    setFields("", "", -1);
    press(ab::New);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(name(3), "");
    EXPECT_EQ(number(3), "");
    // -1 is a stored value of its own, meaning no zone, and not an error.
    EXPECT_EQ(entry(3).zone, -1);
    EXPECT_EQ(list()->count(), 4);
}

TEST_F(AddressBookTest, StoreGoesToTheLoadedEntryThenToTheFirst) {
    add("Anna", "111", 0);
    add("Bernd", "222", 1);
    add("Carla", "333", 3);
    open();

    select(2);
    // Load is what ties the fields to an entry: it sets loadedIndex to the selected line, here 2,
    // and Store later writes there.
    press(ab::Load);
    EXPECT_EQ(m_dialog->loadedIndex(), 2);
    EXPECT_EQ(m_dialog->control<QLineEdit>(ab::Name)->text(), "Carla");
    EXPECT_EQ(m_dialog->control<QLineEdit>(ab::Number)->text(), "333");
    EXPECT_EQ(m_dialog->control<QComboBox>(ab::Zone)->currentIndex(), 3);

    setFields("Carla Neu", "444", 2);
    press(ab::Store);
    EXPECT_EQ(lines(), (QStringList{"Anna", "Bernd", "Carla Neu"}));
    EXPECT_EQ(number(2), "444");
    EXPECT_EQ(entry(2).zone, 2);
    EXPECT_EQ(selected(), 0);
    // Storing ends the tie to entry 2. The next Store therefore goes to entry 0, although nothing
    // was loaded in between.
    EXPECT_EQ(m_dialog->loadedIndex(), 0);

    // Again at once: the first entry, here without a zone.
    setFields("Dora", "555", -1);
    press(ab::Store);
    EXPECT_EQ(lines(), (QStringList{"Dora", "Bernd", "Carla Neu"}));
    EXPECT_EQ(entry(0).zone, -1);
    EXPECT_EQ(count(), 3);
}

TEST_F(AddressBookTest, StoreWithASingleBlankAsNameChangesNothing) {
    add("Anna", "111", 0);
    open();
    // The number and the zone are changed along with the blank name, to show that the whole entry
    // is left alone and not just the name.
    setFields(" ", "999", 3);
    press(ab::Store);
    EXPECT_EQ(name(0), "Anna");
    EXPECT_EQ(number(0), "111");
    EXPECT_EQ(entry(0).zone, 0);
}

TEST_F(AddressBookTest, TextsAreCutToTheRecordAtCharacterBoundaries) {
    // A number keeps at most 19 bytes and a name 39, counted in UTF-8. The 18 digits with "ä" need
    // 20 bytes, so the letter goes as a whole and 18 remain. Of the 32 umlauts 19 take 38 bytes,
    // and the 20th would need bytes 39 and 40.
    const struct {
        const char* label;
        QString name;
        QString number;
        QString storedName;
        QString storedNumber;
    } cases[] = {
        {"25 digits keep 19", "Anna", "0123456789012345678901234", "Anna", "0123456789012345678"},
        {"a two-byte letter across byte 19 goes", "Anna", QString("123456789012345678ä"), "Anna",
         "123456789012345678"},
        {"32 umlauts are 64 bytes, 19 fit in 39", QString(32, QChar(u'ä')), "1",
         QString(19, QChar(u'ä')), "1"},
        {"32 letters fit whole", QString(32, QChar(u'x')), "1", QString(32, QChar(u'x')), "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // With the count at 0 the next dialog starts empty, so the entry added in each round is
        // number 0.
        m_state.settings.addressCount = 0;
        open();
        setFields(c.name, c.number, 1);
        press(ab::New);
        EXPECT_EQ(name(0), c.storedName);
        EXPECT_EQ(number(0), c.storedNumber);
        // And the same through "->".
        setFields(c.name, c.number, 1);
        // After New the loaded entry is the first one, so Store writes to the same record that was
        // just added.
        press(ab::Store);
        EXPECT_EQ(name(0), c.storedName);
        EXPECT_EQ(number(0), c.storedNumber);
        // The last byte stays free as the terminator, even after a number that was too long.
        EXPECT_EQ(entry(0).number.back(), '\0');
    }
}

TEST_F(AddressBookTest, TypingANameStopsWhereTheRecordIsFull) {
    // Two limits meet here: 39 bytes for the record and 32 characters for the field. "x" and 19
    // "ö" make 1 + 38 = 39 bytes and fill the record, while 40 times "x" stops at 32 characters,
    // before the bytes run out.
    const struct {
        QString typed;
        QString kept;
    } cases[] = {
        {QString(25, QChar(u'ä')), QString(19, QChar(u'ä'))}, // the 20th would need byte 40
        {QStringLiteral("x") + QString(25, QChar(u'ö')),
         QStringLiteral("x") + QString(19, QChar(u'ö'))},     // 39 bytes exactly
        {QString(40, QChar(u'x')), QString(32, QChar(u'x'))}, // the field's 32 characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        m_state.settings.addressCount = 0;
        open();
        auto* field = m_dialog->control<QLineEdit>(ab::Name);
        // Each character is sent as a key press of its own, since the limit must hold while
        // typing. The line edit takes the character from the event's text, so the key code does
        // not matter.
        for (const QChar ch : c.typed) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(field, &key);
        }
        EXPECT_EQ(field->text(), c.kept);
        press(ab::New);
        // What the field shows is what the list and the record hold.
        EXPECT_EQ(name(0), c.kept);
        EXPECT_EQ(lines(), QStringList{c.kept});
    }
}

TEST_F(AddressBookTest, DeletingTheOnlyEntryLeavesAnEmptyListWithoutSelection) {
    add("Anna", "111", 0);
    open();
    press(ab::Delete);
    EXPECT_EQ(list()->count(), 0);
    EXPECT_EQ(selected(), -1);
    EXPECT_EQ(count(), 0);
    // "->" now has no entry in use to store into.
    setFields("Bernd", "222", 1);
    // The first Delete took the line selected on opening. Now the loaded index points at no entry
    // in use, and Store must not bring one back.
    press(ab::Store);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(list()->count(), 0);
}

TEST_F(AddressBookTest, DeleteMovesTheRestForwardAndSelectsTheFormerFirstVisibleLine) {
    for (int i = 0; i < 25; ++i) {
        // The zones run 0, 1, 2, 3 and start again, so neighbouring entries differ and a zone left
        // behind when the rest moves forward would be noticed.
        add(QString("Name %1").arg(i).toUtf8().constData(), "1", static_cast<std::int16_t>(i % 4));
    }
    open().show();
    // The list must be shown and laid out before scrolling and indexAt give rows that mean
    // anything.
    QApplication::processEvents();
    list()->scrollToBottom();
    QApplication::processEvents();
    const int firstVisible = list()->indexAt(QPoint(0, 0)).row();
    // With 0 the check of the selection at the end could not tell the former first visible line
    // from the first line of the list.
    ASSERT_GT(firstVisible, 0); // the list is longer than it shows

    select(22);
    press(ab::Delete);
    EXPECT_EQ(count(), 24);
    // Deleting leaves the loaded index at the place of the deleted entry, unlike New and Store,
    // which set it to 0.
    EXPECT_EQ(m_dialog->loadedIndex(), 22);
    EXPECT_EQ(name(21), "Name 21");
    EXPECT_EQ(name(22), "Name 23");
    EXPECT_EQ(name(23), "Name 24");
    // "Name 23" brought its own zone along, 23 % 4 = 3; the deleted entry had 22 % 4 = 2.
    EXPECT_EQ(entry(22).zone, 3);
    EXPECT_EQ(list()->count(), 24);
    EXPECT_EQ(list()->item(22)->text(), "Name 23");
    EXPECT_EQ(selected(), firstVisible);

    // Nothing selected in a list with lines: nothing happens.
    list()->clearSelection();
    press(ab::Delete);
    EXPECT_EQ(count(), 24);
}

TEST_F(AddressBookTest, AFullBookRefusesAThirtiethEntry) {
    for (int i = 0; i < kAddressCapacity; ++i) {
        add("X", "1", 0);
    }
    open();
    setFields("Zuviel", "2", 1);
    press(ab::New);
    EXPECT_EQ(count(), kAddressCapacity);
    EXPECT_EQ(list()->count(), kAddressCapacity);
    // One box for the one refused attempt; the additions before it were made in m_state and not
    // through the dialog.
    ASSERT_EQ(m_boxes.shown().size(), 1U);
    EXPECT_EQ(m_boxes.shown()[0].kind, ScriptedMessageBoxes::Kind::Warning);
    EXPECT_EQ(m_boxes.shown()[0].text, QString::fromUtf8(kAddressBookFullText));
    EXPECT_EQ(name(kAddressCapacity - 1), "X");

    // After a deletion there is room again.
    select(0);
    press(ab::Delete);
    // The fields still hold "Zuviel" from the refused attempt, so the same entry is now added
    // without being typed again.
    press(ab::New);
    EXPECT_EQ(count(), kAddressCapacity);
    EXPECT_EQ(name(kAddressCapacity - 1), "Zuviel");
}

// The dialog only gives the book on "OK": it changes neither memory nor disk.
TEST_F(AddressBookTest, OkLeavesTheBookInMemoryForTheWindowToWrite) {
    add("Anna", "1", -1);
    open();
    setFields("Bernd", "2", 2);
    press(ab::New);
    press(ab::Ok);
    // chosen() is filled by "OK" and is the only way the edited book leaves the dialog: it holds
    // two entries while m_state still counts one.
    ASSERT_TRUE(m_dialog->chosen().has_value());
    EXPECT_EQ(m_dialog->result(), ab::Ok);
    EXPECT_EQ(m_dialog->chosen()->count, 2);
    EXPECT_EQ(recordText(m_dialog->chosen()->entries[1].name), "Bernd");
    EXPECT_EQ(m_state.settings.addressCount, 1);
    EXPECT_FALSE(QFile::exists(path("adressen.dat")));
    EXPECT_FALSE(ini().contains("Varnoli/adressen"));
}

TEST_F(AddressBookTest, OkWritesCountAndFileThenRebuildsTheMenu) {
    add("Anna", "1", -1);
    const QStringList items = fromTheWindow([](AddressBookDialog& d) {
        d.control<QLineEdit>(ab::Name)->setText("Bernd");
        d.control<QLineEdit>(ab::Number)->setText("2");
        d.control<QComboBox>(ab::Zone)->setCurrentIndex(2);
        d.onCommand(ab::New);
        d.onCommand(ab::Ok);
    });
    EXPECT_EQ(items, (QStringList{"2046 Anna", "2047 Bernd"}));
    EXPECT_EQ(ini().value("Varnoli/adressen").toInt(), 2);
    // The file is nothing but the records in use, one after the other, so its size gives their
    // number.
    EXPECT_EQ(QFile(path("adressen.dat")).size(), 2 * static_cast<qint64>(kAddressRecordSize));

    // What the next start reads.
    DataFiles reread(m_dir.path());
    ASSERT_TRUE(reread.loadAddresses(Profile(path("varnoli.ini")).readAddressCount()));
    EXPECT_EQ(recordText(reread.addresses()[1].name), "Bernd");
    EXPECT_EQ(reread.addresses()[0].zone, -1);
    EXPECT_EQ(reread.addresses()[1].zone, 2);
}

TEST_F(AddressBookTest, OkAfterDeletingEverythingLeavesAnEmptyFileAndCountZero) {
    add("Anna", "1", 0);
    add("Bernd", "2", 1);
    // Saved beforehand, so that the file has two records and must really shrink to nothing.
    saveBook();
    const QStringList items = fromTheWindow([](AddressBookDialog& d) {
        // The second Delete needs no new selection, as the first one leaves the remaining line
        // selected.
        d.onCommand(ab::Delete);
        d.onCommand(ab::Delete);
        d.onCommand(ab::Ok);
    });
    EXPECT_EQ(ini().value("Varnoli/adressen").toInt(), 0);
    EXPECT_EQ(QFile(path("adressen.dat")).size(), 0);
    EXPECT_TRUE(items.isEmpty()) << items.join(' ').toStdString();
}

// Leaving it otherwise than with "OK" changes nothing, in memory or on disk; the book in
// memory may hold more than the file (an entry not yet written stays).
TEST_F(AddressBookTest, CancelAndEscapeChangeNothing) {
    add("Anna", "1", 0);
    add("Bernd", "2", 1);
    saveBook();
    // Added after saving: memory now holds three entries and the file two. The checks below can
    // thus tell whether leaving the dialog wrote the file, which would then have three records.
    add("Carla", "3", 2);
    // Overwrites Bernd and adds a fourth entry, so both a changed record and a changed count would
    // be noticed if they got out of the dialog.
    const auto edit = [](AddressBookDialog& d) {
        d.control<QListWidget>(ab::List)->setCurrentRow(1);
        d.onCommand(ab::Load);
        d.control<QLineEdit>(ab::Name)->setText("Geändert");
        d.control<QLineEdit>(ab::Number)->setText("9");
        d.control<QComboBox>(ab::Zone)->setCurrentIndex(3);
        d.onCommand(ab::Store);
        d.onCommand(ab::New);
        EXPECT_EQ(d.book().count, 4);
    };
    const std::function<void(AddressBookDialog&)> leaves[] = {
        [](AddressBookDialog& d) { d.onCommand(ab::Cancel); },
        [](AddressBookDialog& d) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d, &escape);
        },
        [](AddressBookDialog& d) { d.close(); },
    };
    // The rounds share the window and m_state, so something that slipped through in one way of
    // leaving would also spoil the rounds after it.
    for (const auto& leave : leaves) {
        int result = -1;
        const QStringList items = fromTheWindow([&](AddressBookDialog& d) {
            edit(d);
            leave(d);
            // Read inside the callback and kept in a local, since the dialog belongs to the
            // command that opened it. The -1 from before shows if the callback never ran.
            result = d.result();
        });
        EXPECT_EQ(result, ab::Cancel);
        EXPECT_EQ(m_state.settings.addressCount, 3);
        EXPECT_EQ(recordText(m_state.addresses[1].name), "Bernd");
        EXPECT_EQ(m_state.addresses[1].zone, 1);
        EXPECT_EQ(recordText(m_state.addresses[2].name), "Carla");
        EXPECT_EQ(items, (QStringList{"2046 Anna", "2047 Bernd", "2048 Carla"}));
        EXPECT_EQ(QFile(path("adressen.dat")).size(), 2 * static_cast<qint64>(kAddressRecordSize));
    }
}

TEST_F(AddressBookTest, EnterPressesOnlyTheFocusedButton) {
    add("Anna", "1", 0);
    open().show();
    // The key goes to the dialog itself, so what happens depends only on which control has the
    // focus.
    const auto enter = [this](int focusId) {
        m_dialog->control(focusId)->setFocus();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(m_dialog.get(), &key);
    };
    // In the name field it neither deletes, saves nor closes.
    m_dialog->control<QLineEdit>(ab::Name)->setText("Bernd");
    enter(ab::Name);
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(count(), 1);
    EXPECT_FALSE(m_dialog->chosen().has_value());
    EXPECT_FALSE(QFile::exists(path("adressen.dat")));

    // The counterpart to the name field: with the focus on this button, Return presses it once and
    // adds Bernd, without closing the dialog.
    enter(ab::New);
    EXPECT_EQ(count(), 2);
    EXPECT_TRUE(m_dialog->isVisible());
}

// Opened from the main window's menu: the menu's address items follow the dialog.
TEST_F(AddressBookTest, FromTheMainWindowOkAndCancelRebuildTheAddressItems) {
    QTemporaryDir current;
    ASSERT_TRUE(current.isValid());
    setPlaces(Places{m_dir.path(), m_dir.path(), current.path()});
    add("Anna", "1", 0);
    add("Bernd", "2", 1);
    saveBook();

    // A window of its own, because the case goes on to use its menu commands and its main dialog
    // after the address book has closed.
    MainWindow window(m_state, test::fakeServices());
    window.postInit();

    const auto items = [&window] {
        QStringList texts;
        QMenu* sub = findSubmenu(window.mainMenu(), ids::menu::Addresses);
        for (QAction* a : sub->actions()) {
            if (commandId(a) >= ids::cmd::FirstAddress) {
                texts << QString("%1 %2").arg(commandId(a)).arg(itemText(a));
            }
        }
        return texts;
    };
    // Runs `drive` on the dialog once it is open and modal.
    test::whenModalOpen<AddressBookDialog>([](AddressBookDialog& d) {
        d.control<QLineEdit>(ab::Name)->setText("Carla");
        // Carla gets neither a number nor a zone here, which the end of the test relies on.
        d.onCommand(ab::New);
        d.onCommand(ab::Ok);
    });
    window.command(ids::cmd::EditAddresses);
    EXPECT_EQ(items(), (QStringList{"2046 Anna", "2047 Bernd", "2048 Carla"}));

    test::whenModalOpen<AddressBookDialog>([](AddressBookDialog& d) {
        // Anna is deleted only in the dialog's copy of the book, so after "Cancel" the menu still
        // has to show her.
        d.onCommand(ab::Delete);
        d.onCommand(ab::Cancel);
    });
    window.command(ids::cmd::EditAddresses);
    EXPECT_EQ(items(), (QStringList{"2046 Anna", "2047 Bernd", "2048 Carla"}));

    test::whenModalOpen<AddressBookDialog>([](AddressBookDialog& d) {
        d.onCommand(ab::Delete); // the first line, Anna
        d.onCommand(ab::Ok);
    });
    window.command(ids::cmd::EditAddresses);
    // The numbers follow the position in the book: with Anna gone, Bernd moves from 2047 to 2046
    // and Carla from 2048 to 2047.
    EXPECT_EQ(items(), (QStringList{"2046 Bernd", "2047 Carla"}));

    // Carla has no zone: choosing her after Bernd leaves his zone selected.
    window.command(ids::cmd::FirstAddress);
    ASSERT_TRUE(window.dialog()->control<QRadioButton>(ids::main::Region50)->isChecked());
    window.command(ids::cmd::FirstAddress + 1);
    EXPECT_EQ(window.dialog()->control<QLineEdit>(ids::main::Info)->text(), "Carla ");
    EXPECT_TRUE(window.dialog()->control<QRadioButton>(ids::main::Region50)->isChecked());
    setPlaces(Places{});
}

} // namespace
} // namespace varnoli
