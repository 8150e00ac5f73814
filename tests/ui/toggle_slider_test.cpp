/*
 * Drives a toggle switch with queued pointer events and fixed frames, and checks handle position,
 * colours, label alpha and the reported values. Handle x runs from -100 (off) to 100 (on), and the
 * paint follows it as t = (x + 100) / 200. Without handleFollowsMouse, a press on the opposite
 * half decides at once and a tap on the switch's own half flips it on release; with it, the handle
 * tracks the pointer and the release decides. Queued input takes effect in the next Engine step,
 * so a Frame call comes between queueing and checking.
 */
#include "ui/toggle_slider.h"

#include <gtest/gtest.h>

#include "ui/widget_prefabs.h"

#include <vector>

#include "platform/graphic.h"
#include "platform/input.h"
#include "platform/object.h"
#include "platform/text.h"
#include "support/engine_fixture.h"

namespace Tessary {
namespace {

using Testing::EngineTest;

// A 200 x 80 switch at the canvas centre (screen 540, 960); its slide area spans x -100..+100.
class ToggleSliderTest : public EngineTest {
protected:
    // Pure green and pure red: while the handle colour blends, its green channel equals the slide
    // progress t.
    static constexpr Color kOn{0, 1, 0, 1};
    static constexpr Color kOff{1, 0, 0, 1};

    // Wires a switch by hand. The component starts in the step at the end, so the fields and the
    // callback set after AddComponent are in place by then, and the starting state becomes the
    // first entry in changes.
    void Build(bool defaultIsOn, float animSpeed, bool followsMouse) {
        Object& root = Object::Create("sound_toggle");
        root.transform().sizeDelta = {200, 80};
        root.AddComponent<Image>();
        Object& area = root.CreateChild("slide_area");
        area.transform().sizeDelta = {200, 80};
        Object& handleObject = area.CreateChild("handle");
        handleObject.transform().sizeDelta = {80, 80};
        handleImage = &handleObject.AddComponent<Image>();
        handleObject.AddComponent<ToggleSliderHandle>();
        onLabel = &root.CreateChild("on").AddComponent<Text>();
        // An uneven colour, so a test can tell that fading changes the alpha and leaves red, green
        // and blue alone.
        onLabel->color = {0.2f, 0.3f, 0.4f, 1};
        offLabel = &root.CreateChild("off").AddComponent<Text>();

        toggle = &root.AddComponent<ToggleSlider>();
        toggle->defaultIsOn = defaultIsOn;
        toggle->handle = &handleObject.transform();
        toggle->handleSlideArea = &area.transform();
        toggle->handleAnimSpeed = animSpeed;
        toggle->handleFollowsMouse = followsMouse;
        toggle->handleColorGraphic = handleImage;
        toggle->handleOnColor = kOn;
        toggle->handleOffColor = kOff;
        toggle->onText = onLabel;
        toggle->offText = offLabel;
        toggle->OnValueChanged = [this](bool on) { changes.push_back(on); };
        Engine::Step(Engine::kHeadlessStep);  // starts
    }

    float HandleX() const { return toggle->handle->anchoredPosition.x; }
    // Turns an x relative to the switch's centre into a screen point: At(50) is (590, 960).
    static Vec2 At(float localX) { return {540 + localX, 960}; }
    static void Frame() { Engine::Step(Engine::kHeadlessStep); }

