/*
 * Reads the running scene for automation scripts. GameStateJson gathers one JSON object from the
 * helpers above it, and MakeGameHooks hands that function and the board queries to the script
 * runner as callbacks. No scene object is kept between calls: the managers are looked up again
 * each time, and a missing one turns into null, false, zero or something empty rather than an
 * error. Points and rectangles go through Canvas::WorldToScreen, so a rectangle in the state and a
 * point from a hook share one coordinate system.
 */
#include "app/game_probe.h"

#include "platform/device/device_services.h"
#include "rewards/free_coins.h"
#include "rewards/rate_helper.h"

#include <algorithm>

#include "lang/language_manager.h"
#include "online/house_ads_view.h"
#include "online/invite_friend.h"
#include "online/backend_client.h"
#include "platform/device/device_services.h"
#include "platform/storage/key_value_store.h"
#include "platform/engine/canvas.h"
#include "platform/base/json.h"
#include "platform/engine/scene.h"
#include "platform/base/utf.h"
#include "puzzle/game_controller.h"
#include "puzzle/grid_handler.h"
#include "rewards/more_apps_wall.h"
#include "rewards/tutorial_helper.h"
#include "rewards/daily_gift_manager.h"
#include "rewards/gift_box_presenter.h"
#include "rewards/gift_manager.h"
#include "state/game_manager.h"
#include "ui/comfort_settings.h"
#include "ui/exit_helper.h"
#include "ui/popup_manager.h"
#include "ui/screen_manager.h"

