/*
 * Checks that cutUtf8 keeps to a byte limit by dropping a character that would cross it.
 */
#include "store/text_codec.h"

#include <QString>
#include <gtest/gtest.h>

namespace varnoli {
namespace {

TEST(CutUtf8, NeverSplitsACharacter) {
    const QString umlauts(150, QChar(0x00FC)); // two bytes each
    EXPECT_EQ(QString::fromUtf8(cutUtf8(umlauts, 200)).size(), 100);
    // 1 + 99 * 2 = 199, since another umlaut would end at byte 201.
    EXPECT_EQ(cutUtf8(QStringLiteral("a") + umlauts, 200).size(), 199);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x9E"); // four bytes
    EXPECT_EQ(QString::fromUtf8(cutUtf8(emoji + emoji, 7)), emoji);
    EXPECT_EQ(cutUtf8(QStringLiteral("kurz"), 99), QByteArray("kurz"));
}

} // namespace
} // namespace varnoli
