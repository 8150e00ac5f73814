/*
 * Builds a canvas with two screens and switches between them to check that the object LangButton
 * controls is active on "main" and inactive on "game". Two frames pass after each switch before
 * the state is read.
 */
#include <gtest/gtest.h>

#include "ui/lang_button.h"
#include "support/engine_fixture.h"
#include "ui/screen.h"
#include "ui/screen_manager.h"

namespace Tessary::Glyphfall {
namespace {

TEST(LangButtonTest, ShownExactlyOnTheHomeScreen) {
    // Clears whatever an earlier test left in the engine, as this test has no fixture to do it.
    Engine::Shutdown();
    Object& canvas = Object::Create("canvas");
    std::vector<Screen*> screens;
    for (const char* id : {"main", "game"}) {
        Object& o = canvas.CreateChild(id);
        auto& s = o.AddComponent<Screen>();
        s.id = id;
        screens.push_back(&s);
    }
    Object& holder = canvas.CreateChild("holder");
    Object& languageButton = holder.CreateChild("languageButton");
    holder.AddComponent<LangButton>().button = &languageButton;
    ScreenManager& manager = BuildScreenManager(canvas, screens, "main");
    Engine::StepFrames(2);
    manager.Show("game");
    Engine::StepFrames(2);
    EXPECT_FALSE(languageButton.activeSelf());
    manager.Show("main");
    Engine::StepFrames(2);
    EXPECT_TRUE(languageButton.activeSelf());
    Engine::Shutdown();
}

}  // namespace
}  // namespace Tessary::Glyphfall