namespace Tessary::Glyphfall {
namespace {

// Null when the scene holds no controller, so callers test the result before using it.
GameController* Controller() { return Scene::Current().FindObjectOfType<GameController>(); }

// Goes through the controller's own reference instead of searching the scene, so the cells belong
// to the same game as the controller's words.
GridHandler* Grid() {
    GameController* c = Controller();
    return c ? c->gridHandler.get() : nullptr;
}

GameManager* Manager() { return GameManager::Exists() ? GameManager::Instance() : nullptr; }

// Serves both as a hook and as the source of WordDrag's end points. There is no point while the
// grid or its container is missing, or when Cell has nothing for that row and column.
std::optional<Vec2> CellPoint(int row, int col) {
    GridHandler* grid = Grid();
    if (!grid || !grid->gridContainer) return std::nullopt;
    const GridHandler::GridCell* cell = grid->Cell(row, col);
    if (!cell) return std::nullopt;
    // The cell's position is relative to the grid container, so the container's transform must
    // take it to world space before the canvas conversion.
    return Canvas::WorldToScreen(grid->gridContainer->transform().TransformPoint(cell->position));
}

// The controller is built with the scene and exists whichever screen shows, so finding it doesn't
// mean a level is on view. "game" must stay the id that BuildGameScreen gives its screen.
bool OnGameScreen() {
    auto* screens = ScreenManager::Exists() ? ScreenManager::Instance() : nullptr;
    return screens && screens->CurrentScreenId() == "game";
}

// Looks the word up among the controller's selectable words and works out the two ends of the drag
// from its start cell, direction and length. A word that can't be selected now gives nullopt.
std::optional<std::pair<Vec2, Vec2>> WordDrag(const std::string& utf8) {
    GameController* c = Controller();
    if (!c || !OnGameScreen()) return std::nullopt;
    const std::u16string word = ToUtf16(utf8);
    for (const SelectableWord& s : c->selectableWords) {
        if (s.word != word) continue;
        // The length is counted in UTF-16 units, one to a cell. A five-letter horizontal word
        // starting at row 2, column 1 has `last` = 4 and ends at row 2, column 5; if it is
        // reversed, the drag runs from column 5 back to column 1.
        const int last = static_cast<int>(word.size()) - 1;
        const int endRow = s.isVertical ? s.startRow + last : s.startRow;
        const int endCol = s.isVertical ? s.startCol : s.startCol + last;
        // The drag goes from the word's first letter to its last.
        auto a = CellPoint(s.isReversed ? endRow : s.startRow, s.isReversed ? endCol : s.startCol);
        auto b = CellPoint(s.isReversed ? s.startRow : endRow, s.isReversed ? s.startCol : endCol);
        // When either end has no point, the loop goes on to a later entry with the same word, if
        // there is one.
        if (a && b) return std::pair{*a, *b};
    }
    return std::nullopt;
}

std::vector<std::string> Remaining() {
    std::vector<std::string> out;
    GameController* c = Controller();
    // An empty list has three causes: no controller, another screen showing, or the level already
    // complete. A script that needs to know which must look at the state as well.
    if (!c || !OnGameScreen() || c->activeLevelComplete) return out;
    for (const auto& w : c->RemainingWords()) out.push_back(ToUtf8(w));
    return out;
}

// True while either the controller waits for the board or the grid itself is busy, and false when
// neither exists. This is the `busy` inside `layout`; the one at the top of the state is about the
// spinner.
bool Busy() {
    GameController* c = Controller();
    GridHandler* g = Grid();
    return (c && c->IsWaitingForBoard()) || (g && g->IsBusy());
}

// A rectangle on the canvas as [left, top, right, bottom], y down from the top.
JsonValue CanvasRect(const Transform& t) {
    Vec2 corners[4];
    t.GetWorldCorners(corners);
    // Two opposite corners are enough, and the min and max below put the sides in order whichever
    // corner comes first: (300, 900) and (100, 500) give [100, 500, 300, 900].
    const Vec2 a = Canvas::WorldToScreen(corners[0]), b = Canvas::WorldToScreen(corners[2]);
    JsonValue r = JsonValue::Array();
    for (float v : {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)})
        r.Push(JsonValue::Number(v));
    return r;
}

// Where the game screen's parts stand: the tile size, each tile's face, the picture as shown
// and each label on it.
JsonValue Layout(GameController& c) {
    JsonValue layout = JsonValue::Object();
    JsonValue tiles = JsonValue::Array(), labels = JsonValue::Array();
    // Without a grid the `tile` key is left out and `tiles` stays empty.
    if (GridHandler* grid = c.gridHandler.get()) {
        layout.Set("tile", JsonValue::Number(grid->activeTileSize));
        for (int r = 0; r < grid->Rows(); ++r)
            for (int col = 0; col < grid->Cols(); ++col) {
                const GridHandler::GridCell* cell = grid->Cell(r, col);
                Object* face = cell && cell->letterTile ? cell->letterTile->letterTileObj.get() : nullptr;
                // Cells without a face are skipped, so an entry's place in the list says nothing
                // about its cell; use its `row` and `col`.
                if (!face) continue;
                JsonValue tile = JsonValue::Object();
                tile.Set("row", JsonValue::Number(r));
                tile.Set("col", JsonValue::Number(col));
                tile.Set("rect", CanvasRect(face->transform()));
                tiles.Push(std::move(tile));
            }
    }
    if (Object* picture = c.LevelPicture.get())
        if (Object* image = picture->Find("PictureImage")) layout.Set("picture", CanvasRect(image->transform()));
    // Walks both label lists through pointers, so neither is copied. A label that is gone or not
    // active in the scene is left out.
    for (const auto& list : {&c.AnswerWordsAdded, &c.AnswersWithHint})
        for (const auto& l : *list)
            if (Object* label = l.get(); label && label->activeInHierarchy()) {
                JsonValue entry = JsonValue::Object();
                // A label without a Text component still gives its rectangle, only without the
                // `text` key.
                if (const Text* t = label->GetComponentInChildren<Text>(true)) entry.Set("text", JsonValue::String(t->text));
                entry.Set("rect", CanvasRect(label->transform()));
                labels.Push(std::move(entry));
            }
    layout.Set("busy", JsonValue::Bool(Busy()));  // tiles still on their way
    layout.Set("tiles", std::move(tiles));
    layout.Set("labels", std::move(labels));
    return layout;
}

JsonValue Strings(const std::vector<std::u16string>& words) {
    JsonValue list = JsonValue::Array();
    for (const auto& w : words) list.Push(JsonValue::String(ToUtf8(w)));
    return list;
}

// The comfort settings in force, and how the game screen's title shows under them.
JsonValue ComfortJson() {
    JsonValue comfort = JsonValue::Object();
    comfort.Set("text_size", JsonValue::Number(ComfortSettings::TextSize()));
    comfort.Set("reduce_motion", JsonValue::Bool(ComfortSettings::ReduceMotion()));
    comfort.Set("colour_safe", JsonValue::Bool(ComfortSettings::ColourSafe()));
    // Indexed by the value of the digits setting, so the names must stay in the enum's order and a
    // new digit style needs its name here, or the index runs past the end.
    static constexpr const char* kDigits[] = {"latin", "persian", "arabic"};
    comfort.Set("digits", JsonValue::String(kDigits[static_cast<int>(ComfortSettings::Digits())]));
    // The first root with a title that has a Text wins. If none has one, the three `title_` keys
    // are left out.
    for (const auto& root : Scene::Current().roots())
        if (Object* title = root->Find("levelTitle"))
            if (const Text* t = title->GetComponent<Text>()) {
                comfort.Set("title_text", JsonValue::String(t->DisplayText()));
                comfort.Set("title_size", JsonValue::Number(t->ShownFontSize()));
                // The font size as set on the component, beside the size it reports as shown, so a
                // script can compare the two.
                comfort.Set("title_base_size", JsonValue::Number(t->fontSize));
                break;
            }
    return comfort;
}

// The promotion wall as listed (each shown entry with its stored state and whether its store
// button shows), and every share handed to the device.
JsonValue WallJson() {
    JsonValue wall = JsonValue::Object();
    MoreAppsWall* popup = Scene::Current().FindObjectOfType<MoreAppsWall>(true);
    // Without a wall in the scene the object is empty: even `count` and `loading` are absent.
    if (!popup) return wall;
    // Indexed by the stored state's enum value, so the order here must follow the enum.
    static constexpr const char* kStates[] = {"", "Clicked", "Gifted", "None"};
    // The first entries only: `await` reads the state every frame, and a wall may list thousands.
    constexpr std::size_t kListed = 50;
    JsonValue items = JsonValue::Array();
    // The state is looked up by package, not through a view, so an entry needs no view to be
    // listed. With 3000 shown entries `items` holds 50, while `count` below still says 3000.
    for (const WallItemModel& item : popup->ShownItems())
        if (items.Size() < kListed) items.Push(JsonValue::Object()
                       .Set("package", JsonValue::String(item.Package))
                       .Set("state", JsonValue::String(kStates[static_cast<int>(RewardWallItem::StateOf(item.Package))])));
    JsonValue buttons = JsonValue::Array();
    std::vector<RewardWallItem*> views;
    popup->GetObject().GetComponentsInChildren<RewardWallItem>(views, true);
    // Goes over the views, not the listed entries, so the cap of 50 doesn't apply. Destroyed views
    // are passed over before their button is read.
    for (RewardWallItem* view : views)
        if (!view->GetObject().IsDestroyed() && view->InstallOrGetReward && view->InstallOrGetReward->GetObject().activeSelf())
            buttons.Push(JsonValue::String(view->wallItemModel.Package));
    // `loaded` isn't simply the opposite of `loading`: a wall that is neither showing nor loading
    // reports false for both.
    wall.Set("items", std::move(items))
        .Set("count", JsonValue::Number(static_cast<int>(popup->ShownItems().size())))
        .Set("views", JsonValue::Number(popup->CreatedViews()))
        .Set("buttons", std::move(buttons))
        .Set("loading", JsonValue::Bool(popup->Loading()))
        .Set("loaded", JsonValue::Bool(popup->IsShowing() && !popup->Loading()));
    return wall;
}

// The list is only read here, so a share that one state reported may appear again in the next; to
// notice a new one, compare lengths.
JsonValue SharesJson() {
    JsonValue shares = JsonValue::Array();
    for (const DeviceServices::ShareIntent& share : DeviceServices::Current().Shares())
        shares.Push(JsonValue::Object()
                        .Set("type", JsonValue::String(share.type))
                        .Set("chooser", JsonValue::String(share.chooserTitle))
                        .Set("subject", JsonValue::String(share.subject))
                        .Set("text", JsonValue::String(share.text))
                        .Set("stream", JsonValue::String(share.stream.string()))
                        .Set("package", JsonValue::String(share.targetPackage))
                        .Set("activity", JsonValue::String(share.targetActivity)));
    return shares;
}

// What the house ads show: the banner band (with where it and its neighbours stand) and the
// full-screen ad with its count and close button.
JsonValue AdsJson() {
    JsonValue ads = JsonValue::Object();
    HouseAdsView* view = Scene::Current().FindObjectOfType<HouseAdsView>();
    // With no ads view, the banner and close button read false, the kind is empty and the seconds
    // are 0, so these four keys can be read at any time.
    ads.Set("banner", JsonValue::Bool(view && view->BannerShown()));
    ads.Set("full_screen", JsonValue::String(view ? view->FullScreenKind() : ""));
    ads.Set("seconds_left", JsonValue::Number(view ? view->SecondsLeft() : 0));
    ads.Set("close", JsonValue::Bool(view && view->CloseShown()));
    // The rectangles depend only on the objects being there, not on an ad showing, so check
    // `banner` before relying on `banner_rect`.
    if (view && view->bannerBand) ads.Set("banner_rect", CanvasRect(view->bannerBand->transform()));
    if (view && view->board) ads.Set("board_rect", CanvasRect(view->board->transform()));
    if (view && view->hintBar) ads.Set("hint_bar_rect", CanvasRect(view->hintBar->transform()));
    // What the installed network has loaded, by kind.
    MediationAds& network = MediationAds::Current();
    JsonValue ready = JsonValue::Array();
    // Only the kinds paired with a name here are asked about; a new kind stays out of `ready`
    // until it gets a pair.
    for (const auto& [kind, name] : {std::pair{AdKind::BannerView, "banner"}, std::pair{AdKind::Interstitial, "interstitial"},
                                     std::pair{AdKind::RewardedVideo, "rewarded"}})
        if (network.IsLoaded(kind)) ready.Push(JsonValue::String(name));
    ads.Set("ready", std::move(ready));
    return ads;
}

// The daily gift's stamp, the flying gift box's schedule and the gift-code check.
JsonValue RewardsJson() {
    JsonValue rewards = JsonValue::Object();
    DailyGiftManager* daily = DailyGiftManager::InstanceOrNull();
    rewards.Set("daily_gift_stamp", JsonValue::String(daily ? daily->lastGiftTimestamp : ""));
    GiftBoxPresenter* box = Scene::Current().FindObjectOfType<GiftBoxPresenter>(true);
    rewards.Set("gift_box_scheduled", JsonValue::Bool(box && box->canShow));
    rewards.Set("gift_box_showing", JsonValue::Bool(box && box->IsShowing()));
    rewards.Set("gift_box_show_time", JsonValue::Number(box ? box->showTime : 0));
    GiftManager* gift = Scene::Current().FindObjectOfType<GiftManager>(true);
    // Kept in a variable because it decides two keys: `gift_code_ready` must be false during a
    // check even if the button is still interactable.
    const bool checking = gift && gift->IsChecking();
    rewards.Set("gift_code_checking", JsonValue::Bool(checking));
    rewards.Set("gift_code_error", JsonValue::Bool(gift && gift->ErrorText && gift->ErrorText->activeSelf()));
    rewards.Set("gift_code_ready",
                JsonValue::Bool(gift && !checking && gift->CheckBtn && gift->CheckBtn->interactable));
    return rewards;
}

// The manager's active list holds popups without their ids, so each is matched by pointer against
// the registered infos. One that is gone or not registered is left out, and the order of the
// active list is kept.
JsonValue PopupsJson() {
    JsonValue popups = JsonValue::Array();
    if (auto* pm = PopupManager::Exists() ? PopupManager::Instance() : nullptr)
        for (const auto& p : pm->activePopups)
            if (Popup* popup = p.get())
                for (const auto& info : pm->popupInfos)
                    if (info.popup.get() == popup) {
                        // The first matching info ends the search, so a popup registered under two
                        // ids appears once.
                        popups.Push(JsonValue::String(info.popupId));
                        break;
                    }
    return popups;
}

// The exit confirmation is a panel of its own, outside the popup manager.
bool ExitPanelShown() {
    bool exitPanel = false;
    if (auto* exit = Scene::Current().FindObjectOfType<ExitHelper>())
        if (Object* panel = exit->ExitPop.get()) exitPanel = panel->activeInHierarchy();
    return exitPanel;
}

JsonValue InviteFlowJson(InviteFriend* invite) {
    // Tests the reference before the object, so a popup that was never set counts as not shown.
    auto shown = [](const Ref<Object>& o) { return JsonValue::Bool(o && o->activeInHierarchy()); };
    JsonValue flow = JsonValue::Object();
    // Without the invite component the object is empty, so its four keys are absent rather than
    // false.
    if (invite) {
        flow.Set("reward_offer", shown(invite->InviteRewardPop))
            .Set("restore_offer", shown(invite->LoadSavedDataPop))
            .Set("redeem", JsonValue::Bool(invite->redeem && invite->redeem->interactable &&
                                           invite->redeemGroup && invite->redeemGroup->activeSelf()))
            .Set("error", JsonValue::Bool(invite->errorText && invite->errorText->activeSelf()));
    }
    return flow;
}

// Gives each request's intent and web address beside its `opened` value, so a script can check
// what was asked for separately from what was opened.
JsonValue PagesJson() {
    JsonValue pages = JsonValue::Array();
    for (const PageRequest& r : DeviceServices::Current().PageRequests()) {
        JsonValue page = JsonValue::Object();
        page.Set("kind", JsonValue::String(r.kind));
        page.Set("action", JsonValue::String(r.intent.action));
        page.Set("data", JsonValue::String(r.intent.data));
        page.Set("package", JsonValue::String(r.intent.package));
        page.Set("web", JsonValue::String(r.webUrl));
        page.Set("opened", JsonValue::String(r.opened));
        pages.Push(std::move(page));
    }
    return pages;
}

// Where the tutorial hand's fingertip is while step `step` shows; null otherwise.
JsonValue TutorialHandJson(const TutorialHelper* tutorial, int step) {
    JsonValue hand = JsonValue::Null();
    // This test also guards the pointer: the caller passes -1 when there is no tutorial, so a step
    // of 0 or more means `tutorial` is set. The step must be a valid index into Steps.
    if (step >= 0)
        if (Object* o = tutorial->Steps[static_cast<size_t>(step)]->Find("Hand"))
            if (const auto* fader = o->GetComponent<CanvasGroup>(); fader && fader->alpha > 0 && o->activeInHierarchy()) {
                // The hand's own transform position is taken as the tip, so the hand must be built
                // with its origin at the finger. A hand faded to alpha 0 never gets here and
                // leaves null.
                const Vec2 tip = Canvas::WorldToScreen(o->transform().position());
                hand = JsonValue::Array().Push(JsonValue::Number(tip.x)).Push(JsonValue::Number(tip.y));
            }
    return hand;
}

JsonValue HintsJson(const GameManager* gm) {
    JsonValue hints = JsonValue::Object();
    // Only ids present in HintAmounts get a key, and without a manager the object is empty.
    if (gm)
        for (const auto& [id, amount] : gm->HintAmounts) hints.Set(id, JsonValue::Number(amount));
    return hints;
}

// The level in play: its words, those found, the board rows and what may still be chosen.
void SetBoardState(JsonValue& state, GameManager* gm, GameController* c, bool playing) {
    JsonValue words = JsonValue::Array(), found = JsonValue::Array(), board = JsonValue::Array(),
              selectable = JsonValue::Array();
    // `playing` already includes the tests for `gm` and its level data, which is why both are used
    // here unchecked. The four lists are set either way, empty when no level is in play, but
    // `layout` is not.
    if (playing) {
        words = Strings(gm->ActiveLevelData->Words());
        // A level without save data still lists its words; only the found words and the board stay
        // empty.
        if (LevelSaveData* save = gm->ActiveLevelSaveData) {
            for (const auto& w : save->foundLevelWords) found.Push(JsonValue::String(ToUtf8(w)));
            if (save->boardData)
                for (const auto& row : save->boardData->board) {
                    std::u16string line;
                    // An empty cell becomes a dash so that the character position stays the
                    // column: letters in columns 0 and 2 of a four-wide row read as "A-B-". Count
                    // characters, not bytes, since the text goes out as UTF-8.
                    for (char16_t ch : row) line.push_back(ch == BoardData::kEmpty ? u'-' : ch);
                    board.Push(JsonValue::String(ToUtf8(line)));
                }
        }
        if (c)
            for (const auto& s : c->selectableWords) selectable.Push(JsonValue::String(ToUtf8(s.word)));
        if (c) state.Set("layout", Layout(*c));
    }
    state.Set("level_words", std::move(words));
    state.Set("found_words", std::move(found));
    state.Set("board", std::move(board));
    state.Set("selectable", std::move(selectable));
}

}  // namespace

