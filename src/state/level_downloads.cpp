/*
 * Fetches the word file of a level over HTTP, checks it and appends its content to the level.
 * ChangeWords stores the level and calls Fetch, whose completion callback is setText; that parses
 * with ReadWords and passes the finished level to GameManager::PrePareLevel, or ends in Failed.
 * The level pointer, the current request and the count of empty answers are shared between these
 * steps, so one level is handled at a time. The level is changed only after the checks have
 * passed.
 */
#include "state/level_downloads.h"

#include "lang/language_manager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/net/http_cache.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/base/settings.h"
#include "platform/base/utf.h"
#include "state/level_data.h"
#include "state/level_file_reader.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {
namespace {

// Room for the entry's header block on top of the body.
constexpr std::uintmax_t kEntryHeaderSlack = 16 * 1024;

std::size_t MaxWordsBytes() {
    const int bytes = Settings::Global().GetInt(LevelDownloads::kMaxWordsBytesSetting, LevelDownloads::kDefaultMaxWordsBytes);
    return static_cast<std::size_t>(bytes > 0 ? bytes : LevelDownloads::kDefaultMaxWordsBytes);
}

}  // namespace

// The address is fixed at construction: Fetch uses the stored url, so a later language change
// takes effect only once url is assigned anew.
LevelDownloads::LevelDownloads() : url(ContentUrl()) {}

std::string LevelDownloads::ContentUrl() {
    const std::string persian = Settings::Global().GetString(kContentUrlSetting, "");
    if (LanguageManager::IsPersian()) return persian;
    return Settings::Global().GetString(kArabicContentUrlSetting, persian);
}

// Putting the component on the manager's own object is what lets Game() find the manager again
// through GetComponent.
LevelDownloads& LevelDownloads::Of(GameManager& game) {
    Object& holder = game.GetObject();
    if (LevelDownloads* existing = holder.GetComponent<LevelDownloads>()) return *existing;
    return holder.AddComponent<LevelDownloads>();
}

std::string LevelDownloads::LevelFileUrl(const std::string& folderUrl, int levelNumber, const char* extension) {
    return folderUrl + std::to_string(levelNumber) + extension;
}

LevelDownloads::Words LevelDownloads::ReadWords(std::u16string_view text) {
    Words out;
    size_t start = 0;
    while (start < text.size()) {
        // With "1-2***AB", CR, LF, "3-4***CD", the second piece starts with the LF, which trimming
        // the location removes.
        size_t end = text.find(u'\r', start);
        if (end == std::u16string_view::npos) end = text.size();
        const std::u16string_view line = text.substr(start, end - start);
        start = end + 1;
        // The LF of a CR LF pair starts the next piece; a lone one is a blank line.
        if (LevelFileText::Trim(line).empty()) continue;
        const auto pieces = LevelFileText::Split(line);
        if (pieces.size() < 2) break;
        std::u16string word(LevelFileText::Trim(pieces[1]));
        LevelFileText::RemoveMarks(word);
        // Nothing to find on the board.
        if (word.empty()) continue;
        // Skipped before either list grows, so words and locations keep equal indexes.
        if (std::find(out.words.begin(), out.words.end(), word) != out.words.end()) continue;
        if (LevelFileText::HasWordBreak(word)) {
            std::u16string key = word;
            LevelFileText::RemoveWordBreaks(key);
            out.spaced.emplace(std::move(key), word);
        }
        out.words.push_back(std::move(word));
        out.locations.emplace_back(ToUtf8(LevelFileText::Trim(pieces[0])));
    }
    return out;
}

GameManager* LevelDownloads::Game() const { return GetObject().GetComponent<GameManager>(); }

// The level is kept by address and must outlive the download. Resetting the count gives this
// request its own allowance of empty answers.
void LevelDownloads::ChangeWords(LevelData& level) {
    tmpleveldata = &level;
    emptyFetches_ = 0;
    Fetch();
}

