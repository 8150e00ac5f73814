/*
 * Plays clips as audios with integer ids and runs their lifetimes on the frame clock instead of
 * the mixer. The Play methods go through Start, which creates the audio and, with a device open,
 * tries to give it a mixer channel. Update then advances elapsed time and fades, and erases what
 * has ended. Stop only marks an audio and frees its channel, so the entry stays in audios_ until
 * Update or Reset removes it. channel_ and channelOwner_ record the same link from both sides and
 * have to change together.
 */
#include "platform/audio/audio_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/engine/canvas.h"
#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace Tessary {

void Audio::SetVolume(float v) {
    volume_ = std::clamp(v, 0.0f, 1.0f);
    AudioManager::Instance().Apply(*this);
}

float Audio::EffectiveVolume() const {
    // A negative fadeLeft_ means no fade is running and the factor is 1. With fadeTotal_ 4 and
    // fadeLeft_ 1 the factor is 0.25.
    const float fade = fadeLeft_ >= 0 && fadeTotal_ > 0 ? std::clamp(fadeLeft_ / fadeTotal_, 0.0f, 1.0f) : 1.0f;
    return volume_ * AudioManager::Instance().GlobalVolume(type_) * fade;
}

void Audio::Stop() {
    if (stopped_) return;
    // A paused audio's clock stands still in Update, so a fade on it would not finish; it ends at
    // once instead.
    if (fadeOutSeconds > 0 && !paused_) {
        // A second Stop during a fade leaves the running fade alone rather than starting it over.
        if (fadeLeft_ < 0) {
            fadeTotal_ = fadeOutSeconds;
            fadeLeft_ = fadeOutSeconds;
        }
        return;
    }
    stopped_ = true;
    AudioManager::Instance().Release(*this);
}

void Audio::Pause() {
    if (stopped_ || paused_) return;
    paused_ = true;
    // A channel is assigned only while the device is open, and CloseDevice sets it back to -1, so
    // this test also covers the silent case.
    if (channel_ >= 0) Mixer::Current()->Pause(channel_);
}

void Audio::Resume() {
    if (stopped_ || !paused_) return;
    paused_ = false;
    if (channel_ >= 0) Mixer::Current()->Resume(channel_);
}

AudioManager& AudioManager::Instance() {
    static AudioManager instance;
    return instance;
}

AudioManager::AudioManager() {
    // Unscaled time keeps lengths and fades in real seconds even when game time is slowed or
    // stopped.
    frameHook_ = Engine::OnFrameStart().Subscribe([this] { Update(Time::unscaledDeltaTime); });
}

AudioManager::~AudioManager() { CloseDevice(); }

bool AudioManager::OpenDevice() {
    if (deviceOpen_) return true;
    Mixer* mixer = Mixer::Current();
    // This text reaches the warning when no mixer is installed; otherwise Open may replace it with
    // its own reason.
    std::string error = "no sound output";
    if (!mixer || !mixer->Open(kRate, kBufferSamples, kChannels, error)) {
        if (!warned_) Log::Warning("[Audio] No audio device ({}); the game runs silent", error);
        warned_ = true;
        return false;
    }
    deviceOpen_ = true;
    Log::Info("[Audio] Output on '{}'", mixer->DriverName());
    return true;
}

void AudioManager::CloseDevice() {
    if (!deviceOpen_) return;
    Mixer::Current()->Halt(-1);
    // The audios stay alive and go on counting time without sound. Opening the device again does
    // not give them a channel, since only Start hands one out.
    for (auto& [id, a] : audios_) a->channel_ = -1;
    channelOwner_.clear();
    Mixer::Current()->Close();
    deviceOpen_ = false;
}

int AudioManager::Category(AudioType type) {
    switch (type) {
        case AudioType::Music: return 0;
        case AudioType::Sound: return 1;
        // UiSound and UiVoice share index 2, which keeps the result inside the three entries of
        // globalVolume_.
        default: return 2;
    }
}

float AudioManager::GlobalVolume(AudioType type) const { return globalVolume_[Category(type)]; }

void AudioManager::SetGlobalVolume(AudioType type, float v) {
    globalVolume_[Category(type)] = std::clamp(v, 0.0f, 1.0f);
    for (auto& [id, a] : audios_)
        if (Category(a->type_) == Category(type)) Apply(*a);
}

