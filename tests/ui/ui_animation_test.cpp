/*
 * Checks the property animations and the curves behind their custom style, with exact frame counts
 * at 60 frames a second, so 0.1 s is 6 frames. A factory such as PositionX puts an animation on
 * the object or reuses the live one of that type; the test then adjusts its fields, calls Play and
 * steps the engine. Factory animations remove themselves when they end, so references to them must
 * not be used after that point. A looping animation stays alive, and so does one added with
 * AddComponent.
 */
#include "toolkit/ui_animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/graphic.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/engine/time.h"
#include "support/engine_fixture.h"
#include "toolkit/animation_curve.h"

namespace Tessary {
namespace {

using Testing::EngineTest;
using Type = UIAnimation::Type;
using Style = UIAnimation::Style;
using LoopType = UIAnimation::LoopType;

// Advances n fixed steps of 1/60 s.
void Frames(int n) { Engine::StepFrames(n); }

// Counts the animations left on an object, which shows whether finished ones have removed
// themselves.
size_t AnimationCount(const Object& o) { return o.GetComponents<UIAnimation>().size(); }

class UIAnimationTest : public EngineTest {};

TEST_F(UIAnimationTest, EaseOutFromCurrentLandsOnEndAndCallsBackOnce) {
    Object& box = Object::Create("box");
    box.transform().anchoredPosition = {20, 7};
    int calls = 0;
    Object* calledWith = nullptr;
    // No start value is given, so the run begins at the current x of 20 and covers 80 units in 30
    // frames.
    UIAnimation& a = UIAnimation::PositionX(box.transform(), 100, 0.5f);
    a.style = Style::EaseOut;
    a.startOnFirstFrame = true;
    a.OnAnimationFinished = [&](Object& o) {
        ++calls;
        calledWith = &o;
    };
    box.transform().anchoredPosition.x = 20;
    a.Play();
    EXPECT_EQ(box.transform().anchoredPosition.x, 20);

    Frames(15);  // half way in time: ease-out is 7/8 of the way there
    EXPECT_NEAR(box.transform().anchoredPosition.x, 20 + 80 * 0.875f, 1e-3f);
    // 15 + 14 frames make 29 of 30: the end must not come a frame early, nor may the callback.
    Frames(14);
    EXPECT_LT(box.transform().anchoredPosition.x, 100);
    EXPECT_EQ(calls, 0);
    Frames(1);
    EXPECT_EQ(box.transform().anchoredPosition.x, 100);
    EXPECT_EQ(box.transform().anchoredPosition.y, 7);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(calledWith, &box);
    EXPECT_EQ(AnimationCount(box), 0u) << "a factory animation removes itself at the end";

    // Another full duration passes to show that nothing runs on. The reference a is no longer
    // valid here, so the test looks at the object alone.
    Frames(30);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(box.transform().anchoredPosition.x, 100);
}

TEST_F(UIAnimationTest, EveryFloatTypeWritesItsPropertyWithItsStyle) {
    struct Case {
        Type type;
        Style style;
        // Both eases are cubic: ease-in gives 0.5^3 = 0.125, so 12.5, and ease-out 1 - 0.5^3 =
        // 0.875, so 87.5.
        float expectedHalfway;  // from 0 to 100 over 1 s, after 0.5 s
    };
    const Case cases[] = {
        {Type::PositionX, Style::Linear, 50},   {Type::PositionY, Style::EaseIn, 12.5f},
        {Type::ScaleX, Style::EaseOut, 87.5f},  {Type::ScaleY, Style::Linear, 50},
        {Type::RotationZ, Style::EaseIn, 12.5f}, {Type::Width, Style::EaseOut, 87.5f},
        {Type::Height, Style::Linear, 50},      {Type::Alpha, Style::Linear, 50},
    };
    for (const Case& c : cases) {
        // Clears the engine between cases, so no object or animation of the previous type is left.
        Engine::Shutdown();
        Object& o = Object::Create("o");
        // Added up front for the Alpha case: a fader that the animation had added itself would be
        // gone at the end, when read() still needs it.
        o.AddComponent<CanvasGroup>();
        Transform& t = o.transform();
        // Reads the one property that the case animates; the default branch stands for Alpha. The
        // values go up to 100 there too, as alpha is not held to 0..1.
        auto read = [&] {
            switch (c.type) {
                case Type::PositionX: return t.anchoredPosition.x;
                case Type::PositionY: return t.anchoredPosition.y;
                case Type::ScaleX: return t.localScale.x;
                case Type::ScaleY: return t.localScale.y;
                case Type::RotationZ: return t.localRotation;
                case Type::Width: return t.sizeDelta.x;
                case Type::Height: return t.sizeDelta.y;
                default: return o.GetComponent<CanvasGroup>()->alpha;
            }
        };
        const Vec2 scaleBefore = t.localScale;
        UIAnimation& a = UIAnimation::CreateAnimation(c.type, o, false, 0, 100, 1);
        a.style = c.style;
        a.Play();
        Frames(30);
        SCOPED_TRACE(std::string(UIAnimation::TypeText(c.type)));
        EXPECT_NEAR(read(), c.expectedHalfway, 1e-3f);
        // Both scale types write to the same vector, so the other axis is checked to be untouched.
        if (c.type == Type::ScaleX) {
            EXPECT_EQ(t.localScale.y, scaleBefore.y);
        }
        if (c.type == Type::ScaleY) {
            EXPECT_EQ(t.localScale.x, scaleBefore.x);
        }
        Frames(30);
        EXPECT_EQ(read(), 100);
    }
}

TEST_F(UIAnimationTest, ZeroDurationAppliesTheEndOnTheFirstFrame) {
    Object& o = Object::Create("o");
    int calls = 0;
    // Goes from 5 to 40, but the 5 never shows: y is still 0 after Play and already 40 after one
    // frame.
    UIAnimation& a = UIAnimation::PositionY(o.transform(), 5, 40, 0);
    a.OnAnimationFinished = [&](Object&) { ++calls; };
    a.Play();
    EXPECT_EQ(o.transform().anchoredPosition.y, 0) << "without startOnFirstFrame nothing moves before a frame";
    Frames(1);
    EXPECT_EQ(o.transform().anchoredPosition.y, 40);
    EXPECT_EQ(calls, 1);
}

TEST_F(UIAnimationTest, ReverseLoopSwingsBetweenEndsAndNeverCallsBack) {
    Object& o = Object::Create("o");
    int calls = 0;
    UIAnimation& a = UIAnimation::PositionX(o.transform(), 0, 10, 0.1f);  // 6 frames a run
    a.loopType = LoopType::Reverse;
    a.OnAnimationFinished = [&](Object&) { ++calls; };
    a.Play();
    // Even runs end at 10 and odd ones at 0. The exact comparison over 20 runs of 6 frames also
    // shows that no time is gained or lost at the turns.
    for (int run = 0; run < 20; ++run) {
        Frames(6);
        EXPECT_EQ(o.transform().anchoredPosition.x, run % 2 == 0 ? 10 : 0) << "run " << run;
    }
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(a.IsPlaying());
    // A loop has no end, so the animation is still on the object and a is still valid.
    EXPECT_EQ(AnimationCount(o), 1u);
}

TEST_F(UIAnimationTest, RepeatLoopRestartsFromItsFromValue) {
    Object& o = Object::Create("o");
    UIAnimation& a = UIAnimation::Width(o.transform(), 0, 60, 0.1f);
    a.loopType = LoopType::Repeat;
    a.Play();
    // Frame 6 shows the full end value, and the new run begins with frame 7: one sixth of 60 is
    // 10.
    Frames(6);
    EXPECT_EQ(o.transform().sizeDelta.x, 60);
    Frames(1);
    EXPECT_NEAR(o.transform().sizeDelta.x, 10, 1e-3f);

    // From the current value, every later run starts where the last one ended.
    Engine::Shutdown();
    Object& p = Object::Create("p");
    UIAnimation& b = UIAnimation::Width(p.transform(), 60, 0.1f);
    b.loopType = LoopType::Repeat;
    b.Play();
    // Frame 7 belongs to the second run, which goes from 60 to 60 and so stands still.
    Frames(7);
    EXPECT_EQ(p.transform().sizeDelta.x, 60);
}

TEST_F(UIAnimationTest, OvershootingCurveMovesFloatsPastTheEndButColoursStayInside) {
    // The keys have flat tangents, so the curve peaks at exactly 1.2 at time 0.8, which is frame
    // 48 of 60. For the mover that gives 120; for green, 1.2 * 0.5 = 0.6 would exceed the target
    // of 0.5, so the colour's progress has to be limited.
    const AnimationCurve overshoot{{0, 0}, {0.8f, 1.2f}, {1, 1}};
    Object& mover = Object::Create("mover");
    Object& tinted = Object::Create("tinted");
    Image& image = tinted.AddComponent<Image>();
    image.color = Color::Black();

    UIAnimation& x = UIAnimation::PositionX(mover.transform(), 0, 100, 1);
    x.style = Style::Custom;
    x.animationCurve = overshoot;
    UIAnimation& c = UIAnimation::Color(image, Color{0, 0, 0, 1}, Color{1, 0.5f, 1, 1}, 1);
    c.style = Style::Custom;
    c.animationCurve = overshoot;
    x.Play();
    c.Play();

    // Samples every frame, since the peak lies inside the run and the end value alone would not
    // show it.
    float highest = 0;
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        highest = std::max(highest, mover.transform().anchoredPosition.x);
        EXPECT_LE(image.color.r, 1);
        EXPECT_LE(image.color.g, 0.5f);
    }
    EXPECT_NEAR(highest, 120, 1e-2f) << "the peak of the curve at p = 0.8";
    EXPECT_EQ(mover.transform().anchoredPosition.x, 100);
    EXPECT_EQ(image.color, (Color{1, 0.5f, 1, 1}));
}

TEST_F(UIAnimationTest, ColorFromCurrentReadsTheGraphicAtPlay) {
    Object& o = Object::Create("o");
    Image& image = o.AddComponent<Image>();
    UIAnimation& a = UIAnimation::Color(image, Color{0, 0, 1, 1}, 1);
    image.color = Color{1, 0, 0, 1};  // changed after the factory, before Play
    a.Play();
    Frames(30);
    // Half way from red to blue leaves 0.5 in both channels, so the start has to be the red set
    // just before Play.
    EXPECT_NEAR(image.color.r, 0.5f, 1e-4f);
    EXPECT_NEAR(image.color.b, 0.5f, 1e-4f);
}

TEST_F(UIAnimationTest, MissingTargetLogsTypeAndObjectAndPlaysNothing) {
    Log::Capture capture;
    Object& plain = Object::Create("plain_label");
    // The object has no Graphic. Play has to report this once, even with startOnFirstFrame set,
    // and must not add a Graphic to make up for it.
    UIAnimation& colour = UIAnimation::CreateColorAnimation(plain, false, Color::Black(), Color::White(), 1);
    colour.startOnFirstFrame = true;
    colour.Play();
    EXPECT_FALSE(colour.IsPlaying());
    EXPECT_EQ(capture.Count(LogLevel::Error, "Color"), 1);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "plain_label"));
    EXPECT_EQ(plain.GetComponent<Graphic>(), nullptr);

    // An object on its way out takes no fader, so its alpha cannot be animated.
    Object& leaving = Object::Create("leaving_panel");
    // Created while the object is alive and played after Destroy, so it is Play that has to notice
    // the state of the object.
    UIAnimation& fade = UIAnimation::Alpha(leaving, 1, 0, 1);
    leaving.Destroy();
    fade.Play();
    EXPECT_FALSE(fade.IsPlaying());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Alpha"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "leaving_panel"));
    // Runs past the end of the frame in which the object is freed; fade must not be used after
    // this.
    Frames(2);
}

