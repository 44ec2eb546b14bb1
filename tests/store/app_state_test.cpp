/*
 * Checks what AppState writes to and reads from the profile varnoli.ini and the data files beside
 * it. A test fills the settings in memory, calls a save, and then looks at the ini's keys, at
 * which files exist, or at a second state loaded from them. Saves need a profile opened
 * beforehand; without one their profile writes are dropped. Failed writes go to a sink, which the
 * later tests replace with a recording one to see what is reported and that the remaining writes
 * still happen.
 */
#include "store/app_state.h"
#include "store/write_failures.h"
#include "store_fixture.h"
#include "tests/support/ini_snapshot.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <functional>
#include <vector>

namespace varnoli {
namespace {

class AppStateTest : public test::StoreFixture {
protected:
    QString path(const char* name) const { return cwd() + QLatin1Char('/') + QLatin1String(name); }
    // Makes a new snapshot for each call, so a check after a save never looks at one taken before
    // it.
    test::IniSnapshot ini() const { return test::IniSnapshot(path("varnoli.ini")); }
    // Points the state at its files without loading them, so the settings already in memory stay
    // as the test set them.
    void open() {
        m_state.dataFiles = DataFiles(cwd());
        m_state.profile = Profile(path("varnoli.ini"));
    }
    // The current count is the index of the next free slot, so it is raised only after that slot
    // is filled. With all slots taken, the checked access throws.
    void addTariff(const char* name) {
        OwnTariff& t =
            m_state.ownTariffs.at(static_cast<std::size_t>(m_state.settings.tariffCount));
        setRecordText(t.name, QString::fromUtf8(name), kTariffNameMax);
        ++m_state.settings.tariffCount;
    }

