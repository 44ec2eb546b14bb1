#include "platform/audio_beeper.h"
#include "platform/modules.h"

namespace {

varnoli::Beeper* makeBeeper() {
    return new varnoli::AudioBeeper;
}

const varnoli::SoundModule table{&makeBeeper};

} // namespace

extern "C" Q_DECL_EXPORT const varnoli::SoundModule* varnoli_sound_module() {
    return &table;
}
