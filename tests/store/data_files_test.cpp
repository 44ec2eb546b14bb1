/*
 * Checks how tariff and address records travel between memory and disk: fixed-size binary records
 * of 232 and 62 bytes in which a byte 10 is stored as 13 10, so a file can be longer than its
 * records. Some tests call the codec functions directly; the others load and save through
 * DataFiles and look at the raw bytes in the fixture's folders. Loads are held to whole records,
 * clamped counts and bad hours turned to zero. Saves are held to replacing a file completely or
 * leaving it alone, and to writing back into the folder the file was read from.
 */
#include "engine/tariff.h"
#include "store/data_files.h"
#include "store/text_codec.h"
#include "store/verified_write.h"
#include "store_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace varnoli::test {
namespace {

using DataFilesTest = StoreFixture;

// The price 0.16F is 0A D7 23 3E in little-endian order, so its first byte sits in the file as 13
// 10. Unless that is turned back into 10, this price and everything behind it shift by one byte.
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
    // Two records and the one added 13. The cut below relies on this size.
    ASSERT_EQ(bytes.size(), 2 * 232 + 1);
    // One byte less leaves 231 of the second record's 232 bytes after translation, so only the
    // first record counts, and the read still succeeds.
    writeBytes(cwd() + "/cut.dat", bytes.left(bytes.size() - 1));
    const auto tariffs = readAllOwnTariffs(cwd() + "/cut.dat");
    ASSERT_TRUE(tariffs.has_value());
    EXPECT_EQ(tariffs->size(), 1U);

    writeBytes(cwd() + "/empty.dat", {});
    // An empty file is a list without records, while a missing file or a folder gives no list at
    // all.
    EXPECT_EQ(readAllOwnTariffs(cwd() + "/empty.dat")->size(), 0U);
    EXPECT_FALSE(readAllOwnTariffs(cwd() + "/missing.dat").has_value());
    EXPECT_FALSE(readAllOwnTariffs(cwd()).has_value());
}

// Three of the eight bytes are 10, so the disk form has 8 + 3 = 11. On the way back only the 13
// directly before a 10 goes: 13 13 13 10 becomes 13 13 10, as the record had it.
TEST(LineEnds, TranslationBothWays) {
    const QByteArray records("\x0A\xD7\x23\x3E\x0D\x0D\x0A\x0A", 8);
    const QByteArray disk = toDiskLineEnds(records);
    EXPECT_EQ(disk, QByteArray("\x0D\x0A\xD7\x23\x3E\x0D\x0D\x0D\x0A\x0D\x0A", 11));
    EXPECT_EQ(fromDiskLineEnds(disk), records);
    // A lone 13, also at the very end, stays.
    EXPECT_EQ(fromDiskLineEnds(QByteArray("a\rb\r", 4)), QByteArray("a\rb\r", 4));
}

// The field starts full of 'x', so a zero behind the text proves that setRecordText wrote it. Half
// a character left at the end would make the field invalid UTF-8, and it would then be read as
// code page 850.
TEST(RecordText, CutAtCharacterBoundaryWithZerosBehind) {
    std::array<char, 20> field;
    field.fill('x');
    // 18 ASCII bytes and a two-byte character: 20 bytes do not fit in 19.
    setRecordText(field, QStringLiteral(u"012345678901234567ä"), kAddressNumberMax);
    EXPECT_EQ(std::string(field.data()), "012345678901234567");
    EXPECT_EQ(field[18], '\0');
    EXPECT_EQ(field[19], '\0');
    // A limit larger than the field is brought down to 19 bytes, with the last one kept for the
    // terminator.
    setRecordText(field, QStringLiteral(u"0123456789012345678ä"), 99);
    EXPECT_EQ(std::strlen(field.data()), 19U);
    setRecordText(field, QStringLiteral(u"Jörg"), kAddressNumberMax);
    EXPECT_EQ(recordText(field), QStringLiteral(u"Jörg"));
}

// The bytes carry no mark of their encoding: text that is valid UTF-8 as a whole is taken as that,
// otherwise each byte is read as code page 850. So C3 alone becomes ├, while C3 BC is ü.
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

