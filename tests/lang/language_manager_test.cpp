/*
 * Loads a small scene holding only a LanguageManager and checks which language is in force, which
 * is stored, and when a change takes hold. A switch is carried out by reloading the scene, so the
 * tests step the engine before they look at its result. A restart is imitated by shutting the
 * engine down and loading the scene again over the same store.
 */
#include <gtest/gtest.h>

#include "lang/language_manager.h"
#include "platform/storage/key_value_store.h"
#include "platform/engine/scene.h"
#include "state/state_fixture.h"

namespace Tessary::Glyphfall {
namespace {

class LanguageManagerTest : public Testing::StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        // The language is static and outlives the scene, so it is cleared for the manager to
        // choose afresh.
        LanguageManager::CurrentLanguage = GameLanguage::None;
        SceneManager::Register("Main", [](Scene&) { Object::Create("lang").AddComponent<LanguageManager>(); });
        SceneManager::LoadSceneNow("Main");
    }
};

TEST_F(LanguageManagerTest, FirstStartIsPersianAndStored) {
    EXPECT_TRUE(LanguageManager::IsPersian());
    // The fallback is None, so Persian can only come from the store.
    EXPECT_EQ(KeyValueStore::Default().Load("current_language", GameLanguage::None), GameLanguage::Persian);
    Engine::Step(Engine::kHeadlessStep);
    // Looked at after a step, with the flag in the store already turned to false for the next
    // start.
    EXPECT_TRUE(LanguageManager::Instance()->firstRun);
    EXPECT_FALSE(KeyValueStore::Default().Load("FirstRun", true));
}

TEST_F(LanguageManagerTest, SwitchToArabicHoldsAcrossTheReloadAndARestart) {
    Engine::Step(Engine::kHeadlessStep);
    // Only good until the next step: the reload replaces the manager this points to.
    LanguageManager* before = LanguageManager::Instance();
    before->SetArabicLang();
    EXPECT_TRUE(LanguageManager::IsPersian()) << "the switch takes effect with the reload";
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(LanguageManager::CurrentLanguage, GameLanguage::Arabic);
    EXPECT_EQ(LanguageManager::LangSaveExt(), "_ar");

    // A restart: the process state is gone, the stored choice is not.
    Engine::Shutdown();
    LanguageManager::CurrentLanguage = GameLanguage::None;
    SceneManager::LoadSceneNow("Main");
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(LanguageManager::CurrentLanguage, GameLanguage::Arabic);
    EXPECT_FALSE(LanguageManager::Instance()->firstRun);
}

TEST_F(LanguageManagerTest, SameLanguageStoresWithoutReloading) {
    Engine::Step(Engine::kHeadlessStep);
    // A reload would build a new object, so the same address after two frames shows the scene was
    // left alone.
    Object* holder = &LanguageManager::Instance()->GetObject();
    LanguageManager::Instance()->SetPersianLang();
    Engine::StepFrames(2);
    EXPECT_EQ(&LanguageManager::Instance()->GetObject(), holder) << "no reload";
    EXPECT_TRUE(LanguageManager::IsPersian());
}

TEST_F(LanguageManagerTest, DamagedStoredLanguageFallsBackToPersian) {
    KeyValueStore::Default().Save("current_language", static_cast<GameLanguage>(7));
    Engine::Shutdown();
    SceneManager::LoadSceneNow("Main");
    EXPECT_TRUE(LanguageManager::IsPersian());
}

}  // namespace
}  // namespace Tessary::Glyphfall
