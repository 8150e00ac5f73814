/*
 * Turns a sound file into a clip whose length is known with or without an open audio device. With
 * a device, Load decodes through SDL_mixer and measures the chunk; without one, it measures the
 * WAV data and leaves the chunk to Chunk(), which tries the mixer once a device is open.
 * chunkFailed_ stops further attempts, so a bad file is read and logged once by the mixer route.
 */
#include "platform/sdl/audio_clip.h"

#include "platform/log.h"

namespace Tessary {
namespace {

bool DeviceOpen() {
    int freq = 0, channels = 0;
    Uint16 format = 0;
    return Mix_QuerySpec(&freq, &format, &channels) != 0;
}

// Measured in the device's format, because Mix_LoadWAV converts to it: at 44100 Hz, 16-bit stereo,
// a frame is 4 bytes, so 176400 bytes last 1 second.
float ChunkSeconds(const Mix_Chunk& chunk) {
    int freq = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&freq, &format, &channels) || freq <= 0 || channels <= 0) return 0;
    const int bytesPerFrame = (SDL_AUDIO_BITSIZE(format) / 8) * channels;
    return bytesPerFrame > 0 ? static_cast<float>(chunk.alen) / static_cast<float>(bytesPerFrame * freq) : 0;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Load(const std::filesystem::path& file) {
    auto clip = std::make_shared<AudioClip>();
    clip->file_ = file;
    clip->name_ = file.stem().string();
    if (DeviceOpen()) {
        clip->chunk_.reset(Mix_LoadWAV(file.string().c_str()));
        if (!clip->chunk_) {
            Log::Error("[Audio] Cannot read the sound clip {}: {}", file.string(), Mix_GetError());
            clip->chunkFailed_ = true;
            return clip;
        }
        clip->length_ = ChunkSeconds(*clip->chunk_);
        clip->loaded_ = true;
        return clip;
    }
    // No device: the length still matters to the game (callbacks, ducking), so read the header.
    SDL_AudioSpec wav{};
    Uint8* buffer = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(file.string().c_str(), &wav, &buffer, &bytes)) {
        Log::Error("[Audio] Cannot read the sound clip {}: {}", file.string(), SDL_GetError());
        return clip;
    }
    const int bytesPerFrame = (SDL_AUDIO_BITSIZE(wav.format) / 8) * wav.channels;
    if (bytesPerFrame > 0 && wav.freq > 0)
        clip->length_ = static_cast<float>(bytes) / static_cast<float>(bytesPerFrame * wav.freq);
    // Only the byte count was needed; the samples are dropped and Chunk() reads the file again.
    SDL_FreeWAV(buffer);
    clip->loaded_ = true;
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Silent(std::string name, float lengthSeconds) {
    auto clip = std::make_shared<AudioClip>();
    clip->name_ = std::move(name);
    clip->length_ = lengthSeconds > 0 ? lengthSeconds : 0;
    clip->loaded_ = true;
    clip->chunkFailed_ = true;  // nothing to give the mixer
    return clip;
}

Mix_Chunk* AudioClip::Chunk() {
    if (chunk_ || chunkFailed_ || !loaded_) return chunk_.get();
    // No failure is recorded here, so a later call can still succeed.
    if (!DeviceOpen()) return nullptr;
    chunk_.reset(Mix_LoadWAV(file_.string().c_str()));
    if (!chunk_) {
        chunkFailed_ = true;
        Log::Error("[Audio] Cannot read the sound clip {}: {}", file_.string(), Mix_GetError());
    }
    return chunk_.get();
}

}  // namespace Tessary
