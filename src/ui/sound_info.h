#pragma once
// One entry of the sound manager's table: a named clip, its kind and volume.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace Tessary {

enum class SoundType { SoundEffect = 0, Music = 1 };

struct SoundInfo {
    std::string id;
    AudioClipPtr audioClip;
    SoundType type = SoundType::SoundEffect;
    bool playAndLoopOnStart = false;
    float clipVolume = 1;  // 0..1
};

// The game's table: every sound id the game plays, and the looping music, read from
// "<id>.wav" files (the music "music.ogg") in soundsFolder (assets/sounds).
// Decoding them takes several frames' time, so the loading screen starts it on a worker: the
// table of the same folder then comes from there (waited for, if still running), once.
std::vector<SoundInfo> GameSoundInfos(const std::filesystem::path& soundsFolder);
void PreloadGameSounds(const std::filesystem::path& soundsFolder);
// A preload never taken (the game quit under the loading bar) is waited for and let go; before
// the sound device closes, since its clips belong to the device.
void DropPreloadedSounds();

}  // namespace Tessary
