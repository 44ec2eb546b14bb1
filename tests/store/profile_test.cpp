/*
 * Checks that the program's settings file is read with care and written without loss. Most tests
 * write an ini text, open a profile on it and compare what it reads, or write through a profile
 * and compare the bytes in the file and what a second profile reads back. The later tests make
 * single steps of a write fail through a hook, and collect the reports in the fixture itself. That
 * hook is shared by all profiles, so it has to be cleared again after each use.
 */
#include "res/ids.h"
#include "store/ini_text.h"
#include "store/profile.h"
#include "store/verified_write.h"
#include "store_fixture.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace varnoli::test {
namespace {

class ProfileTest : public StoreFixture {
protected:
    ProfileTest() : StoreFixture(Folders::InMemory) {}

    QString iniPath() const { return exeDir() + "/varnoli.ini"; }
    // A fresh file each time: QSettings caches a file's contents per path and only
    // notices a rewrite by its size and time.
    Profile profileWith(const QByteArray& body) {
        // The body is placed inside the Varnoli group, so a test gives only its keys; it may open
        // further groups behind them.
        const QString path = exeDir() + QStringLiteral("/p%1.ini").arg(++m_files);
        writeBytes(path, "[Varnoli]\r\n" + body);
        return Profile(path);
    }
    // Also numbers the files of the key table test, whose names begin with k instead of p, so no
    // path is used twice within a test.
    int m_files = 0;
};

TEST_F(ProfileTest, FirstStartCreatesProfileBesideProgramWithDefaults) {
    Profile profile = openProfile();
    EXPECT_TRUE(profile.isOpen());
    EXPECT_EQ(profile.path(), iniPath());
    EXPECT_TRUE(QFileInfo(iniPath()).isFile());
    // Reading from a profile without keys must leave the defaults as they were, so the result is
    // compared with a fresh Settings.
    Settings settings;
    profile.readStartupSettings(settings);
    EXPECT_EQ(settings, Settings{});
    EXPECT_FALSE(settings.logEnabled);
    EXPECT_EQ(settings.toneSeconds, 0);
    EXPECT_EQ(settings.leftField, DisplayField::Units);
    EXPECT_EQ(settings.rightField, DisplayField::Duration);
    EXPECT_TRUE(settings.alwaysOnTop);
    // A position never saved is absent and not 0, 0, which would be a real place on the screen.
    EXPECT_FALSE(profile.restoreMainWindowPos().has_value());
    EXPECT_FALSE(profile.restoreWindowCorner(ids::compact::Dialog).has_value());
}

TEST_F(ProfileTest, ProfileInCurrentDirectoryWins) {
    // Both files are valid and differ only in the value, so the 9 shows which one was really read,
    // beyond the path that is reported.
    writeBytes(iniPath(), "[Varnoli]\nton=3\n");
    writeBytes(cwd() + "/varnoli.ini", "[Varnoli]\nton=9\n");
    Profile profile = openProfile();
    EXPECT_EQ(profile.path(), cwd() + "/varnoli.ini");
    EXPECT_EQ(profile.readToneSeconds(), 9);
}

TEST_F(ProfileTest, ValuesAreTakenOnlyWhenTheirWholeValueFitsTheirSize) {
    // A value fits or is refused as a whole, separately for each size: 32768 is taken as 32 bits
    // and refused as 16. The number 4294967301 is 2^32 + 5 and would read as 5 if it were cut to
    // 32 bits. A list, a stored variant and the word true are not numbers either, even where a
    // looser conversion would give one.
    const struct {
        const char* stored;
        std::optional<std::int32_t> as32;
        std::optional<std::int16_t> as16;
    } cases[] = {
        {"5", 5, 5},
        {"-1", -1, -1},
        {" 7 ", 7, 7},
        {"+12", 12, 12},
        {"32767", 32767, 32767},
        {"-32768", -32768, -32768},
        {"32768", 32768, std::nullopt},
        {"65535", 65535, std::nullopt},
        {"70000", 70000, std::nullopt},
        {"2147483647", 2147483647, std::nullopt},
        {"-2147483648", -2147483648LL, std::nullopt},
        {"2147483648", std::nullopt, std::nullopt},
        {"4294967295", std::nullopt, std::nullopt},
        {"4294967301", std::nullopt, std::nullopt},
        {"-2147483649", std::nullopt, std::nullopt},
        {"9223372036854775807", std::nullopt, std::nullopt},
        {"18446744073709551615", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"1, 2", std::nullopt, std::nullopt},
        {"@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)", std::nullopt, std::nullopt},
        {"true", std::nullopt, std::nullopt},
    };
    QByteArray body;
    // Each stored text gets a key made from its row number, so that one file serves the whole
    // table.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        body += "k" + QByteArray::number(static_cast<int>(i)) + "=" + cases[i].stored + "\n";
    }
    const Profile profile = profileWith(body);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        EXPECT_EQ(profile.readInt32(key), cases[i].as32) << cases[i].stored;
        EXPECT_EQ(profile.readInt16(key), cases[i].as16) << cases[i].stored;
    }
    // A key that is not there reads just like one with an unusable value.
    EXPECT_EQ(profile.readInt32(QStringLiteral("fehlt")), std::nullopt);
}

