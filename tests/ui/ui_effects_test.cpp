/*
 * Checks the twist, pulse and shake effects and the group fader of an effects component on one
 * object named tile. An effect is a chain of timed steps that starts with a call and advances with
 * the engine, at 6 frames for 0.1 s. The tests compare the value at the end of a step, then check
 * that the effect reports itself finished or that nothing moves later. The fixture's pointers own
 * nothing and become invalid once the object is destroyed.
 */
#include "toolkit/ui_effects_behaviour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/graphic.h"
#include "platform/engine/object.h"
#include "support/engine_fixture.h"
#include "toolkit/ui_animation.h"

namespace Tessary {
namespace {

using Testing::EngineTest;

class UIEffectsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        objectPtr = &Object::Create("tile");
        // The added type derives from UIEffectsBehaviour, and the tests use it through that base.
        effectsPtr = &objectPtr->AddComponent<UIAnimationBehaviour>();
    }
    Object* objectPtr = nullptr;
    UIEffectsBehaviour* effectsPtr = nullptr;
};

TEST_F(UIEffectsTest, TwistSwingsBetweenTheForcesAndReturnsWithoutAJump) {
    Object& object = *objectPtr;
    UIEffectsBehaviour& effects = *effectsPtr;
    Transform& rect = object.transform();
    constexpr float f = 15;
    struct Case {
        int amount;
        std::vector<float> ends;  // rotation at the end of each 0.1 s step
    };
    // An amount of n makes n + 2 steps: first to -f, then n swings from side to side, then back to
    // 0. Even 0 gives one swing out and back.
    const Case cases[] = {
        {0, {-f, 0}},
        {1, {-f, f, 0}},
        {2, {-f, f, -f, 0}},
        {3, {-f, f, -f, f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        rect.localRotation = 0;
        effects.Twist(c.amount, f, 0.1f);
        float largestStep = 0;
        float previous = rect.localRotation;
        for (float end : c.ends) {
            for (int frame = 0; frame < 6; ++frame) {
                Engine::Step(Engine::kHeadlessStep);
                largestStep = std::max(largestStep, std::fabs(rect.localRotation - previous));
                previous = rect.localRotation;
            }
            EXPECT_NEAR(rect.localRotation, end, 1e-4f);
        }
        EXPECT_FALSE(effects.IsTwisting());
        // The widest step goes from -15 to 15 in 6 frames, so 5 degrees a frame. A step that began
        // anywhere but at the last angle would exceed this.
        EXPECT_LE(largestStep, 2 * f / 6 + 1e-3f) << "no frame may jump further than a linear swing step";
        Engine::StepFrames(10);
        EXPECT_EQ(rect.localRotation, 0);
    }
}

TEST_F(UIEffectsTest, PulseCycleTakesItsDuration) {
    Object& object = *objectPtr;
    UIEffectsBehaviour& effects = *effectsPtr;
    Transform& rect = object.transform();
    rect.localScale = {2, 1};
    // The base scale is passed in, and the peak is base times 1.5: (3, 1.5). One cycle lasts 24
    // frames, 12 up and 12 down.
    effects.Pulse({2, 1}, 2, 1.5f, 0.4f);
    const float peak[] = {3, 1.5f};
    for (int cycle = 0; cycle < 2; ++cycle) {
        Engine::StepFrames(12);  // half of 0.4 s
        EXPECT_NEAR(rect.localScale.x, peak[0], 1e-4f) << "cycle " << cycle;
        EXPECT_NEAR(rect.localScale.y, peak[1], 1e-4f) << "cycle " << cycle;
        // Stops one frame short of the cycle's end, to show that the pulse is neither cut short
        // nor, after one more frame, late.
        Engine::StepFrames(11);
        EXPECT_TRUE(effects.IsPulsing());
        Engine::StepFrames(1);
        EXPECT_EQ(rect.localScale.x, 2) << "cycle " << cycle;
        EXPECT_EQ(rect.localScale.y, 1) << "cycle " << cycle;
    }
    EXPECT_FALSE(effects.IsPulsing());
}

TEST_F(UIEffectsTest, ShakeAlternatesLeftAndRightThenSettles) {
    Object& object = *objectPtr;
    UIEffectsBehaviour& effects = *effectsPtr;
    Transform& rect = object.transform();
    rect.anchoredPosition = {30, 5};
    // Swings around the given x of 30 with a force of 10: three swings to 20, 40 and 20, then a
    // last step back to 30, at 6 frames a step.
    effects.Shake(30, 3, 10, 0.1f);
    for (float end : {20.0f, 40.0f, 20.0f, 30.0f}) {
        Engine::StepFrames(6);
        EXPECT_NEAR(rect.anchoredPosition.x, end, 1e-4f);
    }
    EXPECT_EQ(rect.anchoredPosition.y, 5);
    EXPECT_FALSE(effects.IsShaking());
}

TEST_F(UIEffectsTest, NewShakeStopsTheRunningOne) {
    Object& object = *objectPtr;
    UIEffectsBehaviour& effects = *effectsPtr;
    Transform& rect = object.transform();
    effects.Shake(0, 3, 10, 0.1f);
    // Stops inside the second step of the first shake, with more of its steps still to come.
    Engine::StepFrames(8);
    effects.Shake(50, 1, 10, 0.1f);
    // Outlasts both shakes; steps left over from the first would pull x back to its own centre, 0.
    Engine::StepFrames(60);
    EXPECT_EQ(rect.anchoredPosition.x, 50) << "the first shake's later steps must not run";
}

TEST_F(UIEffectsTest, EffectsEndWithTheirObject) {
    Object& object = *objectPtr;
    UIEffectsBehaviour& effects = *effectsPtr;
    effects.Twist(4, 20, 0.1f);
    effects.Pulse({1, 1}, 3, 1.2f, 0.2f);
    effects.Shake(0, 5, 8, 0.05f);
    // At frame 9 all three effects are still under way; the shortest, the shake, needs 6 steps of
    // 3 frames.
    Engine::StepFrames(9);
    object.Destroy();
    Engine::StepFrames(120);
    EXPECT_EQ(Scene::Current().Find("tile"), nullptr);
}

TEST_F(UIEffectsTest, GroupFaderIsFoundAddedAndFoundAgainAfterRemoval) {
    Object& object = *objectPtr;
    UIEffectsBehaviour& effects = *effectsPtr;
    CanvasGroup* added = effects.CG();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(effects.CG(), added);
    EXPECT_EQ(object.GetComponents<CanvasGroup>().size(), 1u);

    Object::Destroy(*added);
    // The fader is freed in this step, so added must not be used from here on. CG() has to notice
    // the loss and not hand back a stale pointer.
    Engine::Step(Engine::kHeadlessStep);
    CanvasGroup* again = effects.CG();
    ASSERT_NE(again, nullptr);
    // Checks the state and not the address, as a new fader may lie where the old one was.
    EXPECT_FALSE(again->IsDestroyed());

    Object& other = Object::Create("other");
    CanvasGroup& existing = other.AddComponent<CanvasGroup>();
    // A fader already on the object is taken over, not doubled.
    EXPECT_EQ(other.AddComponent<UIAnimationBehaviour>().CG(), &existing);
}

}  // namespace
}  // namespace Tessary
