#pragma once
// LoadLevelPicture: the level picture view, on an object with an Image (the game screen has
// one, the main screen another).
//
//   loadPicture(level, isActiveLevel)
//       before the catalogue is built: asks again once it is (GameManager::OnLevelsLoaded);
//       levels 1-20, or the active level when it already has its picture: shown at once;
//       otherwise url + N + ".jpg" through the HTTP cache, WaitingToLoadPicture shown while it
//       comes. A picture that arrives is stored on its level (SetImageToLevel) and, for the
//       active level, shown; it also ends a retried level start (isOnNext, busy indicator).
//
// No answer, or a fresh answer that is not a picture, opens GameManager::InternetPopUp and
// leaves the waiting object up. A cached copy that does not decode is deleted and fetched
// again (kMaxCacheRetries times at most). A new request replaces one still in flight.
// Pictures are decoded on a worker thread (PictureDecoder, which refuses pictures over its size
// bound as not pictures); the result comes back on the main thread and is dropped when the view
// is gone by then.
// The address is the current language's content folder (LevelDownloads::ContentUrl).

#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/http_request.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "puzzle/level_data.h"
#include "state/game_seams.h"

namespace Tessary::Glyphfall {


class LoadLevelPicture : public Component, public ILevelPicture {
public:
    static constexpr int kMaxCacheRetries = 2;

    LoadLevelPicture();  // url from the settings

    std::string url;                   // the content folder, ends in "arpic/"
    Ref<Object> WaitingToLoadPicture;
    bool tmpisactive = true;
    LevelData* tmplevel = nullptr;     // a catalogue entry: lives for the whole run

    void loadPicture(LevelData& level, bool isActiveLevel) override;

private:
    void Download(int cacheRetries);
    void setPicture(HttpRequest& request, LevelData* level, bool isActiveLevel, int cacheRetries);
    void Decoded(std::shared_ptr<const PixelBuffer> pixels, LevelData* level, bool isActiveLevel, int cacheRetries,
                 int generation);
    void ShowPicture(const Picture& picture);
    void SetWaiting(bool shown);
    void OpenInternetPopUp(const std::string& why, int levelNumber);

    std::unique_ptr<HttpRequest> request_;
    int generation_ = 0;  // counts downloads; a decode answers the one it was started for
};

}  // namespace Tessary::Glyphfall
