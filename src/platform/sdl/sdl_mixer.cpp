/*
 * Plays and measures sounds through SDL_mixer, whose device and channels are global, so the class
 * itself keeps no state. Open must succeed before Decode, since SDL_mixer converts each sound to
 * the open device's format. Seconds relies on that same format to turn bytes into time, while
 * WavSeconds reads a file without needing the device.
 */
#include "platform/sdl/sdl_mixer.h"

#include "platform/sdl/sdl_handles.h"

namespace Tessary::Sdl {
namespace {

class SdlChunk final : public MixerChunk {
public:
    explicit SdlChunk(Mix_Chunk* chunk) : chunk(chunk) {}
    ChunkPtr chunk;
};

}  // namespace

void SdlMixer::Install() { Mixer::Install(std::make_unique<SdlMixer>()); }

bool SdlMixer::Open(int rate, int bufferSamples, int channels, std::string& error) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    // The 2 is stereo output; the channels argument is how many sounds can play at once, set
    // below.
    if (Mix_OpenAudio(rate, AUDIO_S16SYS, 2, bufferSamples) != 0) {
        error = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(channels);
    return true;
}

void SdlMixer::Close() {
    // The device goes first, while the audio subsystem it runs on is still up.
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlMixer::IsOpen() const {
    int freq = 0, channels = 0;
    Uint16 format = 0;
    return Mix_QuerySpec(&freq, &format, &channels) != 0;
}

std::string SdlMixer::DriverName() const {
    return SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?";
}

std::unique_ptr<MixerChunk> SdlMixer::Decode(const std::filesystem::path& file, std::string& error) {
    Mix_Chunk* chunk = Mix_LoadWAV(file.string().c_str());
    if (!chunk) {
        error = Mix_GetError();
        return nullptr;
    }
    return std::make_unique<SdlChunk>(chunk);
}

float SdlMixer::Seconds(const MixerChunk& chunk) const {
    // The cast is unchecked, so the chunk must come from this class's Decode.
    const Mix_Chunk& c = *static_cast<const SdlChunk&>(chunk).chunk;
    int freq = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&freq, &format, &channels) || freq <= 0 || channels <= 0) return 0;
    // Signed 16-bit stereo takes 4 bytes a frame, so 176400 bytes at 44100 Hz last 1 second.
    const int bytesPerFrame = (SDL_AUDIO_BITSIZE(format) / 8) * channels;
    return bytesPerFrame > 0 ? static_cast<float>(c.alen) / static_cast<float>(bytesPerFrame * freq) : 0;
}

std::optional<float> SdlMixer::WavSeconds(const std::filesystem::path& file, std::string& error) {
    SDL_AudioSpec wav{};
    Uint8* buffer = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(file.string().c_str(), &wav, &buffer, &bytes)) {
        error = SDL_GetError();
        return std::nullopt;
    }
    float seconds = 0;
    // Uses the file's own format, not the device's: 16-bit mono at 22050 Hz takes 2 bytes a frame,
    // so 44100 bytes last 1 second.
    const int bytesPerFrame = (SDL_AUDIO_BITSIZE(wav.format) / 8) * wav.channels;
    if (bytesPerFrame > 0 && wav.freq > 0)
        seconds = static_cast<float>(bytes) / static_cast<float>(bytesPerFrame * wav.freq);
    SDL_FreeWAV(buffer);
    return seconds;
}

int SdlMixer::Play(MixerChunk& chunk, bool loop) {
    // Channel -1 asks for the first free one, and the result is -1 when none is free. A loop count
    // of -1 repeats endlessly, 0 plays once.
    return Mix_PlayChannel(-1, static_cast<SdlChunk&>(chunk).chunk.get(), loop ? -1 : 0);
}

void SdlMixer::SetPanning(int channel, std::uint8_t left, std::uint8_t right) { Mix_SetPanning(channel, left, right); }
void SdlMixer::SetVolume(int channel, int volume) { Mix_Volume(channel, volume); }
void SdlMixer::Halt(int channel) { Mix_HaltChannel(channel); }
void SdlMixer::Pause(int channel) { Mix_Pause(channel); }
void SdlMixer::Resume(int channel) { Mix_Resume(channel); }

}  // namespace Tessary::Sdl