TEST_F(UIAnimationTest, AlphaAddsAFaderAndRemovesOnlyTheOneItAdded) {
    Object& bare = Object::Create("bare");
    UIAnimation::Alpha(bare, 0, 1, 0.1f).Play();
    CanvasGroup* added = bare.GetComponent<CanvasGroup>();
    ASSERT_NE(added, nullptr);
    // The temporary fader must not start to block pointer input that passed through the object
    // before.
    EXPECT_FALSE(added->blocksRaycasts);
    Frames(6);
    EXPECT_EQ(bare.GetComponent<CanvasGroup>(), nullptr);

    Object& owned = Object::Create("owned");
    // This fader belongs to the object, not to the animation, so it has to survive the end of the
    // run with its final alpha.
    CanvasGroup& own = owned.AddComponent<CanvasGroup>();
    UIAnimation::Alpha(owned, 0, 0.1f).Play();
    Frames(6);
    EXPECT_EQ(owned.GetComponent<CanvasGroup>(), &own);
    EXPECT_EQ(own.alpha, 0);
}

TEST_F(UIAnimationTest, StartDelayWaitsInGameTime) {
    // At half speed a frame advances game time by 1/120 s. The delay of 0.25 s therefore takes 30
    // frames and the run of 0.05 s takes 6.
    Time::timeScale = 0.5f;
    Object& o = Object::Create("o");
    UIAnimation& a = UIAnimation::PositionX(o.transform(), 0, 10, 0.05f);
    a.startDelay = 0.25f;  // 30 frames at half speed
    a.Play();
    // While the delay runs, the animation does not yet count as playing.
    EXPECT_FALSE(a.IsPlaying());
    Frames(29);
    EXPECT_FALSE(a.IsPlaying());
    EXPECT_EQ(o.transform().anchoredPosition.x, 0);
    Frames(1);
    EXPECT_TRUE(a.IsPlaying());
    Frames(6);
    EXPECT_EQ(o.transform().anchoredPosition.x, 10);
}

