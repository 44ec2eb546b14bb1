#include "platform/qt_plugin_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace varnoli {

namespace {

bool isSafeFolder(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

bool isTrustedPluginFolder(const QString& entry) {
    if (entry.isEmpty() || !QDir::isAbsolutePath(entry)) {
        return false;
    }
    const QString folder = QDir(entry).canonicalPath();
    if (folder.isEmpty() || !isSafeFolder(folder)) {
        return false;
    }
    // Qt looks into the folder's subfolders, one per kind of plugin.
    const QStringList kinds = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& kind : kinds) {
        if (!isSafeFolder(QDir(folder).filePath(kind))) {
            return false;
        }
    }
    return true;
}

QStringList keepQtPluginsToSystemFolders() {
    const QString programDir =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
    const QString currentDir = QDir::current().canonicalPath();
    const bool userSet = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
    const QByteArray userValue = qgetenv("QT_PLUGIN_PATH");

    // Qt adds the program's folder again when the application is made, and keeps only what
    // was taken away from the paths before: so the folders not wanted must be among them
    // first. Qt reads them from QT_PLUGIN_PATH, as it does the user's own.
    QByteArray seeded = QFile::encodeName(programDir);
    if (!currentDir.isEmpty()) {
        seeded += ':' + QFile::encodeName(currentDir);
    }
    if (!userValue.isEmpty()) {
        seeded += ':' + userValue;
    }
    qputenv("QT_PLUGIN_PATH", seeded);
    const QStringList found = QCoreApplication::libraryPaths();
    if (userSet) {
        qputenv("QT_PLUGIN_PATH", userValue);
    } else {
        qunsetenv("QT_PLUGIN_PATH");
    }

    QStringList trusted;
    for (const QString& entry : QFile::decodeName(userValue).split(QLatin1Char(':'))) {
        if (isTrustedPluginFolder(entry)) {
            trusted << QDir(entry).canonicalPath();
        }
    }
    QStringList kept;
    const QString system = QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath)).canonicalPath();
    for (const QString& path : found) {
        if (path == programDir || path == currentDir) {
            continue;
        }
        if (path == system || trusted.contains(path)) {
            kept << path;
        }
    }
    QCoreApplication::setLibraryPaths(kept);
    return kept;
}

} // namespace varnoli