    ToggleSlider* toggle = nullptr;
    Image* handleImage = nullptr;
    Text* onLabel = nullptr;
    Text* offLabel = nullptr;
    std::vector<bool> changes;
};

TEST_F(ToggleSliderTest, StartsInItsDefaultStatePainted) {
    Build(true, 0.2f, false);
    EXPECT_TRUE(toggle->IsOn());
    // The handle's centre travels to the very edge of the slide area, so half of its 80 units
    // stick out there.
    EXPECT_EQ(HandleX(), 100);
    EXPECT_EQ(toggle->handle->anchoredPosition.y, 0);
    EXPECT_EQ(handleImage->color, kOn);
    EXPECT_EQ(onLabel->color, (Color{0.2f, 0.3f, 0.4f, 1}));
    EXPECT_EQ(offLabel->color.a, 0);
    EXPECT_EQ(changes, std::vector<bool>{true});
}

// The built switch: its track changes colour with the state, and the knob stands out of the
// track in both states (the white knob once vanished on a white card).
TEST_F(ToggleSliderTest, TheGamesSwitchShowsItsStateInTrackAndKnob) {
    Object& card = Object::Create("card");
    card.transform().sizeDelta = {900, 600};
    ToggleSlider& sw = Glyphfall::BuildToggle(card, "MusicToggle", {0, 0});
    Engine::Step(Engine::kHeadlessStep);
    auto* track = sw.GetComponent<Image>();
    ASSERT_NE(track, nullptr);
    // With false as the second argument the switch skips the slide, so the track colour can be
    // read without stepping a frame.
    sw.SetToggle(true, false);
    const Color on = track->color;
    sw.SetToggle(false, false);
    const Color off = track->color;
    EXPECT_NE(on, off);
    for (bool state : {true, false}) {
        sw.SetToggle(state, false);
        // The visible knob is a child of the handle, so its own rectangle is measured, not the
        // handle's.
        const Object* knob = sw.handle->GetObject().Find("Knob");
        ASSERT_NE(knob, nullptr);
        EXPECT_NE(knob->GetComponent<Image>()->color, track->color) << state;
        EXPECT_GT((state ? sw.onText : sw.offText)->color.a, 0.9f);
        EXPECT_LT((state ? sw.offText : sw.onText)->color.a, 0.1f);
        // The knob stays inside the track at either end.
        const Rect knobRect = knob->transform().WorldRect(), trackRect = sw.transform().WorldRect();
        // The small margin absorbs float rounding when the knob sits exactly on the track's edge.
        EXPECT_GE(knobRect.x, trackRect.x - 1e-3f);
        EXPECT_LE(knobRect.x + knobRect.width, trackRect.x + trackRect.width + 1e-3f);
    }
}

TEST_F(ToggleSliderTest, TapOnTheRightHalfTurnsOnAtPointerDown) {
    Build(false, 0.2f, false);
    // The switch is off and 50 lies on the on side, so the press itself decides. The release at
    // the same place must not count as a tap that flips it back.
    Input::QueuePointerDown(At(50));
    Frame();
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_TRUE(toggle->IsHandleAnimating());
    Input::QueuePointerUp(At(50));
    Frame();
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_EQ(changes, (std::vector<bool>{false, true})) << "pointer up changes nothing";

    Engine::StepFrames(4);  // mid-slide: colour and labels follow the handle
    // Maps x from -100..100 to 0..1; a handle at x = 0 would give 0.5. The bounds make sure the
    // slide has begun and has not ended, as otherwise the checks below would prove little.
    const float t = (HandleX() + 100) / 200;
    EXPECT_GT(t, 0.1f);
    EXPECT_LT(t, 0.99f);
    EXPECT_NEAR(onLabel->color.a, t, 1e-4f);
    EXPECT_NEAR(offLabel->color.a, 1 - t, 1e-4f);
    EXPECT_NEAR(handleImage->color.g, t, 1e-4f);
    EXPECT_EQ(onLabel->color.r, 0.2f) << "labels keep their colour";

    // A slide of 0.2 s takes 12 frames. With the 2 input frames and the 4 above, 14 have passed,
    // enough to finish it.
    Engine::StepFrames(8);
    EXPECT_EQ(HandleX(), 100);
    EXPECT_FALSE(toggle->IsHandleAnimating());
    EXPECT_EQ(handleImage->color, kOn);
    EXPECT_EQ(onLabel->color.a, 1);
    EXPECT_EQ(offLabel->color.a, 0);
}

TEST_F(ToggleSliderTest, TapOnTheSideItIsOnFlipsItOnReleaseAndWithoutSpeedItJumps) {
    Build(true, 0, false);
    // 30 is on the half where the switch already stands, so the press has to wait for the release
    // to know whether it is a tap.
    Input::QueuePointerDown(At(30));
    Frame();
    EXPECT_TRUE(toggle->IsOn()) << "the press alone changes nothing on its own side";
    Input::QueuePointerUp(At(30));
    Frame();
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    toggle->SetToggle(true, false);

    // A press that slides along its own side is not a tap: the place decides, as before.
    changes.clear();
    // The pointer travels 60 units before the release, which is too far for a tap; it ends on the
    // on side, so the state stays and nothing is reported.
    Input::QueuePointerDown(At(20));
    Frame();
    Input::QueuePointerMove(At(80));
    Frame();
    Input::QueuePointerUp(At(80));
    Frame();
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_TRUE(changes.empty());

    // One unit left of the centre is enough to count as the off side.
    Input::QueuePointerDown(At(-1));
    Frame();
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_EQ(HandleX(), -100) << "no slide duration: the handle jumps";
    EXPECT_EQ(handleImage->color, kOff);
    EXPECT_EQ(offLabel->color.a, 1);
}

TEST_F(ToggleSliderTest, FollowingHandleTracksThePointerAndDecidesOnRelease) {
    Build(false, 0.1f, true);
    // At rest the handle spans -140..-60, so this press lands beside it and the handle's centre
    // moves to the pointer.
    Input::QueuePointerDown(At(-50));
    Frame();
    EXPECT_EQ(HandleX(), -50);
    Input::QueuePointerMove(At(30));
    Frame();
    EXPECT_EQ(HandleX(), 30);
    EXPECT_FALSE(toggle->IsOn()) << "no decision while dragging";
    // x = 30 gives (30 + 100) / 200 = 0.65.
    EXPECT_NEAR(onLabel->color.a, 0.65f, 1e-4f);
    Input::QueuePointerMove(At(400));
    Frame();
    EXPECT_EQ(HandleX(), 100) << "held inside the slide area";

    // Both events are handled in one frame: the handle leaves its limit at 100, and the release at
    // 30, right of the centre, turns the switch on.
    Input::QueuePointerMove(At(30));
    Input::QueuePointerUp(At(30));
    Frame();
    EXPECT_TRUE(toggle->IsOn());
    Engine::StepFrames(6);
    EXPECT_EQ(HandleX(), 100);
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));
}