// A number beyond its key's size is out of range as a whole: the low bytes of 2^32 + 12 are
// not 12 Pfennig.
TEST_F(ProfileTest, NumbersBeyondTheirSizeAreOutOfRangeNotWrapped) {
    // The first row is the control, with plain values. In the second, each number is a plain one
    // plus 2^32, such as 4294967346 = 2^32 + 50, except for the log switch, which is 2^32 itself.
    // The third does the same below zero and with 2^64 + 1. Each of them must read as if its key
    // were missing, which gives 80 for the warning and 0 for the amounts.
    const struct {
        const char* body;
        std::int32_t callCents;
        std::int32_t budgetCents;
        std::int32_t warnPercent;
        bool logEnabled;
        bool windowPlaced;
    } cases[] = {
        {"gkosten=12\nbudget=1\nvorwarnung=50\nmitlogen=1\nWindow.xLeft=3\n", 12, 1, 50, true,
         true},
        {"gkosten=4294967308\nbudget=4294967297\nvorwarnung=4294967346\nmitlogen=4294967296\n"
         "Window.xLeft=4294967299\n",
         0, 0, 80, false, false},
        {"gkosten=-4294967284\nbudget=18446744073709551617\nvorwarnung=-4294967246\n", 0, 0, 80,
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const Profile profile = profileWith(c.body);
        const CostLimits limits = profile.readCostLimits();
        EXPECT_EQ(limits.callCents, c.callCents);
        EXPECT_EQ(limits.budgetCents, c.budgetCents);
        EXPECT_EQ(limits.warnPercent, c.warnPercent);
        EXPECT_EQ(profile.readLogEnabled(), c.logEnabled);
        EXPECT_EQ(profile.restoreMainWindowPos().has_value(), c.windowPlaced);
    }
}

TEST_F(ProfileTest, ToneIsWrittenWideAndReadNarrow) {
    {
        // The profile is closed at the end of this block, so the checks see only what has reached
        // the file.
        Profile profile(iniPath());
        profile.writeToneSeconds(-1);
        profile.writeToneEnabled(true);
    }
    const QByteArray text = readBytes(iniPath());
    // The line breaks on both sides make the match exact: without them, a longer value or a key
    // that merely ends in the same letters would pass too.
    EXPECT_TRUE(text.contains("\nton=-1\n")) << text.data();
    EXPECT_TRUE(text.contains("\ntonan=1\n")) << text.data();
    EXPECT_EQ(Profile(iniPath()).readToneSeconds(), -1);
    EXPECT_EQ(profileWith("ton=5\n").readToneSeconds(), 5);
    // 131077 is 2 * 65536 + 5, so its low two bytes would give 5 like the line above. It counts as
    // out of range and the tone is 0.
    EXPECT_EQ(profileWith("ton=131077\n").readToneSeconds(), 0);
}

TEST_F(ProfileTest, CountsAreSixteenBitAndClampedToTheArrays) {
    // Two different things happen to large values. 16 fits into 16 bits and is clamped to the 15
    // tariffs, while 65539, which is 65536 + 3, does not fit and gives 0 and not 3. 65535 and
    // 32768 are too large for a signed 16-bit number as well, and -1 fits but is raised to 0.
    const struct {
        const char* stored;
        std::int16_t tariffs;
        std::int16_t addresses;
    } cases[] = {
        {"3", 3, 3},     {"15", 15, 15},   {"16", 15, 16},       {"29", 15, 29},
        {"30", 15, 29},  {"65539", 0, 0},  {"-1", 0, 0},         {"65535", 0, 0},
        {"32768", 0, 0}, {"kaputt", 0, 0}, {"4294967299", 0, 0},
    };
    for (const auto& c : cases) {
        const Profile profile =
            profileWith(QByteArray("eigene=") + c.stored + "\nadressen=" + c.stored + "\n");
        EXPECT_EQ(profile.readTariffCount(), c.tariffs) << c.stored;
        EXPECT_EQ(profile.readAddressCount(), c.addresses) << c.stored;
    }
}

// Every key of the table, written through it, stands once in the file as a 4-byte decimal and
// reads back with its size and range; a missing key reads as its fallback.
TEST_F(ProfileTest, EveryKeyOfTheTableRoundTripsWithItsSizeAndRange) {
    QSet<QString> names;
    for (const ProfileKeyInfo& info : kProfileKeys) {
        const QString name = QLatin1String(info.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(names.contains(name));
        names.insert(name);
        // Text keys have no numeric range or size to test, but their names still had to be unique.
        if (info.value == ProfileValue::Text) {
            continue;
        }
        EXPECT_STREQ(info.section, "Varnoli");
        // The file holds an unrelated key only. read hides the absence behind the fallback, while
        // readIfPresent lets the caller see it.
        EXPECT_EQ(profileWith("andere=1\n").read(info.key), info.fallback);
        EXPECT_EQ(profileWith("andere=1\n").readIfPresent(info.key), std::nullopt);
        // 29 and 30 lie on both sides of the address limit, and 65539 and 70000 need more than two
        // bytes. The smallest 32-bit number is written as a subtraction, because its digits
        // without the sign do not fit an int.
        for (const std::int32_t value : {0, 1, -1, 7, 29, 30, 65539, 70000, -2147483647 - 1}) {
            SCOPED_TRACE(value);
            std::int32_t expected = value;
            switch (info.value) {
            case ProfileValue::Flag:
                expected = value != 0 ? 1 : 0;
                break;
            case ProfileValue::Int16:
                // Beyond two bytes the value is out of range, and the key counts as missing.
                expected = value == static_cast<std::int16_t>(value) ? value : info.fallback;
                break;
            case ProfileValue::Int32:
            case ProfileValue::Text:
                break;
            }
            // The range is applied on reading and not on writing: an address count of 30 stands as
            // 30 in the file and comes back as 29. Flags are the exception, as they are already
            // written as 0 or 1.
            expected = std::clamp(expected, info.min, info.max);
            const QString path = exeDir() + QStringLiteral("/k%1.ini").arg(++m_files);
            Profile(path).write(info.key, value);
            const QByteArray text = readBytes(path);
            const QByteArray line =
                "\n" + name.toUtf8() + "=" +
                QByteArray::number(info.value == ProfileValue::Flag ? (value != 0 ? 1 : 0)
                                                                    : value) +
                "\n";
            // Exactly one such line, so a write must neither leave an old copy of the key behind
            // nor add a second one.
            EXPECT_EQ(text.count(line), 1) << text.toStdString();
            EXPECT_EQ(Profile(path).read(info.key), expected);
        }
    }
    // The counts' ranges are those of their arrays.
    EXPECT_EQ(profileKeyInfo(ProfileKey::TariffCount).max, kOwnTariffMax);
    EXPECT_EQ(profileKeyInfo(ProfileKey::AddressCount).max, kAddressCapacity);
}

// The table's fallbacks are the defaults a fresh profile gives.
TEST_F(ProfileTest, TheFallbacksOfTheDisplayOptionsAreTheDefaults) {
    // Writing a fresh Settings puts each default into the file, so the values read next are stored
    // ones and not fallbacks.
    Profile(iniPath()).writeDisplayOptions(Settings{});
    const Profile written(iniPath());
    for (const ProfileKeyInfo& info : kProfileKeys) {
        // This depends on the order of the enumeration: the display options have to stand together
        // between these two keys. A new one placed outside the range would go unchecked.
        if (info.key >= ProfileKey::LeftCosts && info.key <= ProfileKey::MinimizeDuringCall) {
            EXPECT_EQ(written.read(info.key), info.fallback) << info.name;
        }
    }
}

TEST_F(ProfileTest, LogSwitchToggledTwiceIsWrittenEachTime) {
    Profile profile(iniPath());
    // The file is read while the profile is still open, so each call must have written at once and
    // not when the profile is closed.
    profile.writeLogEnabled(true);
    EXPECT_TRUE(readBytes(iniPath()).contains("\nmitlogen=1\n"));
    profile.writeLogEnabled(false);
    EXPECT_TRUE(readBytes(iniPath()).contains("\nmitlogen=0\n"));
    EXPECT_FALSE(Profile(iniPath()).readLogEnabled());
}

TEST_F(ProfileTest, WindowPositionsRoundTripUnderTheirKeys) {
    {
        Profile profile(iniPath());
        // The four numbers are the left, bottom, right and top edge in that order. A negative edge
        // is allowed, since a window may lie partly outside the screen.
        profile.saveMainWindowPos({20, -5, 300, 120});
        profile.saveWindowCorner(ids::compact::Dialog, {640, 7});
    }
    const QByteArray text = readBytes(iniPath());
    EXPECT_TRUE(text.startsWith("[Varnoli]\n")) << text.data();
    for (const char* line :
         {"\n3100.xLeft=640\n", "\n3100.yBottom=7\n", "\nWindow.xLeft=20\n",
          "\nWindow.yBottom=-5\n", "\nWindow.xRight=300\n", "\nWindow.yTop=120\n"}) {
        EXPECT_TRUE(text.contains(line)) << line << text.data();
    }
    const Profile profile(iniPath());
    EXPECT_EQ(profile.restoreMainWindowPos(), (WindowPos{20, -5, 300, 120}));
    EXPECT_EQ(profile.restoreWindowCorner(ids::compact::Dialog), (WindowCorner{640, 7}));
}

TEST_F(ProfileTest, FirstKeyOfAGroupDecidesWhetherItIsThere) {
    // The left edge alone makes a position count as present, and its other edges then read as 0.
    // The reverse case below has other edges but no left one, and gives no position at all.
    const Profile partial = profileWith("Window.xLeft=4\n3100.xLeft=9\n");
    EXPECT_EQ(partial.restoreMainWindowPos(), (WindowPos{4, 0, 0, 0}));
    EXPECT_EQ(partial.restoreWindowCorner(ids::compact::Dialog), (WindowCorner{9, 0}));
    const Profile without = profileWith("Window.yBottom=4\nWindow.xRight=1\n3100.yBottom=2\n");
    EXPECT_FALSE(without.restoreMainWindowPos().has_value());
    EXPECT_FALSE(without.restoreWindowCorner(ids::compact::Dialog).has_value());
}

TEST_F(ProfileTest, DisplayOptionsWithoutLeftCostsChangeNothing) {
    Settings settings;
    // Both values differ from the defaults, so a change would show whether it came from the file
    // or from a reset.
    settings.leftField = DisplayField::Seconds;
    settings.alwaysOnTop = false;
    const Settings before = settings;
    // The key lkosten stands for the whole group. Without it the others are ignored, even though
    // each of them is set here.
    profileWith("rkosten=1\nvordergrund=1\nstoppen=1\nldauer=1\n").readDisplayOptions(settings);
    EXPECT_EQ(settings, before);
}

TEST_F(ProfileTest, DisplayOptionsTakeTheFirstFlagSet) {
    // In the third row costs, duration and seconds are all set on the left, and duration wins. In
    // the fourth no flag is left set, which gives seconds on both sides. The last row has lkosten
    // with no number, which counts as missing, so its duration flag is ignored and the defaults
    // stay.
    const struct {
        const char* body;
        DisplayField left;
        DisplayField right;
    } cases[] = {
        {"lkosten=0\n", DisplayField::Units, DisplayField::Duration}, // the rest stays
        {"lkosten=1\nleinheiten=0\nrdauer=0\nrkosten=1\n", DisplayField::Costs,
         DisplayField::Costs},
        {"lkosten=1\nldauer=1\nlsekunden=1\n", DisplayField::Duration, DisplayField::Duration},
        {"lkosten=0\nleinheiten=0\nrdauer=0\n", DisplayField::Seconds, DisplayField::Seconds},
        {"lkosten=0\nleinheiten=1\nlsekunden=1\nrsekunden=1\nrdauer=0\n", DisplayField::Units,
         DisplayField::Seconds},
        {"lkosten=x\nldauer=1\n", DisplayField::Units, DisplayField::Duration}, // not a number
    };
    for (const auto& c : cases) {
        // A fresh object for each row, because a row without usable keys leaves the fields as it
        // found them.
        Settings settings;
        profileWith(c.body).readDisplayOptions(settings);
        EXPECT_EQ(settings.leftField, c.left) << c.body;
        EXPECT_EQ(settings.rightField, c.right) << c.body;
    }
}

TEST_F(ProfileTest, DisplayOptionsRoundTripAndSetOneFlagPerSide) {
    Settings written;
    written.leftField = DisplayField::Seconds;
    written.rightField = DisplayField::Costs;
    written.stopOnRestore = true;
    written.minimizeDuringCall = true;
    written.alwaysOnTop = false;
    Profile(iniPath()).writeDisplayOptions(written);
    const QByteArray text = readBytes(iniPath());
    // The cleared flags are written out as 0 too. A missing rdauer would read as its fallback,
    // which is set, and the right side could then show the duration instead of the costs.
    for (const char* line :
         {"\nlkosten=0\n", "\nvordergrund=0\n", "\nrkosten=1\n", "\nrdauer=0\n", "\nldauer=0\n",
          "\nreinheiten=0\n", "\nleinheiten=0\n", "\nrsekunden=0\n", "\nlsekunden=1\n",
          "\nstoppen=1\n", "\nminimieren=1\n"}) {
        EXPECT_TRUE(text.contains(line)) << line;
    }
    Settings read;
    Profile(iniPath()).readDisplayOptions(read);
    EXPECT_EQ(read, written);
}

TEST_F(ProfileTest, ProfileThatCannotBeOpenedGivesDefaultsAndDropsWrites) {
    // Two ways to fail: a path whose folders do not exist, and a path that is itself a folder.
    for (const QString& path : {root() + "/gibt/es/nicht/varnoli.ini", cwd()}) {
        Profile profile(path);
        EXPECT_FALSE(profile.isOpen());
        profile.writeToneSeconds(5);
        profile.saveMainWindowPos({1, 2, 3, 4});
        Settings settings;
        profile.readStartupSettings(settings);
        EXPECT_EQ(settings, Settings{});
        // The 5 written above is not kept in memory either, unlike a value whose write failed on a
        // profile that was open.
        EXPECT_EQ(profile.readToneSeconds(), 0);
    }
    // Opening must not create the folders on the way, not even the first one.
    EXPECT_FALSE(QFileInfo::exists(root() + "/gibt"));
}

TEST_F(ProfileTest, HandEditedProfileKeepsItsOtherKeysOnWrite) {
    // The file has a comment, a blank line and a second group, none of which the program writes
    // itself.
    Profile profile = profileWith("; Notiz\nton=4\n\n[Andere]\nx=1\n");
    profile.writeLogEnabled(true);
    const Profile again(profile.path());
    EXPECT_EQ(again.readToneSeconds(), 4);
    EXPECT_TRUE(again.readLogEnabled());
    EXPECT_TRUE(readBytes(again.path()).contains("[Andere]"));
}

TEST_F(ProfileTest, WhatAWriteWouldDropIsCopiedAsideFirst) {
    // One sample for each kind of content that a write would lose: a comment before the group, a
    // comment inside it, a line without an equals sign, and a key with a byte that is not valid
    // UTF-8.
    const QByteArray kept[] = {
        "; Telefon im Buero\n[Varnoli]\nton=7\n",
        "[Varnoli]\nton=7\n# alte Einstellung\n",
        "[Varnoli]\nton=7\nZeile ohne Gleichheitszeichen\n",
        "[Varnoli]\nt\xF6n=7\n",
    };
    for (const QByteArray& raw : kept) {
        // The copy of the row before has to go first. An existing copy is never overwritten, so
        // the new one would get another name and the check would read the old text.
        QFile::remove(iniPath() + ".bak");
        writeBytes(iniPath(), raw);
        Profile profile(iniPath());
        profile.writeToneEnabled(true);
        EXPECT_EQ(readBytes(iniPath() + ".bak"), raw) << raw.toStdString();
    }
    // A profile as the program writes it needs no copy.
    QFile::remove(iniPath() + ".bak");
    // Windows line ends, blank lines and keys that begin with a dialog number do not count as
    // something to be lost.
    writeBytes(iniPath(), "[Varnoli]\r\nton=7\r\n\r\n3100.xLeft=20\r\n");
    Profile(iniPath()).writeToneEnabled(true);
    EXPECT_FALSE(QFileInfo::exists(iniPath() + ".bak"));
}

// A quote left open runs over the lines behind it, so the new key cannot be added in place and
// the group is written afresh: every text value must come back as it was, the new one too.
TEST_F(ProfileTest, ProfileWrittenAfreshKeepsItsValues) {
    // Three traps for rewriting: a key with an encoded equals sign, a value of blanks only, and an
    // open quote that swallows the line behind it. Because of the quote, ton=9 is part of notiz
    // and no key of its own.
    const QByteArray raw = "[Varnoli]\na%3Db=1\nleer=\"  \"\nnotiz=\"zwei\nton=9\n";
    writeBytes(iniPath(), raw);
    QHash<QString, std::optional<QString>> expected;
    for (const IniKey& key : parseIniGroup(raw, QStringLiteral("Varnoli")).keys) {
        expected.insert(key.key, key.value);
    }
    // Makes sure that the text is read in the way this test needs; otherwise the comparison at the
    // end would prove little.
    ASSERT_EQ(expected.value(QStringLiteral("notiz")), QStringLiteral("zwei\nton=9\n"));
    Profile(iniPath()).writeToneSeconds(3);
    // ton joins the expected values as a fourth key, while the ton=9 inside notiz has to stay as
    // it is.
    expected.insert(QStringLiteral("ton"), QStringLiteral("3"));
    QHash<QString, std::optional<QString>> after;
    for (const IniKey& key : parseIniGroup(readBytes(iniPath()), QStringLiteral("Varnoli")).keys) {
        after.insert(key.key, key.value);
    }
    EXPECT_EQ(after, expected) << readBytes(iniPath()).toStdString();
    EXPECT_EQ(Profile(iniPath()).readToneSeconds(), 3);
}

TEST_F(ProfileTest, DamagedProfileIsCopiedAsideBeforeItsFirstWrite) {
    const QByteArray damaged = "[Varnoli]\nton=3\n[halb\nMuell ohne Gleichheitszeichen\n\x01\x02\n";
    writeBytes(iniPath(), damaged);
    Profile profile(iniPath());
    // The key stands before the damage and must still be readable.
    EXPECT_EQ(profile.readToneSeconds(), 3);
    profile.writeLogEnabled(true);
    profile.writeToneEnabled(true);
    // Two writes were made, but the copy holds the text from before the first one. A second copy
    // would show that the profile had taken its own new file for a damaged one.
    EXPECT_EQ(readBytes(iniPath() + ".bak"), damaged);
    EXPECT_FALSE(QFileInfo::exists(iniPath() + ".bak1"));
    EXPECT_TRUE(Profile(iniPath()).readToneEnabled());

    // An older copy is kept too.
    writeBytes(exeDir() + "/other.ini", damaged + "\x03");
    writeBytes(exeDir() + "/other.ini.bak", "alt");
    Profile other(exeDir() + "/other.ini");
    other.writeLogEnabled(true);
    EXPECT_EQ(readBytes(exeDir() + "/other.ini.bak"), "alt");
    // The copy takes the next name, .bak1, because .bak is in use and its old content must
    // survive.
    EXPECT_EQ(readBytes(exeDir() + "/other.ini.bak1"), damaged + "\x03");
}

} // namespace
} // namespace varnoli::test

