/*
 * Checks where the program keeps its files and where it looks for them. The fixture's folders
 * stand in for the executable's folder, the data folder and the current directory, and each test
 * changes markers, environment variables or permissions and asks again. The answer is worked out
 * anew on each call, which lets one test see several answers. Environment variables belong to the
 * whole process, so the tests that set them put them back at the end.
 */
#include "store/places.h"
#include "store_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace varnoli::test {
namespace {

// An installed program: the executable's folder holds no marker.
class PlacesTest : public StoreFixture {
protected:
    // The base class has to run first, since it sets up the folders; the marker is removed
    // afterwards, so that each test starts as an installed program.
    void SetUp() override {
        StoreFixture::SetUp();
        QFile::remove(exeDir() + QStringLiteral("/varnoli.portable"));
    }
};

// A writable executable folder is no reason to write there (an installed ~/.local/bin);
// only a file that marks a portable copy is.
TEST_F(PlacesTest, ExecutableFolderIsTheProgramDirectoryOnlyForAPortableCopy) {
    EXPECT_EQ(programDirectory(), root() + "/data");
    EXPECT_EQ(inProgramDirectory(QStringLiteral("varnoli.log")), root() + "/data/varnoli.log");
    // The profile and the log mark a portable copy as well as the marker file does, and an empty
    // file is enough. Each is removed again, so that the next name is tried alone.
    for (const char* name : {"varnoli.portable", "varnoli.ini", "varnoli.log"}) {
        SCOPED_TRACE(name);
        const QString marker = exeDir() + "/" + QLatin1String(name);
        writeBytes(marker, "");
        EXPECT_EQ(programDirectory(), exeDir());
        QFile::remove(marker);
    }
    // A folder of such a name marks nothing.
    QDir(exeDir()).mkdir(QStringLiteral("varnoli.ini"));
    EXPECT_EQ(programDirectory(), root() + "/data");
}

TEST_F(PlacesTest, OwnDataFolderIsCreatedPrivateWithItsParents) {
    // The executable's folder does not exist here, so no marker can be found in it and the data
    // folder is used.
    setPlaces({root() + "/gone", root() + "/home/.local/share/varnoli", cwd()});
    EXPECT_EQ(programDirectory(), root() + "/home/.local/share/varnoli");
    for (const char* dir : {"/home/.local", "/home/.local/share", "/home/.local/share/varnoli"}) {
        // Each level is checked, because a parent created with wider rights would not show in the
        // mode of the last folder.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(root() + QLatin1String(dir)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700U) << dir;
    }
    // An existing folder keeps its mode.
    ASSERT_EQ(::chmod(QFile::encodeName(root() + "/home/.local/share/varnoli").constData(), 0750),
              0);
    // Asking again must not set the mode back: 0750 lets the group enter the folder, 0700 would
    // not.
    EXPECT_EQ(programDirectory(), root() + "/home/.local/share/varnoli");
    EXPECT_EQ(QFileInfo(root() + "/home/.local/share/varnoli").permissions() &
                  QFileDevice::ExeGroup,
              QFileDevice::ExeGroup);
}

TEST_F(PlacesTest, OwnDataFolderFollowsXdgDataHome) {
    // Kept for the end of the test. A null value means the variable was not set at all, which is
    // different from set but empty, and is restored by unsetting it.
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(root() + "/home"));
    // With an empty data folder there is no override, so the path has to come from the two
    // variables.
    setPlaces({exeDir(), QString(), cwd()});
    const struct {
        QByteArray xdg;
        QString expected;
    } cases[] = {
        {QFile::encodeName(root() + "/xdg"), root() + "/xdg/varnoli"},
        {"", root() + "/home/.local/share/varnoli"},
        // Relative values are to be ignored.
        {"relative/share", root() + "/home/.local/share/varnoli"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg.constData());
        qputenv("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(programDirectory(), c.expected);
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
    }
    qputenv("HOME", oldHome);
    if (oldXdg.isNull()) {
        qunsetenv("XDG_DATA_HOME");
    } else {
        qputenv("XDG_DATA_HOME", oldXdg);
    }
}

TEST_F(PlacesTest, EnvironmentVariableWinsAndIsCreated) {
    // Two levels that do not exist yet, so the parent must be created too.
    const QString dir = root() + "/from-env/deeper";
    qputenv("VARNOLI_PROGRAM_DIR", QFile::encodeName(dir));
    EXPECT_EQ(programDirectory(), dir);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    // An empty value counts as not set and gives the data folder again.
    qputenv("VARNOLI_PROGRAM_DIR", "");
    EXPECT_EQ(programDirectory(), root() + "/data");
    qunsetenv("VARNOLI_PROGRAM_DIR");
}

TEST_F(PlacesTest, FindBesideProgramPrefersCurrentDirectory) {
    const QString name = QStringLiteral("varnoli.ini");
    // When the file is found nowhere, the result is still a usable path: the place in the program
    // directory where it would be created.
    EXPECT_EQ(findBesideProgram(name), root() + "/data/varnoli.ini");
    // A profile here also marks a portable copy, so from now on the executable's folder is the
    // program directory as well.
    writeBytes(exeDir() + "/varnoli.ini", "[Varnoli]\r\n");
    EXPECT_EQ(findBesideProgram(name), exeDir() + "/varnoli.ini");
    writeBytes(cwd() + "/varnoli.ini", "[Varnoli]\r\n");
    EXPECT_EQ(findBesideProgram(name), cwd() + "/varnoli.ini");
}

TEST_F(PlacesTest, FindBesideProgramSkipsWhatCannotBeRead) {
    // A folder of that name, and a file without read permission, cannot be opened.
    QDir(cwd()).mkdir(QStringLiteral("dir.ini"));
    EXPECT_EQ(findBesideProgram(QStringLiteral("dir.ini")), root() + "/data/dir.ini");
    // Root can read a file whatever its permission bits say, so this part would fail when run as
    // root.
    if (::geteuid() != 0) {
        writeBytes(cwd() + "/locked.ini", "x");
        // Mode 0200 leaves the owner the right to write but not to read.
        ASSERT_EQ(::chmod(QFile::encodeName(cwd() + "/locked.ini").constData(), 0200), 0);
        EXPECT_EQ(findBesideProgram(QStringLiteral("locked.ini")), root() + "/data/locked.ini");
    }
}

TEST_F(PlacesTest, RealExecutableFolderIsFoundWithoutOverrides) {
    // The test binary's folder is no portable copy until it holds a marker.
    const QString binDir =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    const QString marker = binDir + QStringLiteral("/varnoli.portable");
    // A marker that is already there would be overwritten and then deleted below, so the test
    // stops before touching it.
    ASSERT_FALSE(QFileInfo::exists(marker));
    writeBytes(marker, "");
    // Empty places remove the overrides of the fixture, and the real path of the running binary is
    // used.
    setPlaces({});
    // The folder is asked for while the marker exists and compared after it is gone, so nothing is
    // left beside the binary.
    const QString dir = programDirectory();
    QFile::remove(marker);
    EXPECT_EQ(dir, binDir);
}

} // namespace
} // namespace varnoli::test
