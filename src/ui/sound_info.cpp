/*
 * Builds the table of game sounds by loading one clip per row, either on the calling thread or
 * ahead of time on a worker. PreloadGameSounds parks the worker's future in one mutex-guarded
 * slot; GameSoundInfos takes it out when the folder matches and otherwise loads the clips itself.
 * DropPreloadedSounds empties the slot and waits for the worker. Both takers move the future out
 * under the lock and wait after releasing it.
 */
#include "ui/sound_info.h"

#include <future>
#include <mutex>

namespace Tessary {
namespace {

struct Preloaded {
    std::mutex mutex;
    std::filesystem::path folder;
    // Valid from the start of a preload until it is taken; a moved-from future is invalid, so each
    // preload is handed out once.
    std::future<std::vector<SoundInfo>> pending;
};

Preloaded& PreloadSlot() {
    static Preloaded preloaded;
    return preloaded;
}

std::vector<SoundInfo> ReadSounds(const std::filesystem::path& soundsFolder) {
    struct Entry {
        const char* id;
        SoundType type;
        bool loopOnStart;
        float volume;
        const char* extension = ".wav";
    };
    // Frequent, small sounds sit lower so a fast drag over the board does not tire the ear.
    static constexpr Entry kTable[] = {
        {"btn-click", SoundType::SoundEffect, false, 0.8f},
        {"tile-selected", SoundType::SoundEffect, false, 0.6f},
        {"tile-deselected", SoundType::SoundEffect, false, 0.5f},
        {"word_correct", SoundType::SoundEffect, false, 0.9f},
        {"word_already_found", SoundType::SoundEffect, false, 0.8f},
        {"word_extra", SoundType::SoundEffect, false, 0.9f},
        {"word_invalid", SoundType::SoundEffect, false, 0.8f},
        {"hint_used", SoundType::SoundEffect, false, 0.9f},
        {"coins-awarded", SoundType::SoundEffect, false, 0.9f},
        {"coin", SoundType::SoundEffect, false, 0.5f},
        {"win", SoundType::SoundEffect, false, 1.0f},
        {"music", SoundType::Music, true, 0.35f, ".ogg"},
    };
    std::vector<SoundInfo> out;
    for (const Entry& e : kTable)
        out.push_back({e.id, AudioClip::Load(soundsFolder / (std::string(e.id) + e.extension)), e.type, e.loopOnStart,
                       e.volume});
    return out;
}

}  // namespace

void PreloadGameSounds(const std::filesystem::path& soundsFolder) {
    Preloaded& p = PreloadSlot();
    std::lock_guard lock(p.mutex);
    if (p.pending.valid() && p.folder == soundsFolder) return;
    p.folder = soundsFolder;
    // The path is captured by value, since the worker can outlive the caller's argument. Replacing
    // a pending preload of another folder waits here for that worker, as the last future of a
    // std::async task does.
    p.pending = std::async(std::launch::async, [soundsFolder] { return ReadSounds(soundsFolder); });
}

void DropPreloadedSounds() {
    std::future<std::vector<SoundInfo>> pending;
    {
        Preloaded& p = PreloadSlot();
        std::lock_guard lock(p.mutex);
        pending = std::move(p.pending);
    }
    if (pending.valid()) pending.get();
}

std::vector<SoundInfo> GameSoundInfos(const std::filesystem::path& soundsFolder) {
    std::future<std::vector<SoundInfo>> pending;
    {
        Preloaded& p = PreloadSlot();
        std::lock_guard lock(p.mutex);
        if (p.pending.valid() && p.folder == soundsFolder) pending = std::move(p.pending);
    }
    return pending.valid() ? pending.get() : ReadSounds(soundsFolder);
}

}  // namespace Tessary
