#include "platform/instance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace varnoli;

namespace {

class RuntimeDir : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_xdg = m_tmp.filePath(QStringLiteral("xdg"));
        m_temp = m_tmp.filePath(QStringLiteral("temp"));
        m_program = m_tmp.filePath(QStringLiteral("program"));
        ASSERT_EQ(::mkdir(QFile::encodeName(m_xdg).constData(), 0700), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(m_temp).constData(), 01777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(m_temp).constData(), 01777), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(m_program).constData(), 0700), 0);
    }
    static mode_t modeOf(const QString& path) {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }
    QString fallback() const {
        return m_temp + QStringLiteral("/varnoli-") + QString::number(::getuid());
    }

    QString ownRun() const { return m_program + QStringLiteral("/run"); }
    QString found(bool create) const {
        return runtimeDirectoryFor(QString(), m_temp, m_program, create);
    }

    QTemporaryDir m_tmp;
    QString m_xdg;
    QString m_temp;
    QString m_program;
};

TEST_F(RuntimeDir, CreatedPrivateInsideXdgRuntimeDir) {
    const QString dir = runtimeDirectoryFor(m_xdg, m_temp, m_program, true);
    EXPECT_EQ(dir, m_xdg + QStringLiteral("/varnoli"));
    EXPECT_EQ(modeOf(dir), 0700u);
    // A client never creates it, but finds the existing one.
    EXPECT_EQ(runtimeDirectoryFor(m_xdg, m_temp, m_program, false), dir);
}

TEST_F(RuntimeDir, ClientFindsNothingWhenMissing) {
    EXPECT_TRUE(runtimeDirectoryFor(m_xdg, m_temp, m_program, false).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_xdg + QStringLiteral("/varnoli")));
}

TEST_F(RuntimeDir, UnusableXdgFallsBackToOwnTempDir) {
    ::chmod(QFile::encodeName(m_xdg).constData(), 0755);
    for (const QString& xdg : {QString(), QStringLiteral("relative/dir"), m_xdg,
                               m_tmp.filePath(QStringLiteral("missing"))}) {
        EXPECT_EQ(runtimeDirectoryFor(xdg, m_temp, m_program, true), fallback())
            << xdg.toStdString();
    }
    EXPECT_EQ(modeOf(fallback()), 0700u);
}

TEST_F(RuntimeDir, AnUnusableFolderInXdgRuntimeDirCountsAsNoXdgRuntimeDir) {
    const QString inXdg = m_xdg + QStringLiteral("/varnoli");
    const QString elsewhere = m_tmp.filePath(QStringLiteral("elsewhere"));
    ASSERT_EQ(::mkdir(QFile::encodeName(elsewhere).constData(), 0700), 0);
    const std::vector<std::function<void()>> plants = {
        [&] { ASSERT_TRUE(QFile(inXdg).open(QIODevice::WriteOnly)); },
        [&] {
            ASSERT_EQ(::mkdir(QFile::encodeName(inXdg).constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(inXdg).constData(), 0755), 0);
        },
        [&] { ASSERT_TRUE(QFile::link(elsewhere, inXdg)); },
    };
    for (std::size_t i = 0; i < plants.size(); ++i) {
        SCOPED_TRACE(i);
        plants[i]();
        const mode_t planted = modeOf(inXdg);
        EXPECT_EQ(runtimeDirectoryFor(m_xdg, m_temp, m_program, true), fallback());
        EXPECT_EQ(runtimeDirectoryFor(m_xdg, m_temp, m_program, false), fallback())
            << "the client finds the instance";
        EXPECT_EQ(modeOf(inXdg), planted) << "left as it was";
        ASSERT_TRUE(QFile::remove(inXdg) || QDir().rmdir(inXdg));
        ASSERT_TRUE(QDir().rmdir(fallback()));
    }
}

