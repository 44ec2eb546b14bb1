// The tone dialog's effect on the two settings and the information dialog's ways out.
#include "dialogs/info_dialog.h"
#include "dialogs/tone_dialog.h"
#include "platform/help.h"
#include "res/ids.h"
#include "store/profile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace varnoli {
namespace {

QString shownSeconds(const ToneDialog& dialog) {
    return dialog.control<QLineEdit>(ids::tone::Seconds)->text();
}

TEST(ToneDialog, ButtonsSetSecondsAndSwitch) {
    // Not a button id: this value makes the loop call reject() instead of clicking.
    constexpr int escape = 0;
    // "Ok" takes the typed number if it fits 16 bits and otherwise keeps the seconds shown; 40000
    // is above 32767, so 3 stays. The switch then follows the seconds, on for any value but 0.
    // That is why the empty field over 0 ends switched off although it was on. "Kein Ton" ignores
    // the typed text: with 9 typed over 5 it keeps 5 and switches off.
    const struct {
        const char* name;
        std::int16_t seconds;
        bool enabled;
        const char* typed;
        int button; // ids::tone::Ok, ids::tone::NoTone or escape
        std::int16_t wantSeconds;
        bool wantEnabled;
    } cases[] = {
        {"ok 5 switches on", 0, false, "5", ids::tone::Ok, 5, true},
        {"ok 0 switches off", 5, true, "0", ids::tone::Ok, 0, false},
        {"kein Ton keeps the seconds", 5, true, "9", ids::tone::NoTone, 5, false},
        {"ok after kein Ton switches on again", 5, false, "5", ids::tone::Ok, 5, true},
        {"negative seconds count as set", 0, false, "-1", ids::tone::Ok, -1, true},
        {"blanks around a number", 0, false, " 7 ", ids::tone::Ok, 7, true},
        {"letters keep the seconds", 5, false, "abc", ids::tone::Ok, 5, true},
        {"empty keeps the seconds", 0, true, "", ids::tone::Ok, 0, false},
        {"too large keeps the seconds", 3, false, "40000", ids::tone::Ok, 3, true},
        {"escape changes nothing", 5, true, "8", escape, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToneChoice shown{c.seconds, c.enabled};
        ToneDialog dialog(shown, nullptr);
        EXPECT_EQ(shownSeconds(dialog), QString::number(c.seconds));
        dialog.control<QLineEdit>(ids::tone::Seconds)->setText(QString::fromUtf8(c.typed));
        if (c.button == escape) {
            dialog.reject();
        } else {
            dialog.control<QPushButton>(c.button)->click();
        }
        EXPECT_NE(dialog.result(), 0); // closed
        // Escape gives nothing, so the values shown stay.
        EXPECT_EQ(dialog.chosen().has_value(), c.button != escape);
        const ToneChoice tone = dialog.chosen().value_or(shown);
        EXPECT_EQ(tone.seconds, c.wantSeconds);
        EXPECT_EQ(tone.enabled, c.wantEnabled);
        // A dialog opened with the outcome has to show the same seconds, as it would the next time
        // the user opens it.
        ToneDialog again(tone, nullptr);
        EXPECT_EQ(shownSeconds(again), QString::number(c.wantSeconds));
    }
}

TEST(ToneDialog, TypingReplacesTheOldNumber) {
    ToneDialog dialog(ToneChoice{12, true}, nullptr);
    dialog.show();
    // The dialog has to be shown and its events handled before its opening state, with the old
    // number selected, can be checked.
    QApplication::processEvents();
    auto* field = dialog.control<QLineEdit>(ids::tone::Seconds);
    EXPECT_EQ(field->selectedText(), "12");
    // The key replaces the selected "12", giving 5. Without the selection the digit would be added
    // to the old number.
    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    QApplication::sendEvent(field, &five);
    dialog.control<QPushButton>(ids::tone::Ok)->click();
    EXPECT_EQ(dialog.chosen().value_or(ToneChoice{}).seconds, 5);
}

TEST(InfoDialog, OkEnterAndEscapeCloseIt) {
    {
        InfoDialog dialog;
        dialog.control<QPushButton>(ids::info::Ok)->click();
        EXPECT_EQ(dialog.result(), ids::info::Ok);
    }
    {
        InfoDialog dialog;
        dialog.show();
        dialog.activateWindow();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Sent to the dialog itself, not to a button, so it depends on how the dialog handles
        // Return. The check below asks only that it was closed, since the result is 0 until then.
        QApplication::sendEvent(&dialog, &enter);
        EXPECT_NE(dialog.result(), 0);
    }
    {
        InfoDialog dialog;
        // QDialog turns the Escape key into reject(), so the call stands for the key.
        dialog.reject();
        EXPECT_EQ(dialog.result(), ids::DID_CANCEL);
    }
}

TEST(InfoDialog, ShowsNameAndVersion) {
    InfoDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Varnoli"));
    QStringList texts;
    // The search goes through nested widgets too and compares texts, so the labels may move within
    // the layout.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Varnoli")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Version ") + programVersion()));
    // With an empty version the check above could be met by a label that says only "Version ".
    EXPECT_FALSE(programVersion().isEmpty());
}

} // namespace
} // namespace varnoli
