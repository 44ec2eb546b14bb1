// "Andere Tarife" and the tariff editor, driven through their commands; the editor runs
// through a scripted runner instead of exec(). Files go to a temporary folder.
#include "app/dialog_commands.h"
#include "app/main_window.h"
#include "dialogs/own_tariffs_dialog.h"
#include "dialogs/tariff_editor_dialog.h"
#include "platform/help.h"
#include "platform/help_window.h"
#include "platform/menus.h"
#include "res/ids.h"
#include "store/app_state.h"
#include "store/data_files.h"
#include "store/places.h"
#include "store/profile.h"
#include "testing/window_fixtures.h"
#include "tests/support/modal_dialog.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <cfloat>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <set>

namespace varnoli {
namespace {

// Gives the row texts from top to bottom, so a comparison covers order and count as well.
QStringList lines(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        out << list->item(i)->text();
    }
    return out;
}

void setField(TemplateDialog& dialog, int id, const QString& text) {
    dialog.control<QLineEdit>(id)->setText(text);
}

QString field(const TemplateDialog& dialog, int id) {
    return dialog.control<QLineEdit>(id)->text();
}

// Two ways lead to the list dialog. open() builds it alone on a list taken from m_state and
// replaces the editor's exec() with a script, which shows what the dialog itself does.
// fromTheWindow() goes through the main window's menu, which also covers writing the file, the
// count and the menu items. Both keep their files in m_dir.
class OwnTariffsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no test works without its
        // folder.
        ASSERT_TRUE(m_dir.isValid());
        m_state.profile = Profile(path("varnoli.ini"));
        m_state.dataFiles = DataFiles(m_dir.path());
    }
    // The places are set for the whole process. Without this reset a later test would still be
    // pointed at folders that are removed with this fixture.
    void TearDown() override { setPlaces(Places{}); }

    // Opens the list from the main window's menu and runs `drive` on it once it is modal; the
    // window writes what the dialog left. Gives the own tariff items.
    QStringList fromTheWindow(std::function<void(OwnTariffsDialog&)> drive) {
        // The window is made at the first call and kept, so a test that calls this several times
        // sees one running program carry its state from dialog to dialog.
        if (!m_window) {
            EXPECT_TRUE(m_current.isValid());
            setPlaces(Places{m_dir.path(), m_dir.path(), m_current.path()});
            m_window = std::make_unique<MainWindow>(m_state, test::fakeServices());
            m_window->postInit();
        }
        // This has to be arranged before the command, which does not come back until the modal
        // dialog has ended. `drive` must therefore finish with a command that closes the dialog,
        // such as Ok or Cancel.
        test::whenModalOpen<OwnTariffsDialog>(std::move(drive));
        m_window->command(ids::cmd::EditTariffs);
        QStringList texts;
        QMenu* sub = findSubmenu(m_window->mainMenu(), ids::menu::Tariffs);
        for (QAction* a : sub->actions()) {
            const int id = commandId(a);
            // The submenu holds other entries too; only ids in this range belong to own tariffs.
            // With no own tariff left the result is an empty list.
            if (id >= ids::cmd::FirstTariff && id <= ids::cmd::LastTariffMark) {
                texts << itemText(a);
            }
        }
        return texts;
    }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // The default price of 0.12 also serves as a mark: a test that changes one tariff can check
    // that its neighbour still has it.
    void addStored(const QString& name, float price = 0.12F, float seconds = 60.0F) {
        test::addTariff(m_state, name, price, seconds);
    }

    // The open list as edited so far.
    const OwnTariffList& edited() const { return m_dialog->tariffs(); }
    QString storedName(int i) const {
        return recordText(edited().tariffs.at(static_cast<std::size_t>(i)).name);
    }

    // The list dialog; each editor it opens is handed to `script`, which gives how it ends.
    std::unique_ptr<OwnTariffsDialog> open(std::function<int(TariffEditorDialog&)> script = {}) {
        // The dialog gets a list built from m_state, and its edits stay in that list. Whatever a
        // test wants in m_state or m_context has to be set before this call.
        auto dialog = std::make_unique<OwnTariffsDialog>(m_context, ownTariffListOf(m_state));
        // Only a borrowed pointer: the caller owns the dialog, and edited() and storedName() work
        // no longer than it lives. A second open() would move them to the new dialog.
        m_dialog = dialog.get();
        // The runner outlives this call, so `script` is captured by value. The run is counted
        // before the script starts, which lets a test tell "editor never opened" from "editor
        // cancelled". Without a script the editor is left untouched and ends as cancelled.
        dialog->setEditorRunner([this, script](TariffEditorDialog& editor) {
            ++m_editorRuns;
            return script ? script(editor) : ids::editor::Cancel;
        });
        return dialog;
    }

    QListWidget* list(const OwnTariffsDialog& dialog) const {
        return dialog.control<QListWidget>(ids::tariffs::List);
    }

    QTemporaryDir m_dir;
    AppState m_state;
    DialogContext m_context;
    OwnTariffsDialog* m_dialog = nullptr;
    int m_editorRuns = 0;
    QTemporaryDir m_current;
    // Declared last and so destroyed first, before the state it was built on and the folders it
    // was pointed at.
    std::unique_ptr<MainWindow> m_window;
};