TEST_F(RuntimeDir, AFallbackOthersCouldTouchGivesWayToTheProgramDirectory) {
    const bool root = ::geteuid() == 0;
    // Someone made the fallback before us: open to the group, a symlink to elsewhere, or
    // (as root can show) a folder of another user.
    const std::vector<std::function<void()>> plants = {
        [this] {
            ASSERT_EQ(::mkdir(QFile::encodeName(fallback()).constData(), 0770), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(fallback()).constData(), 0770), 0);
        },
        [this] { ASSERT_TRUE(QFile::link(m_xdg, fallback())); },
        [this, root] {
            if (root) {
                ASSERT_EQ(::mkdir(QFile::encodeName(fallback()).constData(), 0700), 0);
                ASSERT_EQ(::chown(QFile::encodeName(fallback()).constData(), 54321, 54321), 0);
            }
        },
    };
    for (std::size_t i = 0; i < plants.size(); ++i) {
        SCOPED_TRACE(i);
        plants[i]();
        if (!QFileInfo(fallback()).isSymLink() && !QFileInfo::exists(fallback())) {
            continue; // not root
        }
        const mode_t planted = modeOf(fallback());
        EXPECT_TRUE(found(false).isEmpty()) << "a client finds no instance";
        EXPECT_EQ(found(true), ownRun());
        EXPECT_EQ(modeOf(ownRun()), 0700u);
        EXPECT_EQ(modeOf(fallback()), planted) << "left as it was";
        EXPECT_EQ(found(false), ownRun()) << "the client finds the instance";

        // Removing the planted folder does not move the next start back to the fallback.
        ASSERT_TRUE(QFile::remove(fallback()) || QDir().rmdir(fallback()));
        EXPECT_EQ(found(true), ownRun());
        EXPECT_FALSE(QFileInfo::exists(fallback()));
        ASSERT_TRUE(QDir().rmdir(ownRun()));
    }
    // Without a program directory of ours nothing is trusted.
    plants[0]();
    EXPECT_TRUE(runtimeDirectoryFor(QString(), m_temp, QString(), true).isEmpty());
    ASSERT_EQ(::mkdir(QFile::encodeName(ownRun()).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ownRun()).constData(), 0755), 0);
    EXPECT_TRUE(found(true).isEmpty());
}

TEST_F(RuntimeDir, AnOwnFallbackIsUsedWhileTheProgramDirectoryHoldsNoneOfOurs) {
    // A "run" folder others could enter is never used, not even when the fallback is fine.
    ASSERT_EQ(::mkdir(QFile::encodeName(ownRun()).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(ownRun()).constData(), 0750), 0);
    EXPECT_EQ(found(true), fallback());
    EXPECT_EQ(found(false), fallback());
}

TEST_F(RuntimeDir, LockIsHeldOncePerDirectory) {
    const QString dir = runtimeDirectoryFor(m_xdg, m_temp, m_program, true);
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

TEST_F(RuntimeDir, ProbeSeesTheHolderWithoutTakingOrMakingAnything) {
    const QString dir = runtimeDirectoryFor(m_xdg, m_temp, m_program, true);
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_FALSE(instanceLockHeld(dir));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/instance.lock"))) << "made nothing";
    EXPECT_FALSE(instanceLockHeld(QString()));
    {
        InstanceLock lock;
        ASSERT_EQ(lock.acquire(dir), InstanceLock::Result::Acquired);
        EXPECT_TRUE(instanceLockHeld(dir));
        EXPECT_TRUE(instanceLockHeld(dir)) << "the probe left the lock as it was";
        InstanceLock second;
        EXPECT_EQ(second.acquire(dir), InstanceLock::Result::Busy);
    }
    EXPECT_FALSE(instanceLockHeld(dir)) << "a left-over file without holder";
}

TEST_F(RuntimeDir, StartCollidingWithAProbeStillTakesTheLock) {
    const QString dir = runtimeDirectoryFor(m_xdg, m_temp, m_program, true);
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/instance.lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // A client's shared lock, held a little longer than a probe ever holds it.
    ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
    std::thread client([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::close(fd);
    });
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(dir), InstanceLock::Result::Acquired);
    client.join();
}

TEST_F(RuntimeDir, LockUnavailableWithoutDirectory) {
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(QString()), InstanceLock::Result::Unavailable);
    EXPECT_EQ(lock.acquire(m_tmp.filePath(QStringLiteral("missing"))),
              InstanceLock::Result::Unavailable);
    EXPECT_FALSE(lock.held());
}

TEST_F(RuntimeDir, LockDoesNotFollowASymlink) {
    const QString dir = runtimeDirectoryFor(m_xdg, m_temp, m_program, true);
    const QString target = m_tmp.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QFile::link(target, dir + QStringLiteral("/instance.lock")));
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(dir), InstanceLock::Result::Unavailable);
    EXPECT_FALSE(QFileInfo::exists(target));
}

} // namespace
