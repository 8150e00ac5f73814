#pragma once
// The settings popup: music and sound effects (the sound manager's settings, which it saves),
// and the comfort settings (text size, less motion, colour-blind-safe tiles, digits), which the
// comfort settings component saves and applies at once. Opened by the settings button of the
// main screen.

#include "platform/engine/ref.h"
#include "ui/popup.h"
#include "ui/segmented_choice.h"
#include "ui/toggle_slider.h"

namespace Tessary::Glyphfall {

class SettingsPopup : public Popup {
public:
    Ref<ToggleSlider> musicToggle;
    Ref<ToggleSlider> soundToggle;
    Ref<SegmentedChoice> textSizeChoice;
    Ref<ToggleSlider> reduceMotionToggle;
    Ref<ToggleSlider> colourSafeToggle;
    Ref<SegmentedChoice> digitsChoice;

    void Start() override;
};

}  // namespace Tessary::Glyphfall
