#include "platform/modules.h"

#include <QCoreApplication>
#include <QLibrary>

namespace varnoli {

QStringList moduleDirectories() {
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir, dir + QStringLiteral("/" VARNOLI_MODULE_DIR)};
}

QFunctionPointer resolveModuleEntry(const QStringList& dirs, const char* fileName,
                                    const char* entry) {
    const QString name = QString::fromLatin1(fileName);
    for (const QString& dir : dirs) {
        auto* library = new QLibrary(dir + u'/' + name);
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

namespace {

QFunctionPointer resolveEntry(const char* fileName, const char* entry) {
    return resolveModuleEntry(moduleDirectories(), fileName, entry);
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

} // namespace varnoli
