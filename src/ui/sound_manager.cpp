/*
 * Plays sounds from a table by creating a child object with an audio source for each one, and
 * tracks them in two lists, one-shot and looping. Awake registers with the save manager and loads
 * the two switches before Start begins the looping entries, because Play checks the switches.
 * Update clears away finished one-shots, while the Stop methods search both lists. Changing a
 * switch saves it and then starts or stops sounds of that type.
 */
#include "ui/sound_manager.h"

#include <algorithm>

#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "state/save_manager.h"

namespace Tessary {
namespace {

// Without asking Instance(), which warns when a scene has no save manager (tests, tools).
SaveManager* Saves() {
    if (SaveManager::Exists()) return SaveManager::Instance();
    return Scene::Current().FindObjectOfType<SaveManager>(true);
}

}  // namespace

void SoundManager::Awake() {
    if (SaveManager* saves = Saves()) saves->Register(*this);
    playingAudioSources.clear();
    loopingAudioSources.clear();
    // With no save manager or no saved record, both switches are on.
    if (!LoadSave()) {
        isMusicOn_ = true;
        isSoundEffectsOn_ = true;
    }
}

void SoundManager::Start() {
    // Copy: playing may not change the table, but a caller could during a callback.
    const auto infos = soundInfos;
    for (const SoundInfo& info : infos)
        if (info.playAndLoopOnStart) Play(info.id, true, 0);
}

// A type that is switched off returns before any object is made, so the request is dropped, not
// queued for when the switch comes back on. Each accepted call makes its own player, so the same
// id can sound several times at once.
void SoundManager::Play(const std::string& id, bool loop, float playDelay) {
    auto it = std::find_if(soundInfos.begin(), soundInfos.end(), [&](const SoundInfo& s) { return s.id == id; });
    if (it == soundInfos.end()) {
        Log::Error("[SoundManager] There is no Sound Info with the given id: " + id);
        return;
    }
    const SoundInfo info = *it;
    if (info.type == SoundType::SoundEffect && !isSoundEffectsOn_) return;
    if (info.type == SoundType::Music && !isMusicOn_) return;

    Object& player = GetObject().CreateChild("sound_" + id);
    auto& source = player.AddComponent<AudioSource>();
    source.clip = info.audioClip;
    source.loop = loop;
    source.volume = info.clipVolume;
    // Music goes through the package's music category, so voice clips duck it.
    source.type = info.type == SoundType::Music ? AudioType::Music : AudioType::UiSound;
    if (playDelay > 0)
        source.PlayDelayed(playDelay);
    else
        source.Play();
    (loop ? loopingAudioSources : playingAudioSources).push_back({info, &source});
}

// Only the one-shot list is scanned. An entry goes when its source has stopped or no longer
// exists; in the second case there is no object left to destroy.
void SoundManager::Update() {
    for (auto it = playingAudioSources.begin(); it != playingAudioSources.end();) {
        AudioSource* source = it->audioSource.get();
        if (source && source->isPlaying()) {
            ++it;
            continue;
        }
        if (source) source->GetObject().Destroy();
        it = playingAudioSources.erase(it);
    }
}

// Matches against the SoundInfo copied into each entry when it was played, so later edits to the
// table don't affect what is found. erase returns the next entry, hence no increment after a
// removal.
template <class Match>
void SoundManager::StopAllSounds(std::vector<PlayingSound>& list, Match match) {
    for (auto it = list.begin(); it != list.end();) {
        if (!match(it->soundInfo)) {
            ++it;
            continue;
        }
        if (AudioSource* source = it->audioSource.get()) {
            source->Stop();
            source->GetObject().Destroy();
        }
        it = list.erase(it);
    }
}

void SoundManager::Stop(const std::string& id) {
    auto match = [&](const SoundInfo& s) { return s.id == id; };
    StopAllSounds(playingAudioSources, match);
    StopAllSounds(loopingAudioSources, match);
}

void SoundManager::Stop(SoundType type) {
    auto match = [&](const SoundInfo& s) { return s.type == type; };
    StopAllSounds(playingAudioSources, match);
    StopAllSounds(loopingAudioSources, match);
}

void SoundManager::SetSoundTypeOnOff(SoundType type, bool isOn) {
    bool& flag = type == SoundType::Music ? isMusicOn_ : isSoundEffectsOn_;
    // Setting the same value again must not go on: it would start a second copy of the looping
    // music.
    if (flag == isOn) return;
    // The flag changes first because Save() writes it and Play() tests it.
    flag = isOn;
    SaveAll();
    if (isOn) {
        const auto infos = soundInfos;
        // Only entries marked to loop from the start come back. A loop begun by a direct Play call
        // and stopped by the switch stays stopped until it is played again.
        for (const SoundInfo& info : infos)
            if (info.type == type && info.playAndLoopOnStart) Play(info.id, true, 0);
    } else {
        // Stops one-shots of this type as well as loops, so switching effects off cuts those
        // already playing.
        Stop(type);
    }
}

JsonValue SoundManager::Save() const {
    return JsonValue::Object()
        .Set("is_music_on", JsonValue::Bool(isMusicOn_))
        .Set("is_sound_effects_on", JsonValue::Bool(isSoundEffectsOn_));
}

bool SoundManager::LoadRecord(const JsonValue* node) {
    if (!node || node->IsNull()) return false;
    // A key missing from the record reads as true, so a record holding only is_music_on = false
    // gives music off and effects on.
    isMusicOn_ = (*node)["is_music_on"].AsBool(true);
    isSoundEffectsOn_ = (*node)["is_sound_effects_on"].AsBool(true);
    return true;
}

bool SoundManager::LoadSave() {
    SaveManager* saves = Saves();
    return saves && LoadRecord(saves->LoadSave(*this));
}

void SoundManager::SaveAll() {
    if (SaveManager* saves = Saves()) saves->SaveAll();
}

}  // namespace Tessary
