#pragma once
// The game's stores in a fresh temporary data folder, as on a first launch: Persian current,
// no settings file. Close after the engine has shut down (components save on their way out).

#include <gtest/gtest.h>
#include <filesystem>
#include <string>

#include "lang/language_manager.h"
#include "platform/application.h"
#include "platform/key_value_store.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "support/temp_folder.h"

namespace Tessary::Testing {

// The folder goes when the returned owner does (see TempFolder); keep it for the test's life.
inline TempFolder OpenGameStores(const std::string& tag) {
    TempFolder owner(tag);
    const std::filesystem::path& folder = owner.path();
    Application::SetPersistentDataPath(folder);
    KeyValueStore::OpenDefault(folder / "keyvalue.db");
    Preferences::OpenDefault(folder / "preferences.db");
    Settings::Global().Clear();
    Glyphfall::LanguageManager::CurrentLanguage = Glyphfall::GameLanguage::Persian;
    return owner;
}

inline void CloseGameStores(TempFolder& folder) {
    KeyValueStore::CloseDefault();
    Preferences::CloseDefault();
    Settings::Global().Clear();
    Glyphfall::LanguageManager::CurrentLanguage = Glyphfall::GameLanguage::None;
    folder = TempFolder();
}

}  // namespace Tessary::Testing
