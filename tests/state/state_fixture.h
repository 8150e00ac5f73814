#pragma once
// A clean engine plus the game's stores in a fresh data folder, Persian current, no settings
// file: each test starts as a first launch.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lang/language_manager.h"
#include "platform/device/application.h"
#include "platform/engine/engine.h"
#include "platform/storage/key_value_store.h"
#include "platform/storage/preferences.h"
#include "platform/base/settings.h"
#include "support/engine_fixture.h"
#include "support/game_stores.h"

namespace Tessary::Testing {

class StateTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        folder = OpenGameStores("state");
    }
    void TearDown() override {
        // The save manager writes once more as it goes; the stores must still be open.
        Engine::Shutdown();
        CloseGameStores(folder);
    }

    std::filesystem::path SavePath() const { return folder / "save.json"; }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void WriteFile(const std::filesystem::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::filesystem::path folder;
};

}  // namespace Tessary::Testing
