// The scripted service doubles that tests of the windows rely on.

#include "platform/fakes.h"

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
