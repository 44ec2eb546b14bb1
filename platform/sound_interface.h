#pragma once

// What the sound plugin gives the program: the whole of its interface. The build derives its
// version from this file and the headers it names (VARNOLI_SOUND_INTERFACE_VERSION, see the
// top CMakeLists.txt), so a change here gives a new version by itself.

#include "platform/services.h"
#include "sound_interface_version.h"

#include <QObject>

namespace varnoli {

class SoundPlugin {
public:
    virtual ~SoundPlugin() = default;
    virtual Beeper* makeBeeper() = 0; // owned by the caller
};

} // namespace varnoli

#define VARNOLI_SOUND_PLUGIN_IID "org.varnoli.Sound/" VARNOLI_SOUND_INTERFACE_VERSION
Q_DECLARE_INTERFACE(varnoli::SoundPlugin, VARNOLI_SOUND_PLUGIN_IID)
