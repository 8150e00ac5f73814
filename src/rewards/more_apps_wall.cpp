/*
 * Runs the promotion list from download to coin credit, and builds its popup in code. Opening
 * clears the old list and starts FetchApps, which fills WallItems, filters them into shown_ and
 * makes the first views. Update then calls CreateViews as the player scrolls, with created_
 * marking how far into shown_ the views reach. Each view is handed a callback that leads back to
 * OnItemGift, where the coins are added. Closing stops a download that is still running.
 */
#include "rewards/more_apps_wall.h"

#include <algorithm>

#include "lang/text_switcher.h"
#include "platform/application.h"
#include "platform/device_services.h"
#include "platform/layout.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/web_request.h"
#include "state/game_manager.h"
#include "lang/rtl_text.h"
#include "ui/theme_catalogue.h"
#include "ui/ui_prefabs.h"
#include "ui/widget_prefabs.h"
#include "ui/balance_text.h"

namespace Tessary::Glyphfall {

namespace {

// Null when no game manager exists; the callers here check for that and skip the coin work.
GameManager* Game() { return GameManager::Exists() ? GameManager::Instance() : nullptr; }

// 1234567 -> "1,234,567".
std::string GroupThousands(int value) {
    // Widened to long long before the sign is flipped, because the lowest int has no positive
    // counterpart. The loop then inserts commas from the right: 1234567 has seven digits, so they
    // go in at 4 and then at 1, and the earlier insert never shifts the later position.
    std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return value < 0 ? "-" + digits : digits;
}

// Holds a Ref rather than a pointer, since the object may be destroyed during the wait; it is
// looked up again afterwards.
Routine HideLater(Ref<Object> object, float seconds) {
    co_await WaitSeconds(seconds);
    if (Object* o = object.get()) o->SetActive(false);
}

}  // namespace

bool MoreAppsWall::IsAppInstalled(const std::string& bundleID) {
    return DeviceServices::Current().IsAppInstalled(bundleID);
}

void MoreAppsWall::OnShowing(const PopupData&) {
    Clear();
    if (GameManager* game = Game(); game && PlayerCoin) PlayerCoin->text = GroupThousands(game->NumCoins());
    if (Object* effect = CoinEffect.get()) effect->SetActive(false);
    // A fetch left from an earlier opening is stopped first, or both would append their entries to
    // shown_.
    fetch_.Stop();
    fetch_ = StartRoutine(FetchApps());
}

void MoreAppsWall::OnHiding() {
    Popup::OnHiding();
    // Without this an answer arriving after the close would still fill the list of a hidden popup.
    fetch_.Stop();
    // Gifts were credited without touching the counter; it shows the total again now.
    if (GameManager* game = Game()) game->AddCoins(0, true);
}

void MoreAppsWall::HidePop() { Hide(true); }

void MoreAppsWall::InvitePopupShow() {
    if (Object* invite = InvitePopup.get()) invite->SetActive(true);
}

void MoreAppsWall::InvitePopupHide() {
    if (Object* invite = InvitePopup.get()) invite->SetActive(false);
}

// Empties the data and the views together. created_ is an index into shown_, so the two must be
// reset as a pair; with both at zero Update returns at once until a new document has been read.
void MoreAppsWall::Clear() {
    WallItems.clear();
    shown_.clear();
    created_ = 0;
    if (Object* list = ItemsLayoutGroup.get())
        for (const auto& child : list->children()) child->Destroy();
    if (ScrollRect* s = scroll.get()) {
        // Movement is stopped before the position is reset, so a list still gliding from the last
        // visit does not drift away from the top.
        s->StopMovement();
        if (s->content) s->content->anchoredPosition = {0, 0};
    }
    SetNote(loadingText);
}

void MoreAppsWall::SetNote(const std::string& text) {
    if (Text* t = note.get()) {
        t->text = text;
        // An empty text hides the note's object altogether, which is how FetchApps removes the
        // loading note once there are entries.
        t->GetObject().SetActive(!text.empty());
    }
}

Routine MoreAppsWall::FetchApps() {
    WebRequest request = WebRequest::Get(AppsJsonAddress);
    request.SetTimeout(kRequestTimeoutSeconds);
    request.Send();
    co_await request;
    // Each failure from here on ends the same way: the note changes to emptyText and shown_ stays
    // empty, so the player sees no difference between an error and a wall with nothing to offer.
    if (request.IsNetworkError() || request.IsHttpError() || !request.Succeeded()) {
        Log::Error("[MoreAppsWall] Request Error: " + request.Error());
        SetNote(emptyText);
        co_return;
    }
    if (request.Text().empty()) {
        SetNote(emptyText);
        co_return;
    }
    const auto parsed = JsonReader::Parse(request.Text());
    if (!parsed) {
        Log::Error("[MoreAppsWall] The wall document is not JSON");
        SetNote(emptyText);
        co_return;
    }
    WallItems = ReadWallDocument(*parsed.document);
    // The setting takes precedence over the running application's identifier when this app's own
    // entry is looked for.
    const std::string self = Settings::Global().GetString("app_package_id", Application::identifier());
    const MarketType market = CurrentMarket();
    for (const WallItemModel& item : WallItems) {
        if (item.Package == self) continue;
        // Only the address of the current market counts: an entry with just a GoogleUrl is dropped
        // on CafeBazaar and kept on GooglePlay. For any other market value neither test applies
        // and the entry stays.
        if (market == MarketType::CafeBazaar && item.CafeUrl.empty()) continue;
        if (market == MarketType::GooglePlay && item.GoogleUrl.empty()) continue;
        shown_.push_back(item);
    }
    SetNote(shown_.empty() ? emptyText : std::string());
    // With no entries this makes no views, since the end index is then 0.
    CreateViews(batchSize);
}

void MoreAppsWall::CreateViews(int count) {
    Object* list = ItemsLayoutGroup.get();
    if (!list || !ItemTemplate) return;
    // The end is capped at the list's size: 20 entries in batches of 8 give ends of 8, 16 and 20.
    const int end = std::min(static_cast<int>(shown_.size()), created_ + count);
    // The callback keeps this Ref instead of a bare pointer, so a gift reported after the wall is
    // destroyed does nothing.
    Ref<MoreAppsWall> self(this);
    for (; created_ < end; ++created_) {
        Object& view = Instantiate(ItemTemplate, *list);
        view.SetActive(true);
        if (auto* item = view.GetComponent<RewardWallItem>())
            item->Setup(shown_[static_cast<std::size_t>(created_)], [self](const WallItemModel& model) {
                if (MoreAppsWall* me = self.get()) me->OnItemGift(model);
            });
    }
    // Lays out the new rows right away, within the same call that made them.
    if (auto* layout = list->GetComponent<VerticalLayoutGroup>()) layout->LayoutNow();
}

// Makes at most one batch per frame, and costs almost nothing once every entry has its view.
void MoreAppsWall::Update() {
    if (created_ >= static_cast<int>(shown_.size())) return;
    ScrollRect* s = scroll.get();
    // Falls back to the scroll view's own rectangle when no separate viewport is set.
    const Transform* view = s ? (s->viewport ? s->viewport : &s->transform()) : nullptr;
    if (!s || !s->content || !view) return;
    // Less than a screenful left below what shows: make the next views.
    const float viewHeight = view->rect().height;
    // The built height is computed from rowHeight, not measured. With 8 rows of 240 it is 1920; in
    // a viewport 1150 high at scroll 0, 770 remain below, less than a screenful, so a second batch
    // follows. At 16 rows (3840) the next one waits until the scroll passes 1540.
    const float built = created_ * rowHeight;
    if (built - s->content->anchoredPosition.y - viewHeight < viewHeight) CreateViews(batchSize);
}

void MoreAppsWall::OnItemGift(const WallItemModel& itemModel) {
    GameManager* game = Game();
    // Without a game manager nothing is credited and no effect plays.
    if (!game) return;
    game->AddCoins(itemModel.Gift, false);
    if (Text* coins = PlayerCoin.get()) coins->text = GroupThousands(game->NumCoins());
    if (Object* effect = CoinEffect.get()) {
        effect->SetActive(true);
        // The earlier timer is stopped so that the effect lasts 1.2 s from the latest gift.
        // Otherwise a gift coming 1 s after another would lose its effect after 0.2 s.
        effectRoutine_.Stop();
        effectRoutine_ = StartRoutine(HideLater(CoinEffect, 1.2f));
    }
    Log::Info("[MoreAppsWall] {} installed: {} coins", itemModel.Package, itemModel.Gift);
}

namespace {

// One entry view: icon at the right, title and description beside it, the gift and the store
// button at the left.
Prefab WallItemPrefab(bool persian, float width, float height) {
    // Captures by value, because the builder runs later, once for each view, when this function's
    // arguments are gone.
    return [persian, width, height](Object& parent) -> Object& {
        Object& row = parent.CreateChild("WallItem");
        row.transform().sizeDelta = {width, height};
        auto& back = row.AddComponent<Image>();
        back.color = UiPalette::Background();
        back.cornerRadius = 32;
        back.raycastTarget = false;
        ThemeColor(row, ThemeCatalogue::kBackground);
        // Has to agree with rowHeight, which is this height plus the list's spacing; Update
        // estimates the built length from it.
        row.AddComponent<LayoutElement>().preferredHeight = height;

        Object& iconFrame = row.CreateChild("IconFrame");
        iconFrame.transform().anchoredPosition = {width / 2 - 110, 0};
        iconFrame.transform().sizeDelta = {170, 170};
        auto& frame = iconFrame.AddComponent<Image>();
        frame.color = UiPalette::Muted();
        frame.cornerRadius = 36;
        frame.raycastTarget = false;
        ThemeColor(iconFrame, ThemeCatalogue::kMuted);
        Image& icon = BuildIcon(iconFrame, "Icon", "star", 150);
        icon.color = {1, 1, 1, 0.35f};  // a faint placeholder until the app's own icon comes

        // Positions count from the row's centre. At a width of 820 the text runs from -160 to 195,
        // so it is 355 wide and centred on 17.5; its right edge stays 20 short of the icon frame,
        // which begins at 215.
        const float textRight = width / 2 - 215, textLeft = -width / 2 + 250;
        const float textWidth = textRight - textLeft, textCentre = (textRight + textLeft) / 2;
        Text& title = BuildLabel(row, "Title", "", UiType::kCaption + 4, FontWeight::Bold, UiPalette::Ink());
        title.transform().anchoredPosition = {textCentre, 45};
        title.transform().sizeDelta = {textWidth, 60};
        title.alignment = TextAnchor::MiddleRight;
        FitText(title, TextFit::Mode::OneLine).minSize = 28;
        Text& desc = BuildLabel(row, "ShortDesc", "", UiType::kBadge, FontWeight::Regular, UiPalette::Ink());
        desc.transform().anchoredPosition = {textCentre, -40};
        desc.transform().sizeDelta = {textWidth, 110};
        desc.alignment = TextAnchor::UpperRight;
        // A description too long for its 110 units of height is cut off instead of running on into
        // the next row.
        desc.verticalOverflow = VerticalWrapMode::Truncate;

        Object& giftBox = row.CreateChild("GiftBox");
        giftBox.transform().anchoredPosition = {-width / 2 + 140, 50};
        giftBox.transform().sizeDelta = {240, 60};
        BuildIcon(giftBox, "Coin", "coin", 50).transform().anchoredPosition = {80, 0};
        // "x 1200" grows to the left of the coin, never under it.
        Text& gift = BuildLabel(giftBox, "Gift", "x 0", UiType::kCaption, FontWeight::Bold, UiPalette::Accent());
        // Spans -110 to 50, while the 50-wide coin centred on 80 starts at 55, which leaves 5
        // between them.
        gift.transform().anchoredPosition = {-30, 0};
        gift.transform().sizeDelta = {160, 60};
        gift.alignment = TextAnchor::MiddleRight;
        FitText(gift, TextFit::Mode::OneLine).minSize = 24;
        Button& install = BuildPrimaryButton(row, "InstallOrGetReward", persian ? "نصب" : "تثبيت",
                                             {-width / 2 + 140, -45}, {240, 90});
        if (Text* caption = ButtonCaption(install)) {
            caption->fontSize = UiType::kCaption + 4;
            caption->horizontalOverflow = HorizontalWrapMode::Overflow;
        }

        // Sits on the returned row itself, because CreateViews looks for it there with
        // GetComponent; without it a view would be made but never filled in.
        auto& item = row.AddComponent<RewardWallItem>();
        item.Icon = &icon;
        item.Title = &title;
        item.ShortDesc = &desc;
        item.Gift = &gift;
        item.InstallOrGetReward = &install;
        return row;
    };
}

}  // namespace

MoreAppsWall& BuildMoreAppsWall(Object& popups, bool persian) {
    constexpr float kCardHeight = 1560, kRowHeight = 220, kGap = 20;
    auto& wall = BuildPopup<MoreAppsWall>(popups, "MoreAppsWallPopup", persian ? "بازی‌های دیگر ما" : "ألعابنا الأخرى",
                                          kCardHeight);
    Object& card = wall.animContainer->GetObject();
    // Heights are measured from the card's centre, so the upper edge is at 780 and the parts below
    // are placed downwards from it.
    const float top = kCardHeight / 2;

    Text& subtitle = BuildLabel(card, "Subtitle",
                                persian ? "نصب کن، برگرد و سکه بگیر!" : "ثبّت اللعبة، ثم عد واحصل على العملات!",
                                UiType::kCaption, FontWeight::Medium, UiPalette::Ink());
    subtitle.transform().anchoredPosition = {0, top - 210};
    subtitle.transform().sizeDelta = {800, 60};
    Object& coins = card.CreateChild("Coins");
    coins.transform().anchoredPosition = {0, top - 290};
    coins.transform().sizeDelta = {400, 70};
    BuildIcon(coins, "CoinIcon", "coin", 56).transform().anchoredPosition = {90, 0};
    Text& playerCoin = BuildLabel(coins, "PlayerCoin", "0", UiType::kBody, FontWeight::Bold, UiPalette::Ink());
    playerCoin.transform().anchoredPosition = {-40, 0};
    playerCoin.transform().sizeDelta = {220, 70};
    // Uses the same formatter as OnShowing and OnItemGift, so the number keeps its comma grouping
    // whichever of them writes it.
    FollowBalance(playerCoin, GroupThousands);
    // A short burst over the counter when a gift is credited.
    Object& effect = coins.CreateChild("CoinEffect");
    effect.transform().anchoredPosition = {90, 0};
    effect.transform().sizeDelta = {120, 120};
    auto& glow = effect.AddComponent<Image>();
    glow.color = {1, 0.8f, 0.2f, 0.45f};
    glow.cornerRadius = 60;
    glow.raycastTarget = false;
    effect.SetActive(false);

    ScrollListParts list = BuildScrollList(card);
    // The list fills what the header leaves: from 430 down to -720, a viewport 1150 high centred
    // on -145.
    const float listTop = top - 350, listBottom = -top + 60;
    list.viewport.transform().anchoredPosition = {0, (listTop + listBottom) / 2};
    list.viewport.transform().sizeDelta = {820, listTop - listBottom};
    list.layout.spacing = kGap;
    Text& note = BuildLabel(card, "Note", "", UiType::kBody, FontWeight::Regular, UiPalette::Ink());
    note.transform().anchoredPosition = {0, (listTop + listBottom) / 2 + 200};
    note.transform().sizeDelta = {760, 200};

    wall.AppsJsonAddress = Settings::Global().GetString("wall_url", "");
    // The row width matches the viewport's 820, so rows fill it from side to side.
    wall.ItemTemplate = WallItemPrefab(persian, 820, kRowHeight);
    wall.ItemsLayoutGroup = &list.content;
    wall.PlayerCoin = &playerCoin;
    wall.CoinEffect = &effect;
    wall.scroll = &list.scroll;
    wall.note = &note;
    // 220 for the row and 20 for the gap make 240. Change either and this sum must follow, or
    // Update makes views too early or too late.
    wall.rowHeight = kRowHeight + kGap;
    wall.loadingText = persian ? "در حال آوردن فهرست…" : "جارٍ تحميل القائمة…";
    wall.emptyText = persian ? "فعلاً بازی تازه‌ای برای معرفی نداریم." : "لا توجد ألعاب جديدة الآن.";
    return wall;
}

}  // namespace Tessary::Glyphfall