// A whole add: hours 8 to 17 set in the editor, "Übernehmen", then "Ok" accepts the list for
// the window to write.
TEST_F(OwnTariffsTest, AddedTariffIsKeptByOk) {
    addStored(QStringLiteral("Firma"));
    auto dialog = open([](TariffEditorDialog& e) {
        EXPECT_EQ(e.mode(), TariffEditorDialog::Mode::Add);
        EXPECT_TRUE(field(e, ids::editor::Name).isEmpty());
        auto* hours = e.control<QListWidget>(ids::editor::HourList);
        EXPECT_EQ(hours->count(), 24);
        // A line shows the hour, the price and the length in seconds, here all still zero.
        EXPECT_EQ(hours->item(8)->text(), QStringLiteral("08      00.00      00.00"));
        setField(e, ids::editor::Name, QStringLiteral("Mobil"));
        setField(e, ids::editor::From, QStringLiteral("8"));
        setField(e, ids::editor::To, QStringLiteral("17"));
        setField(e, ids::editor::Price, QStringLiteral("0.25"));
        setField(e, ids::editor::Length, QStringLiteral("60"));
        e.onCommand(ids::editor::Apply);
        // Both ends of the range count: 8 to 17 changes ten hours, and the lines for 7 and 18 on
        // either side must stay zero.
        EXPECT_EQ(hours->item(7)->text(), QStringLiteral("07      00.00      00.00"));
        EXPECT_EQ(hours->item(8)->text(), QStringLiteral("08      00.25      60.00"));
        EXPECT_EQ(hours->item(17)->text(), QStringLiteral("17      00.25      60.00"));
        EXPECT_EQ(hours->item(18)->text(), QStringLiteral("18      00.00      00.00"));
        e.onCommand(ids::editor::Accept);
        // The list dialog acts on this value as it would on the result of exec(), so the script
        // has to pass on how the editor really ended.
        return e.result();
    });
    dialog->onCommand(ids::tariffs::Add);

    EXPECT_EQ(m_editorRuns, 1);
    // An ASSERT, because the second tariff is read below.
    ASSERT_EQ(edited().count, 2);
    EXPECT_EQ(lines(list(*dialog)), (QStringList{"Firma", "Mobil"}));
    // Filling the list again selects the first line, not the tariff just added.
    EXPECT_EQ(list(*dialog)->currentRow(), 0);
    const OwnTariff& added = edited().tariffs.at(1);
    for (int h = 0; h < 24; ++h) {
        const bool inRange = h >= 8 && h <= 17;
        EXPECT_FLOAT_EQ(added.hours.at(static_cast<std::size_t>(h)).unitPrice,
                        inRange ? 0.25F : 0.0F)
            << h;
        EXPECT_FLOAT_EQ(added.hours.at(static_cast<std::size_t>(h)).unitSeconds,
                        inRange ? 60.0F : 0.0F)
            << h;
    }
    // Until "Ok" there is no choice to hand over, although the working list already holds two
    // tariffs.
    EXPECT_FALSE(dialog->chosen().has_value());

    dialog->onCommand(ids::tariffs::Ok);
    EXPECT_EQ(dialog->result(), ids::tariffs::Ok);
    ASSERT_TRUE(dialog->chosen().has_value());
    EXPECT_EQ(dialog->chosen()->count, 2);
    // The dialog itself changes neither memory nor disk.
    EXPECT_EQ(m_state.settings.tariffCount, 1);
    EXPECT_FALSE(QFile::exists(m_state.dataFiles.ownTariffsPath()));
}

