#pragma once
// A small game scene for the screen and popup tests: stores in a fresh folder, a game manager
// with a short catalogue, screens and popups built on demand.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/storage/key_value_store.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/base/settings.h"
#include "state/game_manager.h"
#include "state/state_fixture.h"
#include "ui/popup.h"
#include "ui/popup_manager.h"
#include "ui/screen.h"
#include "ui/screen_manager.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Testing {

class ScreenTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        // Not a first launch unless a test says so: no welcome popup in the way.
        KeyValueStore::Default().Save("IsFirstLaunch", false);
        canvas = &Object::Create("Canvas");
        canvas->transform().sizeDelta = {1080, 1920};
    }

    Glyphfall::GameManager& MakeGameManager(int levelCount, int lastCompleted) {
        Settings::Global().ApplyOverride("level_count=" + std::to_string(levelCount));
        auto& game = canvas->CreateChild("GameManager").AddComponent<Glyphfall::GameManager>();
        game.SetLastCompletedLevel(lastCompleted);
        return game;
    }

    // A plain screen with an id, built under the canvas.
    Screen& MakeScreen(const std::string& id, bool animate = false) {
        Object& object = canvas->CreateChild("Screen_" + id);
        object.transform().StretchToParent();
        auto& screen = object.AddComponent<Screen>();
        screen.id = id;
        screen.showTransition.animate = animate;
        screen.hideTransition.animate = animate;
        return screen;
    }

    Glyphfall::Popup& MakePopup(const std::string& name) {
        return Glyphfall::BuildPopup<Glyphfall::Popup>(*canvas, name, name);
    }

    PopupManager& MakePopupManager(std::vector<PopupInfo> popups, Object* unlockShop = nullptr) {
        return BuildPopupManager(*canvas, std::move(popups), unlockShop);
    }

    ScreenManager& MakeScreenManager(const std::vector<Screen*>& screens) { return BuildScreenManager(*canvas, screens); }

    static void PressBack() {
        Input::QueueKeyDown(KeyCode::Escape);
        Engine::Step(Engine::kHeadlessStep);
    }

    Object* canvas = nullptr;
};

}  // namespace Tessary::Testing
