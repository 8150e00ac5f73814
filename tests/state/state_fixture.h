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
#include "platform/application.h"
#include "platform/engine.h"
#include "platform/key_value_store.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "support/engine_fixture.h"

namespace Tessary::Testing {

class StateTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "glyphfall-state-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        Application::SetPersistentDataPath(folder);
        KeyValueStore::OpenDefault(folder / "keyvalue.db");
        Preferences::OpenDefault(folder / "preferences.db");
        Settings::Global().Clear();
        Glyphfall::LanguageManager::CurrentLanguage = Glyphfall::GameLanguage::Persian;
    }
    void TearDown() override {
        // The save manager writes once more as it goes; the stores must still be open.
        Engine::Shutdown();
        KeyValueStore::CloseDefault();
        Preferences::CloseDefault();
        Settings::Global().Clear();
        Glyphfall::LanguageManager::CurrentLanguage = Glyphfall::GameLanguage::None;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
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
