#include "store/data_files.h"
#include "store/text_codec.h"
#include "store_fixture.h"

#include <cstring>

namespace varnoli::test {
namespace {

using DataFilesTest = StoreFixture;

TEST_F(DataFilesTest, ReadAllOwnTariffsUndoesLineEndTranslation) {
    const auto tariffs = readAllOwnTariffs(QStringLiteral(VARNOLI_TEST_DATA "/store/tarife.dat"));
    ASSERT_TRUE(tariffs.has_value());
    ASSERT_EQ(tariffs->size(), 2U);
    const OwnTariff& first = (*tariffs)[0];
    EXPECT_EQ(recordText(first.name), QStringLiteral("Mondschein"));
    EXPECT_EQ(first.hours[5].unitSeconds, 90.0F);
    EXPECT_EQ(first.hours[5].unitPrice, 0.16F);
    EXPECT_EQ(first.hours[4].unitPrice, 0.12F);
    EXPECT_EQ(first.hours[23].unitSeconds, 60.0F);
    // Stored as code page 850 by an older version; read, not dropped.
    EXPECT_EQ(recordText((*tariffs)[1].name), QStringLiteral(u"Grüße"));
    EXPECT_EQ((*tariffs)[1].hours[0].unitPrice, 0.24F);
}

TEST_F(DataFilesTest, ReadAllOwnTariffsKeepsOnlyWholeRecords) {
    QByteArray bytes = fixture("tarife.dat");
    ASSERT_EQ(bytes.size(), 2 * 232 + 1);
    writeBytes(cwd() + "/cut.dat", bytes.left(bytes.size() - 1));
    const auto tariffs = readAllOwnTariffs(cwd() + "/cut.dat");
    ASSERT_TRUE(tariffs.has_value());
    EXPECT_EQ(tariffs->size(), 1U);

    writeBytes(cwd() + "/empty.dat", {});
    EXPECT_EQ(readAllOwnTariffs(cwd() + "/empty.dat")->size(), 0U);
    EXPECT_FALSE(readAllOwnTariffs(cwd() + "/missing.dat").has_value());
    EXPECT_FALSE(readAllOwnTariffs(cwd()).has_value());
}

TEST(LineEnds, TranslationBothWays) {
    const QByteArray records("\x0A\xD7\x23\x3E\x0D\x0D\x0A\x0A", 8);
    const QByteArray disk = toDiskLineEnds(records);
    EXPECT_EQ(disk, QByteArray("\x0D\x0A\xD7\x23\x3E\x0D\x0D\x0D\x0A\x0D\x0A", 11));
    EXPECT_EQ(fromDiskLineEnds(disk), records);
    // A lone 13, also at the very end, stays.
    EXPECT_EQ(fromDiskLineEnds(QByteArray("a\rb\r", 4)), QByteArray("a\rb\r", 4));
}

TEST(RecordText, CutAtCharacterBoundaryWithZerosBehind) {
    std::array<char, 20> field;
    field.fill('x');
    // 18 ASCII bytes and a two-byte character: 20 bytes do not fit in 19.
    setRecordText(field, QStringLiteral(u"012345678901234567ä"), kAddressNumberMax);
    EXPECT_EQ(std::string(field.data()), "012345678901234567");
    EXPECT_EQ(field[18], '\0');
    EXPECT_EQ(field[19], '\0');
    setRecordText(field, QStringLiteral(u"0123456789012345678ä"), 99);
    EXPECT_EQ(std::strlen(field.data()), 19U);
    setRecordText(field, QStringLiteral(u"Jörg"), kAddressNumberMax);
    EXPECT_EQ(recordText(field), QStringLiteral(u"Jörg"));
}

TEST(RecordText, Utf8OrCodePage850) {
    const struct {
        const char* bytes;
        const char16_t* text;
    } cases[] = {
        {"M\xC3\xBCller", u"Müller"},       // valid UTF-8
        {"M\x81ller", u"Müller"},           // code page 850
        {"\x8E\x99\x9A\xE1\xD5", u"ÄÖÜßı"}, // umlauts and a dotless i
        {"\xC3", u"├"},                     // cut UTF-8 is not UTF-8
        {"\xED\xA0\x80", u"ÝáÇ"},           // an encoded surrogate is not UTF-8 either
        {"\xFF\xB0", u"\u00A0░"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeStoredText(c.bytes, std::strlen(c.bytes)), QString::fromUtf16(c.text))
            << c.bytes;
    }
}

} // namespace
} // namespace varnoli::test
