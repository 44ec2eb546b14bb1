#pragma once

#include "engine/export.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

namespace varnoli {

struct [[nodiscard]] WriteResult {
    bool ok = true;
    int error = 0; // errno of the first failure, or one of the refusals of store/safe_file.h
    explicit operator bool() const { return ok; }
};

// The random part of a temporary's name: a 64-bit number in base 36 (0-9, a-z), zero-padded to
// this many characters, so that only names of exactly this form are ever taken for one.
inline constexpr qsizetype kTemporaryRandomLength = 13;

// Replaces the file at path with bytes, or leaves it as it was: the bytes go to a new
// temporary file in the same folder ("<target>.<random>~", flocked from its creation) with
// unbuffered, checked writes, are synced and their size compared, then the temporary file
// is renamed over the target and the folder synced.
// Any failure before the rename removes the temporary file and keeps the old one. A new file
// gets the mode 0666 less the umask, a replaced one keeps its mode. The target follows the
// rule of store/safe_file.h: a link that may be followed is written through to its target.
// Only a failed sync of the folder comes after the rename: the new contents are then in
// place but not known to be on the disk, and the failure is reported all the same.
VARNOLI_CORE_EXPORT WriteResult writeFileVerified(const QString& path, QByteArrayView bytes);

struct WriteOptions {
    // The rename fails with EEXIST instead of replacing a file that is there.
    bool noReplace = false;
    // The new file's exclusive flock (taken when it is created) is kept: its descriptor is
    // handed over here instead of closed, so that the file is never in place unlocked.
    int* keepLocked = nullptr;
    // false: the folder is not synced after the rename, so the new name may not last a power
    // cut yet; the caller syncs the folder (or has a later verified write there do it) before
    // anything depends on it.
    bool syncFolder = true;
};
WriteResult writeFileVerified(const QString& path, QByteArrayView bytes,
                              const WriteOptions& options);

// The target's name when name is exactly of the temporaries' form "<target>.<random>~",
// else an empty view.
QStringView temporaryTargetOf(QStringView name);
// Whether the file at path may be removed as a left temporary of ours: a regular file (no
// link) that belongs to this user.
bool isLeftTemporaryCandidate(const QString& path);

// Removes what writes cut short by a kill left beside each target: "<target>.<random>~",
// never renamed into place. A temporary is locked from its creation until its rename, so
// one that a running program still writes stays; so do files that are not the user's own,
// links and names that only look alike ("varnoli.ini.orig~").
void removeLeftTemporariesOf(const QStringList& targets);

// Syncs the folder itself, so that a rename or a removal in it outlasts a power cut; 0, or
// the errno. A file system that cannot sync a folder is no failure.
int syncFolderAt(const QByteArray& folder);

// The reason for a failure in German, to follow "Die Datei %s konnte nicht gespeichert
// werden: ", e.g. "kein Platz auf dem Datenträger".
VARNOLI_CORE_EXPORT QString writeErrorReason(int error);

// The steps of a verified write in their order; Write comes once per write call.
enum class WriteStep { Create, Write, Sync, Rename, FolderSync };

// Test seam: called before each step. 0 lets the step run; an errno makes the step fail
// with it as the system call would (EINTR is retried like a real interruption);
// kShortWriteFault makes a Write step write only part of what it was given.
inline constexpr int kShortWriteFault = -1;
using WriteFaultHook = std::function<int(WriteStep)>;
VARNOLI_CORE_EXPORT void setWriteFaultHook(WriteFaultHook hook);

} // namespace varnoli
