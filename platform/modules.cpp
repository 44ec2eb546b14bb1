#include "platform/modules.h"

#include <QCoreApplication>
#include <QLibrary>

namespace varnoli {

namespace {

// Beside the program first (a build folder, a portable copy), then where an installation keeps
// them relative to the program.
QFunctionPointer resolveEntry(const char* fileName, const char* entry) {
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QString::fromLatin1(fileName);
    for (const QString& path :
         {dir + u'/' + name, dir + QStringLiteral("/" VARNOLI_MODULE_DIR "/") + name}) {
        // Never unloaded: objects made by the module live until the program ends.
        auto* library = new QLibrary(path);
        if (library->load()) {
            if (QFunctionPointer f = library->resolve(entry)) {
                return f;
            }
            library->unload();
        }
        delete library;
    }
    return nullptr;
}

} // namespace

const SoundModule* soundModule() {
    static const SoundModule* module = [] {
        const auto entry = reinterpret_cast<VarnoliSoundModuleEntry>(
            resolveEntry("libvarnoli-sound.so", "varnoli_sound_module"));
        return entry ? entry() : nullptr;
    }();
    return module;
}

const RemoteModule* remoteModule() {
    static const RemoteModule* module = [] {
        const auto entry = reinterpret_cast<VarnoliRemoteModuleEntry>(
            resolveEntry("libvarnoli-remote.so", "varnoli_remote_module"));
        return entry ? entry() : nullptr;
    }();
    return module;
}

} // namespace varnoli
