/*
 * Builds the settings popup and checks that its switches start from the sound manager's state,
 * pass changes back to it and answer taps across their whole width. Some tests call SetToggle
 * directly, while the tap tests queue pointer input and so also cover finding the switch under the
 * finger. A saved record is loaded before the popup is built, and frames are stepped before a
 * switch is read or pressed.
 */
#include "ui/settings_popup.h"

#include "platform/canvas.h"
#include "platform/input.h"

#include <gtest/gtest.h>

#include "ui/widget_fixture.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

class SettingsPopupTest : public Testing::WidgetTest {};

TEST_F(SettingsPopupTest, SwitchesShowTheSavedSettingsAndChangeThem) {
    SoundManager& sounds = Sounds();
    // The two values differ, so a switch wired to the wrong setting would show.
    auto record = JsonReader::Parse(R"({"is_music_on":false,"is_sound_effects_on":true})");
    ASSERT_TRUE(sounds.LoadRecord(&*record.document));
    SettingsPopup& popup = BuildSettingsPopup(*canvas, true);
    popup.Show();
    Engine::StepFrames(2);  // popup and switches start; the switches' own start must not reset them
    EXPECT_FALSE(popup.musicToggle->IsOn());
    EXPECT_TRUE(popup.soundToggle->IsOn());
    EXPECT_FALSE(sounds.IsMusicOn());

    popup.musicToggle->SetToggle(true, true);
    EXPECT_TRUE(sounds.IsMusicOn());
    popup.soundToggle->SetToggle(false, true);
    EXPECT_FALSE(sounds.IsSoundEffectsOn());
    Engine::StepFrames(2);
    EXPECT_EQ(sounds.loopingAudioSources.size(), 1u);  // the music started again
}

TEST_F(SettingsPopupTest, TappingASwitchReachesTheSoundManager) {
    SoundManager& sounds = Sounds();
    SettingsPopup& popup = BuildSettingsPopup(*canvas, true);
    popup.Show();
    Engine::StepFrames(2);
    ASSERT_TRUE(popup.soundToggle->IsOn());
    // A press on the left half of the switch turns it off.
    const Rect area = popup.soundToggle->transform().WorldRect();
    // WorldRect gives world coordinates while the input queue takes screen points, so the spot is
    // converted first. A fifth of the width lies well inside the left half.
    const Vec2 left = Canvas::WorldToScreen({area.x + area.width * 0.2f, area.y + area.height / 2});
    Input::QueuePointerDown(left);
    Input::QueuePointerUp(left);
    Engine::StepFrames(2);
    EXPECT_FALSE(popup.soundToggle->IsOn());
    EXPECT_FALSE(sounds.IsSoundEffectsOn());
}

// Every switch answers a tap anywhere on its track or knob, whichever side it stands on.
TEST_F(SettingsPopupTest, ATapAnywhereOnASwitchFlipsIt) {
    SettingsPopup& popup = BuildSettingsPopup(*canvas, true);
    popup.Show();
    Engine::StepSeconds(1);  // scaled in
    for (ToggleSlider* toggle : {popup.reduceMotionToggle.get(), popup.colourSafeToggle.get(), popup.musicToggle.get()}) {
        ASSERT_NE(toggle, nullptr);
        const Rect area = toggle->transform().WorldRect();
        for (float across : {0.05f, 0.25f, 0.45f, 0.55f, 0.75f, 0.95f}) {
            // Two taps on each spot try it once from either state and leave the switch as it was
            // for the next spot.
            for (int tap = 0; tap < 2; ++tap) {
                const bool before = toggle->IsOn();
                const Vec2 at = Canvas::WorldToScreen({area.x + area.width * across, area.y + area.height / 2});
                Input::QueuePointerDown(at);
                Engine::StepFrames(1);
                Input::QueuePointerUp(at);
                Engine::StepFrames(12);
                EXPECT_NE(toggle->IsOn(), before) << toggle->GetObject().name() << " at " << across << " from " << before;
            }
        }
    }
}

TEST_F(SettingsPopupTest, WithoutASoundManagerTheSwitchesOnlyMove) {
    SettingsPopup& popup = BuildSettingsPopup(*canvas, true);
    popup.Show();
    Engine::StepFrames(2);
    // Sounds() is not called in this test, so the switch has no sound manager to tell and must
    // still move.
    popup.musicToggle->SetToggle(false, false);
    EXPECT_FALSE(popup.musicToggle->IsOn());
}

}  // namespace
}  // namespace Tessary::Glyphfall
