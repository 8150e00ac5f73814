/*
 * Brings a level's picture into an Image, from the level itself or by download, and stores
 * downloaded ones in the catalogue. loadPicture chooses the source; Download sends the request,
 * setPicture hands the bytes to a decoding worker, and Decoded stores, shows or retries. Because
 * decoding ends later, the level, the active flag and the retry count travel with the callbacks,
 * and generation_ tells whether a result still belongs to the latest request.
 */
#include "state/level_picture_loader.h"

#include "platform/animator.h"
#include "platform/graphic.h"
#include "platform/log.h"
#include "platform/picture_decoder.h"
#include "platform/settings.h"
#include "platform/sprite.h"
#include "puzzle/level_data.h"
#include "puzzle/worker.h"
#include "puzzle/worker_behaviour.h"
#include "state/game_manager.h"
#include "state/level_catalogue.h"
#include "state/level_downloads.h"

namespace Tessary::Glyphfall {
namespace {

GameManager* Game() { return GameManager::Exists() ? GameManager::Instance() : nullptr; }

}  // namespace

LoadLevelPicture::LoadLevelPicture() : url(LevelDownloads::ContentUrl()) {}

void LoadLevelPicture::loadPicture(LevelData& level, bool isActiveLevel) {
    GameManager* game = Game();
    // Until the catalogue is ready the request is parked in OnLevelsLoaded and replayed from the
    // start. The Ref covers a view destroyed in the meantime; the plain level pointer relies on
    // catalogue entries staying in place for the whole run.
    if (game && !game->IsLevelLoaded) {
        Ref<LoadLevelPicture> self(this);
        LevelData* wanted = &level;
        game->OnLevelsLoaded = [self, wanted, isActiveLevel] {
            if (self) self->loadPicture(*wanted, isActiveLevel);
        };
        return;
    }
    // Levels 1–20 show the picture they carry. From 21 on, a stored picture is reused only for the
    // active level; otherwise it is downloaded.
    if (level.LevelNumber() <= LevelData::kBuiltInLevels || (isActiveLevel && level.levelimage())) {
        ShowPicture(level.levelimage());
        return;
    }
    tmplevel = &level;
    tmpisactive = isActiveLevel;
    Download(0);
}

void LoadLevelPicture::Download(int cacheRetries) {
    // Raising the number makes decodes still running for earlier requests count as out of date.
    ++generation_;
    SetWaiting(true);
    LevelData* level = tmplevel;
    const bool isActive = tmpisactive;
    auto request = std::make_unique<HttpRequest>(LevelDownloads::LevelFileUrl(url, level->LevelNumber(), ".jpg"));
    request->SetOnComplete([this, level, isActive, cacheRetries](HttpRequest& r) {
        setPicture(r, level, isActive, cacheRetries);
    });
    request_ = std::move(request);
    if (!request_->Send()) {
        SetWaiting(false);
        Log::Error("Image cant Load Level" + std::to_string(level->LevelNumber()));
        if (Image* view = GetObject().GetComponent<Image>()) view->color = Color::White();
    }
}

void LoadLevelPicture::setPicture(HttpRequest& request, LevelData* level, bool isActiveLevel, int cacheRetries) {
    // Only a missing answer ends here. An answer with an error status goes on to the decoder; if
    // it is no picture, Decoded reports it, as in "status 404, not a picture".
    if (!request.HasResponse()) {
        OpenInternetPopUp(std::string(ToString(request.Result())) + " " + request.Error(), level->LevelNumber());
        return;
    }
    std::string bytes;
    try {
        bytes = request.FullBody();
    } catch (const std::bad_alloc&) {
        // bytes stays empty and still goes to the worker, so the outcome is settled in Decoded.
        Log::Error("[LoadLevelPicture] Out of memory reading the picture of level {}", level->LevelNumber());
    }
    Ref<LoadLevelPicture> self(this);
    const int generation = generation_;
    WorkerBehaviour::StartWorker(std::make_unique<PictureDecodeWorker>(std::move(bytes)),
                                 [self, level, isActiveLevel, cacheRetries, generation](Worker& done) {
                                     if (!self) {
                                         Log::Info("[LoadLevelPicture] The picture view is gone; dropping the picture "
                                                   "of level {}", level->LevelNumber());
                                         return;
                                     }
                                     self->Decoded(static_cast<PictureDecodeWorker&>(done).pixels, level,
                                                   isActiveLevel, cacheRetries, generation);
                                 });
}

// If level 30 is asked for and then level 31, the pixels of 30 may arrive with the older
// generation: they are stored in the entry of 30 but not shown.
void LoadLevelPicture::Decoded(std::shared_ptr<const PixelBuffer> pixels, LevelData* level, bool isActiveLevel,
                               int cacheRetries, int generation) {
    // A later request has replaced this one: its picture still belongs to its level, but the
    // view and the waiting object are the later request's.
    const bool current = generation == generation_ && request_;
    if (!pixels) {
        if (!current) return;
        HttpRequest& request = *request_;
        if (request.IsFromCache() && cacheRetries < kMaxCacheRetries) {
            Log::Warning("[LoadLevelPicture] The cached picture of level {} does not decode; fetching it again",
                         level->LevelNumber());
            // Deleted before the new download, which could otherwise be served the same bytes.
            // Download takes the level and the flag from the fields, so they are set first.
            request.DeleteCacheEntry();
            tmplevel = level;
            tmpisactive = isActiveLevel;
            Download(cacheRetries + 1);  // replaces this request: nothing of it is used below
            return;
        }
        if (request.IsFromCache()) request.DeleteCacheEntry();
        OpenInternetPopUp("status " + std::to_string(request.StatusCode()) + ", not a picture", level->LevelNumber());
        return;
    }

    Picture picture = Sprite::FromPixels(std::move(pixels), "level " + std::to_string(level->LevelNumber()));
    GameManager* game = Game();
    // Level numbers start at 1 and the list at 0: level 21 goes to index 20. This runs before the
    // check for a newer request, so a late picture is still kept.
    if (game) LevelCatalogue::SetImageToLevel(*game, level->LevelNumber() - 1, picture);
    if (!current) return;
    SetWaiting(false);
    // For an inactive level the download only fills the catalogue.
    if (!isActiveLevel) return;
    ShowPicture(picture);
    // Only the game screen's picture ends a retried start; the main screen shows the same level
    // and its picture may well arrive while the retry still probes.
    if (!game || !game->isOnNext || game->loadLevelPicture.get() != this) return;
    Animator* busy = game->BusyIndicator.get();
    if (busy && busy->GetObject().activeSelf()) {
        // LevelDownloads::Failed sets this flag; it is cleared here only while the busy indicator
        // is active.
        game->isOnNext = false;
        busy->SetTrigger("Hide");
        busy->GetObject().SetActive(false);
    }
}

void LoadLevelPicture::ShowPicture(const Picture& picture) {
    if (Image* view = GetObject().GetComponent<Image>()) view->sprite = picture;
}

void LoadLevelPicture::SetWaiting(bool shown) {
    if (Object* waiting = WaitingToLoadPicture.get()) waiting->SetActive(shown);
}

void LoadLevelPicture::OpenInternetPopUp(const std::string& why, int levelNumber) {
    Log::Error("[LoadLevelPicture] The picture of level {} could not be downloaded: {}", levelNumber, why);
    GameManager* game = Game();
    if (!game) return;
    game->ShowInternetPopUp();
}

}  // namespace Tessary::Glyphfall