TEST_F(UIAnimationTest, DelayedRestartLetsTheOldRunGoOnAndStopCancelsIt) {
    Object& o = Object::Create("o");
    // Moves one unit a frame, so x equals the number of frames run, which makes the steps below
    // easy to follow.
    UIAnimation& a = UIAnimation::PositionX(o.transform(), 0, 60, 1);
    a.Play();
    Frames(10);
    a.startDelay = 0.1f;
    // Play with a delay leaves the current run alone: x goes on from 10 to 13. The 6 frames of
    // delay end in frame 16, and frame 17 is the first step from 0.
    a.Play();
    Frames(3);
    EXPECT_TRUE(a.IsPlaying());
    EXPECT_NEAR(o.transform().anchoredPosition.x, 13, 1e-3f) << "the first run goes on during the delay";
    Frames(4);  // the delay ends in frame 16; the new run's first step is frame 17
    EXPECT_NEAR(o.transform().anchoredPosition.x, 1, 1e-3f) << "restarted after the delay";

    a.Play();
    // The delay is still set, so the Play just before is waiting. Stop has to end the running
    // animation and the waiting one, and 20 frames are more than the 6 it would have needed.
    a.Stop();
    const float held = o.transform().anchoredPosition.x;
    Frames(20);
    EXPECT_FALSE(a.IsPlaying()) << "a stopped animation must not start when its delay ends";
    EXPECT_EQ(o.transform().anchoredPosition.x, held);
}

