#include "store/places.h"

#include "store/safe_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace varnoli {

namespace {

Places& overrides() {
    static Places places;
    return places;
}

QString executableDir() {
    if (!overrides().executableDir.isEmpty()) {
        return overrides().executableDir;
    }
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    // Tools and tests may run without an application object.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
        .absolutePath();
}

QString dataDir() {
    if (!overrides().dataDir.isEmpty()) {
        return overrides().dataDir;
    }
    // A relative $XDG_DATA_HOME is to be ignored, as every desktop program does.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return QDir(base).filePath(QStringLiteral("varnoli"));
}

bool isPortableCopy(const QString& dir) {
    if (dir.isEmpty()) {
        return false;
    }
    for (const char* name : {kPortableMarkerFileName, kProfileFileName, kDefaultLogFileName}) {
        if (QFileInfo(QDir(dir).filePath(QString::fromLatin1(name))).isFile()) {
            return true;
        }
    }
    return false;
}

// Like mkdir -p, but what it creates only the user may enter: the folder holds the call log.
void makePrivatePath(const QString& dir) {
    if (QFileInfo(dir).isDir()) {
        return;
    }
    const QString parent = QFileInfo(dir).path();
    if (parent != dir) {
        makePrivatePath(parent);
    }
    ::mkdir(QFile::encodeName(dir).constData(), 0700);
}

QString stripTrailingSlash(QString dir) {
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) {
        dir.chop(1);
    }
    return dir;
}

} // namespace

void setPlaces(const Places& places) {
    overrides() = places;
}

QString programDirectory() {
    const QString fromEnv = qEnvironmentVariable("VARNOLI_PROGRAM_DIR");
    if (!fromEnv.isEmpty()) {
        const QString dir = QDir(fromEnv).absolutePath();
        QDir().mkpath(dir);
        return stripTrailingSlash(dir);
    }
    const QString exeDir = executableDir();
    if (isPortableCopy(exeDir)) {
        return stripTrailingSlash(QDir(exeDir).absolutePath());
    }
    const QString own = stripTrailingSlash(QDir::cleanPath(QDir(dataDir()).absolutePath()));
    makePrivatePath(own);
    return own;
}

QString inProgramDirectory(const QString& name) {
    return programDirectory() + QLatin1Char('/') + name;
}

QString findBesideProgram(const QString& name) {
    QString candidate = name;
    if (!overrides().currentDir.isEmpty() && QDir::isRelativePath(name)) {
        candidate = QDir(overrides().currentDir).filePath(name);
    }
    // The same rule as every read: a FIFO or a foreign link here does not count.
    if (!name.isEmpty() && isReadableOwnFile(candidate)) {
        return candidate;
    }
    return inProgramDirectory(name);
}

QString findDataFile(const QString& name) {
    return findBesideProgram(name);
}

} // namespace varnoli
