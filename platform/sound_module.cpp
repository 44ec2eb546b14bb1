// The sound plugin; only the plugin is built from this file.
#include "platform/audio_beeper.h"
#include "platform/sound_interface.h"

#include <QObject>

namespace varnoli {

class SoundModulePlugin : public QObject, public SoundPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VARNOLI_SOUND_PLUGIN_IID FILE "sound_interface.json")
    Q_INTERFACES(varnoli::SoundPlugin)
public:
    Beeper* makeBeeper() override { return new AudioBeeper; }
};

} // namespace varnoli

#include "sound_module.moc"