// Loading keeps a record's bytes, even those behind a terminator; recordText decodes them when
// asked. Zone -1 and zone 0 are different values.
TEST_F(DataFilesTest, HandMadeAddressFileReadsBackExactly) {
    writeBytes(cwd() + "/adressen.dat", fixture("adressen.dat"));
    DataFiles files(cwd());
    ASSERT_TRUE(files.loadAddresses(3));
    const auto& a = files.addresses();
    EXPECT_EQ(recordText(a[0].name), QStringLiteral("A"));
    EXPECT_EQ(recordText(a[0].number), QStringLiteral("1"));
    EXPECT_EQ(a[0].zone, -1);
    EXPECT_EQ(recordText(a[1].name), QStringLiteral(u"Müller"));
    EXPECT_EQ(recordText(a[1].number), QStringLiteral("0221 12345"));
    EXPECT_EQ(a[1].zone, 3);
    EXPECT_EQ(recordText(a[2].name), QStringLiteral(u"Zoë"));
    EXPECT_EQ(a[2].name[10], '\n'); // junk behind the terminator came through 13 10
    EXPECT_EQ(a[2].zone, 0);
    EXPECT_EQ(a[3].name[0], '\0');
}

TEST_F(DataFilesTest, AddressWithoutZoneIsSixtyTwoBytes) {
    DataFiles files(cwd());
    setRecordText(files.addresses()[0].name, QStringLiteral("A"), kAddressNameMax);
    setRecordText(files.addresses()[0].number, QStringLiteral("1"), kAddressNumberMax);
    files.addresses()[0].zone = -1;
    ASSERT_TRUE(saves(files, &DataFiles::saveAddresses, 1));
    // Name 40, number 20 and zone 2 bytes make 62, with -1 stored as FF FF. No byte is 10, so
    // nothing is added.
    QByteArray expected = "A" + QByteArray(39, '\0') + "1" + QByteArray(19, '\0') + "\xFF\xFF";
    EXPECT_EQ(readBytes(files.addressesPath()), expected);
}

TEST_F(DataFilesTest, TariffWithLineFeedByteIsOneByteLongerAndReadsBack) {
    DataFiles files(cwd());
    OwnTariff& t = files.ownTariffs()[0];
    setRecordText(t.name, QStringLiteral("Mondschein"), kTariffNameMax);
    t.hours[5] = {90.0F, 0.16F};
    ASSERT_TRUE(saves(files, &DataFiles::saveOwnTariffs, 1));
    const QByteArray disk = readBytes(files.ownTariffsPath());
    // 232 bytes and the 13 put before the first byte of 0.16F.
    EXPECT_EQ(disk.size(), 233);
    EXPECT_TRUE(disk.contains(QByteArray("\x0D\x0A\xD7\x23\x3E", 5)));

    DataFiles again(cwd());
    ASSERT_TRUE(again.loadOwnTariffs(1));
    EXPECT_EQ(again.ownTariffs()[0].hours[5].unitPrice, 0.16F);
    EXPECT_EQ(again.ownTariffs()[0].hours[5].unitSeconds, 90.0F);
    EXPECT_EQ(encodeOwnTariff(again.ownTariffs()[0]), encodeOwnTariff(t));
}

TEST_F(DataFilesTest, HandMadeTariffFileLoadsAndSavesToTheSameBytes) {
    writeBytes(cwd() + "/tarife.dat", fixture("tarife.dat"));
    DataFiles files(cwd());
    ASSERT_TRUE(files.loadOwnTariffs(2));
    EXPECT_EQ(files.ownTariffs()[0].hours[5].unitPrice, 0.16F);
    EXPECT_EQ(recordText(files.ownTariffs()[1].name), QStringLiteral(u"Grüße"));
    ASSERT_TRUE(saves(files, &DataFiles::saveOwnTariffs, 2));
    // Only the junk behind the names' terminators differs: it is written as zeros now.
    QByteArray expected = fixture("tarife.dat");
    // The code page 850 bytes of the second name are expected unchanged: a save writes the stored
    // bytes and does not turn them into UTF-8.
    expected.replace('\xAA', '\0');
    EXPECT_EQ(readBytes(files.ownTariffsPath()), expected);
}