int AudioManager::PlayMusic(const AudioClipPtr& clip, float volume, bool loop, bool persist) {
    return Start(AudioType::Music, clip, volume, loop, persist, {});
}

int AudioManager::PlaySound(const AudioClipPtr& clip, float volume, bool loop, const Transform* source) {
    // The position is read once here, so the sound does not follow the transform afterwards.
    return Start(AudioType::Sound, clip, volume, loop, false, source ? source->position() : Vec2{});
}

int AudioManager::PlaySoundAt(const AudioClipPtr& clip, float volume, bool loop, Vec2 worldPosition) {
    return Start(AudioType::Sound, clip, volume, loop, false, worldPosition);
}

int AudioManager::PlayUISound(const AudioClipPtr& clip, float volume, bool loop) {
    return Start(AudioType::UiSound, clip, volume, loop, false, {});
}

int AudioManager::Start(AudioType type, const AudioClipPtr& clip, float volume, bool loop, bool persist,
                        Vec2 position) {
    if (!clip) return -1;
    auto audio = std::make_unique<Audio>();
    Audio& a = *audio;
    // Ids count up from 1 and Reset does not restart them, so an old id does not come to mean a
    // newer audio.
    a.id_ = nextId_++;
    a.type_ = type;
    a.clip_ = clip;
    a.loop_ = loop;
    a.persist_ = persist;
    a.position_ = position;
    a.volume_ = std::clamp(volume, 0.0f, 1.0f);
    a.paused_ = appPaused_;
    // Moving the unique_ptr does not move the Audio it owns, so the reference a stays valid.
    audios_.emplace(a.id_, std::move(audio));
    if (!clip->IsLoaded()) {
        a.stopped_ = true;  // the error was logged when it was loaded
        return a.id_;
    }
    // With no device, no chunk or no free channel, the audio keeps channel_ at -1 and still lives
    // for the clip's length.
    if (deviceOpen_) {
        if (MixerChunk* chunk = clip->Chunk()) {
            const int channel = Mixer::Current()->Play(*chunk, loop);
            if (channel >= 0) {
                // A channel the mixer hands out again has finished whatever it played before.
                if (auto it = channelOwner_.find(channel); it != channelOwner_.end())
                    if (auto old = audios_.find(it->second); old != audios_.end()) old->second->channel_ = -1;
                channelOwner_[channel] = a.id_;
                a.channel_ = channel;
                if (type == AudioType::Sound) {
                    // The pan runs from -1 at the left to 1 at the right. An x of a quarter of the
                    // reference width gives pan 0.5, so right is 191 and left is 64; the two sum
                    // to 255.
                    const float pan = std::clamp(position.x / (Canvas::kReferenceWidth / 2), -1.0f, 1.0f);
                    const auto right = static_cast<std::uint8_t>(std::lround(127.5f * (1 + pan)));
                    Mixer::Current()->SetPanning(channel, static_cast<std::uint8_t>(255 - right), right);
                }
                if (appPaused_) Mixer::Current()->Pause(channel);
            }
        }
    }
    Apply(a);
    return a.id_;
}

Audio* AudioManager::GetAudio(int id) {
    auto it = audios_.find(id);
    // A stopped audio may still be in the map waiting to be erased, so it is reported as gone. The
    // pointer returned is good only until Update or Reset erases the entry, so keep the id rather
    // than the pointer.
    return it != audios_.end() && !it->second->stopped_ ? it->second.get() : nullptr;
}

Audio* AudioManager::GetAudio(AudioType type, const AudioClip& clip) {
    // The map is ordered by id, so the match found is the one started first.
    for (auto& [id, a] : audios_)
        if (!a->stopped_ && Category(a->type_) == Category(type) && a->clip_.get() == &clip) return a.get();
    return nullptr;
}

void AudioManager::Apply(Audio& a) {
    if (a.channel_ < 0 || !deviceOpen_) return;
    // An effective volume of 0.5 becomes 64 on the mixer's scale of 128.
    Mixer::Current()->SetVolume(a.channel_, static_cast<int>(std::lround(a.EffectiveVolume() * Mixer::kMaxVolume)));
}

