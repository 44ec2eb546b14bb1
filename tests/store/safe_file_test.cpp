#include "store/data_files.h"
#include "store/profile.h"
#include "store/safe_file.h"
#include "store/verified_write.h"
#include "store_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnoli::test {
namespace {

constexpr uid_t kOtherUser = 54321;

class SafeFileTest : public StoreFixture {
protected:
    QByteArray name(const QString& path) const { return QFile::encodeName(path); }
    // A folder like /tmp: sticky and writable by everyone.
    QString sharedDir() {
        const QString dir = root() + "/geteilt";
        QDir().mkpath(dir);
        ::chmod(name(dir).constData(), 01777);
        return dir;
    }
    bool giveAway(const QString& path) {
        return ::lchown(name(path).constData(), kOtherUser, kOtherUser) == 0;
    }
};

TEST_F(SafeFileTest, SpecialFilesCannotBeOpenedAndNothingBlocks) {
    const QString fifo = cwd() + "/adressen.dat";
    ASSERT_EQ(::mkfifo(name(fifo).constData(), 0600), 0);
    int error = 0;
    EXPECT_FALSE(readOwnFile(fifo, -1, &error));
    EXPECT_EQ(error, kNotRegularFile);
    EXPECT_EQ(openOwnFile(fifo, O_RDWR, &error), -1);
    const WriteResult written = writeFileVerified(fifo, "x");
    EXPECT_FALSE(written);
    EXPECT_EQ(written.error, kNotRegularFile);
    DataFiles files(cwd());
    EXPECT_FALSE(files.loadAddresses(3));
    EXPECT_FALSE(files.saveAddresses(1));
    EXPECT_FALSE(readOwnFile(cwd()));
    EXPECT_FALSE(readOwnFile("/dev/null"));
    EXPECT_FALSE(Profile(fifo).isOpen());
}

TEST_F(SafeFileTest, OwnLinkIsFollowedAndKeptAsLink) {
    writeBytes(root() + "/ziel.dat", "alt");
    const QString link = cwd() + "/adressen.dat";
    ASSERT_EQ(::symlink(name(root() + "/ziel.dat").constData(), name(link).constData()), 0);
    EXPECT_EQ(readOwnFile(link), QByteArray("alt"));
    ASSERT_TRUE(writeFileVerified(link, "neu"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readBytes(root() + "/ziel.dat"), "neu");
}

// Links, and files in shared folders, that belong to another user.
TEST_F(SafeFileTest, ForeignLinksAndFilesAreNeitherReadNorWritten) {
    writeBytes(root() + "/meins.dat", "meins");
    const QString shared = sharedDir();
    const QString link = shared + "/adressen.dat";
    ASSERT_EQ(::symlink(name(root() + "/meins.dat").constData(), name(link).constData()), 0);
    if (!giveAway(link)) {
        GTEST_SKIP() << "needs root to plant another user's files";
    }
    int error = 0;
    EXPECT_FALSE(readOwnFile(link, -1, &error));
    EXPECT_EQ(error, kForeignLink);
    EXPECT_EQ(writeFileVerified(link, "").error, kForeignLink);
    EXPECT_EQ(readBytes(root() + "/meins.dat"), "meins");

    const QString foreign = shared + "/varnoli.ini";
    writeBytes(foreign, "[Varnoli]\nmitlogen=1\n");
    ASSERT_TRUE(giveAway(foreign));
    EXPECT_FALSE(readOwnFile(foreign, -1, &error));
    EXPECT_EQ(error, kForeignFile);
    EXPECT_EQ(writeFileVerified(foreign, "").error, kForeignFile);
    Profile profile(foreign);
    EXPECT_FALSE(profile.isOpen());
    EXPECT_FALSE(profile.readLogEnabled());
    profile.writeLogEnabled(false);
    EXPECT_EQ(readBytes(foreign), "[Varnoli]\nmitlogen=1\n");

    // The user's own link to another user's file is refused too.
    const QString ownLink = cwd() + "/tarife.dat";
    ASSERT_EQ(::symlink(name(foreign).constData(), name(ownLink).constData()), 0);
    EXPECT_FALSE(readOwnFile(ownLink, -1, &error));
    EXPECT_EQ(error, kForeignLink);
}

} // namespace
} // namespace varnoli::test
