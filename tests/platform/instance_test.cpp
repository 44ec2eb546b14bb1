/*
 * Checks where the program keeps its runtime folder and how the lock in it lets one instance run
 * per folder. runtimePlaceFor() picks a folder from a run and a temp directory, reporting a
 * refused path or a further one to search; instanceDirectoryOf() then tells which of them has a
 * lock holder. The fixture puts both directories into a temporary folder, and the tests change
 * their modes, because an open run folder is what sends the search to the fallback. InstanceLock
 * and instanceLockHeld() are tested on the folder found that way.
 */
#include "platform/instance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace varnoli;

namespace {

class RuntimeDir : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        // Stand-ins for /run/user/<uid> and /tmp.
        m_run = m_tmp.filePath(QStringLiteral("run"));
        m_temp = m_tmp.filePath(QStringLiteral("temp"));
        ASSERT_EQ(::mkdir(QFile::encodeName(m_run).constData(), 0700), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(m_temp).constData(), 01777), 0);
        // mkdir() applies the umask, so with 022 the mode 01777 would end as 01755; chmod() sets
        // it exactly.
        ASSERT_EQ(::chmod(QFile::encodeName(m_temp).constData(), 01777), 0);
    }
    // lstat() describes a link itself, not its target. The mask keeps the permission, set-id and
    // sticky bits and drops the file type; if nothing is there, the zeroed struct gives 0.
    static mode_t modeOf(const QString& path) {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }
    // Because of lstat() a link counts as existing even when its target does not.
    static bool exists(const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    }
    QString inRun() const { return m_run + QStringLiteral("/varnoli"); }
    // The user id keeps users apart in a shared temp directory: for id 1000 the folder is
    // "varnoli-1000".
    QString fallback() const {
        return m_temp + QStringLiteral("/varnoli-") + QString::number(::getuid());
    }
    // create is true for a starting instance, which may make the folder, and false for a client,
    // which may not.
    RuntimePlace found(bool create) const { return runtimePlaceFor(m_run, m_temp, create); }
    // Looks the folder up as a starting instance does, so calling it can create the folder.
    QString dir() const { return found(true).dir; }

    QTemporaryDir m_tmp;
    QString m_run;
    QString m_temp;
};

TEST_F(RuntimeDir, FirstChoiceIsAPrivateFolderInTheUsersRunFolder) {
    const RuntimePlace place = found(true);
    EXPECT_EQ(place.dir, inRun());
    EXPECT_TRUE(place.refused.isEmpty());
    EXPECT_TRUE(place.alsoSearched.isEmpty());
    EXPECT_EQ(modeOf(inRun()), 0700u);
    EXPECT_FALSE(exists(fallback()));
    // A client never creates it, but finds the existing one.
    EXPECT_EQ(found(false).dir, inRun());
}

TEST_F(RuntimeDir, ClientFindsNothingAndMakesNothingWhenMissing) {
    // Once with a usable run folder that has no program folder yet, once with no run folder at
    // all.
    for (const QString& run : {m_run, QString()}) {
        const RuntimePlace place = runtimePlaceFor(run, m_temp, false);
        EXPECT_TRUE(place.dir.isEmpty());
        EXPECT_TRUE(place.refused.isEmpty());
    }
    EXPECT_FALSE(exists(inRun()));
    EXPECT_FALSE(exists(fallback()));
}

// No /run/user/<uid> of ours (no login session, a system without one): the fallback in /tmp.
TEST_F(RuntimeDir, WithoutAPrivateRunFolderTheFallbackInTempIsUsed) {
    ::chmod(QFile::encodeName(m_run).constData(), 0755);
    // Four ways to have no private run folder: no name, a path that is not absolute, a folder open
    // to others through the 0755 above, and a name with nothing behind it.
    for (const QString& run : {QString(), QStringLiteral("relative/dir"), m_run,
                               m_tmp.filePath(QStringLiteral("missing"))}) {
        EXPECT_EQ(runtimePlaceFor(run, m_temp, true).dir, fallback()) << run.toStdString();
        // Comes after the creating call, since a client can find only what an instance has made.
        EXPECT_EQ(runtimePlaceFor(run, m_temp, false).dir, fallback()) << run.toStdString();
    }
    EXPECT_EQ(modeOf(fallback()), 0700u);
    EXPECT_FALSE(exists(inRun()));
}