// From the menu, "Ok" writes the file and the count and rebuilds the items; "Abbruch" changes
// nothing, in memory or on disk.
TEST_F(OwnTariffsTest, FromTheMainWindowOkWritesTheListAndRebuildsTheItems) {
    addStored(QStringLiteral("Firma"));
    addStored(QStringLiteral("Mobil"));
    addStored(QStringLiteral("Nacht"));
    // Marks one hour of "Mobil", the tariff that survives. Reading 0.25 back from the file later
    // shows that the hours moved up together with the name.
    m_state.ownTariffs.at(1).hours.at(12).unitPrice = 0.25F;
    // The cancelled run comes first, while there is still no file and no count on disk that could
    // hide an unwanted write.
    const QStringList cancelled = fromTheWindow([](OwnTariffsDialog& d) {
        d.control<QListWidget>(ids::tariffs::List)->setCurrentRow(0);
        d.onCommand(ids::tariffs::Delete);
        d.onCommand(ids::tariffs::Cancel);
    });
    EXPECT_EQ(cancelled, (QStringList{"Firma", "Mobil", "Nacht"}));
    EXPECT_EQ(m_state.settings.tariffCount, 3);
    EXPECT_EQ(recordText(m_state.ownTariffs.at(0).name), QStringLiteral("Firma"));
    // "Beenden" leaves the file alone, as before the dialog.
    EXPECT_FALSE(m_state.ownTariffsEdited);
    EXPECT_FALSE(QFile::exists(m_state.dataFiles.ownTariffsPath()));
    EXPECT_FALSE(m_state.profile.readInt16(QStringLiteral("eigene")).has_value());

    const QStringList items = fromTheWindow([](OwnTariffsDialog& d) {
        // Row numbers shift after each delete: without "Firma" the list is "Mobil", "Nacht", so
        // row 1 is now "Nacht" and only "Mobil" stays.
        d.control<QListWidget>(ids::tariffs::List)->setCurrentRow(0);
        d.onCommand(ids::tariffs::Delete);
        d.control<QListWidget>(ids::tariffs::List)->setCurrentRow(1);
        d.onCommand(ids::tariffs::Delete);
        d.onCommand(ids::tariffs::Ok);
    });
    EXPECT_EQ(items, (QStringList{"Mobil"}));
    // A new Profile reads the count from the file, so a value held only in memory would not pass.
    EXPECT_EQ(Profile(path("varnoli.ini")).readTariffCount(), 1);
    const auto onDisk = readAllOwnTariffs(m_state.dataFiles.ownTariffsPath());
    ASSERT_TRUE(onDisk.has_value());
    ASSERT_EQ(onDisk->size(), 1U);
    EXPECT_EQ(recordText(onDisk->at(0).name), QStringLiteral("Mobil"));
    EXPECT_FLOAT_EQ(onDisk->at(0).hours.at(12).unitPrice, 0.25F);

    // Deleting the last one leaves an empty file and the count 0.
    const QStringList none = fromTheWindow([](OwnTariffsDialog& d) {
        // No row is set here because the list opens with its first line selected, and that line is
        // the only one left.
        d.onCommand(ids::tariffs::Delete);
        d.onCommand(ids::tariffs::Ok);
    });
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(QFile(m_state.dataFiles.ownTariffsPath()).size(), 0);
    EXPECT_EQ(Profile(path("varnoli.ini")).readTariffCount(), 0);
}

