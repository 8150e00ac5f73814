// The language popup's buttons and its closing, in a scene like the game's.

#include "ui/language_popup.h"

#include <gtest/gtest.h>

#include "lang/language_manager.h"
#include "platform/engine/button.h"
#include "platform/storage/key_value_store.h"
#include "platform/engine/scene.h"
#include "platform/base/settings.h"
#include "state/state_fixture.h"
#include "ui/popup.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall {
namespace {

// Each scene load builds the manager, the popup and the popup manager anew, so a test can start
// the game several times with different stored values.
class LanguagePopupTest : public Testing::StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        LanguageManager::CurrentLanguage = GameLanguage::None;
        SceneManager::Register("Main", [](Scene&) {
            // The language manager comes first: the popup is built with the language it has
            // settled on and keeps working with it through its buttons.
            auto& language = Object::Create("lang").AddComponent<LanguageManager>();
            Object& canvas = Object::Create("Canvas");
            Popup& popup = BuildLanguagePopup(canvas, LanguageManager::IsPersian(), language);
            BuildPopupManager(Object::Create("Managers"), {{"language", &popup}}, nullptr);
        });
    }
    // Starts the game (a first run unless told), opens the popup and closes it `how`.
    GameLanguage CloseOnce(const std::string& market, bool firstRun, const std::string& how) {
        // The market is set before the scene loads so that it holds from the start. EXPECT is used
        // because gtest's ASSERT macros cannot stand in a function that returns a value.
        EXPECT_TRUE(Settings::Global().ApplyOverride("market=" + market));
        // Only ever writes false; for a first run the caller must have stored true beforehand.
        if (!firstRun) KeyValueStore::Default().Save(LanguageManager::kFirstRunKey, false);
        SceneManager::LoadSceneNow("Main");
        Engine::Step(Engine::kHeadlessStep);
        PopupManager::Instance()->ShowLanguage();
        Engine::StepSeconds(0.5f);
        Popup* popup = PopupManager::Instance()->GetPopupById("language");
        // "back" closes the popup without touching a button; any other word is the name of the
        // child whose button is pressed.
        if (how == "back") {
            EXPECT_TRUE(PopupManager::Instance()->CloseActivePopup());
        } else {
            popup->GetObject().Find(how)->GetComponent<Button>()->Press();
        }
        Engine::StepFrames(3);  // a switch reloads the scene
        return LanguageManager::CurrentLanguage;
    }
};

// Every case starts with Persian stored. On a first google_play run, "back" and "Close" both end
// in Arabic, yet pressing persianButton keeps Persian; a later run or another market keeps Persian
// on "back".
TEST_F(LanguagePopupTest, ClosingWithoutAChoiceOnAFirstGooglePlayRunSwitchesToArabic) {
    struct Case {
        const char* market;
        bool firstRun;
        const char* how;
        GameLanguage expected;
    };
    const Case cases[] = {
        {"google_play", true, "back", GameLanguage::Arabic},
        {"google_play", true, "Close", GameLanguage::Arabic},
        {"google_play", true, "persianButton", GameLanguage::Persian},  // the player's choice wins
        {"google_play", true, "arabicButton", GameLanguage::Arabic},
        {"google_play", false, "back", GameLanguage::Persian},
        {"cafe_bazaar", true, "back", GameLanguage::Persian},
    };
    for (const auto& c : cases) {
        // The case before may have stored another language and a finished first run, so both are
        // put back.
        KeyValueStore::Default().Save(LanguageManager::kLanguageKey, GameLanguage::Persian);
        KeyValueStore::Default().Save(LanguageManager::kFirstRunKey, true);
        EXPECT_EQ(CloseOnce(c.market, c.firstRun, c.how), c.expected)
            << c.market << (c.firstRun ? " first run, " : " later run, ") << c.how;
        Engine::Shutdown();
        // Static, so it would otherwise carry the last case's language into the next start.
        LanguageManager::CurrentLanguage = GameLanguage::None;
    }
}

}  // namespace
}  // namespace Tessary::Glyphfall
