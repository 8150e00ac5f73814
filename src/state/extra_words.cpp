/*
 * Loads the extra-words list on a worker thread and answers lookups in it from the game. The
 * loading screen's Preload leaves a future in a process-wide slot; LoadExtraWords takes it when
 * the file matches, or starts a worker of its own. Either way the game gets an ExtraWordSet around
 * that future, and the first question that needs the list waits for it. A load that fails yields a
 * null dictionary, which the set treats as a list without words.
 */
#include "state/extra_words.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <system_error>

#include "lang/language_manager.h"
#include "platform/device/application.h"
#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "platform/base/utf.h"
#include "state/level_file_reader.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {
namespace {

// The list the loading screen started reading, waiting for the game scene to take it.
struct Preloaded {
    // Guards file and pending as a pair: Preload and LoadExtraWords take it before they look at
    // either.
    std::mutex mutex;
    std::filesystem::path file;
    std::shared_future<ExtraWordSet::Dictionary> pending;
};

Preloaded& PreloadSlot() {
    static Preloaded preloaded;
    return preloaded;
}

}  // namespace

// ---- ExtraWordSet -----------------------------------------------------------------------------

const ExtraWordSet::Dictionary& ExtraWordSet::Wait() const {
    // A set that never had a list has no future to wait on; the static null gives the returned
    // reference something lasting to refer to.
    static const Dictionary kNone;
    return pending_.valid() ? pending_.get() : kNone;
}

// Inserted words are checked first, so one of them is found without waiting for the list. Any
// other word blocks until the worker is done. A null dictionary is warned about on the first such
// question only, as warned_ then stays set.
bool ExtraWordSet::contains(std::u16string_view word) const {
    if (!added_.empty() && added_.contains(std::u16string(word))) return true;
    if (!pending_.valid()) return false;
    const Dictionary& dictionary = Wait();
    if (dictionary) return dictionary->Contains(word);
    if (!warned_) {
        warned_ = true;
        Log::Warning("[GameManager] No extra-words list is loaded: \"{}\" and every other word count as not extra words",
                     ToUtf8(std::u16string(word)));
    }
    return false;
}

// Blocks until the list is loaded, and so does empty(), which calls it.
size_t ExtraWordSet::size() const {
    const Dictionary& dictionary = Wait();
    return added_.size() + (dictionary ? dictionary->size() : 0);
}

bool ExtraWordSet::ready() const {
    // A zero timeout only polls, so unlike contains() and size() this does not wait for the
    // worker.
    return !pending_.valid() || pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// ---- ExtraWordsList ---------------------------------------------------------------------------

ExtraWordsList::WordSet ExtraWordsList::Parse(std::string_view utf8) {
    const std::u16string text = ToUtf16(utf8);
    WordSet words;
    // One more than the line feeds, because the last line may end without one.
    words.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), u'\n')) + 1);
    std::u16string word;
    size_t start = 0;
    // The test includes the end of the text, so a text ending in a line feed gives one more, blank
    // piece that is dropped below. For \"ab\\n\" start goes 0, 3, 4, and 4 is past the size of 3.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        word.assign(text, start, end - start);
        std::erase_if(word, [](char16_t c) { return c == u'\r' || c == u'\u064B'; });
        const std::u16string_view trimmed = LevelFileText::Trim(word);
        // A blank line is no word; an empty entry would only ever match an empty selection.
        if (!trimmed.empty()) words.emplace(trimmed);
        start = end + 1;
    }
    return words;
}

std::filesystem::path ExtraWordsList::ConfiguredFile(bool persian) {
    const std::string name = Settings::Global().GetString(persian ? kPersianFileSetting : kArabicFileSetting, "");
    if (name.empty()) return {};
    const std::filesystem::path path(name);
    return path.is_absolute() ? path : Application::assetsPath() / path;
}