TEST_F(OwnTariffsTest, AddLeftWithAbbrechenAddsNothingAndAcceptWithoutApplyGivesZeroHours) {
    auto dialog = open([](TariffEditorDialog& e) {
        // With "bis" left empty only hour 3 is changed. Apply has already put it into the pending
        // tariff when the editor is cancelled, so the list dialog has to drop that tariff as a
        // whole.
        setField(e, ids::editor::From, QStringLiteral("3"));
        setField(e, ids::editor::Price, QStringLiteral("1"));
        e.onCommand(ids::editor::Apply);
        e.reject(); // Escape gives "Abbrechen"
        return e.result();
    });
    dialog->onCommand(ids::tariffs::Add);
    EXPECT_EQ(edited().count, 0);
    EXPECT_EQ(list(*dialog)->count(), 0);

    // The next add starts from zero again, not from the dropped hours.
    dialog->setEditorRunner([](TariffEditorDialog& e) {
        EXPECT_EQ(e.control<QListWidget>(ids::editor::HourList)->item(3)->text(),
                  QStringLiteral("03      00.00      00.00"));
        setField(e, ids::editor::Name, QStringLiteral("Leer"));
        // Accept takes the name but does not apply the other fields; hours come only from Apply.
        e.onCommand(ids::editor::Accept);
        return e.result();
    });
    dialog->onCommand(ids::tariffs::Add);
    ASSERT_EQ(edited().count, 1);
    EXPECT_EQ(storedName(0), QStringLiteral("Leer"));
    for (const TariffSlot& slot : edited().tariffs.at(0).hours) {
        EXPECT_EQ(slot.unitSeconds, 0.0F);
        EXPECT_EQ(slot.unitPrice, 0.0F);
    }
}

// A price or length typed with a minus sign is no number and stores 0, as "abc" does: no
// tariff charges less than nothing.
TEST_F(OwnTariffsTest, NegativePricesAndLengthsAreStoredAsZero) {
    // Each row gives the typed texts and the values stored for them. A leading blank does not hide
    // the minus in " -1e3", and a leading plus is allowed. "1e400" is too large for a float and is
    // stored as FLT_MAX, so no infinity gets into a tariff, while "-1e400" becomes 0 like other
    // negative values.
    const struct {
        const char* price;
        const char* length;
        float storedPrice;
        float storedLength;
    } cases[] = {
        {"0.60", "60", 0.60F, 60.0F},     {"-0.60", "60", 0.0F, 60.0F},
        {"0.60", "-60", 0.60F, 0.0F},     {" -1e3", "-1e400", 0.0F, 0.0F},
        {"1e400", "+90", FLT_MAX, 90.0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.price) + " DM, " + c.length + " s");
        // The editor writes straight into this record, so Apply can be checked without accepting.
        // The record has to be declared before the editor and outlive it.
        OwnTariff pending{};
        TariffEditorDialog e(TariffEditorDialog::Mode::Add, pending, nullptr);
        setField(e, ids::editor::From, QStringLiteral("9"));
        setField(e, ids::editor::Price, QString::fromUtf8(c.price));
        setField(e, ids::editor::Length, QString::fromUtf8(c.length));
        e.onCommand(ids::editor::Apply);
        EXPECT_EQ(pending.hours.at(9).unitPrice, c.storedPrice);
        EXPECT_EQ(pending.hours.at(9).unitSeconds, c.storedLength);
    }
}

