#include "platform/instance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varnoli;

namespace {

class RuntimeDir : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_xdg = m_tmp.filePath(QStringLiteral("xdg"));
        m_temp = m_tmp.filePath(QStringLiteral("temp"));
        ASSERT_EQ(::mkdir(QFile::encodeName(m_xdg).constData(), 0700), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(m_temp).constData(), 01777), 0);
    }
    static mode_t modeOf(const QString& path) {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }
    QString fallback() const {
        return m_temp + QStringLiteral("/varnoli-") + QString::number(::getuid());
    }

    QTemporaryDir m_tmp;
    QString m_xdg;
    QString m_temp;
};

TEST_F(RuntimeDir, CreatedPrivateInsideXdgRuntimeDir) {
    const QString dir = runtimeDirectoryFor(m_xdg, m_temp, true);
    EXPECT_EQ(dir, m_xdg + QStringLiteral("/varnoli"));
    EXPECT_EQ(modeOf(dir), 0700u);
    // A client never creates it, but finds the existing one.
    EXPECT_EQ(runtimeDirectoryFor(m_xdg, m_temp, false), dir);
}

TEST_F(RuntimeDir, ClientFindsNothingWhenMissing) {
    EXPECT_TRUE(runtimeDirectoryFor(m_xdg, m_temp, false).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_xdg + QStringLiteral("/varnoli")));
}

TEST_F(RuntimeDir, UnusableXdgFallsBackToOwnTempDir) {
    ::chmod(QFile::encodeName(m_xdg).constData(), 0755);
    for (const QString& xdg : {QString(), QStringLiteral("relative/dir"), m_xdg,
                               m_tmp.filePath(QStringLiteral("missing"))}) {
        EXPECT_EQ(runtimeDirectoryFor(xdg, m_temp, true), fallback()) << xdg.toStdString();
    }
    EXPECT_EQ(modeOf(fallback()), 0700u);
}

TEST_F(RuntimeDir, RefusesDirectoriesOthersCouldTouch) {
    // Someone made the fallback before us: open to the group, or a symlink to elsewhere.
    ASSERT_EQ(::mkdir(QFile::encodeName(fallback()).constData(), 0770), 0);
    ::chmod(QFile::encodeName(fallback()).constData(), 0770);
    EXPECT_TRUE(runtimeDirectoryFor(QString(), m_temp, true).isEmpty());
    EXPECT_EQ(modeOf(fallback()), 0770u) << "left as it was";

    ASSERT_TRUE(QDir().rmdir(fallback()));
    ASSERT_TRUE(QFile::link(m_xdg, fallback()));
    EXPECT_FALSE(isPrivateDirectory(fallback()));
    EXPECT_TRUE(runtimeDirectoryFor(QString(), m_temp, true).isEmpty());
}

TEST_F(RuntimeDir, RefusesAnotherUsersDirectory) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a directory away";
    }
    ASSERT_EQ(::mkdir(QFile::encodeName(fallback()).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(fallback()).constData(), 54321, 54321), 0);
    EXPECT_TRUE(runtimeDirectoryFor(QString(), m_temp, true).isEmpty());
}

TEST_F(RuntimeDir, LockIsHeldOncePerDirectory) {
    const QString dir = runtimeDirectoryFor(m_xdg, m_temp, true);
    ASSERT_FALSE(dir.isEmpty());
    InstanceLock first;
    ASSERT_EQ(first.acquire(dir), InstanceLock::Result::Acquired);
    EXPECT_TRUE(first.held());
    {
        // flock belongs to the open file description, so a second open in this process
        // stands for a second process.
        InstanceLock second;
        EXPECT_EQ(second.acquire(dir), InstanceLock::Result::Busy);
        EXPECT_FALSE(second.held());
    }
    first.release();
    // The file stays behind, as after a crash, and blocks nobody.
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/instance.lock")));
    InstanceLock third;
    EXPECT_EQ(third.acquire(dir), InstanceLock::Result::Acquired);
}

TEST_F(RuntimeDir, LockUnavailableWithoutDirectory) {
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(QString()), InstanceLock::Result::Unavailable);
    EXPECT_EQ(lock.acquire(m_tmp.filePath(QStringLiteral("missing"))),
              InstanceLock::Result::Unavailable);
    EXPECT_FALSE(lock.held());
}

TEST_F(RuntimeDir, LockDoesNotFollowASymlink) {
    const QString dir = runtimeDirectoryFor(m_xdg, m_temp, true);
    const QString target = m_tmp.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(target, dir + QStringLiteral("/instance.lock")));
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(dir), InstanceLock::Result::Unavailable);
    EXPECT_FALSE(QFileInfo::exists(target));
}

} // namespace
