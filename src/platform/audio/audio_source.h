#pragma once
// An audio player on a scene object: plays its clip through the audio package, at once or
// after a delay. It counts as playing from Play (or PlayDelayed) until the clip ends or it is
// stopped; disabling or destroying it stops the sound.

#include "platform/engine/component.h"
#include "platform/audio/audio_manager.h"

namespace Tessary {

class AudioSource : public Component {
public:
    AudioClipPtr clip;
    bool loop = false;
    float volume = 1;
    AudioType type = AudioType::UiSound;  // the package category it plays in (Music, Sound, UiSound)

    void Play();
    void PlayDelayed(float seconds);  // real seconds
    void Stop();
    bool isPlaying() const;
    int audioId() const { return audioId_; }

    void Update() override;
    void OnDisable() override { Stop(); }
    void OnDestroy() override { Stop(); }

private:
    int audioId_ = -1;
    float delay_ = -1;  // >= 0 while waiting to start
};

}  // namespace Tessary
