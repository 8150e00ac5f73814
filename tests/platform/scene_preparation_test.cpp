#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "support/engine_fixture.h"
#include "support/journal_probe.h"

namespace Tessary {
namespace {

using Testing::EngineTest;
using Testing::journal;
using Testing::Probe;

// A scene in three steps whose build wakes components in an order that is not the hierarchy's:
// a later root's component, one switched off and on again, one switched off for good, one
// added to the first root in the last step.
SceneManager::Steps Plan() {
    auto first = std::make_shared<Object*>(nullptr);
    return {
        [first] {
            Object& a = Object::Create("A");
            *first = &a;
            a.CreateChild("a1").AddComponent<Probe>("a1");
            Object& off = a.CreateChild("off");
            off.AddComponent<Probe>("off");
            off.SetActive(false);
        },
        [] {
            Object& b = Object::Create("B");
            b.AddComponent<Probe>("b");
            Object& late = b.CreateChild("late");
            late.SetActive(false);
            late.AddComponent<Probe>("late");
            late.SetActive(true);
        },
        [first] { (*first)->CreateChild("a2").AddComponent<Probe>("a2"); },
    };
}

class ScenePreparationTest : public EngineTest {
protected:
    std::vector<std::string> log;
    void SetUp() override {
        EngineTest::SetUp();
        journal = &log;
        SceneManager::RegisterInSteps("prepared", Plan);
        SceneManager::Register("other", [](Scene&) { Object::Create("Other").AddComponent<Probe>("other"); });
        SceneManager::Register("start", [](Scene&) { Object::Create("Start").AddComponent<Probe>("start"); });
        SceneManager::LoadSceneNow("start");
        Engine::StepFrames(2);
        log.clear();
    }
    void TearDown() override {
        journal = nullptr;
        EngineTest::TearDown();
    }
    // The log of a build in one go, from the first frame's point of view.
    std::vector<std::string> BuiltAtOnce() {
        std::vector<std::string> saved = std::move(log);
        log.clear();
        SceneManager::LoadSceneNow("prepared");
        std::vector<std::string> out = std::move(log);
        log = std::move(saved);
        return out;
    }
};

TEST_F(ScenePreparationTest, NothingOfAPreparedSceneRunsOrDrawsUntilItLoads) {
    while (SceneManager::PrepareStep("prepared")) Engine::Step(Engine::kHeadlessStep);
    Engine::StepFrames(3);
    for (const std::string& line : log) EXPECT_EQ(line.rfind("start:", 0), 0u) << line;
    EXPECT_TRUE(SceneManager::IsPrepared("prepared"));
    EXPECT_EQ(Scene::Current().dormantRoots().size(), 2u);
    EXPECT_EQ(Scene::Current().FindObjectOfType<Probe>()->tag, "start") << "dormant components are not found";
}

// What stands once the build is over: each component woken in the order the build woke it, and
// switched on if it is on (the switched-off one only wakes; a build in one go also switched it
// on and off again meanwhile).
const std::vector<std::string> kWoken{"a1:Awake", "a1:OnEnable", "off:Awake",      "b:Awake", "b:OnEnable",
                                      "late:Awake", "late:OnEnable", "a2:Awake", "a2:OnEnable"};

std::vector<std::string> Awakes(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.find(":Awake") != std::string::npos && line.rfind("start:", 0) != 0) out.push_back(line);
    return out;
}

std::vector<std::string> NotOf(const std::vector<std::string>& log, const char* prefix) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.rfind(prefix, 0) != 0) out.push_back(line);
    return out;
}

TEST_F(ScenePreparationTest, ItWakesInTheOrderABuildInOneGoWakesIt) {
    const std::vector<std::string> atOnce = BuiltAtOnce();
    SceneManager::LoadSceneNow("start");
    log.clear();
    while (SceneManager::PrepareStep("prepared")) Engine::Step(Engine::kHeadlessStep);
    log.clear();
    ASSERT_TRUE(SceneManager::LoadScene("prepared"));
    Engine::Step(Engine::kHeadlessStep);
    // The old scene goes first (after its last frame), then the prepared one wakes.
    const auto gone = std::find(log.begin(), log.end(), "start:OnDestroy");
    ASSERT_NE(gone, log.end());
    EXPECT_EQ(std::vector<std::string>(gone + 1, log.end()), kWoken);
    EXPECT_EQ(Awakes(log), Awakes(atOnce));
    EXPECT_TRUE(Scene::Current().dormantRoots().empty());
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_NE(std::find(log.begin(), log.end(), "a2:Start"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "off:Start"), log.end());
}

TEST_F(ScenePreparationTest, ALoadBeforeThePreparationEndsMakesTheRestFirst) {
    ASSERT_TRUE(SceneManager::PrepareStep("prepared"));  // one step of three
    log.clear();
    SceneManager::LoadSceneNow("prepared");
    EXPECT_EQ(NotOf(log, "start:"), kWoken);
    ASSERT_NE(Scene::Current().Find("A"), nullptr);
    EXPECT_NE(Scene::Current().Find("A")->Find("a2"), nullptr);
}

TEST_F(ScenePreparationTest, AnotherSceneLoadingDropsThePreparationUnwoken) {
    while (SceneManager::PrepareStep("prepared")) {
    }
    SceneManager::LoadSceneNow("other");
    for (const std::string& line : log) EXPECT_TRUE(line.rfind("start:", 0) == 0 || line.rfind("other:", 0) == 0) << line;
    EXPECT_EQ(Scene::Current().Find("A"), nullptr);
    EXPECT_TRUE(Scene::Current().dormantRoots().empty());
    EXPECT_FALSE(SceneManager::IsPrepared("prepared"));
    // A later preparation starts afresh.
    EXPECT_TRUE(SceneManager::PrepareStep("prepared"));
}

}  // namespace
}  // namespace Tessary
