/*
 * Adapts SDL_mixer to the Mixer interface without data members, so instances would share the
 * library's one global device. Decode gives the caller ownership of a chunk, and Play returns the
 * channel number that the later calls take.
 */
#pragma once
// The audio package's output on SDL_mixer.

#include "platform/audio/mixer.h"

namespace Tessary::Sdl {

class SdlMixer final : public Mixer {
public:
    // Installs one as the audio package's mixer.
    static void Install();

    bool Open(int rate, int bufferSamples, int channels, std::string& error) override;
    void Close() override;
    bool IsOpen() const override;
    std::string DriverName() const override;

    std::unique_ptr<MixerChunk> Decode(const std::filesystem::path& file, std::string& error) override;
    float Seconds(const MixerChunk& chunk) const override;
    // Empty, with error set, when the file cannot be loaded.
    std::optional<float> WavSeconds(const std::filesystem::path& file, std::string& error) override;

    int Play(MixerChunk& chunk, bool loop) override;
    void SetPanning(int channel, std::uint8_t left, std::uint8_t right) override;
    void SetVolume(int channel, int volume) override;
    void Halt(int channel) override;
    void Pause(int channel) override;
    void Resume(int channel) override;
};

}  // namespace Tessary::Sdl