    AppState m_state;
};

// The start-up reads what the profile's own reads give, then the data files with those counts.
TEST_F(AppStateTest, LoadReadsTheProfileThenTheDataFilesWithItsCounts) {
    open();
    addTariff("Mobil");
    addTariff("Firma");
    m_state.settings.toneSeconds = 7;
    m_state.settings.toneEnabled = true;
    m_state.settings.rightField = DisplayField::Costs;
    m_state.saveOwnTariffList();
    m_state.saveTone();
    m_state.saveDisplayOptions();

    // Reading the profile directly gives the yardstick for load. The single values checked
    // afterwards rule out that both merely agree on defaults.
    Settings expected;
    Profile(path("varnoli.ini")).readStartupSettings(expected);
    AppState fresh;
    // Set before load, which reads the data files as well. "Firma" sits in slot 1 and so shows
    // that both tariffs came back.
    fresh.dataFiles = DataFiles(cwd());
    fresh.load(Profile(path("varnoli.ini")));
    EXPECT_EQ(fresh.settings, expected);
    EXPECT_EQ(fresh.settings.tariffCount, 2);
    EXPECT_EQ(fresh.settings.toneSeconds, 7);
    EXPECT_EQ(recordText(fresh.ownTariffs.at(1).name), QStringLiteral("Firma"));
}

// Each case changes the settings, makes one save, and names the keys that must then hold these
// values and the one data file that may exist. Keys not named are not checked.
TEST_F(AppStateTest, EachSaveWritesItsKeysAndFiles) {
    const struct {
        const char* name;
        std::function<void(AppState&)> save;
        std::vector<std::pair<const char*, int>> keys;
        const char* file; // written by the save, nullptr: none
    } cases[] = {
        {"addresses",
         [](AppState& s) {
             s.settings.addressCount = 3;
             s.saveAddressBook();
         },
         {{"adressen", 3}},
         "adressen.dat"},
        {"ownTariffs",
         [](AppState& s) {
             s.settings.tariffCount = 2;
             s.saveOwnTariffList();
         },
         {{"eigene", 2}},
         "tarife.dat"},
        {"tone",
         [](AppState& s) {
             s.settings.toneSeconds = 4;
             s.settings.toneEnabled = true;
             s.saveTone();
         },
         {{"ton", 4}, {"tonan", 1}},
         nullptr},
        {"displayOptions",
         [](AppState& s) {
             // One choice of field is stored as several flags: picking Duration has to set ldauer
             // to 1 and leinheiten to 0.
             s.settings.leftField = DisplayField::Duration;
             s.settings.alwaysOnTop = false;
             s.saveDisplayOptions();
         },
         {{"ldauer", 1}, {"leinheiten", 0}, {"vordergrund", 0}},
         nullptr},
        {"log",
         [](AppState& s) {
             s.settings.logEnabled = true;
             s.saveLogEnabled();
         },
         {{"mitlogen", 1}},
         nullptr},
        {"endUnedited",
         [](AppState& s) {
             // With ownTariffsEdited left false, the end writes the count to the profile but must
             // not create tarife.dat. The next case sets the flag and expects the file.
             s.settings.tariffCount = 1;
             s.saveAtEnd(WindowPos{10, 20, 300, 200});
         },
         {{"eigene", 1}, {"Window.xLeft", 10}, {"Window.yBottom", 20}},
         nullptr},
        {"endEdited",
         [](AppState& s) {
             s.ownTariffsEdited = true;
             s.saveAtEnd(WindowPos{});
         },
         {{"eigene", 0}},
         "tarife.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from no files and default settings. Otherwise the count of 1 from
        // "endUnedited" would reach "endEdited", which expects 0, and a file left by an earlier
        // case would look like a wrong write.
        QFile::remove(path("varnoli.ini"));
        QFile::remove(path("adressen.dat"));
        QFile::remove(path("tarife.dat"));
        m_state.settings = Settings{};
        m_state.ownTariffsEdited = false;
        open();
        c.save(m_state);
        for (const auto& [key, value] : c.keys) {
            EXPECT_EQ(ini().value(QStringLiteral("Varnoli/") + QLatin1String(key)).toString(),
                      QString::number(value))
                << key;
        }
        // Both files are looked at in each case, so a save that writes the other one, or writes
        // any when none is named, fails too.
        for (const char* file : {"adressen.dat", "tarife.dat"}) {
            EXPECT_EQ(QFile::exists(path(file)), c.file != nullptr && qstrcmp(c.file, file) == 0)
                << file;
        }
    }
}

// Keeps the reported failures in the order they arrive.
struct RecordingSink : WriteFailureSink {
    void writeFailed(FileKind kind, const QString& path, int error) override {
        told.push_back({kind, path, error});
    }
    struct Failure {
        FileKind kind;
        QString path;
        int error;
    };
    std::vector<Failure> told;
};

// A platform that cannot say where the window stands leaves the stored place as it was; the
// rest of the end's writes still happen.
TEST_F(AppStateTest, AnEndWithoutAPositionKeepsTheStoredOne) {
    open();
    m_state.saveAtEnd(WindowPos{10, 20, 300, 200});
    // Changed between the two saves, so the key "eigene" proves that the second one did write.
    m_state.settings.tariffCount = 1;
    m_state.saveAtEnd(std::nullopt);
    EXPECT_EQ(ini().value(QStringLiteral("Varnoli/Window.xLeft")).toString(), "10");
    EXPECT_EQ(ini().value(QStringLiteral("Varnoli/Window.yBottom")).toString(), "20");
    EXPECT_EQ(ini().value(QStringLiteral("Varnoli/Window.xRight")).toString(), "300");
    EXPECT_EQ(ini().value(QStringLiteral("Varnoli/eigene")).toString(), "1");
}

// Before start-up opens it there is no profile: saves write no profile and report nothing.
TEST_F(AppStateTest, WithoutAProfileSavesDropItsWritesSilently) {
    RecordingSink sink;
    m_state.setWriteFailureSink(&sink);
    // Only the data files get a directory; open() is left out, so the profile stays as
    // constructed.
    m_state.dataFiles = DataFiles(cwd());
    m_state.settings.toneSeconds = 3;
    m_state.saveTone();
    m_state.saveAtEnd(WindowPos{1, 2, 3, 4});
    // The sink is local to the test while m_state lives on in the fixture, so the pointer is taken
    // back before the sink goes out of scope.
    m_state.setWriteFailureSink(nullptr);
    EXPECT_TRUE(sink.told.empty());
    EXPECT_FALSE(QFile::exists(path("varnoli.ini")));
    EXPECT_EQ(m_state.profile.readToneSeconds(), 0);
}

// A save tells each failure of its writes to the sink, which the profile opened at start-up
// keeps; the writes after a failed one are still made.
TEST_F(AppStateTest, SavesTellTheirFailuresToTheSink) {
    RecordingSink sink;
    m_state.setWriteFailureSink(&sink);
    // Loading comes after the sink is set and brings in a new profile, which has to report to the
    // same sink.
    m_state.load(Profile(path("varnoli.ini")));
    // The directory "fehlt" is never created, so opening a file in it fails with ENOENT. Assigning
    // a new DataFiles replaces the old object, hence the sink is set on it again.
    m_state.dataFiles = DataFiles(cwd() + QStringLiteral("/fehlt"));
    m_state.dataFiles.setWriteFailureSink(&sink);
    m_state.settings.addressCount = 1;
    m_state.saveAddressBook();
    // The count reaches the profile although the address file could not be written.
    EXPECT_EQ(ini().value("Varnoli/adressen").toString(), "1");
    ASSERT_EQ(sink.told.size(), 1u);
    EXPECT_EQ(sink.told[0].kind, FileKind::Addresses);
    EXPECT_EQ(sink.told[0].error, ENOENT);

    m_state.settings.tariffCount = 2;
    m_state.saveOwnTariffList();
    EXPECT_EQ(ini().value("Varnoli/eigene").toString(), "2");
    ASSERT_EQ(sink.told.size(), 2u);
    EXPECT_EQ(sink.told[1].kind, FileKind::OwnTariffs);

    // A profile that cannot be written: told as the profile's by every save.
    QFile::remove(path("varnoli.ini"));
    // A directory in the ini's place cannot be opened as a file for writing. The real file has to
    // go first, since mkdir fails on a name already taken.
    ASSERT_TRUE(QDir(cwd()).mkdir(QStringLiteral("varnoli.ini")));
    m_state.load(Profile(path("varnoli.ini")));
    const std::vector<std::function<void()>> saves{
        [this] { m_state.saveTone(); },
        [this] { m_state.saveLogEnabled(); },
        [this] { m_state.saveDisplayOptions(); },
        [this] { m_state.profile.writeCostLimits(CostLimits{}); },
        [this] {
            m_state.saveAtEnd(WindowPos{1, 2, 3, 4});
        },
    };
    for (std::size_t i = 0; i < saves.size(); ++i) {
        SCOPED_TRACE(i);
        // Cleared each time, so a save that reports nothing cannot pass on the failure of the one
        // before. Only the first report's kind is fixed, not how many follow.
        sink.told.clear();
        saves[i]();
        ASSERT_FALSE(sink.told.empty());
        EXPECT_EQ(sink.told[0].kind, FileKind::Profile);
    }
    m_state.setWriteFailureSink(nullptr);
}

} // namespace
} // namespace varnoli
