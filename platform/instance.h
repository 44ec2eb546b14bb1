#pragma once

#include "engine/export.h"

#include <QString>

namespace varnoli {

// True when path is a real directory (no symlink) owned by this user with no group or other
// access; only then may the lock and the remote socket live there.
bool isPrivateDirectory(const QString& path);

// The per-user runtime directory: <xdgRuntimeDir>/varnoli when both are private directories
// of ours, else (as without xdgRuntimeDir) <tempDir>/varnoli-<uid>. When that one is not ours
// (another user made it first, or its mode lets others in), <programDir>/run instead, and from then
// on always that one while it exists, so that nobody can split the guard by removing their folder
// between two starts. With create, a missing directory is made with mode 0700. Gives an empty
// string when no candidate passes the owner/mode check, so that nobody else's files are ever
// trusted.
QString runtimeDirectoryFor(const QString& xdgRuntimeDir, const QString& tempDir,
                            const QString& programDir, bool create);

// The same from $XDG_RUNTIME_DIR, the system's temporary directory and the program directory.
VARNOLI_CORE_EXPORT QString runtimeDirectory(bool create);

// The single-instance flag: an exclusive flock on "instance.lock" in the runtime directory. The
// kernel drops it with the process, also after a crash, so a stale file never blocks a start.
// Whether an instance holds the lock in runtimeDir. Asked without creating anything, through a
// shared lock taken and dropped at once, which an instance's start waits out (acquire retries).
bool instanceLockHeld(const QString& runtimeDir);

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
    bool held() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};

} // namespace varnoli
