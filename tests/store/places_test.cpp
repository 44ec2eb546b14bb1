#include "store/places.h"
#include "store_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace varnoli::test {
namespace {

using PlacesTest = StoreFixture;

TEST_F(PlacesTest, WritableExecutableFolderIsTheProgramDirectory) {
    EXPECT_EQ(programDirectory(), exeDir());
    EXPECT_EQ(inProgramDirectory(QStringLiteral("varnoli.log")), exeDir() + "/varnoli.log");
    EXPECT_FALSE(QFileInfo::exists(root() + "/data"));
}

TEST_F(PlacesTest, UnusableExecutableFolderFallsBackToDataFolderCreatedOnFirstUse) {
    setPlaces({root() + "/gone", root() + "/data", cwd()});
    EXPECT_EQ(programDirectory(), root() + "/data");
    EXPECT_TRUE(QFileInfo(root() + "/data").isDir());
}

TEST_F(PlacesTest, ReadOnlyExecutableFolderFallsBackToDataFolder) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes everywhere";
    }
    ASSERT_EQ(::chmod(QFile::encodeName(exeDir()).constData(), 0555), 0);
    EXPECT_EQ(programDirectory(), root() + "/data");
    EXPECT_TRUE(QFileInfo(root() + "/data").isDir());
    ::chmod(QFile::encodeName(exeDir()).constData(), 0755);
}

TEST_F(PlacesTest, EnvironmentVariableWinsAndIsCreated) {
    const QString dir = root() + "/from-env/deeper";
    qputenv("VARNOLI_PROGRAM_DIR", QFile::encodeName(dir));
    EXPECT_EQ(programDirectory(), dir);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    qputenv("VARNOLI_PROGRAM_DIR", "");
    EXPECT_EQ(programDirectory(), exeDir());
    qunsetenv("VARNOLI_PROGRAM_DIR");
}

TEST_F(PlacesTest, FindBesideProgramPrefersCurrentDirectory) {
    const QString name = QStringLiteral("varnoli.ini");
    EXPECT_EQ(findBesideProgram(name), exeDir() + "/varnoli.ini");
    writeBytes(exeDir() + "/varnoli.ini", "[Varnoli]\r\n");
    EXPECT_EQ(findBesideProgram(name), exeDir() + "/varnoli.ini");
    writeBytes(cwd() + "/varnoli.ini", "[Varnoli]\r\n");
    EXPECT_EQ(findBesideProgram(name), cwd() + "/varnoli.ini");
}

TEST_F(PlacesTest, FindBesideProgramSkipsWhatCannotBeRead) {
    // A folder of that name, and a file without read permission, cannot be opened.
    QDir(cwd()).mkdir(QStringLiteral("dir.ini"));
    EXPECT_EQ(findBesideProgram(QStringLiteral("dir.ini")), exeDir() + "/dir.ini");
    if (::geteuid() != 0) {
        writeBytes(cwd() + "/locked.ini", "x");
        ASSERT_EQ(::chmod(QFile::encodeName(cwd() + "/locked.ini").constData(), 0200), 0);
        EXPECT_EQ(findBesideProgram(QStringLiteral("locked.ini")), exeDir() + "/locked.ini");
    }
}

TEST_F(PlacesTest, RealPlacesWithoutOverridesAreTheTestBinaryFolder) {
    setPlaces({});
    EXPECT_EQ(
        programDirectory(),
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath());
}

} // namespace
} // namespace varnoli::test
