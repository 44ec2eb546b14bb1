/*
 * Runs writeFileVerified on a file in the fixture's folder and checks the outcome on disk:
 * content, mode, leftovers and reported error. The hook given to setWriteFaultHook is called with
 * the step of a write; 0 lets the step go on and an errno value makes it fail. A test can thus
 * record the steps of a good write and then break a chosen one. The hook outlives the call it was
 * set for, so it has to be cleared before its captured locals go.
 */
#include "store/safe_file.h"
#include "store/verified_write.h"
#include "store_fixture.h"

#include <QDir>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varnoli::test {
namespace {

class VerifiedWriteTest : public StoreFixture {
protected:
    void TearDown() override {
        // Hooks capture locals of the test body by reference, and those are gone by now; a failed
        // ASSERT also skips any reset further down in the body.
        setWriteFaultHook({});
        StoreFixture::TearDown();
    }
    QString target() const { return cwd() + "/adressen.dat"; }
    // Hidden and system entries are listed too, so a leftover temporary shows even under a dot
    // name.
    QStringList folderEntries() const {
        return QDir(cwd()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot);
    }
    // The steps one write takes, in order.
    std::vector<WriteStep> stepsOf(const QByteArray& bytes) {
        std::vector<WriteStep> steps;
        setWriteFaultHook([&](WriteStep step) {
            steps.push_back(step);
            return 0;
        });
        EXPECT_TRUE(writeFileVerified(target(), bytes));
        setWriteFaultHook({});
        return steps;
    }
};

TEST_F(VerifiedWriteTest, ReplacesTheFileAndKeepsItsMode) {
    writeBytes(target(), "alt");
    // 0640 differs from the usual 0600 of a temporary and 0644 of a new file, so a mode that isn't
    // carried over is noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(target()).constData(), 0640), 0);
    ASSERT_TRUE(writeFileVerified(target(), "neuer Inhalt"));
    EXPECT_EQ(readBytes(target()), "neuer Inhalt");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folderEntries(), QStringList{"adressen.dat"});
    ASSERT_TRUE(writeFileVerified(target(), ""));
    EXPECT_EQ(readBytes(target()), "");
}

// Every step failing in turn: the old file stays byte for byte and no temporary is left,
// except that a failed folder sync comes after the rename.
TEST_F(VerifiedWriteTest, FailingAnyStepKeepsTheOldFile) {
    const QByteArray old(186, 'a');
    const QByteArray fresh(5000, 'b');
    for (const int error : {ENOSPC, EIO, EDQUOT}) {
        writeBytes(target(), old);
        // Short writes make several write steps, so "the n-th write" is exercised too.
        std::vector<WriteStep> steps;
        setWriteFaultHook([&](WriteStep step) {
            steps.push_back(step);
            return step == WriteStep::Write ? kShortWriteFault : 0;
        });
        ASSERT_TRUE(writeFileVerified(target(), fresh));
        EXPECT_EQ(readBytes(target()), fresh);
        EXPECT_GT(std::count(steps.begin(), steps.end(), WriteStep::Write), 3);
        EXPECT_EQ(steps.back(), WriteStep::FolderSync);
        for (std::size_t n = 0; n < steps.size(); ++n) {
            SCOPED_TRACE(testing::Message() << "error " << error << ", step " << n);
            // The recording run above left the fresh content in place, so each round must put the
            // old one back.
            writeBytes(target(), old);
            std::size_t seen = 0;
            setWriteFaultHook([&](WriteStep step) {
                // Counts calls of every kind of step, matching the index into the recorded steps.
                const std::size_t index = seen++;
                if (index == n) {
                    return error;
                }
                // Repeats the short writes of the recording; otherwise there would be fewer write
                // steps and n would no longer mean steps[n].
                return step == WriteStep::Write ? kShortWriteFault : 0;
            });
            const WriteResult result = writeFileVerified(target(), fresh);
            setWriteFaultHook({});
            EXPECT_FALSE(result);
            EXPECT_EQ(result.error, error);
            EXPECT_EQ(readBytes(target()), steps[n] == WriteStep::FolderSync ? fresh : old);
            EXPECT_EQ(folderEntries(), QStringList{"adressen.dat"});
        }
    }
}

TEST_F(VerifiedWriteTest, InterruptedCallsAreRetried) {
    int interruptions = 0;
    setWriteFaultHook([&](WriteStep step) {
        // The cap lets the fourth attempt through; without it, retrying would never end.
        if (step == WriteStep::Write && interruptions < 3) {
            ++interruptions;
            return EINTR;
        }
        return 0;
    });
    ASSERT_TRUE(writeFileVerified(target(), "abc"));
    EXPECT_EQ(interruptions, 3);
    EXPECT_EQ(readBytes(target()), "abc");
}

TEST_F(VerifiedWriteTest, NewFileWithoutOldOneAndMissingFolder) {
    EXPECT_EQ(stepsOf("x").front(), WriteStep::Create);
    EXPECT_EQ(readBytes(target()), "x");
    // A missing parent folder is reported as ENOENT and isn't created along the way.
    const WriteResult missing = writeFileVerified(root() + "/fehlt/adressen.dat", "x");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(QFileInfo::exists(root() + "/fehlt"));
}

TEST_F(VerifiedWriteTest, ReasonsAreGerman) {
    EXPECT_EQ(writeErrorReason(ENOSPC), QStringLiteral("kein Platz auf dem Datenträger"));
    EXPECT_EQ(writeErrorReason(kForeignFile),
              QStringLiteral("die Datei gehört einem anderen Benutzer"));
    EXPECT_FALSE(writeErrorReason(12345).isEmpty());
}

} // namespace
} // namespace varnoli::test