// "Von"/"bis" never reach outside the 24 hours; only a "bis" above "Von" widens the range.
TEST_F(OwnTariffsTest, FromAndToGiveTheChangedHours) {
    struct Case {
        const char* from;
        const char* to;
        int first; // -1: no hour changes
        int last;
    };
    // The two fields fail differently. A "Von" that is empty, broken or outside 0 to 23 stops the
    // whole change, even with a good "bis". A "bis" that is empty, unreadable or below "Von" falls
    // back to the one hour: 17 to 8 changes only 17. A "bis" that is too large is cut, so 20 to 99
    // changes 20 to 23.
    const Case cases[] = {
        {"8", "17", 8, 17},   {"17", "8", 17, 17},   {"17", "", 17, 17},  {"17", "abc", 17, 17},
        {" 8", " 9", 8, 9},   {"20", "99", 20, 23},  {"0", "23", 0, 23},  {"23", "23", 23, 23},
        {"", "5", -1, -1},    {"24", "", -1, -1},    {"-1", "3", -1, -1}, {"abc", "3", -1, -1},
        {"8.5", "9", -1, -1}, {"99999", "", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " bis " + c.to);
        OwnTariff pending{};
        TariffEditorDialog e(TariffEditorDialog::Mode::Add, pending, nullptr);
        setField(e, ids::editor::From, QString::fromUtf8(c.from));
        setField(e, ids::editor::To, QString::fromUtf8(c.to));
        setField(e, ids::editor::Price, QStringLiteral("0.5"));
        // The loop below tells changed hours by this length, so it must differ from the 0 that
        // untouched hours have. It goes through all 24 hours to catch a change outside the range
        // as well.
        setField(e, ids::editor::Length, QStringLiteral("30"));
        e.onCommand(ids::editor::Apply);
        for (int h = 0; h < 24; ++h) {
            const bool changed = c.first >= 0 && h >= c.first && h <= c.last;
            EXPECT_EQ(pending.hours.at(static_cast<std::size_t>(h)).unitSeconds,
                      changed ? 30.0F : 0.0F)
                << h;
        }
    }
}

// The change editor writes into the stored tariff at every "--->"; "Abbrechen" drops only a
// name typed since then.
TEST_F(OwnTariffsTest, ChangeEditorWorksOnTheStoredTariff) {
    addStored(QStringLiteral("Erster"));
    addStored(QStringLiteral("Zweiter"));
    // The script captures the fixture so that it can look at the stored list while the editor is
    // still open. That shows the write happens at Apply and not when the editor ends.
    auto dialog = open([this](TariffEditorDialog& e) {
        EXPECT_EQ(e.mode(), TariffEditorDialog::Mode::Change);
        EXPECT_EQ(field(e, ids::editor::Name), QStringLiteral("Zweiter"));
        setField(e, ids::editor::Name, QStringLiteral("Umbenannt"));
        setField(e, ids::editor::From, QStringLiteral("3"));
        // A decimal comma is read like a point, giving 0.5. The unreadable length beside it does
        // not stop the change; it is stored as 0 over the old 60 seconds.
        setField(e, ids::editor::Price, QStringLiteral("0,5"));
        setField(e, ids::editor::Length, QStringLiteral("abc"));
        e.onCommand(ids::editor::Apply);
        EXPECT_EQ(storedName(1), QStringLiteral("Umbenannt"));
        EXPECT_FLOAT_EQ(edited().tariffs.at(1).hours.at(3).unitPrice, 0.5F);
        EXPECT_EQ(edited().tariffs.at(1).hours.at(3).unitSeconds, 0.0F);
        setField(e, ids::editor::Name, QStringLiteral("Verworfen"));
        e.onCommand(ids::editor::Cancel);
        return e.result();
    });
    list(*dialog)->setCurrentRow(1);
    dialog->onCommand(ids::tariffs::Change);
    EXPECT_EQ(m_editorRuns, 1);
    EXPECT_EQ(dialog->editedTariffIndex(), 0); // the list was filled again
    EXPECT_EQ(storedName(1), QStringLiteral("Umbenannt"));
    EXPECT_EQ(lines(list(*dialog)), (QStringList{"Erster", "Umbenannt"}));
    EXPECT_EQ(storedName(0), QStringLiteral("Erster"));
    // Hour 3 was changed in the second tariff only, so the first still has the default price from
    // addStored().
    EXPECT_FLOAT_EQ(edited().tariffs.at(0).hours.at(3).unitPrice, 0.12F);

    // Accept by itself stores a new name in change mode too, without an Apply before it.
    dialog->setEditorRunner([](TariffEditorDialog& e) {
        setField(e, ids::editor::Name, QStringLiteral("Behalten"));
        e.onCommand(ids::editor::Accept);
        return e.result();
    });
    dialog->onCommand(ids::tariffs::Change); // line 0 is selected after the fill
    EXPECT_EQ(storedName(0), QStringLiteral("Behalten"));
}