// Whatever others could have made or reach is never used, nor changed, and is named; nothing
// else is taken instead, so that every process of the user still looks at the same place.
TEST_F(RuntimeDir, AFolderOthersCouldReachIsRefusedAndNamed) {
    // Only root can give a folder to another user, so that one case depends on it.
    const bool root = ::geteuid() == 0;
    const QString elsewhere = m_tmp.filePath(QStringLiteral("elsewhere"));
    ASSERT_EQ(::mkdir(QFile::encodeName(elsewhere).constData(), 0700), 0);
    // One obstacle: a name for the trace, the place it goes to, and the function that puts it
    // there.
    struct Plant {
        const char* what;
        bool inTemp;
        std::function<void(const QString&)> make;
    };
    const std::vector<Plant> plants = {
        {"file in run", false,
         [](const QString& p) { ASSERT_TRUE(QFile(p).open(QIODevice::WriteOnly)); }},
        {"open folder in run", false,
         [](const QString& p) {
             ASSERT_EQ(::mkdir(QFile::encodeName(p).constData(), 0755), 0);
             // Without this a umask of 077 would turn 0755 into 0700, a folder that is rightly
             // accepted, and the case would test nothing.
             ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0755), 0);
         }},
        {"link in run", false, [&](const QString& p) { ASSERT_TRUE(QFile::link(elsewhere, p)); }},
        {"group folder in temp", true,
         [](const QString& p) {
             ASSERT_EQ(::mkdir(QFile::encodeName(p).constData(), 0770), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0770), 0);
         }},
        {"link in temp", true, [&](const QString& p) { ASSERT_TRUE(QFile::link(elsewhere, p)); }},
        {"another user's folder in temp", true,
         [root](const QString& p) {
             if (root) {
                 // The mode is the private one on purpose, which leaves the owner as the one
                 // reason to refuse the folder.
                 ASSERT_EQ(::mkdir(QFile::encodeName(p).constData(), 0700), 0);
                 ASSERT_EQ(::chown(QFile::encodeName(p).constData(), 54321, 54321), 0);
             }
         }},
    };
    for (const Plant& plant : plants) {
        SCOPED_TRACE(plant.what);
        const QString planted = plant.inTemp ? fallback() : inRun();
        // The fallback is looked at when the run folder is not private, so for obstacles in temp
        // the run folder is opened first.
        if (plant.inTemp) {
            ::chmod(QFile::encodeName(m_run).constData(), 0755);
        }
        plant.make(planted);
        if (!exists(planted)) {
            continue; // not root
        }
        // Taken before the lookups, to show afterwards that neither of them corrected the
        // permissions of a folder that is not theirs.
        const mode_t mode = modeOf(planted);
        for (const bool create : {true, false}) {
            const RuntimePlace place = found(create);
            EXPECT_TRUE(place.dir.isEmpty());
            EXPECT_EQ(place.refused, planted);
        }
        EXPECT_EQ(modeOf(planted), mode) << "left as it was";
        EXPECT_FALSE(exists(plant.inTemp ? inRun() : fallback())) << "nothing made elsewhere";
        // For the two links this shows that nothing was written through them into their target.
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        // remove() takes files and links, rmdir() the folders. The path must be free again because
        // several obstacles share it.
        ASSERT_TRUE(QFile::remove(planted) || QDir().rmdir(planted));
        ::chmod(QFile::encodeName(m_run).constData(), 0700);
    }
}

// An instance started while the user had no run folder holds its lock in the fallback; a start
// or a client after the run folder appeared still finds it.
TEST_F(RuntimeDir, AnInstanceInTheFallbackIsFoundAfterTheRunFolderAppears) {
    ::chmod(QFile::encodeName(m_run).constData(), 0755);
    InstanceLock early;
    // With the run folder at 0755, dir() gives the fallback, so the early instance locks there.
    ASSERT_EQ(early.acquire(dir()), InstanceLock::Result::Acquired);
    ::chmod(QFile::encodeName(m_run).constData(), 0700);
    // The run folder is private again and becomes the place, while the existing fallback is kept
    // in alsoSearched.
    RuntimePlace place = found(true);
    EXPECT_EQ(place.dir, inRun());
    EXPECT_EQ(place.alsoSearched, QStringList{fallback()});
    // The holder decides, not the order of preference: the lock is held in the fallback, so that
    // is the answer although place.dir is the run folder.
    EXPECT_EQ(instanceDirectoryOf(place), fallback());
    early.release();
    // The same place is asked again with no holder left, and the answer returns to place.dir; the
    // lock state is read at each call.
    EXPECT_EQ(instanceDirectoryOf(place), inRun());
    InstanceLock later;
    ASSERT_EQ(later.acquire(inRun()), InstanceLock::Result::Acquired);
    EXPECT_EQ(instanceDirectoryOf(place), inRun());
}

