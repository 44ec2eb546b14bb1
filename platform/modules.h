#pragma once

// The parts that need large Qt libraries, Multimedia for the beep, are modules loaded on first
// need, so that start-up loads none. Each exports one C function returning its table.

#include <QString>
#include <QStringList>

namespace varnoli {

class Beeper;

struct SoundModule {
    Beeper* (*makeBeeper)(); // owned by the caller
};

// Where modules are looked for: beside the program first (a build folder, a portable copy),
// then where an installation keeps them relative to the program.
QStringList moduleDirectories();
// The entry of the first fileName in dirs that loads and exports it; that library stays
// loaded, since objects made by a module live until the program ends.
QFunctionPointer resolveModuleEntry(const QStringList& dirs, const char* fileName,
                                    const char* entry);

// Loaded once and kept; null when the module is missing or does not fit.
const SoundModule* soundModule();

} // namespace varnoli

extern "C" {
using VarnoliSoundModuleEntry = const varnoli::SoundModule* (*)();
}
