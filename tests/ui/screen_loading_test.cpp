/*
 * Runs the loading scene on stepped engine time and checks its three-second bar, the percent text,
 * the move to the game scene and the game name on show. The fixture registers two scenes: building
 * the first stores the Loading component that the tests read, and the second only leaves a
 * GameRoot object as proof of arrival. The name test does without the fixture, since it needs a
 * new engine and new stores for each language.
 */
#include "ui/loading_scene.h"

#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "lang/language_manager.h"
#include "platform/storage/key_value_store.h"
#include "platform/engine/text.h"
#include "support/engine_fixture.h"
#include "support/game_stores.h"

namespace Tessary::Testing {
namespace {

using Glyphfall::Loading;

class LoadingSceneTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SceneManager::Register("LoadingTest", [this](Scene&) {
            Object& canvas = Object::Create("Canvas");
            loading = &Glyphfall::BuildLoadingScene(canvas, "LoadingTestGame");
        });
        SceneManager::Register("LoadingTestGame", [](Scene&) { Object::Create("GameRoot"); });
        ASSERT_TRUE(SceneManager::LoadSceneNow("LoadingTest"));
    }

    // Belongs to the LoadingTest scene, so don't read it once the game scene is active.
    Loading* loading = nullptr;
};

TEST_F(LoadingSceneTest, RunsTheBarForThreeSecondsThenMovesOnToTheGameScene) {
    // Halfway: 1.5 / 3 = 0.5, with some tolerance for adding up 0.1 s steps.
    Engine::StepSeconds(1.5f, 0.1f);
    EXPECT_NEAR(loading->slider->value(), 0.5f, 0.02f);
    // A search from position 0 backwards can only match at the start, so this is a prefix test.
    EXPECT_EQ(loading->percent->text.rfind(" % ", 0), 0u);  // the sign, then the number
    EXPECT_FALSE(loading->LoadStarted());

    // 1.5 + 1.3 = 2.8 s: past the 2.7 s mark where the load starts, but short of 3 s, so the old
    // scene is still active.
    Engine::StepSeconds(1.3f, 0.1f);  // past 90 %
    EXPECT_TRUE(loading->LoadStarted());
    EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadingTest");

    ASSERT_TRUE(Engine::StepUntil([] { return SceneManager::ActiveSceneName() == "LoadingTestGame"; }, 10, 0.1f));
    EXPECT_NE(Scene::Current().Find("GameRoot"), nullptr);
}

TEST_F(LoadingSceneTest, PercentShowsTheWholeNumberAfterTheSign) {
    // 1.35 / 3 = 0.45, shown as 45.
    Engine::Step(1.35f);
    EXPECT_EQ(loading->percent->text, " % 45");
}

TEST_F(LoadingSceneTest, AFirstFrameLongerThanTheWholeTimeStillStartsTheGame) {
    Engine::Step(3.5f);  // from below 2.7 s to past 3 s in one frame
    EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadingTestGame");
}

TEST(LoadingSceneName, CarriesTheGameNameInTheLanguageThePlayerChoseLast) {
    struct Case {
        Glyphfall::GameLanguage stored;
        const char* name;
    };
    for (const Case c : {Case{Glyphfall::GameLanguage::None, Glyphfall::LanguageManager::kGameNameFa},
                         Case{Glyphfall::GameLanguage::Persian, Glyphfall::LanguageManager::kGameNameFa},
                         Case{Glyphfall::GameLanguage::Arabic, Glyphfall::LanguageManager::kGameNameAr}}) {
        Engine::Shutdown();
        const auto folder = OpenGameStores("loading_name");
        // None means no choice was ever stored, so the key stays unwritten and the Persian name is
        // expected.
        if (c.stored != Glyphfall::GameLanguage::None)
            KeyValueStore::Default().Save(Glyphfall::LanguageManager::kLanguageKey, c.stored);
        Object& canvas = Object::Create("Canvas");
        Glyphfall::BuildLoadingScene(canvas, "Nowhere");
        const Object* name = canvas.Find("Loading/Name");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetComponent<Text>()->text, c.name);
        ASSERT_NE(canvas.Find("Loading/Title"), nullptr) << "beside the Latin logo";
        EXPECT_EQ(canvas.Find("Loading/Title")->GetComponent<Text>()->text, "Glyphfall");
        Engine::Shutdown();
        CloseGameStores(folder);
    }
}

}  // namespace
}  // namespace Tessary::Testing