// The environment of a session, cron or su - changes nothing; only the test override does.
TEST_F(RuntimeDir, SessionVariablesDoNotMoveThePlace) {
    const QString xdg = m_tmp.filePath(QStringLiteral("xdg"));
    ASSERT_EQ(::mkdir(QFile::encodeName(xdg).constData(), 0700), 0);
    // Put back as they were for the tests after this one in the process.
    struct Restore {
        // The optional keeps a variable that was not set apart from one set to an empty value, so
        // the first is unset again and not made empty.
        std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
        Restore() {
            for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
                saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                             ? std::optional<QByteArray>(qgetenv(name))
                                             : std::nullopt);
            }
        }
        ~Restore() {
            for (const auto& [name, value] : saved) {
                if (value) {
                    qputenv(name, *value);
                } else {
                    qunsetenv(name);
                }
            }
        }
    } restore;
    qputenv("VARNOLI_RUNTIME_DIR", QFile::encodeName(m_run));
    qputenv("VARNOLI_TEMP_DIR", QFile::encodeName(m_temp));
    // In the first round both session variables point to the usable private folder xdg, so
    // following either would show in the result.
    for (const char* session : {"with", "without"}) {
        SCOPED_TRACE(session);
        if (qstrcmp(session, "with") == 0) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(xdg));
            qputenv("TMPDIR", QFile::encodeName(xdg));
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
            qunsetenv("TMPDIR");
        }
        EXPECT_EQ(runtimePlace(true).dir, inRun());
    }
    ::chmod(QFile::encodeName(m_run).constData(), 0755);
    EXPECT_EQ(runtimePlace(true).dir, fallback());
    qunsetenv("VARNOLI_TEMP_DIR");
    // The run folder is open and the temp override is gone, so no place is left and dir stays
    // empty.
    EXPECT_TRUE(runtimePlace(true).dir.isEmpty()) << "never the real /tmp under the override";
    qunsetenv("VARNOLI_RUNTIME_DIR");
    EXPECT_TRUE(QDir(xdg).isEmpty());
}

TEST_F(RuntimeDir, LockIsHeldOncePerDirectory) {
    // The qualified call is needed: the new variable hides the member function of the same name.
    const QString dir = RuntimeDir::dir();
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
    const QString dir = RuntimeDir::dir();
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_FALSE(instanceLockHeld(dir));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/instance.lock"))) << "made nothing";
    // An empty directory name, as a client gets when it finds no place, counts as not held.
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
    const QString runtime = dir();
    const QByteArray path = QFile::encodeName(runtime + QStringLiteral("/instance.lock"));
    // Opened by hand to play the client, since the probe itself gives no moment at which the test
    // could step in.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // A client's shared lock, dropped while the start tries again.
    ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
    InstanceLock lock;
    int retries = 0;
    lock.setBusyRetryHookForTesting([&] {
        // Runs after a try that found the lock busy. Closing the last descriptor of this open file
        // drops the shared lock, so the next try succeeds and retries ends at 1. exchange() leaves
        // -1 behind, so a further call could not close a descriptor number reused in the meantime.
        ++retries;
        ::close(std::exchange(fd, -1));
    });
    EXPECT_EQ(lock.acquire(runtime), InstanceLock::Result::Acquired);
    EXPECT_EQ(retries, 1);
}

TEST_F(RuntimeDir, LockUnavailableWithoutDirectory) {
    InstanceLock lock;
    // No folder to lock in is reported as Unavailable, apart from Busy, which means that another
    // holder exists.
    EXPECT_EQ(lock.acquire(QString()), InstanceLock::Result::Unavailable);
    EXPECT_EQ(lock.acquire(m_tmp.filePath(QStringLiteral("missing"))),
              InstanceLock::Result::Unavailable);
    EXPECT_FALSE(lock.held());
}

TEST_F(RuntimeDir, LockDoesNotFollowASymlink) {
    const QString dir = RuntimeDir::dir();
    const QString target = m_tmp.filePath(QStringLiteral("elsewhere"));
    // The target does not exist, so an open that followed the link while creating the file would
    // make it there; the last check looks for that.
    ASSERT_TRUE(QFile::link(target, dir + QStringLiteral("/instance.lock")));
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(dir), InstanceLock::Result::Unavailable);
    EXPECT_FALSE(QFileInfo::exists(target));
}

} // namespace
