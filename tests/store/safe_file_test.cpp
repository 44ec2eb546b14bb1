/*
 * Checks which paths the store's reading, writing and trust functions accept, and which error each
 * refusal reports. FIFOs, links and modes are made for real below the fixture's temporary folder,
 * while another owner is only pretended through setSeenOwner, a state kept outside the fixture
 * that TearDown has to clear. The first tests drive reads, verified writes, Profile, DataFiles and
 * the CSV export against such paths. The later ones build a small program tree with mode 0755,
 * spoil one part of it and expect checkTrustedFile to give the error and the culprit.
 */
#include "store/csv_export.h"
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

// Has to be neither the uid running the tests nor 0, because a module owned by root is accepted
// further down.
constexpr uid_t kOtherUser = 54321;

class SafeFileTest : public StoreFixture {
protected:
    QByteArray name(const QString& path) const { return QFile::encodeName(path); }
    // A folder like /tmp: sticky and writable by everyone.
    QString sharedDir() {
        const QString dir = root() + "/geteilt";
        // The mode comes from chmod and not from creation, since the umask would take the write
        // bits for group and others away.
        QDir().mkpath(dir);
        ::chmod(name(dir).constData(), 01777);
        return dir;
    }
    // Seen as another user's, as chown would make it; no root needed.
    static void giveAway(const QString& path) { setSeenOwner(path, kOtherUser); }
    void TearDown() override {
        // An owner set for a path would otherwise still be seen by a later test in the same
        // process that meets the same path.
        clearSeenOwners();
        StoreFixture::TearDown();
    }
};

TEST_F(SafeFileTest, SpecialFilesCannotBeOpenedAndNothingBlocks) {
    const QString fifo = cwd() + "/adressen.dat";
    ASSERT_EQ(::mkfifo(name(fifo).constData(), 0600), 0);
    int error = 0;
    // Nobody has the other end open, so a plain blocking open for reading would wait for a writer
    // without end; getting an answer at all is part of the check.
    EXPECT_FALSE(readOwnFile(fifo, -1, &error));
    EXPECT_EQ(error, kNotRegularFile);
    // Linux opens a FIFO with O_RDWR at once and without a peer, so -1 has to come from the check
    // of the file type.
    EXPECT_EQ(openOwnFile(fifo, O_RDWR, &error), -1);
    const WriteResult written = writeFileVerified(fifo, "x");
    EXPECT_FALSE(written);
    EXPECT_EQ(written.error, kNotRegularFile);
    DataFiles files(cwd());
    EXPECT_FALSE(files.loadAddresses(3));
    EXPECT_FALSE(saves(files, &DataFiles::saveAddresses, 1));
    EXPECT_FALSE(readOwnFile(cwd()));
    EXPECT_FALSE(readOwnFile("/dev/null"));
    EXPECT_FALSE(Profile(fifo).isOpen());
}

TEST_F(SafeFileTest, OwnLinkIsFollowedAndKeptAsLink) {
    writeBytes(root() + "/ziel.dat", "alt");
    const QString link = cwd() + "/adressen.dat";
    ASSERT_EQ(::symlink(name(root() + "/ziel.dat").constData(), name(link).constData()), 0);
    EXPECT_EQ(readOwnFile(link), QByteArray("alt"));
    // Renaming a finished temporary file over the link would leave a regular file here and the old
    // bytes in ziel.dat; the two checks below rule both out.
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
    giveAway(link);
    int error = 0;
    EXPECT_FALSE(readOwnFile(link, -1, &error));
    EXPECT_EQ(error, kForeignLink);
    // Empty content makes a slip visible: opening with truncation before the check would leave
    // meins.dat empty.
    EXPECT_EQ(writeFileVerified(link, "").error, kForeignLink);
    EXPECT_EQ(readBytes(root() + "/meins.dat"), "meins");

    const QString foreign = shared + "/varnoli.ini";
    writeBytes(foreign, "[Varnoli]\nmitlogen=1\n");
    giveAway(foreign);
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

// The user's own link to nothing is neither read nor written through, and is named for what it
// is, not as another user's.
TEST_F(SafeFileTest, OwnDanglingLinkIsSaidToPointNowhere) {
    const QString link = cwd() + "/export.csv";
    ASSERT_EQ(::symlink(name(root() + "/fehlt.csv").constData(), name(link).constData()), 0);
    int error = 0;
    EXPECT_FALSE(readOwnFile(link, -1, &error));
    EXPECT_EQ(error, kDanglingLink);
    // An open with O_CREAT through the link would create fehlt.csv, which the last check of the
    // test looks for.
    EXPECT_EQ(writeFileVerified(link, "x").error, kDanglingLink);
    QString said;
    EXPECT_FALSE(saveCsvFile(link, "x", said));
    EXPECT_TRUE(said.contains(QString::fromUtf8("zeigt auf keine vorhandene Datei")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QString::fromUtf8("anderen Benutzer"))) << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root() + "/fehlt.csv"));
}

// Code is loaded only from a file that no one but the user or root can have put there: the
// file and each folder from its own up to the program's folder (top).
struct TrustedCase {
    // Also becomes the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* chmodPath; // below the program's folder; "" the folder itself, "-" none
    mode_t mode;
    int error;
    const char* culprit; // below the program's folder
};

// GoogleTest finds this by the type's namespace; without it a failing case is printed as raw
// bytes.
void PrintTo(const TrustedCase& c, std::ostream* os) {
    *os << c.name;
}

