#pragma once
// "Zand" is the studio's prefix for its own components, shared by its games.
//
// The studio's sound layer over the audio package: clips attached to scene objects
// (ZandPlayAudio) play through here. Music and effects can be blocked separately, and a voice
// clip ducks the music to a tenth for its length.
//
//   StartPlay(clip, type, loop, volume, source, finished) -> audio id, -1 when blocked or empty
//   StopPlay(id, fadeOutSeconds)      negative ids are ignored
//   FadeVolumeOut(seconds) / ResumeVolume()

#include <functional>

#include "platform/engine/singleton.h"
#include "platform/audio/audio_manager.h"

namespace Tessary {

class ZandSoundManager : public Singleton<ZandSoundManager> {
public:
    static constexpr float kDuckedMusicVolume = 0.1f;

    bool CanPlaySfx = true;
    bool CanPlayMusic = true;

    int StartPlay(const AudioClipPtr& clip, AudioType audioType, bool loop, float volume, const Transform* sourceTransform,
                  std::function<void()> finishedCallback);
    void StopPlay(int audioClipId, float fadeOutSeconds) { StopAudio(audioClipId, fadeOutSeconds); }
    // The same, for callers that must not create the manager (objects going away at shutdown).
    static void StopAudio(int audioClipId, float fadeOutSeconds);
    void FadeVolumeOut(float duration);
    void ResumeVolume();

    // Forwarded to the audio package; the game does not call these.
    void StopAllMusic();
    void StopAllSounds();
    void StopAllUISounds();  // also ends a ducking
    void PauseAllMusic();
    void PauseAllSounds();
    void PauseAllUISounds();
    void ResumeAllMusic();
    void ResumeAllSounds();
    void ResumeAllUISounds();
    void StopPlay(const AudioClip& clip, AudioType type);
    void PausePlay(const AudioClip& clip, AudioType type);
    void ResumePlay(const AudioClip& clip, AudioType type);

    bool IsFadedOut() const { return _isFadedOut; }
    float FadeOutTimer() const { return _fadeOutTimer; }
    float CapturedMusicVolume() const { return _globalMusicVolume; }

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    float _globalMusicVolume = 1;
    float _fadeOutTimer = 1;
    bool _isFadedOut = false;
};

}  // namespace Tessary
