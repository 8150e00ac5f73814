#pragma once
// The game's stores in a fresh temporary data folder, as on a first launch: Persian current,
// no settings file. Close after the engine has shut down (components save on their way out).

#include <gtest/gtest.h>
#include <filesystem>
#include <string>

#include "lang/language_manager.h"
#include "platform/engine/object.h"
#include "state/game_manager.h"
#include "platform/device/application.h"
#include "platform/storage/key_value_store.h"
#include "platform/storage/preferences.h"
#include "platform/base/settings.h"
#include "support/temp_folder.h"

namespace Tessary::Testing {

// The folder of the stores now open. A fixture that sets up again without closing replaces it,
// which removes the earlier one; whatever is left goes when the test program ends.
inline TempFolder& OpenStoresFolder() {
    static TempFolder folder;
    return folder;
}

inline std::filesystem::path OpenGameStores(const std::string& tag) {
    OpenStoresFolder() = TempFolder(tag);
    const std::filesystem::path folder = OpenStoresFolder().path();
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
    if (OpenStoresFolder().path() == folder) {
        OpenStoresFolder() = TempFolder();
    } else {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

// A game manager on a new root object, started with `coins` and the shipped hint prices.
inline Glyphfall::GameManager& StartGameManager(int coins) {
    Object& holder = Object::Create("GameManager");
    holder.SetActive(false);
    auto& game = holder.AddComponent<Glyphfall::GameManager>();
    game.startingCoins = coins;
    game.hintInfos = {{"letter", 3, 50}, {"tile", 3, 75}, {"shuffle", 2, 25}};
    holder.SetActive(true);
    return game;
}

}  // namespace Tessary::Testing