void AudioManager::Release(Audio& a) {
    if (a.channel_ >= 0 && deviceOpen_) {
        // The channel is halted only if this audio still owns it; otherwise the sound that took it
        // over would be cut off.
        if (auto it = channelOwner_.find(a.channel_); it != channelOwner_.end() && it->second == a.id_) {
            Mixer::Current()->Halt(a.channel_);
            channelOwner_.erase(it);
        }
    }
    a.channel_ = -1;
}

void AudioManager::StopAll() {
    // Stop does not erase from audios_, so the loop's iterator stays valid. Audios with a fade
    // time fade out here too.
    for (auto& [id, a] : audios_) a->Stop();
}

void AudioManager::StopAll(AudioType type) {
    for (auto& [id, a] : audios_)
        if (Category(a->type_) == Category(type)) a->Stop();
}

void AudioManager::PauseAll(AudioType type) {
    for (auto& [id, a] : audios_)
        if (Category(a->type_) == Category(type)) a->Pause();
}

void AudioManager::ResumeAll(AudioType type) {
    for (auto& [id, a] : audios_)
        if (Category(a->type_) == Category(type)) a->Resume();
}

void AudioManager::StopAudio(AudioType type, const AudioClip& clip) {
    // Clips are compared by address, so two clips loaded from the same file do not match each
    // other.
    for (auto& [id, a] : audios_)
        if (Category(a->type_) == Category(type) && a->clip_.get() == &clip) a->Stop();
}

void AudioManager::PauseAudio(AudioType type, const AudioClip& clip) {
    for (auto& [id, a] : audios_)
        if (Category(a->type_) == Category(type) && a->clip_.get() == &clip) a->Pause();
}

void AudioManager::ResumeAudio(AudioType type, const AudioClip& clip) {
    for (auto& [id, a] : audios_)
        if (Category(a->type_) == Category(type) && a->clip_.get() == &clip) a->Resume();
}

void AudioManager::SetApplicationPaused(bool paused) {
    if (appPaused_ == paused) return;
    appPaused_ = paused;
    if (!deviceOpen_) return;
    if (paused) {
        // Pausing all channels leaves each audio's own paused_ flag alone, which lets the way back
        // skip those paused individually.
        Mixer::Current()->Pause(-1);
    } else {
        for (auto& [id, a] : audios_)
            if (a->channel_ >= 0 && !a->paused_) Mixer::Current()->Resume(a->channel_);
    }
}

void AudioManager::Update(float dt) {
    if (appPaused_) return;
    for (auto it = audios_.begin(); it != audios_.end();) {
        Audio& a = *it->second;
        if (!a.stopped_ && !a.paused_) {
            a.elapsed_ += dt;
            if (a.fadeLeft_ >= 0) {
                a.fadeLeft_ -= dt;
                if (a.fadeLeft_ <= 0) a.stopped_ = true;
            }
            // The end is judged by the clock, not by the mixer. A looping audio ends only through
            // Stop or Reset.
            if (!a.loop_ && a.elapsed_ >= a.clip_->length()) a.stopped_ = true;
            if (a.stopped_)
                Release(a);
            else if (a.fadeLeft_ >= 0)
                Apply(a);
        }
        // This also removes audios that Stop ended between frames; erase returns the next
        // iterator, so the loop goes on safely.
        it = a.stopped_ ? audios_.erase(it) : std::next(it);
    }
}

void AudioManager::Reset() {
    for (auto& [id, a] : audios_) {
        // Setting the flag directly skips the fade that Stop would start.
        a->stopped_ = true;
        Release(*a);
    }
    audios_.clear();
    channelOwner_.clear();
    std::fill(std::begin(globalVolume_), std::end(globalVolume_), 1.0f);
    appPaused_ = false;
    // Undoes a pause of all channels left by SetApplicationPaused, which would otherwise hold back
    // later sounds.
    if (deviceOpen_) Mixer::Current()->Resume(-1);
}

}  // namespace Tessary

namespace Tessary {

size_t AudioManager::AliveCount() const {
    return static_cast<size_t>(std::count_if(audios_.begin(), audios_.end(), [](auto& kv) { return !kv.second->stopped_; }));
}

}  // namespace Tessary
