/*
 * Decides by owner and write permissions whether a file may be used, then opens or reads it.
 * Reading and the readability test both go through openOwnFile, which resolves and checks the name
 * first and then judges the opened descriptor again. A separate, stricter check also walks the
 * folders above a file and opens nothing. Both ways take the owner from ownerOf, which looks in a
 * process-wide table before believing the file's status. That table has no lock, so filling or
 * clearing it must not overlap with a check in another thread.
 */
#include "store/safe_file.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace varnoli {

namespace {

// Keyed by device and inode, not by path, so an entry holds under whatever name the file is
// reached.
std::map<std::pair<dev_t, ino_t>, uid_t>& seenOwners() {
    static std::map<std::pair<dev_t, ino_t>, uid_t> owners;
    return owners;
}

uid_t ownerOf(const struct stat& st) {
    const auto& owners = seenOwners();
    if (owners.empty()) {
        return st.st_uid;
    }
    const auto it = owners.find({st.st_dev, st.st_ino});
    return it == owners.end() ? st.st_uid : it->second;
}

// A folder where others may create or replace files, like /tmp.
bool othersMayWrite(const QByteArray& folder) {
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0) {
        return true; // unknown: take the careful side
    }
    // Either bit is enough: 1777 and 0777 count as open to others, 0755 does not. Group write is
    // not looked at here.
    return (st.st_mode & (S_ISVTX | S_IWOTH)) != 0;
}

QByteArray folderOf(const QByteArray& name) {
    return QFile::encodeName(QFileInfo(QFile::decodeName(name)).absolutePath());
}

// 0 when the file with that status may be used, else the refusal.
int checkFile(const struct stat& st, const QByteArray& name) {
    if (!S_ISREG(st.st_mode)) {
        return kNotRegularFile;
    }
    // Another user's file is still accepted where others cannot write, such as one of root's in a
    // 0755 folder.
    if (ownerOf(st) != ::geteuid() && othersMayWrite(folderOf(name))) {
        return kForeignFile;
    }
    return 0;
}

} // namespace

// A missing file is no error here: error stays 0 and exists false, with the path unchanged.
FileTarget resolveOwnFile(const QString& path) {
    FileTarget target{path, false, 0};
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        target.error = errno == ENOENT ? 0 : errno;
        return target;
    }
    if (!S_ISLNK(st.st_mode)) {
        target.error = checkFile(st, name);
        // A refused file has exists false as well, so error must be looked at first to tell it
        // from a missing one.
        target.exists = target.error == 0;
        return target;
    }
    if (ownerOf(st) != ::geteuid()) {
        target.error = kForeignLink;
        return target;
    }
    char* real = ::realpath(name.constData(), nullptr);
    if (real == nullptr) {
        // A dangling link of the user's own: nothing to read, and nothing is created
        // through it.
        target.error = errno == ENOENT ? kDanglingLink : errno;
        return target;
    }
    const QByteArray realName(real);
    std::free(real);
    struct stat resolved {};
    if (::lstat(realName.constData(), &resolved) != 0) {
        target.error = errno;
        return target;
    }
    // Stricter than checkFile: behind a link, a regular file of another user is refused whatever
    // its folder allows. Other kinds fall through and get kNotRegularFile.
    if (S_ISREG(resolved.st_mode) && ownerOf(resolved) != ::geteuid()) {
        target.error = kForeignLink;
        return target;
    }
    target.error = checkFile(resolved, realName);
    // The caller gets the resolved name, which openOwnFile needs because it opens with O_NOFOLLOW.
    target.path = QFile::decodeName(realName);
    target.exists = target.error == 0;
    return target;
}

int openOwnFile(const QString& path, int flags, int* error) {
    int dummy = 0;
    int& err = error != nullptr ? *error : dummy;
    const FileTarget target = resolveOwnFile(path);
    if (target.error != 0 || !target.exists) {
        err = target.error != 0 ? target.error : ENOENT;
        return -1;
    }
    const QByteArray name = QFile::encodeName(target.path);
    int fd = -1;
    do {
        // O_NONBLOCK keeps the open from hanging if a FIFO now has this name. No mode is passed,
        // so flags must not contain O_CREAT.
        fd = ::open(name.constData(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // The name was already resolved, so a link found here appeared after the check.
        err = errno == ELOOP ? kForeignLink : errno;
        return -1;
    }
    // What was checked by name may have been swapped since; the open file decides.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        err = errno;
        ::close(fd);
        return -1;
    }
    if (const int refusal = checkFile(st, name); refusal != 0) {
        err = refusal;
        ::close(fd);
        return -1;
    }
    // Non-blocking mode was wanted for the open alone; the caller gets a descriptor with ordinary
    // blocking reads.
    const int fileFlags = ::fcntl(fd, F_GETFL);
    if (fileFlags < 0 || ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK) != 0) {
        err = errno;
        ::close(fd);
        return -1;
    }
    err = 0;
    return fd;
}