// All top-level keys except `layout` are set on every call, whatever is missing from the scene, so
// a script can wait on one without first testing that it exists.
std::string GameStateJson() {
    JsonValue state = JsonValue::Object();
    auto* screens = ScreenManager::Exists() ? ScreenManager::Instance() : nullptr;
    state.Set("screen", JsonValue::String(screens ? screens->CurrentScreenId() : ""));
    state.Set("popups", PopupsJson());
    state.Set("exit_panel", JsonValue::Bool(ExitPanelShown()));
    state.Set("language", JsonValue::String(LanguageManager::IsPersian() ? "fa" : "ar"));
    InviteFriend* invite = InviteFriend::InstanceOrNull();
    const bool loggedIn = invite && invite->LoggedIn();
    state.Set("logged_in", JsonValue::Bool(loggedIn));
    state.Set("backend_calls", JsonValue::Number(static_cast<int>(BackendClient::Current().InFlight())));
    // `loggedIn` can only be true when `invite` is set, so the pointer needs no second test.
    state.Set("referral_code", loggedIn ? JsonValue::String(invite->PlayerId()) : JsonValue::Null());
    state.Set("invite", InviteFlowJson(invite));
    // The store and social pages asked for, and the prompts that open outside the popup manager.
    state.Set("pages", PagesJson());
    auto* ratePrompt = Scene::Current().FindObjectOfType<RateHelper>(true);
    auto* followPopup = Scene::Current().FindObjectOfType<InstagramPopUp>(true);
    // Finding the prompt doesn't mean it shows; activeInHierarchy decides, here and for the follow
    // popup.
    state.Set("rate_prompt", JsonValue::Bool(ratePrompt && ratePrompt->GetObject().activeInHierarchy()));
    state.Set("follow_popup", JsonValue::Bool(followPopup && followPopup->GetObject().activeInHierarchy()));
    state.Set("comfort", ComfortJson());
    state.Set("wall", WallJson());
    state.Set("shares", SharesJson());
    // Tells only whether the key is stored, not what value it has.
    state.Set("invite_friend_shared", JsonValue::Bool(KeyValueStore::Default().KeyExists("InviteFriend")));
    state.Set("ads", AdsJson());
    // The tutorial step showing (-1: none) and where its hand's fingertip is while it shows.
    const TutorialHelper* tutorial = Scene::Current().FindObjectOfType<TutorialHelper>();
    const int step = tutorial ? tutorial->ShownStep() : -1;
    state.Set("tutorial", JsonValue::Number(step));
    state.Set("tutorial_hand", TutorialHandJson(tutorial, step));
    state.Set("rewards", RewardsJson());

    GameManager* gm = Manager();
    GameController* c = Controller();
    // Level data alone isn't enough: on any other screen `level` is null and the board lists are
    // empty, even if a level is still set in the manager.
    const bool playing = gm && gm->ActiveLevelData && OnGameScreen();
    state.Set("level", playing ? JsonValue::Number(gm->ActiveLevelData->LevelNumber()) : JsonValue::Null());
    // This and the coins and hints below don't depend on `playing`, so they can be read from any
    // screen.
    state.Set("last_completed", JsonValue::Number(gm ? gm->LastCompletedLevel() : 0));
    state.Set("catalogue_loaded", JsonValue::Bool(gm && gm->IsLevelLoaded));
    // The spinner over the whole canvas, not the board's movement, which is `layout.busy`.
    Animator* busy = gm ? gm->BusyIndicator.get() : nullptr;
    state.Set("busy", JsonValue::Bool(busy && busy->GetObject().activeInHierarchy()));
    state.Set("coins", JsonValue::Number(gm ? gm->NumCoins() : 0));
    state.Set("gift_coins", JsonValue::Number(gm ? gm->GiftCoins() : 0));
    state.Set("hints", HintsJson(gm));

    SetBoardState(state, gm, c, playing);
    state.Set("extra_progress", JsonValue::Number(gm ? gm->NumExtraWordLettersFound() : 0));
    return state.ToString();
}

AutomationHooks MakeGameHooks(std::function<bool(const std::string& path)> screenshot) {
    AutomationHooks hooks;
    // These are plain functions that capture nothing, so the hooks stay usable after the scene is
    // rebuilt.
    hooks.cellPosition = CellPoint;
    hooks.wordDrag = WordDrag;
    hooks.remainingWords = Remaining;
    hooks.busy = Busy;
    hooks.state = GameStateJson;
    // The one hook that comes from the caller; whatever it captures must live as long as the hooks
    // do.
    hooks.screenshot = std::move(screenshot);
    return hooks;
}

}  // namespace Tessary::Glyphfall