class TrustedFileTest : public SafeFileTest, public ::testing::WithParamInterface<TrustedCase> {
protected:
    QString prog() const { return root() + "/prog"; }
    QString module() const { return prog() + "/lib/varnoli/libvarnoli-x.so"; }
    void SetUp() override {
        SafeFileTest::SetUp();
        QDir().mkpath(prog() + "/lib/varnoli");
        // With a umask such as 002 new folders would be group-writable and even the unchanged tree
        // would end in kOthersMayWrite, so the modes are set outright.
        for (const QString& dir : {prog(), prog() + "/lib", prog() + "/lib/varnoli"}) {
            ::chmod(name(dir).constData(), 0755);
        }
        writeBytes(module(), "code");
        ::chmod(name(module()).constData(), 0755);
    }
};

TEST_P(TrustedFileTest, RefusesWhatOthersMayHaveChanged) {
    const TrustedCase& c = GetParam();
    if (QByteArray(c.chmodPath) != "-") {
        const QString path = QString::fromLatin1(c.chmodPath).isEmpty()
                                 ? prog()
                                 : prog() + "/" + QString::fromLatin1(c.chmodPath);
        ASSERT_EQ(::chmod(name(path).constData(), c.mode), 0);
    }
    QString culprit;
    EXPECT_EQ(checkTrustedFile(module(), prog(), &culprit), c.error);
    if (c.error != 0) {
        const QString expected = QString::fromLatin1(c.culprit).isEmpty()
                                     ? prog()
                                     : prog() + "/" + QString::fromLatin1(c.culprit);
        // Both sides are made canonical because the temporary folder may itself be reached through
        // a link.
        EXPECT_EQ(QFileInfo(culprit).canonicalFilePath(), QFileInfo(expected).canonicalFilePath());
    }
}

// Modes are chosen by their write bits: 0775 adds 020 for the group, 0757 adds 002 for the others.
// The sticky bit in 01777 stops others from removing files but not from adding new ones, so that
// folder is refused too.
INSTANTIATE_TEST_SUITE_P(
    Modes, TrustedFileTest,
    ::testing::Values(TrustedCase{"safe", "-", 0, 0, ""},
                      TrustedCase{"readOnlyFile", "lib/varnoli/libvarnoli-x.so", 0500, 0, ""},
                      TrustedCase{"groupWritableFile", "lib/varnoli/libvarnoli-x.so", 0775,
                                  kOthersMayWrite, "lib/varnoli/libvarnoli-x.so"},
                      TrustedCase{"worldWritableFile", "lib/varnoli/libvarnoli-x.so", 0757,
                                  kOthersMayWrite, "lib/varnoli/libvarnoli-x.so"},
                      TrustedCase{"groupWritableFolder", "lib/varnoli", 0775, kOthersMayWrite,
                                  "lib/varnoli"},
                      TrustedCase{"worldWritableMiddleFolder", "lib", 0757, kOthersMayWrite, "lib"},
                      TrustedCase{"stickySharedFolder", "lib", 01777, kOthersMayWrite, "lib"},
                      TrustedCase{"writableProgramFolder", "", 0775, kOthersMayWrite, ""}),
    [](const ::testing::TestParamInfo<TrustedCase>& info) { return info.param.name; });

TEST_F(TrustedFileTest, RefusesLinksAndFoldersJudgedByWhatTheyAre) {
    // A folder above the program's is not the program's concern.
    ::chmod(name(root()).constData(), 0777);
    EXPECT_EQ(checkTrustedFile(module(), prog()), 0);
    ::chmod(name(root()).constData(), 0700);

    const QString link = prog() + "/libvarnoli-y.so";
    ASSERT_EQ(::symlink(name(module()).constData(), name(link).constData()), 0);
    // The target is the very module accepted above; unlike readOwnFile, the trust check does not
    // follow a link as the last part of the path.
    EXPECT_EQ(checkTrustedFile(link, prog()), kNotRegularFile);
    EXPECT_EQ(checkTrustedFile(prog() + "/lib/varnoli/none.so", prog()), ENOENT);

    // A linked folder counts by its target, and that one lies in a shared folder.
    const QString shared = sharedDir();
    // Folder and module get 0755, which leaves the sticky folder above them as the only thing to
    // object to.
    QDir().mkpath(shared + "/varnoli");
    ::chmod(name(shared + "/varnoli").constData(), 0755);
    writeBytes(shared + "/varnoli/libvarnoli-x.so", "code");
    ::chmod(name(shared + "/varnoli/libvarnoli-x.so").constData(), 0755);
    ASSERT_EQ(
        ::symlink(name(shared + "/varnoli").constData(), name(prog() + "/geteilt").constData()), 0);
    QString culprit;
    EXPECT_EQ(checkTrustedFile(prog() + "/geteilt/libvarnoli-x.so", prog(), &culprit),
              kOthersMayWrite);
    EXPECT_EQ(culprit, QFileInfo(shared).canonicalFilePath());
}

TEST_F(TrustedFileTest, RefusesWhatBelongsToAnotherUser) {
    giveAway(module());
    QString culprit;
    EXPECT_EQ(checkTrustedFile(module(), prog(), &culprit), kForeignFile);
    EXPECT_EQ(culprit, module());
    // Root's files pass, and with the module accepted again the next refusal can only come from
    // the folder lib.
    setSeenOwner(module(), 0);
    EXPECT_EQ(checkTrustedFile(module(), prog()), 0) << "root's own";
    giveAway(prog() + "/lib");
    EXPECT_EQ(checkTrustedFile(module(), prog(), &culprit), kForeignFile);
    EXPECT_EQ(culprit, prog() + "/lib");
}

} // namespace
} // namespace varnoli::test
