// Every dialog as the program builds it: its "Hilfe" button and F1 show its template's panel
// and leave the dialog open.
#include "dialogs/address_book_dialog.h"
#include "dialogs/compact_window.h"
#include "dialogs/country_dialog.h"
#include "dialogs/display_options_dialog.h"
#include "dialogs/info_dialog.h"
#include "dialogs/own_tariffs_dialog.h"
#include "dialogs/tariff_editor_dialog.h"
#include "dialogs/tone_dialog.h"
#include "platform/help.h"
#include "platform/help_window.h"
#include "res/ids.h"

#include <QDir>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace varnoli {
namespace {

// What the dialogs are built from. It has to outlive the dialog made from it, so the test declares
// it first.
struct Env {
    OwnTariff tariff;
    DialogContext context;
};

// One dialog, with the way to build it. make is a function so that construction waits until the
// help system is set up and its address is in the context.
struct HelpCase {
    int dialog;
    int helpButton; // 0: the window has none
    std::function<std::unique_ptr<TemplateDialog>(Env&)> make;
};

// Holds one row per dialog template other than the main window's. A new template without a row
// here fails the comparison of names at the start of the test.
const HelpCase kCases[] = {
    {ids::options::Dialog, ids::options::Help,
     [](Env& e) {
         return std::make_unique<DisplayOptionsDialog>(DisplayOptions{}, e.context.help);
     }},
    {ids::country::Dialog, ids::country::Help,
     [](Env& e) { return std::make_unique<CountryDialog>(e.context); }},
    {ids::tone::Dialog, ids::tone::Help,
     [](Env& e) { return std::make_unique<ToneDialog>(ToneChoice{}, e.context.help); }},
    {ids::tariffs::Dialog, ids::tariffs::Help,
     [](Env& e) { return std::make_unique<OwnTariffsDialog>(e.context, OwnTariffList{}); }},
    {ids::editor::Dialog, ids::editor::Help,
     [](Env& e) {
         return std::make_unique<TariffEditorDialog>(TariffEditorDialog::Mode::Add, e.tariff,
                                                     e.context.help);
     }},
    {ids::compact::Dialog, 0, [](Env& e) { return std::make_unique<CompactWindow>(e.context); }},
    {ids::addresses::Dialog, ids::addresses::Help,
     [](Env& e) { return std::make_unique<AddressBookDialog>(e.context, AddressBook{}); }},
    {ids::info::Dialog, 0, [](Env&) { return std::make_unique<InfoDialog>(); }},
};

// Raises the signal of the F1 shortcut directly, which works without an active window. A dialog
// that has no such shortcut is left alone, so the caller has to check what came of it.
void pressF1(QWidget& dialog) {
    for (auto* shortcut : dialog.findChildren<QShortcut*>()) {
        if (shortcut->key() == QKeySequence(Qt::Key_F1)) {
            emit shortcut->activated();
        }
    }
}

TEST(HelpButtons, EveryDialogShowsItsTemplatesPanelAndStaysOpen) {
    // Every dialog template but the main window's, which is no dialog.
    QStringList templates =
        QDir(QStringLiteral(":/templates")).entryList({QStringLiteral("dialog_*.json")});
    templates.removeOne(QStringLiteral("dialog_%1.json").arg(ids::main::Dialog));
    QStringList covered;
    for (const HelpCase& c : kCases) {
        covered << QStringLiteral("dialog_%1.json").arg(c.dialog);
    }
    // entryList gives the files sorted by name, so these have to be sorted as text too before the
    // lists can be compared.
    covered.sort();
    EXPECT_EQ(covered, templates);

    for (const HelpCase& c : kCases) {
        SCOPED_TRACE(c.dialog);
        QWidget main;
        HelpSystem help;
        ASSERT_TRUE(help.setUp(&main));
        Env env;
        // Must be set before make runs, because the makers pass this pointer on to the dialog.
        env.context.help = &help;
        std::unique_ptr<TemplateDialog> dialog = c.make(env);
        // Ties the row to its class: without this, a maker that built the wrong dialog could still
        // open a help page and pass.
        ASSERT_EQ(dialog->client()->dialogTemplate().id, c.dialog);
        // The template's panel; tests/platform/templates_test.cpp checks the templates.
        const int panel = dialog->helpPanel();
        dialog->show();
        const QUrl page(QStringLiteral("qrc") + helpPageForPanel(panel));

        if (c.helpButton != 0) {
            auto* button = dialog->control<QPushButton>(c.helpButton);
            ASSERT_NE(button, nullptr);
            button->click();
            ASSERT_NE(help.window(), nullptr);
            EXPECT_EQ(help.window()->currentPage(), page);
            // Starts F1 without a help window, so that it cannot pass on the page the button
            // opened.
            help.close();
            ASSERT_TRUE(help.setUp(&main));
        }
        pressF1(*dialog);
        // Panel 0 stands for a dialog without a help page, where F1 must open nothing.
        if (panel == 0) {
            EXPECT_EQ(help.window(), nullptr);
        } else {
            ASSERT_NE(help.window(), nullptr);
            EXPECT_EQ(help.window()->currentPage(), page);
        }
        // 0 is the value before a dialog has ended, so together with isVisible() it shows that
        // help did not close it.
        EXPECT_EQ(dialog->result(), 0);
        EXPECT_TRUE(dialog->isVisible());
        help.close();
    }
}

} // namespace
} // namespace varnoli
