#pragma once

// The parts that need large Qt libraries, Multimedia for the beep and Charts for the insight
// windows, are Qt plugins loaded on first need, so that start-up loads neither. A plugin holds
// only its own part: the program's code (engine, store, platform) it uses is the program's
// own, which the executable exports. Each plugin's interface id carries the version of the
// interface, and so does its metadata ("version"); both are read before the file is loaded.
// The remote channel is still a module of the older kind, with a C entry returning its table.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace varnoli {

class Beeper;

inline constexpr int kModuleInterfaceVersion = 2;

class SoundPlugin {
public:
    virtual ~SoundPlugin() = default;
    virtual Beeper* makeBeeper() = 0; // owned by the caller
};

inline constexpr char kSoundModuleFile[] = "libvarnoli-sound.so";

struct RemoteModule {
    // The instance's end of the remote channel, listening in runtimeDir (the instance lock
    // held), or null. Stop and end are called on this thread, in the order they arrive.
    QObject* (*listen)(const QString& runtimeDir, std::function<void()> stop,
                       std::function<void()> end);
    // A client's requests, as sendRemoteRequests; the number acknowledged.
    int (*send)(const QString& runtimeDir, bool alsoEnd);
};

// A folder that may hold modules, and the folder up to which its path must be safe.
struct ModuleFolder {
    QString path;
    QString top;
};

// Where modules are looked for: beside the program first (a build folder, a portable copy),
// then where an installation keeps them relative to the program.
QList<ModuleFolder> moduleFolders();
QStringList moduleDirectories();

// A plugin looked at without loading it. problem is empty when the file was found under the
// safe-file rule (store/safe_file.h, checkTrustedFile) and its interface id and version are
// the ones asked for; else it says in German what is wrong, naming the file.
struct ModuleCheck {
    QString path;
    QString problem;
};
ModuleCheck checkModule(const QList<ModuleFolder>& folders, const QString& fileName,
                        const QString& iid);
// Loads a plugin that checkModule found fitting (by its full path, never searching) and keeps
// it loaded; its instance, or null with check.problem set.
QObject* loadModule(ModuleCheck& check);
// The entry of the first fileName in dirs that loads and exports it; that library stays
// loaded, since objects made by a module live until the program ends.
QFunctionPointer resolveModuleEntry(const QStringList& dirs, const char* fileName,
                                    const char* entry);

// Loaded once and kept; null when the module is missing or does not fit (the reason, once
// looked at, in soundModuleCheck()).
SoundPlugin* soundModule();
ModuleCheck soundModuleCheck();
const RemoteModule* remoteModule();

} // namespace varnoli

#define VARNOLI_SOUND_PLUGIN_IID "org.varnoli.Sound/2"
Q_DECLARE_INTERFACE(varnoli::SoundPlugin, VARNOLI_SOUND_PLUGIN_IID)

extern "C" {
using VarnoliRemoteModuleEntry = const varnoli::RemoteModule* (*)();
}
