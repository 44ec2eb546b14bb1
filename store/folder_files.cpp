#include "store/folder_files.h"

#include "store/call_journal.h"
#include "store/safe_file.h"
#include "store/verified_write.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace varnoli {

namespace {

// Best effort: a failed sync only costs the change its lasting over a power cut, which
// nobody could mend here.
void syncFolderOf(const QString& path) {
    static_cast<void>(syncFolderAt(QFile::encodeName(QFileInfo(path).absolutePath())));
}

// A name filter where "*" stands for any run of characters and case does not count, as in
// QDir's; QDir itself would compile a regular expression for it at every start.
bool nameMatches(QStringView name, QStringView pattern) {
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p].toCaseFolded() == name[n].toCaseFolded()) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') {
        ++p;
    }
    return p == pattern.size();
}

} // namespace

QStringList filesMatching(const QString& dir, const QStringList& patterns, QDir::SortFlags sort) {
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, sort);
    names.removeIf([&patterns](const QString& name) {
        return std::none_of(patterns.begin(), patterns.end(),
                            [&name](const QString& pattern) { return nameMatches(name, pattern); });
    });
    return names;
}

void removeLeftTemporaries(const QString& dir) {
    const QDir folder(dir);
    const QStringList names =
        filesMatching(dir, {QStringLiteral("*.lauf.*~"), QStringLiteral("*.neu.*~")}, QDir::NoSort);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        // Only regular files of our own, as the verified write makes them, and none that a
        // running program is still writing: a journal's new file is locked from its start, a
        // side file is written under the lock of its log.
        // "<target>.<random>~", the target a journal or "<log>.neu".
        const QString target = temporaryTargetOf(name).toString();
        const bool isSide = target.endsWith(QStringLiteral(".neu"));
        if (!isSide && !target.endsWith(QLatin1String(kJournalSuffix))) {
            continue;
        }
        if (!isLeftTemporaryCandidate(path)) {
            continue;
        }
        const QString lockPath = isSide ? folder.filePath(target.chopped(4)) : path;
        int error = 0;
        const int lock = openOwnFile(lockPath, O_RDONLY, &error);
        if (lock < 0 && !(isSide && error == ENOENT)) {
            continue;
        }
        const bool free = lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) == 0;
        if (free) {
            ::unlink(QFile::encodeName(path).constData());
        }
        if (lock >= 0) {
            ::close(lock);
        }
    }
}

bool removeSyncing(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) != 0 && errno != ENOENT) {
        return false;
    }
    syncFolderOf(path);
    return true;
}

QString moveAside(const QString& path) {
    const QByteArray from = QFile::encodeName(path);
    for (int n = 0; n < 100; ++n) {
        QString target = path + QLatin1String(kDefectSuffix);
        if (n > 0) {
            target += QLatin1Char('.') + QString::number(n);
        }
        const QByteArray to = QFile::encodeName(target);
        int rc =
            ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) {
            // A file system without that rename: a new name that fails when taken instead.
            rc = ::link(from.constData(), to.constData());
            if (rc == 0) {
                ::unlink(from.constData());
            }
        }
        if (rc == 0) {
            syncFolderOf(path);
            return target;
        }
        if (errno != EEXIST) {
            return QString();
        }
    }
    return QString();
}

} // namespace varnoli
