/*
 * Starts and stops clips on the shared AudioManager and lowers the music while a voice plays.
 * StartPlay checks the two permission flags, routes the clip by type and returns the package's id,
 * which StopAudio later takes back. A voice also goes through FadeVolumeOut, which arms a timer
 * that Update counts down until ResumeVolume restores the music. The full volume is read in Awake
 * and again in Start, and ducking leaves that stored value alone.
 */
#include "ui/sound_zand_manager.h"

#include "platform/engine/time.h"

namespace Tessary {
namespace {

// Both parameters are taken by value, so the coroutine frame owns the callback while it is
// suspended.
Routine CallAfter(float seconds, std::function<void()> callback) {
    co_await WaitSeconds(seconds);
    callback();
}

// StartPlay plays voices through PlayUISound, so a later call naming the clip must look for them
// under UiSound.
AudioType PackageCategory(AudioType t) { return t == AudioType::UiVoice ? AudioType::UiSound : t; }

}  // namespace

void ZandSoundManager::Awake() { _globalMusicVolume = AudioManager::Instance().GlobalMusicVolume(); }

void ZandSoundManager::Start() {
    // A voice may already have ducked the music before the first frame; keep the full volume then.
    if (!_isFadedOut) _globalMusicVolume = AudioManager::Instance().GlobalMusicVolume();
}

void ZandSoundManager::Update() {
    if (!_isFadedOut) return;
    _fadeOutTimer -= Time::deltaTime;
    if (_fadeOutTimer <= 0) ResumeVolume();
}

int ZandSoundManager::StartPlay(const AudioClipPtr& clip, AudioType audioType, bool loop, float volume,
                                const Transform* sourceTransform, std::function<void()> finishedCallback) {
    // Music alone answers to CanPlayMusic; sounds, UI sounds and voices all answer to CanPlaySfx.
    const bool allowed = audioType == AudioType::Music ? CanPlayMusic : CanPlaySfx;
    if (!allowed || !clip) return -1;
    // The callback runs on a timer of the clip's length, not on a signal from the player. A looped
    // clip has no end, so its callback is not scheduled.
    if (finishedCallback && !loop) StartRoutine(CallAfter(clip->length(), std::move(finishedCallback)));
    AudioManager& audio = AudioManager::Instance();
    switch (audioType) {
        case AudioType::Music: return audio.PlayMusic(clip, volume, loop, false);
        case AudioType::Sound: return audio.PlaySound(clip, volume, loop, sourceTransform);
        case AudioType::UiSound: return audio.PlayUISound(clip, volume, loop);
        case AudioType::UiVoice:
            FadeVolumeOut(clip->length());
            return audio.PlayUISound(clip, volume, loop);
    }
    return -1;
}

void ZandSoundManager::StopAudio(int audioClipId, float fadeOutSeconds) {
    if (audioClipId < 0) return;
    // An id that no longer has an audio object is ignored, like the -1 of a clip that was never
    // started.
    if (Audio* a = AudioManager::Instance().GetAudio(audioClipId)) {
        a->fadeOutSeconds = fadeOutSeconds;
        a->Stop();
    }
}

void ZandSoundManager::FadeVolumeOut(float duration) {
    // The ducked level is absolute: music at 0.8 drops to 0.1, and a 3 second voice brings it back
    // to 0.8 once the timer has used up those 3 seconds.
    AudioManager::Instance().SetGlobalMusicVolume(kDuckedMusicVolume);
    _isFadedOut = true;
    _fadeOutTimer = duration;
}

void ZandSoundManager::ResumeVolume() {
    _isFadedOut = false;
    _fadeOutTimer = 1;
    AudioManager::Instance().SetGlobalMusicVolume(_globalMusicVolume);
}

void ZandSoundManager::StopAllMusic() { AudioManager::Instance().StopAll(AudioType::Music); }
void ZandSoundManager::StopAllSounds() { AudioManager::Instance().StopAll(AudioType::Sound); }
void ZandSoundManager::StopAllUISounds() {
    AudioManager::Instance().StopAll(AudioType::UiSound);
    // Voices are stopped along with the UI sounds, so the music need not wait for the voice timer.
    ResumeVolume();
}
void ZandSoundManager::PauseAllMusic() { AudioManager::Instance().PauseAll(AudioType::Music); }
void ZandSoundManager::PauseAllSounds() { AudioManager::Instance().PauseAll(AudioType::Sound); }
void ZandSoundManager::PauseAllUISounds() { AudioManager::Instance().PauseAll(AudioType::UiSound); }
void ZandSoundManager::ResumeAllMusic() { AudioManager::Instance().ResumeAll(AudioType::Music); }
void ZandSoundManager::ResumeAllSounds() { AudioManager::Instance().ResumeAll(AudioType::Sound); }
void ZandSoundManager::ResumeAllUISounds() { AudioManager::Instance().ResumeAll(AudioType::UiSound); }
void ZandSoundManager::StopPlay(const AudioClip& clip, AudioType type) {
    AudioManager::Instance().StopAudio(PackageCategory(type), clip);
}
void ZandSoundManager::PausePlay(const AudioClip& clip, AudioType type) {
    AudioManager::Instance().PauseAudio(PackageCategory(type), clip);
}
void ZandSoundManager::ResumePlay(const AudioClip& clip, AudioType type) {
    AudioManager::Instance().ResumeAudio(PackageCategory(type), clip);
}

}  // namespace Tessary