void LevelDownloads::Fetch() {
    if (!tmpleveldata) return;
    auto request = std::make_unique<CachedRequest>(LevelFileUrl(url, tmpleveldata->LevelNumber(), ".png"));
    request->SetKeepBodyInMemory(false);
    request->SetOnComplete([this](CachedRequest& r) { setText(r); });
    // Replacing the request cancels one still in flight; its level is no longer the one asked for.
    request_ = std::move(request);
    if (!request_->Send()) Failed("the download cannot start: " + request_->Error());
}

// setText runs inside the completion callback of request_, and Fetch replaces that object; waiting
// a frame lets the callback return before its request is destroyed.
Routine LevelDownloads::FetchNextFrame() {
    co_await NextFrame();
    Fetch();
}

void LevelDownloads::Failed(const std::string& why) {
    const int number = tmpleveldata ? tmpleveldata->LevelNumber() : 0;
    Log::Error("[GameManager] The words of level {} could not be downloaded: {}", number, why);
    GameManager* game = Game();
    if (!game) return;
    game->isOnNext = true;
    game->ShowInternetPopUp();
}

void LevelDownloads::setText(CachedRequest& request) {
    LevelData* level = tmpleveldata;
    if (!level) return;
    if (!request.IsSuccess()) {
        Failed(request.HasResponse() ? "status " + std::to_string(request.StatusCode())
                                     : std::string(ToString(request.Result())) + " " + request.Error());
        return;
    }

    const std::size_t maxBytes = MaxWordsBytes();
    std::string body(request.Text());
    // The file size is looked at first so that an oversized entry is not loaded into memory. With
    // the default bound the limit is 262,144 + 16,384 = 278,528 bytes, header included; the exact
    // check on the body follows below. If the size cannot be read, loading is tried anyway.
    if (body.empty() && request.IsFromCache()) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(request.CacheEntryPath(), ec);
        if (!ec && size > maxBytes + kEntryHeaderSlack) {
            request.DeleteCacheEntry();
            Failed("the file is " + std::to_string(size) + " bytes, over the bound");
            return;
        }
        if (auto entry = request.cache().Load(request.url())) body = std::move(entry->body);
        if (body.empty()) {
            request.DeleteCacheEntry();
            // With kMaxEmptyFetches at 3, the first and second empty answers lead to another fetch
            // and the third fails.
            if (++emptyFetches_ >= kMaxEmptyFetches) {
                Failed("the file was empty " + std::to_string(emptyFetches_) + " times");
                return;
            }
            Log::Warning("[GameManager] The cached words of level {} are empty; fetching them again",
                         level->LevelNumber());
            StartRoutine(FetchNextFrame());
            return;
        }
    }
    if (body.size() > maxBytes) {
        // Without the deletion the next attempt could be answered with the same unusable file from
        // the cache.
        request.DeleteCacheEntry();
        Failed("the file is " + std::to_string(body.size()) + " bytes, over the bound");
        return;
    }
    if (!IsValidUtf8(body)) {
        request.DeleteCacheEntry();
        Failed("the file is not UTF-8 text");
        return;
    }
    Words read = ReadWords(ToUtf16(body));
    if (read.words.empty()) {
        request.DeleteCacheEntry();
        Failed("the file holds no word");
        return;
    }
    emptyFetches_ = 0;

    // Words() cleans what is already there; the new entries go in as written and lose their breaks
    // at the next Words() call.
    std::vector<std::u16string>& words = level->Words();
    words.insert(words.end(), std::make_move_iterator(read.words.begin()), std::make_move_iterator(read.words.end()));
    std::vector<std::string>& locations = level->Locations();
    locations.insert(locations.end(), std::make_move_iterator(read.locations.begin()),
                     std::make_move_iterator(read.locations.end()));
    level->setWordshavespace(std::move(read.spaced));
    if (GameManager* game = Game()) game->PrePareLevel(*level);
}

}  // namespace Tessary::Glyphfall
