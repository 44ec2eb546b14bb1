/*
 * Keeps one running instance per user by means of an advisory flock on a file in a folder that
 * only this user can reach. runtimePlace chooses the base folders and runtimePlaceFor turns them
 * into a checked RuntimePlace. A starting program then takes the exclusive lock through
 * InstanceLock, while instanceDirectoryOf tells where a running instance holds its own. The lock
 * lasts as long as the descriptor stays open, so the mere presence of the file means nothing.
 */
#include "platform/instance.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnoli {

namespace {

bool isUsableBase(const QString& path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path) && isPrivateDirectory(path);
}

QByteArray lockPath(const QString& runtimeDir) {
    return QFile::encodeName(runtimeDir + QStringLiteral("/instance.lock"));
}

// A signal can interrupt flock, so that case is tried again. On failure errno is still that of the
// last flock, and the callers read it to tell a held lock from other errors.
int flockRetrying(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// A client's look at the lock holds it for microseconds; a start colliding with one must not
// take it for a running instance.
constexpr int kBusyTries = 10;
// Ten tries have nine pauses between them, so Busy is reported after at least 18 ms.
constexpr int kBusyPauseMs = 2;

} // namespace

bool isPrivateDirectory(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    struct stat st {};
    // lstat looks at the entry itself, so a link to a private folder fails the directory test
    // below.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    // Mode 0700 & 077 is 0 and passes; 0750 & 077 is 050 and fails.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

RuntimePlace runtimePlaceFor(const QString& userRunDir, const QString& sharedTemp, bool create) {
    RuntimePlace place;
    // Used when private; named when something is there that is not.
    const auto take = [&place, create](const QString& dir) {
        const QByteArray native = QFile::encodeName(dir);
        if (create) {
            // EEXIST is fine: the check decides whether an existing entry is ours.
            ::mkdir(native.constData(), 0700);
        }
        struct stat st {};
        if (isPrivateDirectory(dir)) {
            place.dir = dir;
        } else if (::lstat(native.constData(), &st) == 0) {
            place.refused = dir;
        }
    };
    const QString fallback = !sharedTemp.isEmpty() && QDir::isAbsolutePath(sharedTemp)
                                 ? QDir::cleanPath(sharedTemp) + QStringLiteral("/varnoli-") +
                                       QString::number(static_cast<qulonglong>(::getuid()))
                                 : QString();
    if (isUsableBase(userRunDir)) {
        take(QDir::cleanPath(userRunDir) + QStringLiteral("/varnoli"));
        // The fallback is only looked at here, not made, even with create.
        if (!fallback.isEmpty() && isPrivateDirectory(fallback)) {
            place.alsoSearched << fallback;
        }
    } else if (!fallback.isEmpty()) {
        take(fallback);
    }
    return place;
}

RuntimePlace runtimePlace(bool create) {
    const QString userRunDir = qEnvironmentVariable("VARNOLI_RUNTIME_DIR");
    if (!userRunDir.isEmpty()) {
        return runtimePlaceFor(userRunDir, qEnvironmentVariable("VARNOLI_TEMP_DIR"), create);
    }
    return runtimePlaceFor(QStringLiteral("/run/user/%1").arg(static_cast<qulonglong>(::getuid())),
                           QStringLiteral("/tmp"), create);
}

QString instanceDirectoryOf(const RuntimePlace& place) {
    if (place.dir.isEmpty() || !instanceLockHeld(place.dir)) {
        for (const QString& dir : place.alsoSearched) {
            if (instanceLockHeld(dir)) {
                return dir;
            }
        }
    }
    return place.dir;
}

bool instanceLockHeld(const QString& runtimeDir) {
    if (runtimeDir.isEmpty()) {
        return false;
    }
    const int fd = ::open(lockPath(runtimeDir).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    // Shared locks do not exclude each other, so it takes an exclusive holder to make this fail
    // with EWOULDBLOCK; other errors count as not held.
    const bool held = flockRetrying(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // drops the shared lock, if taken
    return held;
}

InstanceLock::~InstanceLock() {
    release();
}

InstanceLock::Result InstanceLock::acquire(const QString& runtimeDir) {
    // An flock belongs to the open file, so a lock this object still held in the same folder would
    // make its own new attempt Busy. The old lock is gone even when the attempt then fails.
    release();
    if (runtimeDir.isEmpty()) {
        return Result::Unavailable;
    }
    const QByteArray path = lockPath(runtimeDir);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return Result::Unavailable;
    }
    int rc = flockRetrying(fd, LOCK_EX | LOCK_NB);
    for (int i = 1; rc != 0 && errno == EWOULDBLOCK && i < kBusyTries; ++i) {
        if (m_busyRetry) {
            m_busyRetry();
        }
        QThread::msleep(kBusyPauseMs);
        rc = flockRetrying(fd, LOCK_EX | LOCK_NB);
    }
    if (rc != 0) {
        // Saved first because close may change errno.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Result::Busy : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Acquired;
}

void InstanceLock::release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace varnoli