ExtraWordsList::WordSet ExtraWordsList::LoadFile(const std::filesystem::path& file) {
    std::error_code ec;
    // The size is checked before the buffer is allocated, so an oversized file costs no memory. A
    // file of exactly 64 MiB still loads.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        Log::Error("[GameManager] Extra words list {} cannot be read: {}", file.string(), ec.message());
        return {};
    }
    if (size > kMaxFileBytes) {
        Log::Error("[GameManager] Extra words list {} is {} bytes, over the bound of {}; not loaded", file.string(),
                   size, kMaxFileBytes);
        return {};
    }
    // Binary mode keeps the byte count equal to file_size; where text mode shortens CR LF, the
    // read would come up short and count as a failure.
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        Log::Error("[GameManager] Extra words list {} cannot be read", file.string());
        return {};
    }
    return Parse(bytes);
}

ExtraWordSet::Dictionary ExtraWordsList::LoadDictionary(const std::filesystem::path& file) {
    // The comparison is exact: a file ending in \".TXT\" is opened as a dictionary.
    if (file.extension() == ".txt") {
        std::error_code ec;
        // LoadFile reports failure only as an empty set, so a missing file has to be told apart
        // here.
        if (!std::filesystem::exists(file, ec)) {
            Log::Error("[GameManager] Extra words list {} cannot be read: it does not exist", file.string());
            return nullptr;
        }
        const WordSet words = LoadFile(file);
        std::string error;
        const std::string bytes = WordDictionary::Build({words.begin(), words.end()}, &error);
        // The text list is turned into dictionary bytes in memory, so both kinds of list end as
        // the same WordDictionary. Empty bytes mean that the build failed.
        auto dictionary = bytes.empty() ? std::nullopt : WordDictionary::FromBytes(bytes, error);
        if (!dictionary) {
            Log::Error("[GameManager] Extra words list {} cannot be used: {}", file.string(), error);
            return nullptr;
        }
        return std::make_shared<const WordDictionary>(std::move(*dictionary));
    }
    std::string error;
    auto dictionary = WordDictionary::Load(file, error);
    if (!dictionary) {
        Log::Error("[GameManager] Extra words list {} cannot be used: {}; no word counts as an extra word",
                   file.string(), error);
        return nullptr;
    }
    return std::make_shared<const WordDictionary>(std::move(*dictionary));
}

ExtraWordSet ExtraWordsList::Open(const std::filesystem::path& file) {
    // The worker only reads the file and builds the dictionary it hands back: it shares nothing
    // with the scene, so a scene torn down meanwhile loses nothing but the result.
    return ExtraWordSet(std::async(std::launch::async, [file] { return LoadDictionary(file); }).share());
}

void ExtraWordsList::Preload(bool persian) {
    const std::filesystem::path file = ConfiguredFile(persian);
    if (file.empty()) return;
    Preloaded& p = PreloadSlot();
    std::lock_guard lock(p.mutex);
    // The same list is already being read or waiting to be taken. A different file, as after a
    // change of language, replaces it.
    if (p.pending.valid() && p.file == file) return;
    p.file = file;
    p.pending = std::async(std::launch::async, [file] { return LoadDictionary(file); }).share();
}

void ExtraWordsList::LoadExtraWords(GameManager& game) {
    // Cleared first, so a language with no list configured gets an empty set and not the previous
    // language's words.
    game.ExtraWords = {};
    const std::filesystem::path file = ConfiguredFile(LanguageManager::IsPersian());
    if (file.empty()) return;
    {
        // A preload is taken once: a later rebuild reads the file again, so it sees a list that
        // changed on disk.
        Preloaded& p = PreloadSlot();
        std::lock_guard lock(p.mutex);
        // A preload of the other language does not match; it stays in the slot and this call
        // starts its own worker.
        if (p.pending.valid() && p.file == file) {
            game.ExtraWords = ExtraWordSet(std::move(p.pending));
            p.pending = {};
            p.file.clear();
            return;
        }
    }
    game.ExtraWords = Open(file);
}

}  // namespace Tessary::Glyphfall