namespace varnoli::test {
namespace {

// Runs profile writes with chosen steps made to fail. The fixture is itself the receiver of the
// failure reports and stores them in order, so a test can check how many came and what each one
// said.
class ProfileWriteTest : public ProfileTest, public WriteFailureSink {
protected:
    void TearDown() override {
        // Cleared before the base class cleans up, and also when a test stopped halfway, so that a
        // failing hook cannot reach the next test or keep references to variables that are gone.
        setWriteFaultHook({});
        ProfileTest::TearDown();
    }
    void writeFailed(FileKind kind, const QString& path, int error) override {
        m_failures.push_back({kind, path, error});
    }
    // The profile holds a pointer to the fixture, which outlives the profiles made inside a test.
    Profile told(const QString& path) {
        Profile profile(path);
        profile.setWriteFailureSink(this);
        return profile;
    }
    struct Failure {
        FileKind kind;
        QString path;
        int error;
    };
    std::vector<Failure> m_failures;
};

// A full disk at any step keeps the old profile, reports it, and keeps the value in memory
// for the next write.
TEST_F(ProfileWriteTest, FailedWriteKeepsTheFileAndTheValue) {
    const QByteArray old = "[Varnoli]\nmitlogen=1\nton=4\n";
    // One turn for each step up to the rename. Until the rename has succeeded the old file is
    // still in place, so the same result is expected in all four.
    for (const WriteStep failing :
         {WriteStep::Create, WriteStep::Write, WriteStep::Sync, WriteStep::Rename}) {
        writeBytes(iniPath(), old);
        m_failures.clear();
        Profile profile = told(iniPath());
        // The hook is asked before each step: 0 lets it go on, and an error number makes it fail
        // with that error.
        setWriteFaultHook([&](WriteStep step) { return step == failing ? ENOSPC : 0; });
        profile.writeToneSeconds(9);
        EXPECT_EQ(readBytes(iniPath()), old);
        ASSERT_EQ(m_failures.size(), 1u);
        EXPECT_EQ(m_failures[0].kind, FileKind::Profile);
        EXPECT_EQ(m_failures[0].path, iniPath());
        EXPECT_EQ(m_failures[0].error, ENOSPC);
        // The new value is read from memory here, as the file still holds the 4.
        EXPECT_EQ(profile.readToneSeconds(), 9);
        EXPECT_TRUE(profile.hasUnsavedValues());
        setWriteFaultHook({});
        // Writing another key also brings out the value that was held back: ton changes from 4 to
        // 9 at its old place, and tonan is added at the end.
        profile.writeToneEnabled(true);
        EXPECT_EQ(m_failures.size(), 1u);
        EXPECT_EQ(readBytes(iniPath()), "[Varnoli]\nmitlogen=1\nton=9\ntonan=1\n");
        EXPECT_FALSE(profile.hasUnsavedValues());
    }
}

// "Beenden": the count and the window position in one write, one sync of the file and
// one of its folder.
TEST_F(ProfileWriteTest, BatchIsOneVerifiedWrite) {
    Profile profile(iniPath());
    std::vector<WriteStep> steps;
    // The hook lets each step through and only records it.
    setWriteFaultHook([&](WriteStep step) {
        steps.push_back(step);
        return 0;
    });
    {
        ProfileBatch batch(&profile);
        profile.writeTariffCount(2);
        profile.saveMainWindowPos({1, 2, 3, 4});
        // No step has been taken yet, as the batch holds both changes back until it is finished.
        EXPECT_TRUE(steps.empty());
        batch.finish();
        // A second finish has nothing left to write and must not sync again.
        batch.finish();
        EXPECT_FALSE(profile.hasUnsavedValues());
    }
    // Counted after the batch has been destroyed, so its destructor must not add a write either.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), WriteStep::Sync), 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), WriteStep::FolderSync), 1);
    EXPECT_EQ(readBytes(iniPath()), "[Varnoli]\neigene=2\nWindow.xLeft=1\nWindow.yBottom=2\n"
                                    "Window.xRight=3\nWindow.yTop=4\n");
    EXPECT_FALSE(QFileInfo::exists(iniPath() + ".lock"));
}

// The batch tells the failure of its one write once, and a profile that could not be opened
// refuses each write with the error of its opening instead of passing it for saved.
TEST_F(ProfileWriteTest, BatchAndRefusedWritesTellTheirFailure) {
    const QByteArray old = "[Varnoli]\nton=4\n";
    writeBytes(iniPath(), old);
    Profile profile = told(iniPath());
    // Only the sync fails, so the new text has been written by then but must not replace the old
    // file.
    setWriteFaultHook([](WriteStep step) { return step == WriteStep::Sync ? EIO : 0; });
    {
        ProfileBatch batch(&profile);
        profile.writeTariffCount(2);
        EXPECT_TRUE(m_failures.empty()) << "not written before the batch ends";
        batch.finish();
        // The values are still unsaved, yet the second finish neither tries again nor reports the
        // same failure twice.
        batch.finish();
    }
    ASSERT_EQ(m_failures.size(), 1u);
    EXPECT_EQ(m_failures[0].error, EIO);
    EXPECT_TRUE(profile.hasUnsavedValues());
    EXPECT_EQ(readBytes(iniPath()), old);
    setWriteFaultHook({});

    m_failures.clear();
    // The folder does not exist, so opening fails with ENOENT, and the write below has to hand on
    // that same error.
    Profile refused = told(exeDir() + "/fehlt/varnoli.ini");
    ASSERT_FALSE(refused.isOpen());
    refused.writeLogEnabled(true);
    ASSERT_EQ(m_failures.size(), 1u);
    EXPECT_EQ(m_failures[0].error, ENOENT);
    // No profile at all (before start-up opens one): nothing to write, nothing failed.
    m_failures.clear();
    // A profile without a path is not a failed one, so its writes are dropped without a report.
    Profile none;
    none.setWriteFailureSink(this);
    none.writeLogEnabled(true);
    EXPECT_TRUE(m_failures.empty());
}

} // namespace
} // namespace varnoli::test