TEST_F(UIAnimationTest, FactoriesReuseALiveInstanceAndStartFreshAfterItEnds) {
    Object& o = Object::Create("o");
    int calls = 0;
    // The first run is cut off after 3 of its 6 frames.
    UIAnimation& first = UIAnimation::PositionX(o.transform(), 0, 10, 0.1f);
    first.style = Style::EaseIn;
    first.OnAnimationFinished = [&](Object&) { ++calls; };
    first.Play();
    Frames(3);

    // The reused instance gets a new target and starts from the current value, while its style and
    // callback stay.
    UIAnimation& again = UIAnimation::PositionX(o.transform(), 20, 0.1f);
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(again.style, Style::EaseIn) << "a reused instance keeps its settings";
    EXPECT_NE(&UIAnimation::PositionY(o.transform(), 5, 0.1f), &first) << "one instance per type";
    again.Play();
    Frames(6);
    EXPECT_EQ(o.transform().anchoredPosition.x, 20);
    // One call in total: the run that was cut short does not report, the second one does.
    EXPECT_EQ(calls, 1);

    // The old instance is gone, so this one must come with default settings. Style and callback
    // are compared and not the address, since freed memory may be used again.
    UIAnimation& fresh = UIAnimation::PositionX(o.transform(), 0, 0.1f);
    EXPECT_EQ(fresh.style, Style::Linear);
    EXPECT_FALSE(fresh.OnAnimationFinished);
}

