#pragma once
// A sound the sound manager started and has not collected yet: its table entry and the
// player object that plays it.

#include "platform/engine/ref.h"
#include "platform/audio/audio_source.h"
#include "ui/sound_info.h"

namespace Tessary {

struct PlayingSound {
    SoundInfo soundInfo;
    Ref<AudioSource> audioSource;  // null once its object is gone
};

}  // namespace Tessary
