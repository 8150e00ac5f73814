#pragma once
// The settings popup: two switches, music and sound effects, showing and changing the sound
// manager's settings (which it saves). Opened by the settings button of the main screen.

#include "platform/ref.h"
#include "ui/popup.h"
#include "ui/toggle_slider.h"

namespace Tessary::Glyphfall {

class SettingsPopup : public Popup {
public:
    Ref<ToggleSlider> musicToggle;
    Ref<ToggleSlider> soundToggle;

    void Start() override;
};

}  // namespace Tessary::Glyphfall
