/*
 * Finds plugin files, checks them without loading them, and then loads them. moduleFolders gives
 * the places in order of preference, checkModule picks the first file there that fits, and
 * loadModule takes that result and writes its own failure into the same ModuleCheck. The sound
 * plugin goes through both steps once per process, and its outcome, good or bad, is kept in a
 * static.
 */
#include "platform/modules.h"

#include "store/safe_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QLibrary>
#include <QPluginLoader>
#include <cstring>

namespace varnoli {

QList<ModuleFolder> moduleFolders() {
    // With the program in /opt/x/bin, the first entry is that folder with itself as top, and the
    // second has /opt/x as top. cleanPath resolves the ".." in the text of the path alone, without
    // following links.
    const QString dir = QCoreApplication::applicationDirPath();
    // An installation's folder is judged from the prefix that holds both the program's
    // folder and the library folder.
    const QString installed = QDir::cleanPath(dir + QStringLiteral("/" VARNOLI_MODULE_DIR));
    return {{dir, dir}, {installed, QDir::cleanPath(dir + QStringLiteral("/.."))}};
}

QStringList moduleDirectories() {
    QStringList dirs;
    for (const ModuleFolder& folder : moduleFolders()) {
        dirs.append(folder.path);
    }
    return dirs;
}

namespace {

// Turns a result of checkTrustedFile into a German sentence. Codes other than the three named are
// taken as errno values. The culprit is named separately, since it is reported apart from the
// file.
QString refusal(const QString& file, int error, const QString& culprit) {
    const QString name = QDir::toNativeSeparators(culprit);
    switch (error) {
    case kForeignFile:
        return QStringLiteral("%1 wird nicht geladen, weil %2 einem anderen Benutzer gehört.")
            .arg(file, name);
    case kOthersMayWrite:
        return QStringLiteral("%1 wird nicht geladen, weil auch andere Benutzer %2 ändern dürfen.")
            .arg(file, name);
    case kNotRegularFile:
        return QStringLiteral("%1 wird nicht geladen, weil %2 keine gewöhnliche Datei ist.")
            .arg(file, name);
    default:
        return QStringLiteral("%1 wird nicht geladen: %2 (%3).")
            .arg(file, QString::fromLocal8Bit(std::strerror(error)), name);
    }
}

} // namespace

ModuleCheck checkModule(const QList<ModuleFolder>& folders, const QString& fileName,
                        const QString& iid) {
    // Keeps the first file found that did not fit. A later folder can still supply one that fits;
    // failing that, the reason given is that of the preferred place.
    ModuleCheck first;
    for (const ModuleFolder& folder : folders) {
        ModuleCheck check{folder.path + u'/' + fileName, {}};
        if (!QFileInfo::exists(check.path)) {
            continue;
        }
        QString culprit;
        // This comes before the metadata is read, so a refused file is not even opened by
        // QPluginLoader.
        if (const int error = checkTrustedFile(check.path, folder.top, &culprit)) {
            check.problem = refusal(fileName, error, culprit);
        } else {
            // Read from the file without loading it.
            const QJsonObject meta = QPluginLoader(check.path).metaData();
            const QString found = meta.value(QLatin1String("IID")).toString();
            const QJsonValue value =
                meta.value(QLatin1String("MetaData")).toObject().value(QLatin1String("version"));
            // Plugins of before the derived versions carry a number.
            const QString version =
                value.isString() ? value.toString() : QString::number(value.toInt(-1));
            // The last part of the id is the expected version: "a/b/3" asks for "3". A metadata
            // version given as the number 3 becomes "3" and matches, while a missing one becomes
            // "-1".
            const QString wanted = iid.section(u'/', -1);
            if (found != iid || version != wanted) {
                check.problem =
                    QStringLiteral("%1 passt nicht zu diesem Programm (Schnittstelle „%2“, "
                                   "Version %3; nötig ist „%4“, Version %5).")
                        .arg(fileName, found.isEmpty() ? QStringLiteral("keine") : found, version,
                             iid, wanted);
            }
        }
        if (check.problem.isEmpty()) {
            return check;
        }
        if (first.path.isEmpty()) {
            first = check;
        }
    }
    // The path is still empty only if the file was in none of the folders, so this is the one
    // result with a problem and no path.
    if (first.path.isEmpty()) {
        first.problem = QStringLiteral("%1 fehlt neben dem Programm.").arg(fileName);
    }
    return first;
}

QObject* loadModule(ModuleCheck& check) {
    // Nothing is loaded for a check that already carries a problem, so that text reaches the
    // caller unchanged.
    if (!check.problem.isEmpty()) {
        return nullptr;
    }
    // The full path, so that neither Qt nor the dynamic loader searches anywhere; every
    // symbol bound now, so that a plugin that does not fit fails here and not in a call.
    auto* loader = new QPluginLoader(check.path);
    loader->setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
    if (QObject* instance = loader->instance()) {
        return instance; // the loader is kept with the plugin
    }
    // The error text belongs to the loader and has to be fetched before the loader is deleted.
    check.problem = QStringLiteral("%1 lässt sich nicht laden: %2")
                        .arg(QFileInfo(check.path).fileName(), loader->errorString());
    delete loader;
    return nullptr;
}

namespace {

struct LoadedSound {
    ModuleCheck check;
    SoundPlugin* plugin = nullptr;
};

const LoadedSound& loadedSound() {
    // Initialised at the first call and kept, a failure included: a plugin put in place later is
    // not picked up while the program runs.
    static const LoadedSound sound = [] {
        LoadedSound loaded;
        loaded.check = checkModule(moduleFolders(), QLatin1String(kSoundModuleFile),
                                   QStringLiteral(VARNOLI_SOUND_PLUGIN_IID));
        loaded.plugin = qobject_cast<SoundPlugin*>(loadModule(loaded.check));
        // Without a problem from the check or the load, a null here means that the plugin's object
        // does not implement SoundPlugin.
        if (loaded.plugin == nullptr && loaded.check.problem.isEmpty()) {
            loaded.check.problem =
                QStringLiteral("%1 passt nicht zu diesem Programm.").arg(kSoundModuleFile);
        }
        return loaded;
    }();
    return sound;
}

} // namespace

SoundPlugin* soundModule() {
    return loadedSound().plugin;
}

ModuleCheck soundModuleCheck() {
    // Looks at the files afresh on each call and loads nothing, so asking does not bring in the
    // plugin's libraries.
    return checkModule(moduleFolders(), QLatin1String(kSoundModuleFile),
                       QStringLiteral(VARNOLI_SOUND_PLUGIN_IID));
}

} // namespace varnoli
