#pragma once
// The words of a level beyond the built-in ones, from the content host.
//
//   ChangeWords(level)   remembers the level (tmpleveldata) and GETs url + N + ".png" through
//                        the HTTP cache, the body kept in the cache entry only; a new call
//                        replaces a download still in flight
//   setText(request)     the reception: the body (from the cache entry when the client left
//                        it there), read into the level's Words, Locations and WordsHaveSpace,
//                        then GameManager::PrePareLevel
//   ReadWords(text)      the words file format: lines split at CR; blank lines skipped;
//                        "LOCATION***WORD", the word without its short-vowel marks; a line
//                        without two pieces ends the reading; later duplicates dropped
//
// Failures end as a failed download: isOnNext is set and GameManager::InternetPopUp opens,
// with an error logged. That covers no answer, an error status, a file that is not UTF-8
// text, is over the bound ("max_words_file_bytes", 256 KiB) or holds no word. A cached entry
// without text is deleted and fetched again, at most kMaxEmptyFetches times in a row.
//
// One per GameManager, on its object (Of). Its address is the setting "content_url" for Persian
// and "content_url_ar" for Arabic (each language has levels of its own; without the Arabic setting
// both read "content_url").

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/net/cached_request.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"

namespace Tessary::Glyphfall {

class GameManager;
class LevelData;

class LevelDownloads : public Component {
public:
    static constexpr const char* kContentUrlSetting = "content_url";
    static constexpr const char* kArabicContentUrlSetting = "content_url_ar";
    static constexpr const char* kMaxWordsBytesSetting = "max_words_file_bytes";
    static constexpr int kDefaultMaxWordsBytes = 256 * 1024;
    static constexpr int kMaxEmptyFetches = 3;

    struct Words {
        std::vector<std::u16string> words;      // as written, marks removed
        std::vector<std::string> locations;     // same index as words
        std::map<std::u16string, std::u16string> spaced;  // without breaks → written
    };

    LevelDownloads();  // url from the settings, for the current language
    // The current language's content folder.
    static std::string ContentUrl();

    static LevelDownloads& Of(GameManager& game);
    static Words ReadWords(std::u16string_view text);
    // The address of a level's file: url + number + extension (".png" words, ".jpg" picture).
    static std::string LevelFileUrl(const std::string& folderUrl, int levelNumber, const char* extension);

    std::string url;                  // the content folder, ends in "arpic/"
    LevelData* tmpleveldata = nullptr;  // a catalogue entry: lives for the whole run

    void ChangeWords(LevelData& level);

private:
    void Fetch();
    void setText(CachedRequest& request);
    Routine FetchNextFrame();
    void Failed(const std::string& why);
    GameManager* Game() const;

    std::unique_ptr<CachedRequest> request_;
    int emptyFetches_ = 0;
};

}  // namespace Tessary::Glyphfall
