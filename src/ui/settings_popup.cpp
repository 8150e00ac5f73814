#include "ui/settings_popup.h"

#include "platform/scene.h"
#include "ui/sound_manager.h"

namespace Tessary::Glyphfall {

namespace {

SoundManager* FindSoundManager() {
    if (SoundManager::Exists()) return SoundManager::Instance();
    return Scene::Current().FindObjectOfType<SoundManager>(true);
}

}  // namespace

void SettingsPopup::Start() {
    SoundManager* sounds = FindSoundManager();
    if (!sounds) return;
    auto wire = [](ToggleSlider* toggle, bool isOn, SoundType type) {
        if (!toggle) return;
        // A switch that starts after this one would otherwise reset itself to its default and
        // report that as the player's choice.
        toggle->defaultIsOn = isOn;
        toggle->SetToggle(isOn, false);
        toggle->OnValueChanged = [type](bool on) {
            if (SoundManager* s = FindSoundManager()) s->SetSoundTypeOnOff(type, on);
        };
    };
    wire(musicToggle.get(), sounds->IsMusicOn(), SoundType::Music);
    wire(soundToggle.get(), sounds->IsSoundEffectsOn(), SoundType::SoundEffect);
}

}  // namespace Tessary::Glyphfall
