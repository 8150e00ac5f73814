#pragma once
// The extra-words list: the dictionary of valid words that are not words of the level.
//
//   Parse(text)          one word per line (LF); CR and U+064B removed, trimmed, blanks skipped
//                        (the source lists of the content tool, and .txt lists given in settings)
//   ConfiguredFile(fa)   the list of a language: settings "extra_words_file" (Persian) and
//                        "extra_arabic_words_file" (Arabic), relative to the assets folder;
//                        empty when the setting is empty or absent
//   Preload(fa)          starts reading that language's list on a worker thread (the loading
//                        screen does, so the list is ready when the game scene asks)
//   LoadExtraWords(game) GameManager::ExtraWords becomes the current language's list, taking
//                        over a matching preload or starting its own worker
//
// A shipped list is a WordDictionary file; a file ending in ".txt" is read as a text list.
// A list that is missing, unreadable or damaged leaves the set empty with an error: levels
// stay playable, only extra words go unrecognised (with a warning when a word is judged).

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "state/word_dictionary.h"

namespace Tessary::Glyphfall {

class GameManager;

// GameManager::ExtraWords: a set of words that may still be loading. Asking before the load
// is done waits for it, so no word is ever refused for being judged early.
class ExtraWordSet {
public:
    using Dictionary = std::shared_ptr<const WordDictionary>;  // null: the list could not be read

    ExtraWordSet() = default;
    explicit ExtraWordSet(std::shared_future<Dictionary> pending) : pending_(std::move(pending)) {}

    bool contains(std::u16string_view word) const;
    void insert(std::u16string word) { added_.insert(std::move(word)); }
    size_t size() const;
    bool empty() const { return size() == 0; }
    // True once nothing is loading any more (also for a set that never had a list).
    bool ready() const;

private:
    const Dictionary& Wait() const;

    std::shared_future<Dictionary> pending_;
    std::unordered_set<std::u16string> added_;
    mutable bool warned_ = false;
};

class ExtraWordsList {
public:
    using WordSet = std::unordered_set<std::u16string>;

    static constexpr const char* kPersianFileSetting = "extra_words_file";
    static constexpr const char* kArabicFileSetting = "extra_arabic_words_file";
    static constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

    static WordSet Parse(std::string_view utf8);
    static std::filesystem::path ConfiguredFile(bool persian);
    // The words of a text list file; empty (with an error) when it cannot be read.
    static WordSet LoadFile(const std::filesystem::path& file);
    // The dictionary of a list file (a dictionary, or a text list when it ends in ".txt");
    // null, with an error logged, when it is missing, unreadable or damaged. Any thread.
    static ExtraWordSet::Dictionary LoadDictionary(const std::filesystem::path& file);
    // The set for a list file, loading on a worker thread.
    static ExtraWordSet Open(const std::filesystem::path& file);
    static void Preload(bool persian);
    static void LoadExtraWords(GameManager& game);
};

}  // namespace Tessary::Glyphfall