TEST_F(UIAnimationTest, FinishCallbackCanBeReplacedOrAppended) {
    Object& o = Object::Create("o");
    std::string order;
    UIAnimation& a = UIAnimation::ScaleX(o.transform(), 2, 0.05f);
    a.OnAnimationFinished = [&](Object&) { order += "a"; };
    // Plain assignment drops the earlier callback, while += adds one that runs after it.
    a.OnAnimationFinished = [&](Object&) { order += "b"; };
    a.OnAnimationFinished += [&](Object&) { order += "c"; };
    a.Play();
    Frames(3);
    EXPECT_EQ(order, "bc");
}

TEST_F(UIAnimationTest, DestroyAllAnimationsRemovesEveryOne) {
    Object& o = Object::Create("o");
    UIAnimation::PositionX(o.transform(), 10, 1).Play();
    // Playing this adds a fader to the object, which has to go together with the animation.
    UIAnimation::Alpha(o, 0, 1).Play();
    UIAnimation::DestroyAllAnimations(o);
    Frames(1);
    EXPECT_EQ(AnimationCount(o), 0u);
    EXPECT_EQ(o.GetComponent<CanvasGroup>(), nullptr);
    EXPECT_EQ(o.transform().anchoredPosition.x, 0);
}

TEST_F(UIAnimationTest, ObjectDestroyedMidRunStopsWithoutCallback) {
    Object& parent = Object::Create("parent");
    Object& child = parent.CreateChild("child");
    int calls = 0;
    UIAnimation& a = UIAnimation::PositionX(child.transform(), 100, 0.5f);
    a.OnAnimationFinished = [&](Object&) { ++calls; };
    a.Play();
    UIAnimation& fade = UIAnimation::Alpha(child, 0, 0.5f);
    fade.startDelay = 0.1f;
    fade.Play();
    // By now the fade has passed its 6 frames of delay, so two animations are running when the
    // parent goes.
    Frames(10);
    parent.Destroy();  // freed at the end of this frame, with the animations
    // Longer than the 30 frames of either run, so a surviving animation would have reached its end
    // and called back.
    Frames(60);
    EXPECT_EQ(calls, 0);
}

