#pragma once
// A sound clip read from a file: WAV or Ogg Vorbis (decoded by the mixer once the device is
// open; without a device only its length is read).
// Load never fails outright: a missing or damaged file logs an error naming it and gives a clip
// that is not loaded, which plays as nothing.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/mixer.h"

namespace Tessary {

class AudioClip {
public:
    static std::shared_ptr<AudioClip> Load(const std::filesystem::path& file);
    // A clip of a known length with no sound in it (tests, placeholders).
    static std::shared_ptr<AudioClip> Silent(std::string name, float lengthSeconds);
    // The length of an Ogg Vorbis file from its headers and last page; nullopt when it is not one.
    static std::optional<float> OggVorbisSeconds(const std::filesystem::path& file);

    const std::string& name() const { return name_; }
    float length() const { return length_; }  // seconds
    bool IsLoaded() const { return loaded_; }
    // The mixer's copy, made on first use while the device is open; null when silent.
    MixerChunk* Chunk();

private:
    std::filesystem::path file_;
    std::string name_;
    float length_ = 0;
    bool loaded_ = false;
    bool chunkFailed_ = false;
    std::unique_ptr<MixerChunk> chunk_;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace Tessary
