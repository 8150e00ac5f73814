/*
 * Checks when components hear their lifecycle callbacks as objects are created, switched off,
 * moved, destroyed or carried over a scene load. Probe components append "tag:Callback" lines to
 * the vector that the shared journal pointer names, and the tests compare that record with the
 * exact expected sequence. Time moves when a test steps the engine, so an assertion placed before
 * a step sees the immediate effects and one placed after it sees the work deferred to the frame.
 * Errors are read through a log capture, which has to exist before the call that logs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "platform/engine/scene.h"
#include "support/engine_fixture.h"
#include "support/journal_probe.h"

namespace Tessary {
namespace {

using Testing::EngineTest;
using Testing::journal;
using Testing::Probe;

class LifecycleTest : public EngineTest {
protected:
    std::vector<std::string> log;
    // The base fixture is set up first, then the journal is aimed at this fixture's own vector,
    // which starts empty because GoogleTest builds a new fixture object for each test.
    void SetUp() override {
        EngineTest::SetUp();
        journal = &log;
    }
    // The journal stays connected while the base fixture tears down, so a probe that reports
    // during that teardown still writes into a live vector. The pointer is cleared before the
    // vector dies with the fixture.
    void TearDown() override {
        EngineTest::TearDown();
        journal = nullptr;
    }
};

TEST_F(LifecycleTest, CallbacksRunInOrderAcrossFrames) {
    auto& o = Object::Create("o");
    o.AddComponent<Probe>("a");
    // Awake and OnEnable come from AddComponent itself, as no frame has been stepped yet. Start
    // waits for the first step.
    EXPECT_EQ(log, (std::vector<std::string>{"a:Awake", "a:OnEnable"}));
    Engine::Step(Engine::kHeadlessStep);
    Engine::Step(Engine::kHeadlessStep);
    o.Destroy();
    EXPECT_EQ(log.back(), "a:Update") << "destruction waits for the end of the frame";
    Engine::Step(Engine::kHeadlessStep);
    // Three steps but two Updates: once Destroy has been called, the third frame skips the
    // object's Update and ends with OnDisable and OnDestroy.
    EXPECT_EQ(log, (std::vector<std::string>{"a:Awake", "a:OnEnable", "a:Start", "a:Update", "a:Update",
                                             "a:OnDisable", "a:OnDestroy"}));
    EXPECT_EQ(Scene::Current().roots().size(), 0u);
}

TEST_F(LifecycleTest, InactiveObjectWakesOnlyWhenActivated) {
    auto& parent = Object::Create("p");
    parent.SetActive(false);
    auto& child = parent.CreateChild("c");
    child.AddComponent<Probe>("c");
    // A component added under an inactive parent gets no callback at all, not even Awake, however
    // many frames pass.
    Engine::StepFrames(2);
    EXPECT_TRUE(log.empty());
    parent.SetActive(true);
    Engine::Step(Engine::kHeadlessStep);
    // OnDisable is expected with no step after this call, so switching off reports at once.
    parent.SetActive(false);
    EXPECT_EQ(log, (std::vector<std::string>{"c:Awake", "c:OnEnable", "c:Start", "c:Update", "c:OnDisable"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
    struct Spawner : Component {
        bool spawned = false;
        void Update() override {
            if (!spawned) {
                spawned = true;
                // The flag limits this to one probe. It is added in the middle of frame 1's update
                // pass, so it wakes there, but its Start and first Update belong to frame 2.
                GetObject().AddComponent<Probe>("late");
            }
        }
    };
    auto& o = Object::Create("o");
    o.AddComponent<Spawner>();
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(log, (std::vector<std::string>{"late:Awake", "late:OnEnable"}));
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(log, (std::vector<std::string>{"late:Awake", "late:OnEnable", "late:Start", "late:Update"}));
}

TEST_F(LifecycleTest, DestroyingParentAndChildInOneFrameFreesEachOnce) {
    auto& parent = Object::Create("p");
    auto& child = parent.CreateChild("c");
    child.AddComponent<Probe>("c");
    parent.AddComponent<Probe>("p");
    log.clear();
    // The child is doomed twice, by its own call and as part of its parent's subtree. Destroying
    // it first sets up that overlap, and the counts of exactly 1 below would catch a second
    // OnDestroy.
    child.Destroy();
    parent.Destroy();
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(std::count(log.begin(), log.end(), "c:OnDestroy"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "p:OnDestroy"), 1);
    EXPECT_EQ(Scene::Current().ComponentCount(), 0u);
}

TEST_F(LifecycleTest, DestroyedComponentLeavesItsObject) {
    auto& o = Object::Create("o");
    auto& p = o.AddComponent<Probe>("p");
    Object::Destroy(p);
    // Lookup stops finding the component as soon as Destroy is called, while the object's
    // component list is checked for being empty only after the frame has ended.
    EXPECT_EQ(o.GetComponent<Probe>(), nullptr) << "a destroyed component is no longer found";
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(o.components().size(), 0u);
    EXPECT_EQ(log.back(), "p:OnDestroy");
}

TEST_F(LifecycleTest, PauseReachesActiveComponentsOnly) {
    Object::Create("on").AddComponent<Probe>("on");
    auto& off = Object::Create("off");
    off.AddComponent<Probe>("off");
    off.SetActive(false);
    // Drops the waking and OnDisable lines from the setup, so that the comparison below sees
    // nothing but the pause.
    log.clear();
    Engine::SendApplicationPause(true);
    EXPECT_EQ(log, (std::vector<std::string>{"on:Pause"}));
}

TEST_F(LifecycleTest, SceneLoadKeepsOnlyObjectsMarkedToSurvive) {
    SceneManager::Register("test-a", [](Scene&) { Object::Create("from-a").AddComponent<Probe>("a"); });
    SceneManager::Register("test-b", [](Scene&) { Object::Create("from-b"); });
    ASSERT_TRUE(SceneManager::LoadSceneNow("test-a"));
    Object::Create("kept").DontDestroyOnLoad();
    Log::Capture capture;
    // A load of an unknown name is refused on the spot and leaves the current scene alone, which
    // is why "from-a" can still be found a few lines on.
    EXPECT_FALSE(SceneManager::LoadScene("missing"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Unknown scene: missing"));
    ASSERT_TRUE(SceneManager::LoadScene("test-b"));
    EXPECT_NE(Scene::Current().Find("from-a"), nullptr) << "loads wait for the end of the frame";
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(Scene::Current().Find("from-a"), nullptr);
    EXPECT_NE(Scene::Current().Find("from-b"), nullptr);
    EXPECT_NE(Scene::Current().Find("kept"), nullptr);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "test-b");
    EXPECT_NE(std::find(log.begin(), log.end(), "a:OnDestroy"), log.end());
}

TEST_F(LifecycleTest, ReparentingUnderOwnDescendantIsRefused) {
    auto& a = Object::Create("a");
    auto& b = a.CreateChild("b");
    Log::Capture capture;
    // Accepting this would make a cycle, with a under b and b under a. The call is refused and a
    // stays a root, while b can still be moved elsewhere afterwards.
    a.SetParent(&b);
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "own descendant"));
    auto& c = Object::Create("c");
    b.SetParent(&c);
    EXPECT_EQ(b.parent(), &c);
    EXPECT_EQ(Scene::Current().Find("c/b"), &b);
}

// Allocates more than there is, in one of the places a frame runs.
struct Hungry : Component {
    // The flags can be set after AddComponent returns because Start is first called in a later
    // step.
    bool inStart = false, inUpdate = false;
    void Start() override {
        if (inStart) throw std::bad_alloc();
    }
    void Update() override {
        if (inUpdate) throw std::bad_alloc();
    }
};

TEST_F(LifecycleTest, RunningOutOfMemoryCostsOnlyThatPieceOfTheFrame) {
    auto& starving = Object::Create("starving").AddComponent<Hungry>();
    starving.inStart = true;
    auto& greedy = Object::Create("greedy").AddComponent<Hungry>();
    greedy.inUpdate = true;
    // Added after the two components that throw, so its three Updates in three frames show that
    // the loop carries on past a failure.
    Object::Create("b").AddComponent<Probe>("b");
    // Declared before the subscription, whose callback refers to it, so it is destroyed after the
    // subscription's variable.
    bool hookRan = false;
    auto late = Engine::OnLateUpdate().Subscribe([&] {
        hookRan = true;
        throw std::bad_alloc();
    });
    Log::Capture capture;
    Engine::StepFrames(3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "b:Update"), 3);
    EXPECT_TRUE(hookRan);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Out of memory in a component's Start"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Out of memory in a component's Update"));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Out of memory in a late hook"));
    // The Update flag and the hook are still set to throw here, so this checks that the
    // destruction at the end of the frame goes ahead despite such failures.
    Object::Create("destroyed").Destroy();
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(Scene::Current().Find("destroyed"), nullptr) << "the frame still ends";
}

}  // namespace
}  // namespace Tessary
