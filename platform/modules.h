#pragma once

// The parts that need large Qt libraries, Multimedia for the beep and Charts for the insight
// windows, are Qt plugins loaded on first need, so that start-up loads neither. A plugin holds
// only its own part: the code of engine, store and platform it uses is the core library's,
// which the program uses too. Each plugin's interface is a header of its own
// (platform/sound_interface.h, dialogs/insight_interface.h); its interface id ends in the
// version the build derives from that header, and its metadata ("version") carries the same;
// both are read before the file is loaded.

#include "engine/export.h"
#include "platform/sound_interface.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace varnoli {

inline constexpr char kSoundModuleFile[] = "libvarnoli-sound.so";

// A folder that may hold modules, and the folder up to which its path must be safe.
struct ModuleFolder {
    QString path;
    QString top;
};

// Where modules are looked for: beside the program first (a build folder, a portable copy),
// then where an installation keeps them relative to the program.
VARNOLI_CORE_EXPORT QList<ModuleFolder> moduleFolders();
QStringList moduleDirectories();

// A plugin looked at without loading it. problem is empty when the file was found under the
// safe-file rule (store/safe_file.h, checkTrustedFile) and its interface id is the one asked
// for and its metadata's version the one that id ends in; else it says in German what is
// wrong, naming the file.
struct ModuleCheck {
    QString path;
    QString problem;
};
VARNOLI_CORE_EXPORT ModuleCheck checkModule(const QList<ModuleFolder>& folders,
                                            const QString& fileName, const QString& iid);
// Loads a plugin that checkModule found fitting (by its full path, never searching) and keeps
// it loaded; its instance, or null with check.problem set.
VARNOLI_CORE_EXPORT QObject* loadModule(ModuleCheck& check);

// Loaded once and kept; null when the module is missing or does not fit (the reason, once
// looked at, in soundModuleCheck()).
SoundPlugin* soundModule();
VARNOLI_CORE_EXPORT ModuleCheck soundModuleCheck();

} // namespace varnoli
