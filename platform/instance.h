#pragma once

#include "engine/export.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace varnoli {

// True when path is a real directory (no symlink) owned by this user with no group or other
// access; only then may the lock and the remote socket live there.
bool isPrivateDirectory(const QString& path);

// Where the instance lock and the remote channel of this user live. Found by the user's id
// alone, so that every process of the user finds the same place: with or without a session,
// $XDG_RUNTIME_DIR or $TMPDIR (cron, su -, ssh).
struct RuntimePlace {
    QString dir;     // the folder; empty when none is usable
    QString refused; // a folder not used because others could reach it (a link, not ours,
                     // open to others); it is named to the user
    // The fallback folder, while dir is the first choice: an instance started while the first
    // choice did not exist holds its lock there.
    QStringList alsoSearched;
};

// The decision from the system's folders: <userRunDir>/varnoli when userRunDir (the system's
// /run/user/<uid>) is a private folder of ours, else <sharedTemp>/varnoli-<uid> (sharedTemp:
// /tmp, never $TMPDIR, which differs between a session and cron). With create, the folder is
// made with mode 0700; either way it is used only when it passes isPrivateDirectory, so that
// nobody else's folder is ever trusted.
RuntimePlace runtimePlaceFor(const QString& userRunDir, const QString& sharedTemp, bool create);

// The same from /run/user/<uid> and /tmp. $VARNOLI_RUNTIME_DIR stands in for the first and
// $VARNOLI_TEMP_DIR (or none) for the second, so that test runs never meet in the real place.
VARNOLI_CORE_EXPORT RuntimePlace runtimePlace(bool create);

// Of the place's folders, the one whose lock an instance holds; else place.dir.
VARNOLI_CORE_EXPORT QString instanceDirectoryOf(const RuntimePlace& place);

// The single-instance flag: an exclusive flock on "instance.lock" in the runtime directory. The
// kernel drops it with the process, also after a crash, so a stale file never blocks a start.
// Whether an instance holds the lock in runtimeDir. Asked without creating anything, through a
// shared lock taken and dropped at once, which an instance's start waits out (acquire retries).
VARNOLI_CORE_EXPORT bool instanceLockHeld(const QString& runtimeDir);

class VARNOLI_CORE_EXPORT InstanceLock {
public:
    enum class Result {
        Acquired,   // this process is the instance
        Busy,       // another process holds it
        Unavailable // no usable directory or file; the caller runs without single-instance
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result acquire(const QString& runtimeDir);
    // Called before each new try while another process holds the lock (tests).
    void setBusyRetryHookForTesting(std::function<void()> hook) { m_busyRetry = std::move(hook); }
    bool held() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
    std::function<void()> m_busyRetry;
};

} // namespace varnoli
