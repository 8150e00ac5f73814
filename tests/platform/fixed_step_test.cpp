// The fixed step: 50 steps a second of game time whatever the frame rate, before Update, only
// for components that asked for it, and no endless catch-up after a stall.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/engine.h"
#include "platform/engine/object.h"
#include "platform/engine/time.h"
#include "support/engine_fixture.h"

namespace Tessary {
namespace {

using Testing::EngineTest;

struct Stepper : Component {
    Stepper() { ReceiveFixedUpdate(); }
    int steps = 0;
    std::vector<std::string>* journal = nullptr;
    void FixedUpdate() override {
        ++steps;
        if (journal) journal->push_back("fixed");
    }
    void Update() override {
        if (journal) journal->push_back("update");
    }
};

// Never asked for the fixed step.
struct Bystander : Component {
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};

class FixedStepTest : public EngineTest {};

TEST_F(FixedStepTest, FiftyStepsASecondAtAnyFrameRate) {
    struct Case {
        float frame;
        int frames;
    } cases[] = {{1.0f / 60, 600}, {1.0f / 30, 300}, {1.0f / 144, 1440}, {0.02f, 500}, {0.05f, 200}};
    for (const Case& c : cases) {
        Engine::Shutdown();
        auto& s = Object::Create("s").AddComponent<Stepper>();
        Engine::Step(0);  // Start
        Engine::StepFrames(c.frames, c.frame);
        // Ten seconds of frames: 500 steps, give or take the one in progress.
        EXPECT_NEAR(s.steps, 500, 1) << "frame " << c.frame;
    }
}

TEST_F(FixedStepTest, StepsRunBeforeUpdateWithinTheFrame) {
    std::vector<std::string> journal;
    auto& s = Object::Create("s").AddComponent<Stepper>();
    s.journal = &journal;
    Engine::Step(0);  // Start, then its first Update
    journal.clear();
    Engine::Step(0.05f);  // two whole steps
    EXPECT_EQ(journal, (std::vector<std::string>{"fixed", "fixed", "update"}));
}

TEST_F(FixedStepTest, OnlyStartedActiveComponentsThatAskedAreStepped) {
    auto& asked = Object::Create("asked").AddComponent<Stepper>();
    auto& other = Object::Create("other").AddComponent<Bystander>();
    Object& sleeping = Object::Create("sleeping");
    auto& inactive = sleeping.AddComponent<Stepper>();
    sleeping.SetActive(false);
    Engine::StepFrames(60);
    EXPECT_GT(asked.steps, 40);
    EXPECT_EQ(other.steps, 0);
    EXPECT_EQ(inactive.steps, 0);
}

TEST_F(FixedStepTest, APausedClockStepsNothingAndAStallIsNotCaughtUp) {
    auto& s = Object::Create("s").AddComponent<Stepper>();
    Engine::Step(0);
    Time::timeScale = 0;
    Engine::StepFrames(120);
    EXPECT_EQ(s.steps, 0);
    Time::timeScale = 1;
    // A five-second stall runs a bounded number of steps, and the frames after it are normal.
    Engine::Step(5);
    EXPECT_EQ(s.steps, Engine::kMaxFixedStepsPerFrame);
    const int after = s.steps;
    Engine::Step(0.02f);
    EXPECT_EQ(s.steps - after, 1);
}

TEST_F(FixedStepTest, DestroyedSteppersAreForgotten) {
    Object& o = Object::Create("s");
    o.AddComponent<Stepper>();
    Engine::StepFrames(10);
    o.Destroy();
    Engine::StepFrames(10);  // nothing left to step, and nothing freed is touched
    auto& again = Object::Create("again").AddComponent<Stepper>();
    Engine::StepFrames(61);
    EXPECT_GT(again.steps, 40);
}

}  // namespace
}  // namespace Tessary
