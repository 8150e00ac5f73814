#pragma once
// A game manager in a fresh data folder (Persian, no settings file, no save) with the sound
// table the widgets play from, on a canvas with a full-screen layer for flying coins.
//   Game()   the game manager, configured before it wakes by the given function

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "lang/language_manager.h"
#include "platform/device/application.h"
#include "platform/engine/engine.h"
#include "platform/storage/key_value_store.h"
#include "platform/engine/object.h"
#include "platform/storage/preferences.h"
#include "platform/audio/audio_manager.h"
#include "platform/base/settings.h"
#include "state/game_manager.h"
#include "support/engine_fixture.h"
#include "support/game_stores.h"
#include "ui/sound_manager.h"

namespace Tessary::Testing {

class WidgetTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder = OpenGameStores("widgets");
        AudioManager::Instance().Reset();
        canvas = &Object::Create("Canvas");
        canvas->transform().sizeDelta = {1080, 1920};
        flyLayer = &canvas->CreateChild("FlyLayer");
        flyLayer->transform().StretchToParent();
    }
    void TearDown() override {
        Engine::Shutdown();
        AudioManager::Instance().Reset();
        CloseGameStores(folder);
    }

    Glyphfall::GameManager& Game(const std::function<void(Glyphfall::GameManager&)>& configure = {}) {
        Object& holder = Object::Create("GameManager");
        holder.SetActive(false);
        auto& game = holder.AddComponent<Glyphfall::GameManager>();
        game.startingCoins = 100;
        game.hintInfos = {{"letter", 0, 50}, {"tile", 2, 75}, {"shuffle", 1, 25}};
        if (configure) configure(game);
        holder.SetActive(true);
        return game;
    }
    SoundManager& Sounds() {
        Object& o = Object::Create("SoundManager");
        o.SetActive(false);
        auto& sm = o.AddComponent<SoundManager>();
        sm.soundInfos = {{"coins-awarded", AudioClip::Silent("awarded", 0.3f), SoundType::SoundEffect, false, 1},
                         {"coin", AudioClip::Silent("coin", 0.1f), SoundType::SoundEffect, false, 1},
                         {"music", AudioClip::Silent("music", 8), SoundType::Music, true, 1}};
        o.SetActive(true);
        return sm;
    }

    std::filesystem::path folder;
    Object* canvas = nullptr;
    Object* flyLayer = nullptr;
};

}  // namespace Tessary::Testing
