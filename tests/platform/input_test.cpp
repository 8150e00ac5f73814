/*
 * Pointer and key events are queued by the test and take effect in the next Engine::Step, in the
 * order they were queued, so one step can carry a whole press, drag and release. Most tests build
 * squares at known canvas positions, queue events at chosen points and then read the counters of a
 * Pad, the component that records what reached it. They cover which object receives a press and
 * how long that object keeps the pointer afterwards. The fixture supplies the engine for each
 * test.
 */
#include <gtest/gtest.h>

#include "platform/engine/button.h"
#include "platform/engine/engine.h"
#include "platform/engine/graphic.h"
#include "platform/engine/input.h"
#include "support/engine_fixture.h"

namespace Tessary {
namespace {

using Testing::EngineTest;

// Counts each pointer callback and remembers the last drag position, so a test can check both the
// number of events and where the final move was.
struct Pad : Component, IPointerDownHandler, IPointerUpHandler, IDragHandler {
    int downs = 0, ups = 0, drags = 0;
    Vec2 lastDrag;
    void OnPointerDown(PointerEventData&) override { ++downs; }
    void OnPointerUp(PointerEventData&) override { ++ups; }
    void OnDrag(PointerEventData& e) override {
        ++drags;
        lastDrag = e.position;
    }
};

// A 200 x 200 square centred at canvas point (540, 960) unless moved.
Object& MakeSquare(const char* name, Object* parent = nullptr, Vec2 at = {0, 0}) {
    Object& o = Object::Create(name, parent);
    o.transform().sizeDelta = {200, 200};
    // An offset from the parent's centre: {300, 0} moves a square to centre (840, 960), covering x
    // 740 to 940.
    o.transform().anchoredPosition = at;
    // The image is what a press can hit; Pad only handles the events and has no area of its own.
    o.AddComponent<Image>();
    return o;
}

// The centre of a square with no offset, which covers x 440 to 640 and y 860 to 1060.
constexpr Vec2 kCentre{540, 960};

class InputTest : public EngineTest {};

TEST_F(InputTest, PressedHandlerKeepsDragAndReleaseOffTheObject) {
    auto& pad = MakeSquare("pad").AddComponent<Pad>();
    Input::QueuePointerDown(kCentre);
    // (1000, 100) is far outside the pad's area, yet the drag and the release still go to the pad,
    // because the object that took the press keeps the pointer until it is released.
    Input::QueuePointerMove({1000, 100});
    Input::QueuePointerUp({1000, 100});
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(pad.downs, 1);
    EXPECT_EQ(pad.drags, 1);
    EXPECT_EQ(pad.lastDrag, (Vec2{1000, 100}));
    EXPECT_EQ(pad.ups, 1);
}

TEST_F(InputTest, TopmostTargetTakesThePress) {
    auto& below = MakeSquare("below").AddComponent<Pad>();
    // Created later at the same place, so it lies on top and takes the press alone; the one below
    // sees nothing.
    auto& above = MakeSquare("above").AddComponent<Pad>();
    Input::QueuePointerDown(kCentre);
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(above.downs, 1);
    EXPECT_EQ(below.downs, 0);
}

TEST_F(InputTest, GroupFadersDecideWhereAPressGoes) {
    struct Case {
        bool blocksRaycasts, interactable;
        int belowDowns, aboveDowns;
    };
    // Not blocking: the ray passes through to what lies beneath. Not interactable: the press
    // lands on the covered object and reaches nothing.
    for (const Case c : {Case{false, true, 1, 0}, Case{true, false, 0, 0}, Case{true, true, 0, 1}}) {
        // Clears the previous case's objects; leftover squares at the same point could otherwise
        // take the press meant for this case.
        Engine::Shutdown();
        auto& below = MakeSquare("below").AddComponent<Pad>();
        Object& group = Object::Create("group");
        auto& fader = group.AddComponent<CanvasGroup>();
        fader.blocksRaycasts = c.blocksRaycasts;
        fader.interactable = c.interactable;
        auto& above = MakeSquare("above", &group).AddComponent<Pad>();
        Input::QueuePointerDown(kCentre);
        Input::QueuePointerUp(kCentre);
        Engine::Step(Engine::kHeadlessStep);
        EXPECT_EQ(below.downs, c.belowDowns) << c.blocksRaycasts << c.interactable;
        EXPECT_EQ(above.downs, c.aboveDowns) << c.blocksRaycasts << c.interactable;
    }
}

TEST_F(InputTest, PressInChildBubblesToParentHandler) {
    Object& parent = MakeSquare("parent");
    auto& pad = parent.AddComponent<Pad>();
    MakeSquare("child", &parent, {50, 0});
    // The child covers x 490 to 690 and has an image but no handler. The press hits the child and
    // is passed up to the Pad on its parent, so a plain decoration does not block the control it
    // sits on.
    Input::QueuePointerDown({640, 960});
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(pad.downs, 1);
}

TEST_F(InputTest, StrayEventsNeverStickASelection) {
    auto& pad = MakeSquare("pad").AddComponent<Pad>();
    Input::QueuePointerUp(kCentre);    // a release without a press
    Input::QueuePointerMove(kCentre);  // a move without a press
    Input::QueuePointerDown(kCentre);
    Input::QueuePointerDown(kCentre);  // a second press without a release
    // The stray release and move do nothing because no object is pressed. The two presses give
    // downs 2 and, through the release put between them, ups 1.
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(pad.downs, 2);
    EXPECT_EQ(pad.ups, 1) << "the first press is released before the second begins";
    EXPECT_EQ(pad.drags, 0);
    Input::QueuePointerUp({-5000, 99999});  // far outside the canvas
    // The release reaches the pad although its position is off every square, and the pointer ends
    // up free again.
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(pad.ups, 2);
    EXPECT_FALSE(Input::IsPointerDown());
}

TEST_F(InputTest, HandlerDestroyedMidPressGetsNoMoreEvents) {
    Object& o = MakeSquare("pad");
    o.AddComponent<Pad>();
    Input::QueuePointerDown(kCentre);
    Engine::Step(Engine::kHeadlessStep);
    // The press is still being held when its target goes away, so the later move and release
    // arrive with no object left to receive them.
    o.Destroy();
    Engine::Step(Engine::kHeadlessStep);  // freed at the end of this frame
    Input::QueuePointerMove({600, 900});
    Input::QueuePointerUp({600, 900});
    Engine::Step(Engine::kHeadlessStep);  // the sanitizer build catches any use of the freed pad
    SUCCEED();
}

TEST_F(InputTest, ButtonClicksOnlyWhenReleasedOverIt) {
    Object& o = MakeSquare("button");
    auto& button = o.AddComponent<Button>();
    int clicks = 0;
    button.onClick.AddListener([&] { ++clicks; });
    Input::QueuePointerDown(kCentre);
    Input::QueuePointerUp(kCentre);
    Input::QueuePointerDown(kCentre);
    Input::QueuePointerUp({10, 10});  // slid off
    // Both press and release pairs run in this one step. The first release is over the button and
    // clicks; the second, at (10, 10), is outside x 440 to 640 and does not, leaving clicks at 1.
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(clicks, 1);
    // Switching the button off stops both ways in: the pointer click is not counted and Press()
    // returns false.
    button.interactable = false;
    Input::QueuePointerDown(kCentre);
    Input::QueuePointerUp(kCentre);
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.Press());
}

TEST_F(InputTest, BackKeyIsDownForOneFrame) {
    // Queued before the poller exists; the key stays queued until the first frame runs.
    Input::QueueKeyDown(KeyCode::Escape);
    struct Poll : Component {
        int seen = 0;
        // Adds 1 for each frame in which the key reads as down, so three frames with a single key
        // press must total 1.
        void Update() override { seen += Input::BackKeyDown(); }
    };
    auto& poll = Object::Create("poll").AddComponent<Poll>();
    Engine::StepFrames(3);
    EXPECT_EQ(poll.seen, 1);
}

TEST_F(InputTest, MaskedChildIsNotHitOutsideItsMask) {
    Object& mask = MakeSquare("mask");
    // Takes the mask's own image out of hit testing, so the inner square is the only thing a press
    // could hit.
    mask.GetComponent<Image>()->raycastTarget = false;
    mask.AddComponent<RectMask2D>();
    Object& inner = MakeSquare("inner", &mask, {300, 0});  // mostly outside the mask
    auto& pad = inner.AddComponent<Pad>();
    // x = 860 lies within the inner square (740 to 940) but outside the mask (440 to 640), so
    // clipping applies to presses as well as to drawing.
    Input::QueuePointerDown({540 + 320, 960});
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(pad.downs, 0);
}

}  // namespace
}  // namespace Tessary
