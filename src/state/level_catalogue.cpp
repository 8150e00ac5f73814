/*
 * Finds out how many levels exist and fills the Persian and Arabic catalogues with that many
 * entries. ReadAndCreateData drives a load: it requests the count document, passes the text or the
 * failure to ReadJson, and then runs the callback waiting for the levels. ReadJson settles on one
 * count, remembers a downloaded one in the key-value store for later failures, and has Build
 * extend both lists. The GameManager passed in holds all the results, so it must outlive the
 * routine.
 */
#include "state/level_catalogue.h"

#include <charconv>
#include <chrono>
#include <string>

#include "lang/language_manager.h"
#include "platform/engine/animator.h"
#include "platform/device/application.h"
#include "platform/net/http_cache.h"
#include "platform/storage/key_value_store.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/engine/sprite.h"
#include "platform/net/web_request.h"
#include "state/extra_words.h"

namespace Tessary::Glyphfall {
namespace {

// A fixed ASCII set, independent of the locale and well defined for negative char values, unlike
// std::isspace.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The result is a view into the caller's buffer and is empty when the text is all blanks.
std::string_view TrimAscii(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

void ShowBusy(GameManager& game) {
    if (Animator* busy = game.BusyIndicator.get()) {
        // Activated before the trigger is set, so that the trigger reaches an active animator.
        busy->GetObject().SetActive(true);
        busy->SetTrigger("Show");
    }
}

void HideBusy(GameManager& game) {
    if (Animator* busy = game.BusyIndicator.get()) {
        busy->SetTrigger("Hide");
        busy->GetObject().SetActive(false);
    }
}

// A count that would not make a playable catalogue is no count; one past the bound is cut.
std::optional<int> Usable(int count, std::string_view origin) {
    if (count < 1) {
        Log::Warning("[GameManager] The {} level count {} is not a number of levels; ignored", origin, count);
        return std::nullopt;
    }
    // With a bound of 500, a count of 800 becomes 500, while 0 or -3 was already refused above.
    const int max = LevelCatalogue::MaxLevelCount();
    if (count > max) {
        Log::Warning("[GameManager] The {} level count {} is above max_level_count; using {}", origin, count, max);
        return max;
    }
    return count;
}

}  // namespace

int LevelCatalogue::MaxLevelCount() {
    const int max = Settings::Global().GetInt(kMaxLevelCountSetting, kDefaultMaxLevelCount);
    // A zero or negative setting would cut every count to something unplayable, so the default
    // replaces it.
    return max > 0 ? max : kDefaultMaxLevelCount;
}

// Takes the number after the first colon without a full JSON parse: {"count":120} loses its outer
// characters, leaving "count":120, and gives 120. A second field leaves extra text after the
// digits, so the result is nullopt.
std::optional<int> LevelCatalogue::ReadCount(std::string_view body) {
    if (body.size() < 2) return std::nullopt;
    const std::string_view inner = body.substr(1, body.size() - 2);
    const size_t colon = inner.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view piece = inner.substr(colon + 1);
    piece = piece.substr(0, piece.find(':'));
    piece = TrimAscii(piece);
    // from_chars accepts no plus sign, so one is removed here; a second one makes the text
    // invalid.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty() || piece.front() == '+') return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Rejects a value too large for int as well as trailing characters such as those in "12a".
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

void LevelCatalogue::ReadJson(GameManager& game, std::string_view text, bool canRead) {
    std::optional<int> count;
    if (canRead && !text.empty()) {
        if (const auto read = ReadCount(text)) {
            count = Usable(*read, "downloaded");
        } else {
            Log::Warning("[GameManager] The level count document holds no count ({} bytes); using the stored one",
                         text.size());
        }
    }
    KeyValueStore& store = KeyValueStore::Default();
    if (count) {
        // The value saved has already passed Usable, so the store receives the cut count, not the
        // raw one.
        store.Save(kLevelCountKey, *count);
    } else {
        // Checked again on reading, because the bound comes from the settings and may be lower
        // than when the count was stored.
        if (store.KeyExists(kLevelCountKey)) count = Usable(store.Load(kLevelCountKey, 0), "stored");
        if (!count) count = Usable(Settings::Global().GetInt(kFallbackCountSetting, kFallbackLevelCount), "configured");
        if (!count) count = kFallbackLevelCount;
    }
    game.LevelCount = *count;
    const std::filesystem::path levels = Application::assetsPath() / "levels";
    Build(game.levels, game.LevelCount, levels / "fa");
    Build(game.Arabiclevels, game.LevelCount, levels / "ar");
}

// Only ever appends: with 3 entries and a count of 5 it adds levels 4 and 5, and a smaller count
// changes nothing. Existing LevelData objects stay at their addresses, so pointers such as
// ActiveLevelData survive a rebuild.
void LevelCatalogue::Build(GameManager::Catalogue& catalogue, int levelCount, const std::filesystem::path& builtInFolder) {
    const size_t target = static_cast<size_t>(std::max(levelCount, 0));
    if (catalogue.size() >= target) return;
    catalogue.reserve(target);
    std::error_code ec;
    while (catalogue.size() < target) {
        const int number = static_cast<int>(catalogue.size()) + 1;
        // Levels past the built-in ones start with just their number; their words are fetched
        // later.
        if (number > LevelData::kBuiltInLevels) {
            catalogue.push_back(std::make_unique<LevelData>(number));
            continue;
        }
        const std::string stem = std::to_string(number);
        const std::filesystem::path picture = builtInFolder / (stem + ".jpg");
        // The error_code overload keeps a failed file check from throwing; the level is then added
        // without a picture.
        Picture image = std::filesystem::exists(picture, ec) ? Sprite::FromFile(picture.string()) : nullptr;
        catalogue.push_back(
            std::make_unique<LevelData>(LevelFile::FromPath(builtInFolder / (stem + ".txt")), number, std::move(image)));
    }
}

Routine LevelCatalogue::ReadAndCreateData(GameManager& game) {
    ShowBusy(game);
    ExtraWordsList::LoadExtraWords(game);
    if (Application::isDevelopmentBuild()) {
        // To start on level 5, level 4 is recorded as the last one completed.
        if (game.startOnLevel > 0) game.SetLastCompletedLevel(game.startOnLevel - 1);
        if (game.startWithCoins > 0) game.SetCoins(game.startWithCoins);
    }

    const std::string url = Settings::Global().GetString(kCountUrlSetting, "");
    if (url.empty()) {
        Log::Warning("[GameManager] No level count address is set (\"{}\"); using the stored count", kCountUrlSetting);
        // Suspends once, so this path also finishes after a wait, as the request path does.
        co_await NextFrame();
        ReadJson(game, {}, false);
    } else {
        WebRequest request = WebRequest::Get(url);
        request.SetTimeout(kCountTimeoutSeconds);
        request.Send();
        co_await request;
        if (request.IsNetworkError()) {
            Log::Error("Cant read json config file");
            Log::Warning("[GameManager] Level count request failed: {}", request.Error());
            ReadJson(game, {}, false);
        } else {
            ReadJson(game, request.Text(), true);
        }
    }

    // Set before the callback runs, so that code started by it already sees the catalogue as
    // loaded.
    game.IsLevelLoaded = true;
    HideBusy(game);
    // Run once: a later rebuild (the connection popup's retry) must not start a level that was
    // asked for long ago.
    Slot<> waiting = game.OnLevelsLoaded;
    // Cleared before the call, so a callback that registers a new one does not have it wiped
    // afterwards.
    game.OnLevelsLoaded.Clear();
    waiting.Invoke();
}

// The index is zero-based and applies to the current language's list: index 4 is level 5.
void LevelCatalogue::SetImageToLevel(GameManager& game, int levelIndex, Picture picture) {
    GameManager::Catalogue& list = game.levelsList();
    if (levelIndex < 0 || static_cast<size_t>(levelIndex) >= list.size()) {
        Log::Warning("[GameManager] SetImageToLevel: there is no level at index {}", levelIndex);
        return;
    }
    list[static_cast<size_t>(levelIndex)]->setLevelimage(std::move(picture));
}

// Separate from the catalogue load, which does not start it.
void LevelCatalogue::StartCacheUpkeep() {
    HttpCache::Default().StartUpkeep(std::chrono::seconds(kCacheMaxAgeSeconds), kCacheMaxBytes);
}

}  // namespace Tessary::Glyphfall