TEST_F(OwnTariffsTest, TakeBackFillsTheFieldsFromTheSelectedHour) {
    addStored(QStringLiteral("A"), 0.06F, 90.0F);
    // The modes differ in one point: taking an hour back empties "bis" when adding but leaves it
    // alone when changing, so the "12" typed below survives only there.
    for (const auto mode : {TariffEditorDialog::Mode::Add, TariffEditorDialog::Mode::Change}) {
        SCOPED_TRACE(mode == TariffEditorDialog::Mode::Add ? "add" : "change");
        OwnTariff pending{};
        OwnTariff& tariff = mode == TariffEditorDialog::Mode::Add ? pending : m_state.ownTariffs[0];
        // The slot takes the length first and then the price: 90 seconds for 0.06.
        tariff.hours.at(8) = {90.0F, 0.06F};
        TariffEditorDialog e(mode, tariff, nullptr);
        setField(e, ids::editor::To, QStringLiteral("12"));
        // No line selected: nothing happens.
        e.onCommand(ids::editor::TakeBack);
        EXPECT_TRUE(field(e, ids::editor::From).isEmpty());

        e.control<QListWidget>(ids::editor::HourList)->setCurrentRow(8);
        e.onCommand(ids::editor::TakeBack);
        // The fields are filled with padded text, the hour two characters wide and the numbers
        // five with two decimals. A following Apply has to read the leading blank, as the " 8" row
        // of the range test checks.
        EXPECT_EQ(field(e, ids::editor::From), QStringLiteral(" 8"));
        EXPECT_EQ(field(e, ids::editor::Price), QStringLiteral(" 0.06"));
        EXPECT_EQ(field(e, ids::editor::Length), QStringLiteral("90.00"));
        EXPECT_EQ(field(e, ids::editor::To),
                  mode == TariffEditorDialog::Mode::Add ? QString() : QStringLiteral("12"));
    }
}

TEST_F(OwnTariffsTest, DeleteMovesTheRestForwardAndOnlyOkStoresIt) {
    addStored(QStringLiteral("A"));
    addStored(QStringLiteral("B"));
    addStored(QStringLiteral("C"));
    auto dialog = open();
    // Deleting the middle line shows the shift: "C" moves from index 2 to 1 while "A" stays where
    // it is.
    list(*dialog)->setCurrentRow(1);
    dialog->onCommand(ids::tariffs::Delete);
    EXPECT_EQ(edited().count, 2);
    EXPECT_EQ(storedName(0), QStringLiteral("A"));
    EXPECT_EQ(storedName(1), QStringLiteral("C"));
    EXPECT_EQ(lines(list(*dialog)), (QStringList{"A", "C"}));
    EXPECT_EQ(list(*dialog)->currentRow(), 0); // the first visible line

    // "Abbruch" (also Escape) gives nothing and writes nothing.
    dialog->reject();
    EXPECT_EQ(dialog->result(), ids::tariffs::Cancel);
    EXPECT_FALSE(dialog->chosen().has_value());
    EXPECT_EQ(m_state.settings.tariffCount, 3);
    EXPECT_FALSE(QFile::exists(m_state.dataFiles.ownTariffsPath()));
    EXPECT_FALSE(m_state.profile.readInt16(QStringLiteral("eigene")).has_value());
}

TEST_F(OwnTariffsTest, NoSelectionChangesAndDeletesNothing) {
    addStored(QStringLiteral("A"));
    addStored(QStringLiteral("B"));
    auto dialog = open();
    // Clearing the selection does not reset the list's current row in Qt. The commands therefore
    // have to go by the selected line, or they would still act on the current one.
    list(*dialog)->clearSelection();
    dialog->onCommand(ids::tariffs::Change);
    EXPECT_EQ(m_editorRuns, 0);
    // Cleared once more, so Delete meets an empty selection whatever Change did to the list.
    list(*dialog)->clearSelection();
    dialog->onCommand(ids::tariffs::Delete);
    EXPECT_EQ(edited().count, 2);
    EXPECT_EQ(list(*dialog)->count(), 2);
}

