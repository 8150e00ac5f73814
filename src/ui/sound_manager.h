#pragma once
// The game's named sounds and music, from a table set in the scene, with the two settings
// switches (music, sound effects) that are saved under "sound_manager".
//
//   Play(id[, loop, delay])      a new player object "sound_<id>" under the manager, unless its
//                                category is switched off
//   Stop(id) / Stop(type)        stops and removes every live sound with that id / type
//   SetSoundTypeOnOff(type, on)  the settings toggles: saves, then starts or stops that type
// One-shot players are collected the frame after they finish; looping ones live until stopped.

#include <string>
#include <vector>

#include "platform/base/json.h"
#include "platform/engine/singleton.h"
#include "state/saveable.h"
#include "toolkit/scene_seams.h"
#include "ui/sound_playing.h"
#include "ui/sound_info.h"

namespace Tessary {

class SoundManager : public SingletonComponent<SoundManager>, public ISaveable, public Glyphfall::ISounds {
public:
    static constexpr const char* kSaveId = "sound_manager";

    std::vector<SoundInfo> soundInfos;
    std::vector<PlayingSound> playingAudioSources;
    std::vector<PlayingSound> loopingAudioSources;

    bool IsMusicOn() const { return isMusicOn_; }
    bool IsSoundEffectsOn() const { return isSoundEffectsOn_; }

    void Play(const std::string& id) override { Play(id, false, 0); }
    void Play(const std::string& id, bool loop, float playDelay);
    void Stop(const std::string& id);
    void Stop(SoundType type);
    void SetSoundTypeOnOff(SoundType type, bool isOn);

    // The save record.
    std::string SaveId() const override { return kSaveId; }
    JsonValue Save() const override;
    bool LoadSave();
    // Applies a saved record; false (switches untouched) when there is none. A switch missing
    // from the record stays on.
    bool LoadRecord(const JsonValue* node);

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    template <class Match>
    void StopAllSounds(std::vector<PlayingSound>& list, Match match);
    void SaveAll();

    bool isMusicOn_ = true;
    bool isSoundEffectsOn_ = true;
};

}  // namespace Tessary