namespace varnoli::test {
namespace {

// "Automatisch messen" round-trips; hand-edited values the dialog would refuse give defaults.
TEST_F(ProfileTest, LineSettingsRoundTripAndBadValuesAreKeptOut) {
    EXPECT_EQ(Profile(iniPath()).readLineSettings(), LineSettings{});
    // Each field is given a value other than the one a bad profile falls back to below, so a field
    // that was not written or not read would show.
    LineSettings line;
    line.source = LineSource::CallMonitor;
    line.host = QStringLiteral("192.168.178.1");
    line.port = 1013;
    line.ownNumbers = QStringLiteral("12345, 2");
    line.areaCode = QStringLiteral("0711");
    line.unknownZone = TariffZone::Region200;
    Profile(iniPath()).writeLineSettings(line);
    EXPECT_EQ(Profile(iniPath()).readLineSettings(), line);
    EXPECT_TRUE(readBytes(iniPath()).contains("\nmonitorhost=192.168.178.1\n"));

    // One unusable value for each key: unknown choices for the source and the zone, a host with a
    // slash, a port above 65535, a letter in the own numbers, and a country code in place of an
    // area code. Each key falls back by itself, to a usable default or to empty.
    const LineSettings bad = profileWith("automatik=7\nmonitorhost=a/b\nmonitorport=70000\n"
                                         "eigenenummern=1x\nvorwahl=0049\nunbekannt=9\n")
                                 .readLineSettings();
    EXPECT_EQ(bad.source, LineSource::Off);
    EXPECT_EQ(bad.host, QStringLiteral("fritz.box"));
    EXPECT_EQ(bad.port, 1012);
    EXPECT_TRUE(bad.ownNumbers.isEmpty());
    EXPECT_TRUE(bad.areaCode.isEmpty());
    EXPECT_EQ(bad.unknownZone, TariffZone::Fern);
}

} // namespace
} // namespace varnoli::test