TEST_F(OwnTariffsTest, FifteenTariffsRefuseASixteenthUntilOneIsDeleted) {
    for (int i = 0; i < kOwnTariffMax; ++i) {
        // The names run from T0 up to T14, which tells below which tariff was removed and who
        // moved up.
        addStored(QStringLiteral("T%1").arg(i));
    }
    auto dialog = open([](TariffEditorDialog& e) {
        setField(e, ids::editor::Name, QStringLiteral("Neu"));
        e.onCommand(ids::editor::Accept);
        return e.result();
    });
    dialog->onCommand(ids::tariffs::Add);
    // The full list is noticed before the editor opens, so nobody fills in a tariff that cannot be
    // kept.
    EXPECT_EQ(m_editorRuns, 0);
    EXPECT_EQ(edited().count, kOwnTariffMax);

    list(*dialog)->setCurrentRow(0);
    // Without T0 there are 14 tariffs and T1 is first. The new one is appended at index 14, the
    // last place, and the list is full again.
    dialog->onCommand(ids::tariffs::Delete);
    dialog->onCommand(ids::tariffs::Add);
    EXPECT_EQ(m_editorRuns, 1);
    EXPECT_EQ(edited().count, kOwnTariffMax);
    EXPECT_EQ(storedName(kOwnTariffMax - 1), QStringLiteral("Neu"));
    EXPECT_EQ(storedName(0), QStringLiteral("T1"));
}

// Enter (ids::DID_OK) in a field closes neither dialog, so no work is lost by it.
TEST_F(OwnTariffsTest, EnterClosesNeitherDialog) {
    auto dialog = open();
    dialog->onCommand(ids::DID_OK);
    // A result of 0 means the dialog has not been ended; its own buttons end it with their ids.
    EXPECT_EQ(dialog->result(), 0);
    OwnTariff pending{};
    TariffEditorDialog e(TariffEditorDialog::Mode::Add, pending, nullptr);
    e.onCommand(ids::DID_OK);
    EXPECT_EQ(e.result(), 0);
}

TEST_F(OwnTariffsTest, NameFieldTakesWhatTheRecordHolds) {
    OwnTariff pending{};
    TariffEditorDialog e(TariffEditorDialog::Mode::Add, pending, nullptr);
    const QValidator* v = e.control<QLineEdit>(ids::editor::Name)->validator();
    ASSERT_NE(v, nullptr);
    // validate() takes the text and the position as changeable references, so all three have to be
    // named variables.
    int pos = 0;
    QString fits = QString(19, QChar(0x00FC)); // 38 bytes of UTF-8
    // The limit counts bytes, not characters: 19 times "ü" makes 38 bytes and fits, 20 times makes
    // 40 and does not. Invalid rather than Intermediate means the line edit does not even let the
    // last character be typed.
    QString tooLong = QString(20, QChar(0x00FC));
    EXPECT_EQ(v->validate(fits, pos), QValidator::Acceptable);
    EXPECT_EQ(v->validate(tooLong, pos), QValidator::Invalid);
    setField(e, ids::editor::Name, fits);
    e.onCommand(ids::editor::Accept);
    // Reading the name back shows that the longest allowed text is stored whole, with no character
    // cut in half.
    EXPECT_EQ(recordText(pending.name), fits);
}

// The editor the list opens gets the list's help (each panel: tests/dialogs/help_buttons_test.cpp).
TEST_F(OwnTariffsTest, TheEditorItOpensHasHelp) {
    QWidget main;
    HelpSystem help;
    ASSERT_TRUE(help.setUp(&main));
    // Set before open(), which passes the context to the list dialog; the editor has no other
    // source for its help here.
    m_context.help = &help;
    auto dialog = open([&help](TariffEditorDialog& e) {
        e.control<QPushButton>(ids::editor::Help)->click();
        EXPECT_NE(help.window(), nullptr);
        // The editor is never closed by a command here; the fixed value alone tells the list
        // dialog that nothing was added.
        return ids::editor::Cancel;
    });
    dialog->onCommand(ids::tariffs::Add);
    EXPECT_EQ(m_editorRuns, 1);
    help.close();
}

} // namespace
} // namespace varnoli
