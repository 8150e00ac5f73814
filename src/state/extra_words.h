#pragma once
// The extra-words list: the dictionary of valid words that are not words of the level.
//
//   Parse(text)          one word per line (LF); CR and U+064B removed, trimmed, blanks skipped
//   ConfiguredFile(fa)   the list of a language: settings "extra_words_file" (Persian) and
//                        "extra_arabic_words_file" (Arabic), relative to the assets folder;
//                        empty when the setting is empty or absent
//   LoadExtraWords(game) rebuilds GameManager::ExtraWords for the current language
//
// A list that is missing or unreadable leaves the set empty with an error: levels stay
// playable, only extra words go unrecognised.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace Tessary::Glyphfall {

class GameManager;

class ExtraWordsList {
public:
    using WordSet = std::unordered_set<std::u16string>;

    static constexpr const char* kPersianFileSetting = "extra_words_file";
    static constexpr const char* kArabicFileSetting = "extra_arabic_words_file";
    static constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

    static WordSet Parse(std::string_view utf8);
    static std::filesystem::path ConfiguredFile(bool persian);
    // The words of a list file; empty (with an error) when it cannot be read.
    static WordSet LoadFile(const std::filesystem::path& file);
    static void LoadExtraWords(GameManager& game);
};

}  // namespace Tessary::Glyphfall