TEST_F(UIAnimationTest, GraphicRemovedMidRunEndsQuietly) {
    Log::Capture capture;
    Object& o = Object::Create("badge");
    Image& image = o.AddComponent<Image>();
    int calls = 0;
    UIAnimation& a = UIAnimation::Color(image, Color::Black(), 0.5f);
    a.OnAnimationFinished = [&](Object&) { ++calls; };
    a.Play();
    Frames(5);
    // Takes the target away after 5 of 30 frames while the object itself stays. The animation must
    // give up with a warning, skip its callback and still remove itself.
    Object::Destroy(image);
    Frames(60);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "badge"));
    EXPECT_EQ(AnimationCount(o), 0u);
}

TEST_F(UIAnimationTest, PlayOnStartPlaysWhenTheComponentStarts) {
    Object& o = Object::Create("o");
    // Added without a factory. The component starts in the first frame, so its fields have to be
    // set before that; the first step falls in the same frame, as 6 frames complete 0.1 s.
    UIAnimation& a = o.AddComponent<UIAnimation>();
    a.type = Type::RotationZ;
    a.fromValue = 0;
    a.toValue = 90;
    a.duration = 0.1f;
    a.playOnStart = true;
    Frames(6);
    EXPECT_EQ(o.transform().localRotation, 90);
    EXPECT_EQ(AnimationCount(o), 1u) << "a scene-made animation stays unless told to go";
}

TEST_F(UIAnimationTest, CustomWithoutKeysWarnsAndEasesLinearly) {
    Log::Capture capture;
    Object& o = Object::Create("popup_container");
    UIAnimation& a = UIAnimation::ScaleX(o.transform(), 0, 1, 1);
    // Custom asks for a curve, but none is given; half way the scale must be 0.5, just as with the
    // linear style.
    a.style = Style::Custom;
    a.Play();
    Frames(30);
    EXPECT_NEAR(o.transform().localScale.x, 0.5f, 1e-4f);
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "popup_container"));
}

// A key holds time, value, in tangent and out tangent; tangents left out are flat. The smoothstep
// case at 0.25 gives 3 * 0.0625 - 2 * 0.015625 = 0.15625. With an out tangent of 3, the middle
// gives 0.5 + 0.125 * 3 = 0.875. No engine is needed, so this is a plain TEST.
TEST(AnimationCurveTest, HermiteSegmentsWithTangents) {
    struct Case {
        const char* name;
        AnimationCurve curve;
        float time;
        float expected;
    };
    const Case cases[] = {
        {"empty", AnimationCurve{}, 0.5f, 0},
        {"single key", AnimationCurve{{0.3f, 4}}, 0.9f, 4},
        {"linear tangents reproduce a line", AnimationCurve::Linear(0, 0, 2, 4), 0.5f, 1},
        {"flat tangents: smoothstep", AnimationCurve{{0, 0}, {1, 1}}, 0.25f, 0.15625f},
        {"passes through a key", AnimationCurve{{0, 0}, {0.8f, 1.2f}, {1, 1}}, 0.8f, 1.2f},
        {"held before the first key", AnimationCurve{{0.2f, 3}, {1, 5}}, -1, 3},
        {"held after the last key", AnimationCurve{{0, 0}, {1, 5}}, 7, 5},
        {"keys sorted when given out of order", AnimationCurve{{1, 10, 10, 0}, {0, 0, 10, 10}}, 0.5f, 5},
        {"out tangent shapes the start", AnimationCurve{{0, 0, 0, 3}, {1, 1, 0, 0}}, 0.5f, 0.875f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.time), c.expected, 1e-5f) << c.name;
}

TEST(AnimationCurveTest, AddKeyAtAnExistingTimeReplacesIt) {
    AnimationCurve curve{{0, 0}, {1, 1}};
    // The key at time 1 is replaced, not doubled, so there is no segment of zero length; the
    // returned 1 matches its place in the sorted list.
    EXPECT_EQ(curve.AddKey({1, 3}), 1);
    EXPECT_EQ(curve.keys().size(), 2u);
    EXPECT_EQ(curve.Evaluate(1), 3);
}

}  // namespace
}  // namespace Tessary