TEST_F(DataFilesTest, CountsAreClampedAndShortFilesFillOnlyWholeRecords) {
    DataFiles files(cwd());
    for (std::size_t i = 0; i < files.addresses().size(); ++i) {
        // The zones run from 200 to 228; a byte 10 among them would lengthen the file and upset
        // the sizes checked below.
        files.addresses()[i].zone = static_cast<std::int16_t>(i + 200); // no byte 10
    }
    // 1000 is clamped to the 29 entries of the array, and -4 to none, which leaves an empty file.
    ASSERT_TRUE(saves(files, &DataFiles::saveAddresses, 1000));
    EXPECT_EQ(readBytes(files.addressesPath()).size(), 29 * 62);
    ASSERT_TRUE(saves(files, &DataFiles::saveAddresses, -4));
    EXPECT_EQ(readBytes(files.addressesPath()).size(), 0);

    // Two and a half records on disk, five asked for: two filled, the rest as they were.
    DataFiles source(cwd());
    // This object saves into the same folder as the first one, whose own entries still hold 200
    // and up.
    source.addresses()[0].zone = 100;
    source.addresses()[1].zone = 101;
    source.addresses()[2].zone = 103;
    ASSERT_TRUE(saves(source, &DataFiles::saveAddresses, 3));
    writeBytes(files.addressesPath(), readBytes(files.addressesPath()).left(62 * 2 + 31));
    ASSERT_TRUE(files.loadAddresses(5));
    EXPECT_EQ(files.addresses()[0].zone, 100);
    EXPECT_EQ(files.addresses()[1].zone, 101);
    // 202 is the value set at the start: the half record on disk did not reach the entry.
    EXPECT_EQ(files.addresses()[2].zone, 202);
    ASSERT_TRUE(files.loadAddresses(1000));
    ASSERT_TRUE(saves(files, &DataFiles::saveOwnTariffs, 1000));
    EXPECT_EQ(readBytes(files.ownTariffsPath()).size(), 15 * 232);
    ASSERT_TRUE(files.loadOwnTariffs(1000));
}

TEST_F(DataFilesTest, MissingFileLeavesArraysAsTheyAre) {
    DataFiles files(cwd());
    EXPECT_FALSE(files.loadAddresses(3));
    EXPECT_FALSE(files.loadOwnTariffs(3));
    for (const AddressEntry& entry : files.addresses()) {
        // A new object starts zeroed and a failed load keeps it so; zone 0 is part of the 62 zero
        // bytes.
        EXPECT_EQ(encodeAddress(entry), QByteArray(62, '\0'));
    }
}

// Without a folder, each file is read from the current directory when it is there, else from
// the program directory, and written back where it was read; new files go to the program
// directory.
TEST_F(DataFilesTest, LookedUpFilesAreWrittenBackWhereTheyWereRead) {
    const QString program = exeDir();
    const struct {
        const char* name;
        bool inCurrent;
        bool inProgram;
        QString expected;
    } cases[] = {
        {"only in the current directory", true, false, cwd()},
        {"in both", true, true, cwd()},
        {"only in the program directory", false, true, program},
        {"nowhere", false, false, program},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are cleared first, because the round before left files in them.
        for (const QString& dir : {cwd(), program}) {
            QFile::remove(dir + "/adressen.dat");
            QFile::remove(dir + "/tarife.dat");
        }
        AddressEntry stored{};
        stored.zone = 3;
        const QByteArray one = encodeAddress(stored);
        for (const auto& [present, dir] : {std::pair{c.inCurrent, cwd()}, {c.inProgram, program}}) {
            if (present) {
                writeBytes(dir + "/adressen.dat", one);
                writeBytes(dir + "/tarife.dat", "");
            }
        }
        DataFiles files;
        ASSERT_EQ(files.loadAddresses(1), c.inCurrent || c.inProgram);
        EXPECT_EQ(files.addresses()[0].zone, c.inCurrent || c.inProgram ? 3 : 0);
        // A count of 0 asks for no tariff, yet the load is needed: it settles the folder the later
        // save goes to. Its result is false when the file is nowhere, so it is not checked.
        files.loadOwnTariffs(0);
        // A file appearing in the current directory later does not move the save.
        writeBytes(cwd() + "/adressen.dat", one);
        writeBytes(cwd() + "/tarife.dat", "");
        files.addresses()[1].zone = 2;
        ASSERT_TRUE(saves(files, &DataFiles::saveAddresses, 2));
        ASSERT_TRUE(saves(files, &DataFiles::saveOwnTariffs, 1));
        EXPECT_EQ(QFileInfo(files.addressesPath()).absolutePath(), c.expected);
        // Two addresses make 124 bytes, one tariff 232. A save that went to the wrong folder would
        // leave the old 62 bytes or no file here.
        EXPECT_EQ(readBytes(c.expected + "/adressen.dat").size(), 124);
        EXPECT_EQ(readBytes(c.expected + "/tarife.dat").size(), 232);
    }
}

