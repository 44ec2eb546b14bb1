#include "store/places.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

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
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : base)
        .filePath(QStringLiteral("varnoli"));
}

bool isWritableDir(const QString& dir) {
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        return false;
    }
    // access() asks the kernel, so ACLs, read-only mounts and root all come out right.
    return ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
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
    if (isWritableDir(exeDir)) {
        return stripTrailingSlash(QDir(exeDir).absolutePath());
    }
    const QString fallback = QDir(dataDir()).absolutePath();
    QDir().mkpath(fallback);
    return stripTrailingSlash(fallback);
}

QString inProgramDirectory(const QString& name) {
    return programDirectory() + QLatin1Char('/') + name;
}

QString findBesideProgram(const QString& name) {
    QString candidate = name;
    if (!overrides().currentDir.isEmpty() && QDir::isRelativePath(name)) {
        candidate = QDir(overrides().currentDir).filePath(name);
    }
    QFile file(candidate);
    if (!name.isEmpty() && QFileInfo(candidate).isFile() && file.open(QIODevice::ReadOnly)) {
        return candidate;
    }
    return inProgramDirectory(name);
}

} // namespace varnoli
