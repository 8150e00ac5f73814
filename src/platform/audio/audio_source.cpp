/*
 * Ties one source to at most one audio in AudioManager, held by id and not by pointer because the
 * manager may erase the audio at any frame. Play and PlayDelayed both stop the previous sound
 * first, and Update counts the delay down and then calls Play.
 */
#include "platform/audio/audio_source.h"

#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace Tessary {

void AudioSource::Play() {
    Stop();
    AudioManager& audio = AudioManager::Instance();
    switch (type) {
        case AudioType::Music: audioId_ = audio.PlayMusic(clip, volume, loop, false); break;
        case AudioType::Sound: audioId_ = audio.PlaySound(clip, volume, loop, &transform()); break;
        default: audioId_ = audio.PlayUISound(clip, volume, loop); break;
    }
}

void AudioSource::PlayDelayed(float seconds) {
    if (seconds <= 0) {
        Play();
        return;
    }
    Stop();
    delay_ = seconds;
}

void AudioSource::Stop() {
    delay_ = -1;
    if (audioId_ < 0) return;
    if (Audio* a = AudioManager::Instance().GetAudio(audioId_)) {
        // Clearing the fade time makes Stop end the sound at once.
        a->fadeOutSeconds = 0;
        a->Stop();
    }
    audioId_ = -1;
}

bool AudioSource::isPlaying() const {
    if (delay_ >= 0) return true;
    return audioId_ >= 0 && AudioManager::Instance().GetAudio(audioId_) != nullptr;
}

void AudioSource::Update() {
    if (delay_ < 0) return;
    delay_ -= Time::unscaledDeltaTime;
    if (delay_ <= 0) {
        delay_ = -1;
        Play();
    }
}

}  // namespace Tessary
