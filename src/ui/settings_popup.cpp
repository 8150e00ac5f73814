#include "ui/settings_popup.h"

#include <functional>

#include "platform/engine/scene.h"
#include "ui/comfort_settings.h"
#include "ui/sound_manager.h"

namespace Tessary::Glyphfall {

namespace {

SoundManager* FindSoundManager() {
    if (SoundManager::Exists()) return SoundManager::Instance();
    return Scene::Current().FindObjectOfType<SoundManager>(true);
}

// Shows `isOn` and reports the player's changes to `changed`.
void Wire(ToggleSlider* toggle, bool isOn, std::function<void(bool)> changed) {
    if (!toggle) return;
    // A switch that starts after this one would otherwise reset itself to its default and
    // report that as the player's choice.
    toggle->defaultIsOn = isOn;
    toggle->SetToggle(isOn, false);
    toggle->OnValueChanged = std::move(changed);
}

void Wire(SegmentedChoice* choice, int value, std::function<void(int)> changed) {
    if (!choice) return;
    choice->SetValue(value);
    choice->OnValueChanged = std::move(changed);
}

}  // namespace

void SettingsPopup::Start() {
    if (SoundManager* sounds = FindSoundManager()) {
        auto sound = [](SoundType type) {
            return [type](bool on) {
                if (SoundManager* s = FindSoundManager()) s->SetSoundTypeOnOff(type, on);
            };
        };
        Wire(musicToggle.get(), sounds->IsMusicOn(), sound(SoundType::Music));
        Wire(soundToggle.get(), sounds->IsSoundEffectsOn(), sound(SoundType::SoundEffect));
    }
    if (!ComfortSettings::InstanceOrNull()) return;
    // Looked up at each change: nothing is held across a scene reload.
    auto comfort = [](auto set) {
        return [set](auto value) {
            if (ComfortSettings* c = ComfortSettings::InstanceOrNull()) set(*c, value);
        };
    };
    Wire(textSizeChoice.get(), ComfortSettings::TextSize(), comfort([](ComfortSettings& c, int v) { c.SetTextSize(v); }));
    Wire(reduceMotionToggle.get(), ComfortSettings::ReduceMotion(),
         comfort([](ComfortSettings& c, bool on) { c.SetReduceMotion(on); }));
    Wire(colourSafeToggle.get(), ComfortSettings::ColourSafe(),
         comfort([](ComfortSettings& c, bool on) { c.SetColourSafe(on); }));
    Wire(digitsChoice.get(), static_cast<int>(ComfortSettings::Digits()),
         comfort([](ComfortSettings& c, int v) { c.SetDigits(static_cast<DigitStyle>(v)); }));
}

}  // namespace Tessary::Glyphfall
