#include "platform/instance.h"

#include "store/places.h"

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
constexpr int kBusyPauseMs = 2;

} // namespace

bool isPrivateDirectory(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString runtimeDirectoryFor(const QString& xdgRuntimeDir, const QString& tempDir,
                            const QString& programDir, bool create) {
    const auto usable = [create](const QString& dir) {
        if (create) {
            // EEXIST is fine: the check decides whether an existing entry is ours.
            ::mkdir(QFile::encodeName(dir).constData(), 0700);
        }
        return isPrivateDirectory(dir);
    };
    if (isUsableBase(xdgRuntimeDir)) {
        const QString dir = QDir::cleanPath(xdgRuntimeDir) + QStringLiteral("/varnoli");
        if (usable(dir)) {
            return dir;
        }
        // A folder there that is not ours (or cannot be made) counts as no runtime folder.
    }
    const QString own = !programDir.isEmpty() && QDir::isAbsolutePath(programDir)
                            ? QDir::cleanPath(programDir) + QStringLiteral("/run")
                            : QString();
    if (!own.isEmpty() && isPrivateDirectory(own)) {
        return own;
    }
    if (!tempDir.isEmpty() && QDir::isAbsolutePath(tempDir)) {
        const QString dir = QDir::cleanPath(tempDir) + QStringLiteral("/varnoli-") +
                            QString::number(static_cast<qulonglong>(::getuid()));
        if (usable(dir)) {
            return dir;
        }
    }
    return !own.isEmpty() && usable(own) ? own : QString();
}

QString runtimeDirectory(bool create) {
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The program directory only where it may be needed: finding it can create it.
    if (isUsableBase(xdg)) {
        const QString dir = runtimeDirectoryFor(xdg, QString(), QString(), create);
        if (!dir.isEmpty()) {
            return dir;
        }
    }
    return runtimeDirectoryFor(QString(), QDir::tempPath(), programDirectory(), create);
}

bool instanceLockHeld(const QString& runtimeDir) {
    if (runtimeDir.isEmpty()) {
        return false;
    }
    const int fd = ::open(lockPath(runtimeDir).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const bool held = flockRetrying(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // drops the shared lock, if taken
    return held;
}

InstanceLock::~InstanceLock() {
    release();
}

InstanceLock::Result InstanceLock::acquire(const QString& runtimeDir) {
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
        QThread::msleep(kBusyPauseMs);
        rc = flockRetrying(fd, LOCK_EX | LOCK_NB);
    }
    if (rc != 0) {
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