TEST_F(ToggleSliderTest, FollowingHandleReleasedOnItsOwnSideSlidesBack) {
    Build(true, 0.1f, true);
    Input::QueuePointerDown(At(40));  // beside the handle, which spans 60..140 and swallows drags
    Input::QueuePointerMove(At(20));
    Frame();
    EXPECT_EQ(HandleX(), 20);
    // Released at 20, still on the on side: the handle returns to 100 within the 6 frames of 0.1
    // s, and the callback stays silent.
    Input::QueuePointerUp(At(20));
    Frame();
    Engine::StepFrames(6);
    EXPECT_EQ(HandleX(), 100);
    EXPECT_EQ(onLabel->color.a, 1);
    EXPECT_EQ(changes, std::vector<bool>{true}) << "the state did not change";
}

TEST_F(ToggleSliderTest, SettingWithoutAnimationCancelsARunningSlide) {
    Build(false, 0.2f, false);
    toggle->SetToggle(true, true);
    Engine::StepFrames(3);
    // Three frames into a 12-frame slide. Were the slide still alive, the 20 frames below would
    // carry the handle to 100.
    toggle->SetToggle(false, false);
    EXPECT_EQ(HandleX(), -100);
    Engine::StepFrames(20);
    EXPECT_EQ(HandleX(), -100);
    EXPECT_EQ(offLabel->color.a, 1);
    EXPECT_FALSE(toggle->IsHandleAnimating());
}

}  // namespace
}  // namespace Tessary
