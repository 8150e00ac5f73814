/*
 * Loads sound clips, and finds their length even when no sound output is open. With an open mixer
 * the file is decoded at once and the length comes from the decoded sound; otherwise it is read
 * from the file, and Chunk decodes later, once a mixer is open. A clip that failed to decode is
 * marked so that it is not tried again.
 */
#include "platform/audio/audio_clip.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/base/log.h"

namespace Tessary {
namespace {

Mixer* OpenMixer() {
    Mixer* mixer = Mixer::Current();
    return mixer && mixer->IsOpen() ? mixer : nullptr;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Load(const std::filesystem::path& file) {
    // A clip is returned even on failure; loaded_ then stays false and the length is not set.
    auto clip = std::make_shared<AudioClip>();
    clip->file_ = file;
    clip->name_ = file.stem().string();
    if (Mixer* mixer = OpenMixer()) {
        std::string error;
        clip->chunk_ = mixer->Decode(file, error);
        if (!clip->chunk_) {
            Log::Error("[Audio] Cannot read the sound clip {}: {}", file.string(), error);
            clip->chunkFailed_ = true;
            return clip;
        }
        clip->length_ = mixer->Seconds(*clip->chunk_);
        clip->loaded_ = true;
        return clip;
    }
    // No device: the length still matters to the game (callbacks, ducking), so read the header.
    if (file.extension() == ".ogg") {
        if (const auto seconds = OggVorbisSeconds(file)) {
            clip->length_ = *seconds;
            clip->loaded_ = true;
        } else {
            Log::Error("[Audio] Cannot read the sound clip {}: not an Ogg Vorbis file", file.string());
        }
        return clip;
    }
    // This text is logged only when there is no mixer object at all. A mixer that exists but is
    // not open is still asked for the length.
    std::string error = "no sound output";
    Mixer* mixer = Mixer::Current();
    const std::optional<float> seconds = mixer ? mixer->WavSeconds(file, error) : std::nullopt;
    if (!seconds) {
        Log::Error("[Audio] Cannot read the sound clip {}: {}", file.string(), error);
        return clip;
    }
    clip->length_ = *seconds;
    clip->loaded_ = true;
    return clip;
}

std::optional<float> AudioClip::OggVorbisSeconds(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // Files under 64 bytes or over 64 MiB are refused before the whole file is read into memory.
    if (ec || size < 64 || size > (64u << 20)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A page header takes 27 bytes, so the bound is checked before the bytes are compared.
    auto page = [&](size_t at) { return at + 27 <= b.size() && std::memcmp(&b[at], "OggS", 4) == 0; };
    if (!page(0)) return std::nullopt;
    // The first page holds the identification header: "\x01vorbis", version, channels, rate.
    const size_t segments = b[26];
    // The segment table follows the fixed header, one byte per segment. With one segment the
    // packet starts at 28 and its rate, 12 bytes in, at 40.
    const size_t packet = 27 + segments;
    if (packet + 16 > b.size() || b[packet] != 1 || std::memcmp(&b[packet + 1], "vorbis", 6) != 0) return std::nullopt;
    std::uint32_t rate = 0;
    // Least significant byte first: 44 AC 00 00 in hexadecimal gives 44100.
    for (int i = 0; i < 4; ++i) rate |= static_cast<std::uint32_t>(b[packet + 12 + i]) << (8 * i);
    if (rate == 0) return std::nullopt;
    // The last page's granule position is the number of samples in the stream.
    for (size_t at = b.size() - 27; at > 0; --at) {
        // Searching backwards makes the first match the last page. The page at offset 0 is not
        // considered.
        if (!page(at)) continue;
        std::uint64_t granule = 0;
        for (int i = 0; i < 8; ++i) granule |= static_cast<std::uint64_t>(b[at + 6 + i]) << (8 * i);
        // 441000 samples at a rate of 44100 give 10 seconds.
        return static_cast<float>(static_cast<double>(granule) / rate);
    }
    return std::nullopt;
}

std::shared_ptr<AudioClip> AudioClip::Silent(std::string name, float lengthSeconds) {
    auto clip = std::make_shared<AudioClip>();
    clip->name_ = std::move(name);
    // A negative or NaN length becomes 0.
    clip->length_ = lengthSeconds > 0 ? lengthSeconds : 0;
    clip->loaded_ = true;
    clip->chunkFailed_ = true;  // nothing to give the mixer
    return clip;
}

MixerChunk* AudioClip::Chunk() {
    // Returns the decoded sound, or null for a clip that failed, is silent or never loaded.
    if (chunk_ || chunkFailed_ || !loaded_) return chunk_.get();
    Mixer* mixer = OpenMixer();
    // Not marked as failed, so a later call can still decode once the mixer is open.
    if (!mixer) return nullptr;
    std::string error;
    chunk_ = mixer->Decode(file_, error);
    if (!chunk_) {
        chunkFailed_ = true;
        Log::Error("[Audio] Cannot read the sound clip {}: {}", file_.string(), error);
    }
    return chunk_.get();
}

}  // namespace Tessary
