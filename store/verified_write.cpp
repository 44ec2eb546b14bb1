/*
 * Replaces files by way of a temporary beside the target and clears away temporaries that were
 * never renamed. A write resolves the target, creates and locks the temporary, fills and syncs it,
 * checks its size, renames it and, unless told otherwise, syncs the folder. The cleanup recognises
 * temporaries by their exact name form and leaves those whose lock it cannot get. Errors travel as
 * errno values, so errno is saved before any closing or unlinking can change it. One process-wide
 * hook can make the single steps fail.
 */
#include "store/verified_write.h"

#include "store/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnoli {

namespace {

WriteFaultHook& faultHook() {
    static WriteFaultHook hook;
    return hook;
}

// 0 when the step may run, else the errno it fails with (errno is set too).
int injected(WriteStep step) {
    if (!faultHook()) {
        return 0;
    }
    // Only a positive result is an errno. The negative kShortWriteFault leaves errno alone, which
    // is why the callers test for > 0.
    const int error = faultHook()(step);
    if (error > 0) {
        errno = error;
    }
    return error;
}

// The call must return a negative value and set errno when it fails. The errno of the last attempt
// is still in place on return.
int retryInterrupted(const std::function<int()>& call) {
    int rc = 0;
    do {
        rc = call();
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// Every byte written or the errno of the failure; short writes go on where they stopped.
int writeAll(int fd, const char* data, std::size_t size) {
    // With size 0 the loop never runs: neither the hook nor write is called, and the result is
    // success.
    std::size_t done = 0;
    while (done < size) {
        std::size_t chunk = size - done;
        const int fault = injected(WriteStep::Write);
        if (fault == EINTR) {
            continue;
        }
        if (fault > 0) {
            return fault;
        }
        if (fault == kShortWriteFault) {
            // With 10 bytes left 5 are written. With 1 left the half is 0, and the lower bound of
            // 1 keeps that from ending as the EIO of a write without progress.
            chunk = std::max<std::size_t>(1, chunk / 2);
        }
        const ssize_t n = ::write(fd, data + done, chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return EIO; // a write that makes no progress would loop for ever
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// A new temporary beside the target, locked from its creation so that a start that removes
// what killed writes left (removeLeftTemporariesOf) can tell it from a live one.
int createTemporary(const QByteArray& target, QByteArray& tempName) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // 13 digits of base 36 hold every 64-bit number, so the padding always gives the full
        // length: 35 becomes twelve zeros and a "z". temporaryTargetOf relies on this form.
        tempName = target + '.' +
                   QByteArray::number(QRandomGenerator::global()->generate64(), 36)
                       .rightJustified(kTemporaryRandomLength, '0') +
                   "~";
        if (const int fault = injected(WriteStep::Create); fault > 0) {
            return -1;
        }
        // O_EXCL makes the open fail on a name that exists, even as a link, so no other file is
        // ever opened and overwritten here.
        const int fd = retryInterrupted([&] {
            return ::open(tempName.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
        });
        if (fd < 0) {
            // Only a taken name is worth another try; a missing folder or a lack of permission
            // would fail the same way under each name.
            if (errno != EEXIST) {
                return -1;
            }
            continue;
        }
        // Between the creation and the lock a cleanup may have taken the file for a left one:
        // it then holds the lock or has removed the name, and another name is taken.
        struct stat st {};
        // The link count is read after the lock is taken. The other way round, a cleanup could
        // lock, unlink and close the file between the two, and the write would go on in a file
        // without a name.
        if (retryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0 &&
            ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

int syncFolder(const QByteArray& folder) {
    if (const int fault = injected(WriteStep::FolderSync); fault > 0) {
        return fault;
    }
    return syncFolderAt(folder);
}

int renameInto(const QByteArray& from, const QByteArray& to, bool noReplace) {
    if (!noReplace) {
        return ::rename(from.constData(), to.constData());
    }
    // The check for an existing target and the rename are one step in the kernel, so a file that
    // appears at the last moment is not replaced; the call then fails with EEXIST.
    const int rc =
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
        // A file system without that rename: a second name that fails when taken instead.
        if (::link(from.constData(), to.constData()) != 0) {
            return -1;
        }
        ::unlink(from.constData());
        return 0;
    }
    return rc;
}

WriteResult failed(int error) {
    // A failed result never carries 0, which would read as no error.
    return WriteResult{false, error == 0 ? EIO : error};
}

} // namespace

int syncFolderAt(const QByteArray& folder) {
    const int fd = retryInterrupted(
        [&] { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    // Some file systems cannot sync a folder; that is not a failure of the write.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) {
        // Saved here because the close below may change errno.
        error = errno;
    }
    ::close(fd);
    return error;
}

// Replaces the hook set before; an empty one ends the injection, since injected() then lets each
// step run.
void setWriteFaultHook(WriteFaultHook hook) {
    faultHook() = std::move(hook);
}

WriteResult writeFileVerified(const QString& path, QByteArrayView bytes) {
    return writeFileVerified(path, bytes, WriteOptions{});
}

WriteResult writeFileVerified(const QString& path, QByteArrayView bytes,
                              const WriteOptions& options) {
    // Resolved before anything is created, so that the temporary lies beside the real file. A
    // rename onto a link would replace the link itself, and a rename works only within one file
    // system.
    const FileTarget target = resolveOwnFile(path);
    if (target.error != 0) {
        return failed(target.error);
    }
    const QByteArray targetName = QFile::encodeName(target.path);
    const QByteArray folder = QFile::encodeName(QFileInfo(target.path).absolutePath());

    struct stat old {};
    // A target that does not exist gives false, and the temporary keeps the mode it was created
    // with.
    const bool replacing = ::stat(targetName.constData(), &old) == 0 && S_ISREG(old.st_mode);

    QByteArray tempName;
    const int fd = createTemporary(targetName, tempName);
    if (fd < 0) {
        return failed(errno);
    }
    // For failures while fd is open. The error is passed by value, so the close and the unlink
    // cannot change what is reported.
    const auto discard = [&](int error) {
        ::close(fd);
        ::unlink(tempName.constData());
        return failed(error);
    };
    // Set before the first byte is written: with a umask of 022, the contents of a 0600 file would
    // otherwise lie in a 0644 one during the write. The mask drops the file type bits of st_mode.
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) {
        return discard(errno);
    }
    if (const int error = writeAll(fd, bytes.data(), static_cast<std::size_t>(bytes.size()));
        error != 0) {
        return discard(error);
    }
    // The contents must reach the disk before the rename, or a power cut could leave the target's
    // name on incomplete data. An injected fault has set errno too, so discard reports either
    // kind.
    if (injected(WriteStep::Sync) > 0 || ::fsync(fd) != 0) {
        return discard(errno);
    }
    struct stat written {};
    if (::fstat(fd, &written) != 0) {
        return discard(errno);
    }
    if (written.st_size != static_cast<off_t>(bytes.size())) {
        // No call failed here, so errno says nothing and EIO stands in.
        return discard(EIO);
    }
    // The close is checked because some file systems report a failed write only then. discard is
    // not used on this path, as it would close the descriptor a second time.
    if (options.keepLocked == nullptr && ::close(fd) != 0) {
        const int error = errno;
        ::unlink(tempName.constData());
        return failed(error);
    }
    if (injected(WriteStep::Rename) > 0 ||
        renameInto(tempName, targetName, options.noReplace) != 0) {
        const int error = errno;
        // Without keepLocked the descriptor is already closed at this point.
        if (options.keepLocked != nullptr) {
            ::close(fd);
        }
        ::unlink(tempName.constData());
        return failed(error);
    }
    // Handed over before the folder sync, so a caller also owns an open descriptor when only that
    // sync fails. After any earlier failure *keepLocked is unchanged.
    if (options.keepLocked != nullptr) {
        *options.keepLocked = fd;
    }
    if (!options.syncFolder) {
        return {};
    }
    if (const int error = syncFolder(folder); error != 0) {
        return failed(error);
    }
    return {};
}

QStringView temporaryTargetOf(QStringView name) {
    constexpr qsizetype tail = kTemporaryRandomLength + 2; // ".", the random part, "~"
    // The tail is 15 characters, and a name of just that length has no target.
    // "a.ini.0000000000abc~" has 20, with the dot at index 5, and gives "a.ini".
    // "varnoli.ini.orig~" has 17, and index 2 holds an "r", so it is refused.
    if (name.size() <= tail || name[name.size() - tail] != u'.' || !name.endsWith(u'~')) {
        return {};
    }
    const QStringView random = name.sliced(name.size() - tail + 1, kTemporaryRandomLength);
    if (!std::all_of(random.begin(), random.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
        })) {
        return {};
    }
    // The result is a view into name and lasts only as long as the text behind it.
    return name.chopped(tail);
}

bool isLeftTemporaryCandidate(const QString& path) {
    struct stat st {};
    // lstat looks at the name itself, so a link is refused even when it points to a regular file.
    // A path that cannot be examined is refused as well.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid();
}

void removeLeftTemporariesOf(const QStringList& targets) {
    // Grouped by folder, so that each folder is listed once however many targets lie in it.
    QMap<QString, QStringList> byFolder;
    for (const QString& target : targets) {
        const QFileInfo info(target);
        QStringList& names = byFolder[info.absolutePath()];
        if (!names.contains(info.fileName())) {
            names << info.fileName();
        }
    }
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        const QDir folder(it.key());
        // Hidden entries are needed because the temporary of a target with a leading dot begins
        // with a dot too.
        const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& entry : entries) {
            const QStringView target = temporaryTargetOf(entry);
            if (target.isEmpty() || !it.value().contains(target)) {
                continue;
            }
            const QString path = folder.filePath(entry);
            if (!isLeftTemporaryCandidate(path)) {
                continue;
            }
            const int fd = openOwnFile(path, O_RDONLY);
            // A temporary that cannot be opened, perhaps because it has just been renamed or
            // removed, is passed over; the cleanup reports no failures.
            if (fd < 0) {
                continue;
            }
            // A write under way holds the lock of its temporary until it is renamed.
            if (retryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
                ::unlink(QFile::encodeName(path).constData());
            }
            ::close(fd);
        }
    }
}

QString writeErrorReason(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("kein Platz auf dem Datenträger");
    case EACCES:
    case EPERM:
        return QStringLiteral("keine Berechtigung");
    case EROFS:
        return QStringLiteral("der Datenträger ist schreibgeschützt");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("der Ordner existiert nicht");
    case EFBIG:
        return QStringLiteral("die Datei ist zu groß");
    case ENAMETOOLONG:
        return QStringLiteral("der Name ist zu lang");
    // EWOULDBLOCK is what a non-blocking flock gives while another descriptor holds the lock.
    case EWOULDBLOCK:
    case ETIMEDOUT:
        return QStringLiteral("die Datei ist von einem anderen Programm gesperrt");
    case kNotRegularFile:
        return QStringLiteral("das ist keine gewöhnliche Datei");
    case kForeignLink:
        return QStringLiteral(
            "die symbolische Verknüpfung oder ihr Ziel gehört einem anderen Benutzer");
    case kDanglingLink:
        return QStringLiteral("die symbolische Verknüpfung zeigt auf keine vorhandene Datei");
    case kForeignFile:
        return QStringLiteral("die Datei gehört einem anderen Benutzer");
    default:
        // The number stays in the text, so that an error without wording of its own can still be
        // told apart.
        return QStringLiteral("Fehler %1 (%2)")
            .arg(error)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace varnoli
