#pragma once
// The game's stores in a fresh temporary data folder, as on a first launch: Persian current,
// no settings file. Close after the engine has shut down (components save on their way out).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "lang/language_manager.h"
#include "platform/application.h"
#include "platform/key_value_store.h"
#include "platform/preferences.h"
#include "platform/settings.h"

namespace Tessary::Testing {

inline std::filesystem::path OpenGameStores(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("glyphfall-" + tag + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temporary folder";
    const std::filesystem::path folder = pattern;
    Application::SetPersistentDataPath(folder);
    KeyValueStore::OpenDefault(folder / "keyvalue.db");
    Preferences::OpenDefault(folder / "preferences.db");
    Settings::Global().Clear();
    Glyphfall::LanguageManager::CurrentLanguage = Glyphfall::GameLanguage::Persian;
    return folder;
}

inline void CloseGameStores(const std::filesystem::path& folder) {
    KeyValueStore::CloseDefault();
    Preferences::CloseDefault();
    Settings::Global().Clear();
    Glyphfall::LanguageManager::CurrentLanguage = Glyphfall::GameLanguage::None;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace Tessary::Testing