// A negative maxBytes means no limit. A longer file is cut at maxBytes without an error, and 0
// gives an empty array, not nullopt.
std::optional<QByteArray> readOwnFile(const QString& path, qint64 maxBytes, int* error) {
    int dummy = 0;
    int& err = error != nullptr ? *error : dummy;
    const int fd = openOwnFile(path, O_RDONLY, &err);
    if (fd < 0) {
        return std::nullopt;
    }
    QByteArray data;
    char buffer[65536];
    while (maxBytes < 0 || data.size() < maxBytes) {
        std::size_t want = sizeof buffer;
        if (maxBytes >= 0) {
            // With maxBytes 100000 and a full first read, the requests are 65536 and then 34464
            // bytes.
            want = std::min<std::size_t>(want, static_cast<std::size_t>(maxBytes - data.size()));
        }
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        data.append(buffer, static_cast<qsizetype>(n));
    }
    ::close(fd);
    return data;
}

bool isReadableOwnFile(const QString& path) {
    const int fd = openOwnFile(path, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

namespace {

int checkTrustedEntry(const struct stat& st) {
    if (ownerOf(st) != ::geteuid() && ownerOf(st) != 0) {
        return kForeignFile;
    }
    // Group write counts here too, and a sticky bit excuses nothing: 0755 passes, 0775 and 1777 do
    // not.
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? kOthersMayWrite : 0;
}

} // namespace

int checkTrustedFile(const QString& path, const QString& top, QString* culprit) {
    const auto refuse = [culprit](int error, const QByteArray& name) {
        if (culprit != nullptr) {
            *culprit = QFile::decodeName(name);
        }
        return error;
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        return refuse(errno, name);
    }
    if (!S_ISREG(st.st_mode)) {
        return refuse(kNotRegularFile, name);
    }
    if (const int error = checkTrustedEntry(st)) {
        return refuse(error, name);
    }
    // The folders as they really are: a linked folder is judged by its target and the
    // target's folders.
    char* real = ::realpath(folderOf(name).constData(), nullptr);
    if (real == nullptr) {
        return refuse(errno, folderOf(name));
    }
    QByteArray folder(real);
    std::free(real);
    // Stays the file's own folder when top cannot be resolved, so the walk ends after that one.
    QByteArray last = folder;
    if (char* realTop = ::realpath(QFile::encodeName(top).constData(), nullptr)) {
        last = realTop;
        std::free(realTop);
    }
    // A common prefix is not enough: "/opt/appdata" starts with "/opt/app", but the next character
    // is 'd', not '/', so it is not below it.
    if (!folder.startsWith(last) ||
        (folder.size() > last.size() && last != "/" && folder.at(last.size()) != '/')) {
        last = "/"; // not below top: every folder up to the root
    }
    for (;;) {
        if (::stat(folder.constData(), &st) != 0) {
            return refuse(errno, folder);
        }
        if (const int error = checkTrustedEntry(st)) {
            return refuse(error, folder);
        }
        // Compared after the check, so the last folder is judged as well.
        if (folder == last || folder == "/") {
            return 0;
        }
        const qsizetype slash = folder.lastIndexOf('/');
        // "/opt/app" becomes "/opt", then "/"; keeping one character stops the name from becoming
        // empty.
        folder.truncate(slash > 0 ? slash : 1);
    }
}

void setSeenOwner(const QString& path, uid_t uid) {
    struct stat st {};
    // lstat records a link itself, not its target; a path that cannot be read leaves the table as
    // it was.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        seenOwners()[{st.st_dev, st.st_ino}] = uid;
    }
}

void clearSeenOwners() {
    seenOwners().clear();
}

} // namespace varnoli
