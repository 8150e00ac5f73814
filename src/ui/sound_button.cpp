/*
 * Subscribes at Awake to the button on its own object and answers each click by asking the sound
 * manager for `soundId`.
 */
#include "ui/sound_button.h"

#include "platform/engine/button.h"
#include "platform/base/log.h"
#include "ui/sound_manager.h"

namespace Tessary {

void ButtonSound::Awake() {
    Button* button = GetComponent<Button>();
    if (!button) {
        Log::Warning("[ButtonSound] No button on '{}'", GetObject().name());
        return;
    }
    click_ = button->onClick.Subscribe([this] { PlaySound(); });
}

void ButtonSound::PlaySound() {
    // Without a sound manager in the scene a click is simply silent.
    if (SoundManager::Exists()) SoundManager::Instance()->Play(soundId);
}

}  // namespace Tessary