TEST_F(DataFilesTest, SaveThatCannotReplaceTheNameLeavesWhatIsThere) {
    // A folder stands where the file should go, and its content keeps a rename from replacing it.
    QDir(cwd()).mkpath(QStringLiteral("tarife.dat"));
    writeBytes(cwd() + "/tarife.dat/inhalt", "x");
    DataFiles files(cwd());
    EXPECT_FALSE(saves(files, &DataFiles::saveOwnTariffs, 1));
    EXPECT_EQ(readBytes(cwd() + "/tarife.dat/inhalt"), "x");
    DataFiles missing(root() + "/fehlt");
    EXPECT_FALSE(saves(missing, &DataFiles::saveAddresses, 1));
    EXPECT_FALSE(QFileInfo::exists(root() + "/fehlt"));
}

TEST_F(DataFilesTest, FailedSaveKeepsTheOldFile) {
    writeBytes(cwd() + "/tarife.dat", "alt");
    // The folder refuses the new file, as a read-only one does to anyone but root.
    setWriteFaultHook([](WriteStep step) { return step == WriteStep::Create ? EACCES : 0; });
    DataFiles files(cwd());
    const bool saved = saves(files, &DataFiles::saveOwnTariffs, 1);
    // The hook would stay set for later saves, so it is cleared before any check.
    setWriteFaultHook({});
    EXPECT_FALSE(saved);
    EXPECT_EQ(readBytes(cwd() + "/tarife.dat"), "alt");
}

// A tariff file written by hand or by another program may hold any float: an hour with a
// negative or non-finite length or price loads as an hour of length 0, which no call is
// metered by; the other hours stay as they are.
TEST_F(DataFilesTest, NegativeOrNonFiniteHoursLoadUnusable) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        TariffSlot stored;
        TariffSlot loaded;
    } cases[] = {
        {{60.0F, 0.12F}, {60.0F, 0.12F}},
        {{0.0F, 0.0F}, {0.0F, 0.0F}},
        {{60.0F, -0.60F}, {0.0F, 0.0F}},
        {{-60.0F, 0.12F}, {0.0F, 0.0F}},
        {{60.0F, -9.8e10F}, {0.0F, 0.0F}},
        {{kInf, 0.12F}, {0.0F, 0.0F}},
        {{60.0F, kInf}, {0.0F, 0.0F}},
        {{60.0F, -kInf}, {0.0F, 0.0F}},
        {{kNaN, 0.12F}, {0.0F, 0.0F}},
        {{60.0F, kNaN}, {0.0F, 0.0F}},
        {{60.0F, -0.0F}, {60.0F, 0.0F}},
        {{60.0F, std::numeric_limits<float>::max()}, {60.0F, std::numeric_limits<float>::max()}},
    };
    // The cases fill successive hours of a single tariff, so usable hours stand beside bad ones
    // and must come through unchanged.
    OwnTariff written{};
    setRecordText(written.name, QStringLiteral("Hand"), kTariffNameMax);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        written.hours.at(i) = cases[i].stored;
    }
    writeBytes(cwd() + "/tarife.dat", toDiskLineEnds(encodeOwnTariff(written)));
    DataFiles files(cwd());
    ASSERT_TRUE(files.loadOwnTariffs(1));
    const auto all = readAllOwnTariffs(cwd() + "/tarife.dat");
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 1U);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Both ways of reading a tariff file have to apply the same rule.
        for (const OwnTariff& loaded : {files.ownTariffs()[0], all->front()}) {
            const TariffSlot& slot = loaded.hours.at(i);
            EXPECT_EQ(slot.unitSeconds, cases[i].loaded.unitSeconds);
            EXPECT_EQ(slot.unitPrice, cases[i].loaded.unitPrice);
            // -0.0F compares equal to 0.0F, so only the sign bit shows that the price became a
            // plain zero.
            EXPECT_FALSE(std::signbit(slot.unitPrice));
            // An hour of length 0 has no valid unit length in the engine either, whether it was
            // stored so or made so while loading.
            EXPECT_EQ(ownUnitLength(static_cast<int>(i), loaded).isValid(),
                      cases[i].loaded.unitSeconds > 0.0F);
        }
    }
}

// With 62 bytes of 'x' neither text has an end. Decoding sets the last byte of each field to zero,
// which leaves 39 characters of the name; the zone takes two bytes of 78 hex, giving 0x7878 or
// 30840.
TEST(RecordLayout, UntermintedTextFieldsAreTerminatedOnDecode) {
    const QByteArray bytes(62, 'x');
    const AddressEntry entry = decodeAddress(bytes.constData());
    EXPECT_EQ(entry.name[39], '\0');
    EXPECT_EQ(entry.number[19], '\0');
    EXPECT_EQ(recordText(entry.name), QString(39, u'x'));
    EXPECT_EQ(entry.zone, 0x7878);
}

} // namespace
} // namespace varnoli::test
