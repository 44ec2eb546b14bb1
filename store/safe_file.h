#pragma once

#include "engine/export.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace varnoli {

// The one rule for every file the program opens by a name it did not choose itself (in the
// current directory, beside the program, a name from the command line):
// - only regular files: a FIFO, device, socket or folder cannot be opened, and nothing
//   blocks on one;
// - a symbolic link is followed only when the link and its target are the user's own;
// - in a folder that others may write to (sticky or world-writable), a file that belongs to
//   another user is neither read nor written.
// A refusal gives one of these errors, which writeErrorReason() names.
inline constexpr int kNotRegularFile = 0x10001;
inline constexpr int kForeignLink = 0x10002;
inline constexpr int kForeignFile = 0x10003;
// The user's own link whose target does not exist: nothing is read, nor created through it.
inline constexpr int kDanglingLink = 0x10005;

// The file that a name stands for after the rule: the name itself, or the target of a link
// that may be followed. error is 0 when the file may be used (exists says whether it is
// there yet) and the reason otherwise.
struct FileTarget {
    QString path;
    bool exists = false;
    int error = 0;
};
FileTarget resolveOwnFile(const QString& path);

// Opens an existing file under the rule (flags: O_RDONLY or O_RDWR, O_CLOEXEC is added),
// never blocking: the open is non-blocking, the opened file is checked with fstat, then
// made blocking again. -1 with *error set (an errno or one of the errors above) when it
// cannot be used.
int openOwnFile(const QString& path, int flags, int* error = nullptr);

// The whole file, or its first maxBytes when maxBytes >= 0; nullopt when it cannot be
// opened or read.
std::optional<QByteArray> readOwnFile(const QString& path, qint64 maxBytes = -1,
                                      int* error = nullptr);

// Whether a file of that name may be opened for reading.
bool isReadableOwnFile(const QString& path);

// Code the program loads (its modules) comes only from a file that nobody but the user or
// root can have put or changed there: the file (no link) and every folder from its own up
// to and including top (its real path) belong to the user or root and are writable neither
// by the group nor by others. 0 when it may be loaded, else the refusal (an errno value,
// kNotRegularFile, kForeignFile or kOthersMayWrite) with *culprit set to the file or folder.
inline constexpr int kOthersMayWrite = 0x10004;
int checkTrustedFile(const QString& path, const QString& top, QString* culprit = nullptr);

// For tests: the file or link at path counts as uid's in every check above, as if chown had
// given it away, so that the owner cases run as any user; clearSeenOwners() ends that.
VARNOLI_CORE_EXPORT void setSeenOwner(const QString& path, uid_t uid);
VARNOLI_CORE_EXPORT void clearSeenOwners();

} // namespace varnoli
