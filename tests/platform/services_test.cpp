// The message boxes, and the scripted service doubles that tests of the windows rely on.

#include "platform/fakes.h"
#include "platform/services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace varnoli;

TEST(ScriptedMessageBoxesTest, RecordsEveryBoxAndAnswersFromTheScript) {
    ScriptedMessageBoxes boxes;
    QWidget owner;
    boxes.answerNext(true);
    boxes.answerNext(false);
    boxes.warning(&owner, "Zur Zeit wird noch ein Gespräch geführt!");
    EXPECT_TRUE(boxes.question(&owner, "eins"));
    EXPECT_FALSE(boxes.question(&owner, "zwei"));
    EXPECT_FALSE(boxes.question(&owner, "drei")); // script used up: the default answer
    boxes.setDefaultAnswer(true);
    EXPECT_TRUE(boxes.question(&owner, "vier"));
    boxes.information(nullptr, "fünf");

    using Kind = ScriptedMessageBoxes::Kind;
    ASSERT_EQ(boxes.shown().size(), 6u);
    EXPECT_EQ(boxes.shown()[0].kind, Kind::Warning);
    EXPECT_EQ(boxes.shown()[0].owner, &owner);
    EXPECT_EQ(boxes.shown()[1].kind, Kind::Question);
    EXPECT_EQ(boxes.shown()[5].kind, Kind::Information);
    EXPECT_EQ(boxes.texts(), (QStringList{"Zur Zeit wird noch ein Gespräch geführt!", "eins",
                                          "zwei", "drei", "vier", "fünf"}));
}

TEST(ScriptedFileChooserTest, GivesItsChoicesThenCancels) {
    ScriptedFileChooser chooser;
    chooser.chooseNext(QStringLiteral("/tmp/a/anruf.log"));
    chooser.chooseNext(std::nullopt);
    EXPECT_EQ(chooser.chooseOpenFile(nullptr), QStringLiteral("/tmp/a/anruf.log"));
    EXPECT_EQ(chooser.chooseOpenFile(nullptr), std::nullopt);
    EXPECT_EQ(chooser.chooseOpenFile(nullptr), std::nullopt);
    EXPECT_EQ(chooser.calls(), 3);
}

// The real box: a blank title, the icon, German buttons, and the answer of the button pressed.
TEST(QtMessageBoxesTest, AsksInGermanWithAnEmptyTitle) {
    QStringList seen;
    QString title = QStringLiteral("unset");
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        icon = box->icon();
        for (QAbstractButton* button : box->buttons()) {
            seen << button->text();
        }
        box->button(QMessageBox::No)->click();
    });
    QtMessageBoxes boxes;
    EXPECT_FALSE(boxes.question(nullptr, QStringLiteral("Soll die Logdatei x angelegt werden?")));
    // Blank, never empty: for an empty title the window system would show the file name.
    EXPECT_FALSE(title.isEmpty());
    EXPECT_TRUE(title.trimmed().isEmpty());
    EXPECT_EQ(icon, QMessageBox::Question);
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("&Ja"), QStringLiteral("&Nein")}));
}
