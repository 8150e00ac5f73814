#pragma once
// The level catalogue: how many levels exist and one LevelData per level, per language.
//
//   ReadAndCreateData(game)  the catalogue routine GameManager starts: busy indicator up,
//                            extra words, development options, the level-count document
//                            ("level_count_url", 3 s), then ReadJson; IsLevelLoaded, busy
//                            indicator down, and the waiting OnLevelsLoaded callback runs once
//   ReadCount(body)          the count of a level-count document: the body less its first and
//                            last character, split at ':', the second piece trimmed, a 32-bit
//                            decimal; nullopt for anything else (a trailing newline included)
//   ReadJson(game, text, canRead)
//                            LevelCount from the document (stored under "LevelCount"), else the
//                            stored count, else the setting "level_count" (500); clamped to
//                            "max_level_count" (100,000); then both catalogues grow to it
//   Build(list, count, dir)  appends entries up to count: levels 1-20 with their built-in file
//                            and picture (dir/N.txt, dir/N.jpg), the others number-only
//   SetImageToLevel          a downloaded picture onto entry levelIndex (0-based) of levelsList
//   StartCacheUpkeep         the HTTP cache upkeep: entries older than 2 days, then the oldest
//                            down to 30 MiB
//
// Existing entries are never replaced or removed: level starts, the active level and the
// words already downloaded point at them for the whole run.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/engine/routine.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {

class LevelCatalogue {
public:
    static constexpr const char* kLevelCountKey = "LevelCount";
    static constexpr const char* kCountUrlSetting = "level_count_url";
    static constexpr const char* kFallbackCountSetting = "level_count";
    static constexpr const char* kMaxLevelCountSetting = "max_level_count";
    static constexpr int kFallbackLevelCount = 500;
    static constexpr int kDefaultMaxLevelCount = 100000;
    static constexpr float kCountTimeoutSeconds = 3;
    static constexpr std::int64_t kCacheMaxAgeSeconds = 2 * 24 * 60 * 60;
    static constexpr std::uintmax_t kCacheMaxBytes = 31457280;  // 30 MiB

    static Routine ReadAndCreateData(GameManager& game);
    static std::optional<int> ReadCount(std::string_view body);
    static void ReadJson(GameManager& game, std::string_view text, bool canRead);
    static void Build(GameManager::Catalogue& catalogue, int levelCount, const std::filesystem::path& builtInFolder);
    static void SetImageToLevel(GameManager& game, int levelIndex, Picture picture);
    static void StartCacheUpkeep();
    static int MaxLevelCount();
};

}  // namespace Tessary::Glyphfall
