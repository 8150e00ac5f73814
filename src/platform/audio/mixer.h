#pragma once
// The sound output under the audio package: channels that play decoded clips, with a volume, a
// pan, pause and halt. The back end installs one (SDL_mixer on the desktop); with none, or with
// no device, the game runs silent and the audio package keeps its clocks all the same.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace Tessary {

// A clip decoded for the open device.
class MixerChunk {
public:
    virtual ~MixerChunk() = default;
};

class Mixer {
public:
    static constexpr int kMaxVolume = 128;

    virtual ~Mixer() = default;

    static Mixer* Current();  // null: none installed
    static void Install(std::unique_ptr<Mixer> mixer);

    // Opens the output device with `channels` mixing channels; false with the reason in `error`.
    virtual bool Open(int rate, int bufferSamples, int channels, std::string& error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual std::string DriverName() const = 0;

    // Only while the device is open; null with the reason in `error`.
    virtual std::unique_ptr<MixerChunk> Decode(const std::filesystem::path& file, std::string& error) = 0;
    // The chunk's length at the device's format.
    virtual float Seconds(const MixerChunk& chunk) const = 0;
    // Without a device: a WAV file's length from its own format; nullopt with the reason.
    virtual std::optional<float> WavSeconds(const std::filesystem::path& file, std::string& error) = 0;

    // The channel it plays on, -1 when none is free.
    virtual int Play(MixerChunk& chunk, bool loop) = 0;
    virtual void SetPanning(int channel, std::uint8_t left, std::uint8_t right) = 0;
    virtual void SetVolume(int channel, int volume) = 0;  // 0..kMaxVolume
    // -1: every channel.
    virtual void Halt(int channel) = 0;
    virtual void Pause(int channel) = 0;
    virtual void Resume(int channel) = 0;
};

}  // namespace Tessary
