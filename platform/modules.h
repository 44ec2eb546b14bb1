#pragma once

// The parts that need large Qt libraries, Multimedia for the beep and Network for the remote
// channel, are modules loaded on first need, so that start-up loads neither. Each exports one
// C function returning its table.

#include <QString>
#include <functional>

class QObject;

namespace varnoli {

class Beeper;

struct SoundModule {
    Beeper* (*makeBeeper)(); // owned by the caller
};

struct RemoteModule {
    // The instance's end of the remote channel, listening in runtimeDir (the instance lock
    // held), or null. Stop and end are called on this thread, in the order they arrive.
    QObject* (*listen)(const QString& runtimeDir, std::function<void()> stop,
                       std::function<void()> end);
    // A client's requests, as sendRemoteRequests; the number acknowledged.
    int (*send)(const QString& runtimeDir, bool alsoEnd);
};

// Loaded once and kept; null when the module is missing or does not fit.
const SoundModule* soundModule();
const RemoteModule* remoteModule();

} // namespace varnoli

extern "C" {
using VarnoliSoundModuleEntry = const varnoli::SoundModule* (*)();
using VarnoliRemoteModuleEntry = const varnoli::RemoteModule* (*)();
}
