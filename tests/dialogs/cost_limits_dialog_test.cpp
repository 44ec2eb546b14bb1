/*
 * Checks how typed cost limits are read, refused and shown again, first on plain strings and then
 * through the dialog itself. The string tests pass five texts to parseCostLimits and look at which
 * alternative it returns: the limits, or a refusal with a field and a hint. The dialog tests set
 * the field texts, call accept() directly and read result(), hint() and limits(), so they need no
 * event loop. The last two tests cover the help page and the names a screen reader is given.
 */
#include "dialogs/cost_limits_dialog.h"
#include "platform/help.h"
#include "platform/help_window.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>
#include <gtest/gtest.h>

namespace varnoli {
namespace {

using F = CostLimitsField;

// The arguments stand in the order the parser expects: call amount, minutes, budget, start day,
// warning percent. fromUtf8 keeps umlauts in a text whatever the system's own encoding is.
CostLimitsTexts texts(const char* amount, const char* minutes, const char* budget, const char* day,
                      const char* percent) {
    return {QString::fromUtf8(amount), QString::fromUtf8(minutes), QString::fromUtf8(budget),
            QString::fromUtf8(day), QString::fromUtf8(percent)};
}

// Each row holds one bad text while the others are valid or empty, so the field named in the
// refusal can only come from that one. The limits are tested just outside the range: 100000 is
// over 99999.99, 1440 minutes over 1439, day 29 over 28, and 0 and 100 percent lie either side of
// 1 to 99.
TEST(CostLimitsInput, BadValuesAreRefusedWithAHintForTheirField) {
    struct Case {
        CostLimitsTexts input;
        F field;
        const char* hintStart;
    };
    // "1,234" fails for its third decimal and "1,2,3" for its second comma. A unit typed along
    // with the number, as in "20 DM" or "80%", is refused too. The first row of a field mostly
    // checks more of the sentence, the later ones just the label.
    const Case cases[] = {
        {texts("zwei", "", "", "1", "80"), F::CallAmount, "Gespräch: Bitte einen Betrag"},
        {texts("-1", "", "", "1", "80"), F::CallAmount, "Gespräch: "},
        {texts("0", "", "", "1", "80"), F::CallAmount, "Gespräch: "},
        {texts("1,234", "", "", "1", "80"), F::CallAmount, "Gespräch: "},
        {texts("100000", "", "", "1", "80"), F::CallAmount, "Gespräch: "},
        {texts("1,2,3", "", "", "1", "80"), F::CallAmount, "Gespräch: "},
        {texts("", "0", "", "1", "80"), F::CallMinutes, "Minuten: Bitte eine ganze Zahl"},
        {texts("", "1440", "", "1", "80"), F::CallMinutes, "Minuten: "},
        {texts("", "2.5", "", "1", "80"), F::CallMinutes, "Minuten: "},
        {texts("", "-3", "", "1", "80"), F::CallMinutes, "Minuten: "},
        {texts("", "", "20 DM", "1", "80"), F::Budget, "Budget: Bitte einen Betrag"},
        {texts("", "", "-20", "1", "80"), F::Budget, "Budget: "},
        {texts("", "", "", "0", "80"), F::StartDay, "Beginn des Abrechnungszeitraums: "},
        {texts("", "", "", "29", "80"), F::StartDay, "Beginn des Abrechnungszeitraums: "},
        {texts("", "", "", "erster", "80"), F::StartDay, "Beginn des Abrechnungszeitraums: "},
        {texts("", "", "", "1", "100"), F::WarnPercent, "Vorwarnung: Bitte eine ganze Zahl"},
        {texts("", "", "", "1", "0"), F::WarnPercent, "Vorwarnung: "},
        {texts("", "", "", "1", "80%"), F::WarnPercent, "Vorwarnung: "},
    };
    for (const Case& c : cases) {
        const auto result = parseCostLimits(c.input);
        const auto* refusal = std::get_if<CostLimitsRefusal>(&result);
        // get_if gives null when the text was accepted, and the lines below dereference the
        // pointer, so the test has to stop here.
        ASSERT_NE(refusal, nullptr)
            << c.input.at(0).toStdString() << "|" << c.input.at(1).toStdString();
        EXPECT_EQ(refusal->field, c.field) << c.hintStart;
        EXPECT_TRUE(refusal->hint.startsWith(QString::fromUtf8(c.hintStart)))
            << refusal->hint.toStdString();
    }
}

// Amounts are held in hundredths and may be typed with a comma or a point: " 2,5 " loses its
// blanks and becomes 250, "0.05" becomes 5. An empty amount, minute count or percentage becomes 0,
// which means off, while an empty start day becomes 1.
TEST(CostLimitsInput, GoodValuesAreTakenAndEmptyIsOff) {
    struct Case {
        CostLimitsTexts input;
        CostLimits limits;
    };
    const Case cases[] = {
        {texts("5", "30", "50", "15", "90"), {500, 30, 5000, 15, 90}},
        {texts(" 2,5 ", "1", "99999,99", "28", "1"), {250, 1, 9'999'999, 28, 1}},
        {texts("0.05", "1439", "20.00", "1", "99"), {5, 1439, 2000, 1, 99}},
        {texts("", "", "", "", ""), {0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        const auto result = parseCostLimits(c.input);
        // std::get throws when the variant holds the refusal, so this has to be fatal.
        ASSERT_TRUE(std::holds_alternative<CostLimits>(result)) << c.input.at(0).toStdString();
        EXPECT_EQ(std::get<CostLimits>(result), c.limits) << c.input.at(0).toStdString();
        // What the dialog shows reads back as the same limits.
        EXPECT_EQ(std::get<CostLimits>(parseCostLimits(costLimitsTexts(c.limits))), c.limits);
    }
    // Shown with a point, as every amount of the program.
    EXPECT_EQ(costLimitsTexts({250, 0, 5000, 15, 80}), texts("2.50", "", "50.00", "15", "80"));
}

TEST(CostLimitsDialogTest, ABadValueKeepsTheDialogOpenAndAGoodOneIsReturned) {
    // Default limits show 80 percent and an empty call amount. The null pointer means the dialog
    // runs without a help system.
    CostLimitsDialog dialog(CostLimits{}, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.field(F::WarnPercent)->text(), "80");
    EXPECT_EQ(dialog.field(F::CallAmount)->text(), "");
    dialog.field(F::Budget)->setText("viel");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    // 0 is the result before the dialog has ended and also the value of QDialog::Rejected, so only
    // together with isVisible() does it show that accept() did not finish.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(dialog.hint().startsWith("Budget: Bitte einen Betrag von 0.01 bis 99999.99 DM"));
    EXPECT_EQ(dialog.limits(), CostLimits{});
    // A screen reader hears the fault with the field, which has the focus now.
    const auto description = [&dialog](F which) {
        // Asks Qt's accessibility layer, which is where a screen reader gets its text, and not the
        // widget's own property.
        return QAccessible::queryAccessibleInterface(dialog.field(which))
            ->text(QAccessible::Description);
    };
    EXPECT_EQ(description(F::Budget), dialog.hint());
    EXPECT_EQ(description(F::CallAmount), "");

    // The budget is mended and the start day broken in one go, so the hint has to move: the old
    // field's description is cleared and the new one gets the text.
    dialog.field(F::Budget)->setText("40");
    dialog.field(F::StartDay)->setText("x");
    dialog.accept();
    EXPECT_EQ(description(F::Budget), "");
    EXPECT_EQ(description(F::StartDay), dialog.hint());
    dialog.field(F::StartDay)->setText("15");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // "40" is stored as 4000 hundredths, and the 80 percent were in the field from the start.
    EXPECT_EQ(dialog.limits(), (CostLimits{0, 0, 4000, 15, 80}));
}

TEST(CostLimitsDialogTest, HelpButtonAndF1ShowItsPageAndLeaveItOpen) {
    // Declared first, so it is destroyed after the help system that was given its address.
    QWidget main;
    HelpSystem help;
    ASSERT_TRUE(help.setUp(&main));
    CostLimitsDialog dialog(CostLimits{}, &help);
    dialog.show();
    const QUrl page(QStringLiteral("qrc") + helpPageForPanel(kCostLimitsHelpPanel));
    // The button is found by its label. If none matched, nothing would be clicked and the check
    // for a help window below would fail.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == "Hilfe") {
            button->click();
        }
    }
    ASSERT_NE(help.window(), nullptr);
    EXPECT_EQ(help.window()->currentPage(), page);
    // Closing and setting up again makes F1 open the window anew. Otherwise the page left by the
    // button would satisfy the second check.
    help.close();
    ASSERT_TRUE(help.setUp(&main));
    for (auto* shortcut : dialog.findChildren<QShortcut*>()) {
        if (shortcut->key() == QKeySequence(Qt::Key_F1)) {
            // The signal is raised directly because a real key press reaches a shortcut only in an
            // active window.
            emit shortcut->activated();
        }
    }
    ASSERT_NE(help.window(), nullptr);
    EXPECT_EQ(help.window()->currentPage(), page);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    help.close();
}

TEST(CostLimitsDialogTest, AReaderNamesEachFieldWithItsUnit) {
    // The labels alone ("… ab", "beginnt am") would not say what a field takes.
    const std::pair<F, const char*> fields[] = {{F::CallAmount, "DM"},
                                                {F::CallMinutes, "Minuten"},
                                                {F::Budget, "DM"},
                                                {F::StartDay, "Tag des Monats"},
                                                {F::WarnPercent, "Prozent des Budgets"}};
    CostLimitsDialog dialog(CostLimits{}, nullptr);
    QStringList names;
    for (const auto& [which, unit] : fields) {
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(dialog.field(which));
        ASSERT_NE(field, nullptr);
        const QString name = field->text(QAccessible::Name);
        EXPECT_TRUE(name.endsWith(QString::fromUtf8(unit))) << name.toStdString();
        // Call amount and budget both end in "DM", so the unit alone does not tell them apart. The
        // whole name must differ from those already heard.
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.append(name);
    }
}

} // namespace
} // namespace varnoli
