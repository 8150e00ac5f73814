#pragma once
// The audio package: music, positioned sounds and interface sounds played from clips on
// the mixer's channels (platform/audio/mixer.h), each with an integer audio id for look-up, fading and stopping.
//
//   PlayMusic / PlaySound / PlayUISound (clip, volume, loop...) -> audio id (-1: nothing given)
//   GetAudio(id)            the audio while it is alive (playing, paused or fading out)
//   Audio::fadeOutSeconds + Stop()   fades out over that time, then ends
//   global volumes per category; the music one is what voice clips duck
//
// Audio lifetimes run on the engine's frame clock (real time), not on the device, so ids,
// lengths and fades behave the same without a device: then everything is silent after one
// warning and the game cannot tell the difference.

#include <map>
#include <memory>
#include <vector>

#include "platform/base/event.h"
#include "platform/base/math.h"
#include "platform/audio/audio_clip.h"

namespace Tessary {

class Transform;

enum class AudioType { Music = 0, Sound = 1, UiSound = 2, UiVoice = 3 };

class Audio {
public:
    int id() const { return id_; }
    AudioType type() const { return type_; }
    const AudioClipPtr& clip() const { return clip_; }
    bool loop() const { return loop_; }
    bool persist() const { return persist_; }
    Vec2 position() const { return position_; }
    float volume() const { return volume_; }
    void SetVolume(float v);
    float fadeOutSeconds = 0;

    bool IsPlaying() const { return !stopped_ && !paused_; }
    bool IsPaused() const { return paused_; }
    bool IsFadingOut() const { return fadeLeft_ >= 0; }
    float time() const { return elapsed_; }  // seconds into the clip
    // volume x the category's global volume x the fade; what the channel is set to
    float EffectiveVolume() const;

    void Stop();  // fades over fadeOutSeconds when it is above zero
    void Pause();
    void Resume();

private:
    friend class AudioManager;
    int id_ = -1;
    AudioType type_ = AudioType::Sound;
    AudioClipPtr clip_;
    bool loop_ = false, persist_ = false;
    Vec2 position_;
    float volume_ = 1;
    float elapsed_ = 0;
    float fadeLeft_ = -1, fadeTotal_ = 0;
    bool paused_ = false, stopped_ = false;
    int channel_ = -1;
};

class AudioManager {
public:
    static constexpr int kChannels = 32;
    // The clips are stored at this rate, so none is resampled when it loads.
    static constexpr int kRate = 44100;
    // Short, so a sound starts within 12 ms and closing the device (which waits for the
    // buffers to drain) stays quick.
    static constexpr int kBufferSamples = 512;

    static AudioManager& Instance();
    ~AudioManager();

    // Opens the output device; without one the game runs silent (one warning, false).
    bool OpenDevice();
    void CloseDevice();
    bool HasDevice() const { return deviceOpen_; }

    int PlayMusic(const AudioClipPtr& clip, float volume, bool loop, bool persist);
    int PlaySound(const AudioClipPtr& clip, float volume, bool loop, const Transform* source);
    int PlaySoundAt(const AudioClipPtr& clip, float volume, bool loop, Vec2 worldPosition);
    int PlayUISound(const AudioClipPtr& clip, float volume, bool loop);

    Audio* GetAudio(int id);
    // The first live audio of that type playing the clip.
    Audio* GetAudio(AudioType type, const AudioClip& clip);
    size_t AliveCount() const;  // audios not yet stopped

    float GlobalMusicVolume() const { return globalVolume_[0]; }
    void SetGlobalMusicVolume(float v) { SetGlobalVolume(AudioType::Music, v); }
    float GlobalVolume(AudioType type) const;
    void SetGlobalVolume(AudioType type, float v);

    void StopAll();
    void StopAll(AudioType type);   // UiVoice counts as UiSound
    void PauseAll(AudioType type);
    void ResumeAll(AudioType type);
    void StopAudio(AudioType type, const AudioClip& clip);
    void PauseAudio(AudioType type, const AudioClip& clip);
    void ResumeAudio(AudioType type, const AudioClip& clip);

    // The application went to the background: the device stops, clocks stand still.
    void SetApplicationPaused(bool paused);

    // Advances every audio by dt seconds: ends finished ones, runs fades, sets volumes.
    void Update(float dt);
    // Stops everything and restores default volumes (tests, shutdown). The device stays as it is.
    void Reset();

private:
    friend class Audio;
    AudioManager();
    int Start(AudioType type, const AudioClipPtr& clip, float volume, bool loop, bool persist, Vec2 position);
    void Apply(Audio& audio);
    void Release(Audio& audio);
    static int Category(AudioType type);

    std::map<int, std::unique_ptr<Audio>> audios_;
    std::map<int, int> channelOwner_;  // channel -> audio id
    float globalVolume_[3] = {1, 1, 1};  // music, sounds, UI sounds
    int nextId_ = 1;
    bool deviceOpen_ = false, warned_ = false, appPaused_ = false;
    Subscription frameHook_;
};

}  // namespace Tessary
