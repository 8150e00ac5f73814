/*
 * Draws the ads that the core hands over and tells it how each full-screen ad ended.
 * BuildHouseAdsView makes the banner band, the full-screen layer and the question panel, then
 * activates the view, whose Awake attaches it to the core. From then on Update drives the core's
 * Poll and counts the seconds down, while the buttons and the back key lead to Close, GiveUp or
 * KeepWatching. The seconds left decide which buttons show and whether the ad counts as watched.
 */
#include "online/house_ads_view.h"

#include <cmath>

#include "lang/rtl_text.h"
#include "platform/button.h"
#include "platform/graphic.h"
#include "platform/time.h"
#include "puzzle/grid_handler.h"
#include "ui/screen_manager.h"
#include "ui/theme_catalogue.h"
#include "ui/theme_ink.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

// The hint bar's position and the board's height are noted before the view attaches, because a
// banner can move them from then on and MakeRoom works from these untouched values.
void HouseAdsView::Awake() {
    if (hintBar) hintBarBaseY_ = hintBar->transform().anchoredPosition.y;
    if (board) boardBaseHeight_ = board->transform().sizeDelta.y;
    if (core) core->Attach(this);
    // A full-screen ad covers everything and takes the back key: before its close button
    // shows the key does nothing, after it the key is that button.
    ScreenManager::AddBackTaker(*this, ScreenManager::kFullScreenAdOrder, [this] {
        if (!fullScreen || !fullScreen->activeSelf()) return false;
        // The question is tested first: the close button is still shown behind it, and back must
        // then mean keep watching rather than close.
        if (AskingToGiveUp()) KeepWatching();
        else if (CloseShown()) Close();
        return true;
    });
}

// Detaching also ends an ad that is still open, as not watched to the end, unless another view has
// attached in the meantime.
void HouseAdsView::OnDestroy() {
    if (core) core->Detach(this);
}

// Poll comes before the early return below, so pictures go on loading when no ad is on screen.
void HouseAdsView::Update() {
    if (core) core->Poll();
    // A grid that cannot lay itself out yet is asked again each frame until Relayout returns true.
    if (relayoutPending_ && (!grid || grid->Relayout())) relayoutPending_ = false;
    if (!fullScreen || !fullScreen->activeSelf() || left_ <= 0 || AskingToGiveUp()) return;
    // Unscaled time keeps the count running when the game's time is slowed or stopped. It stands
    // still while the question is open, so the player cannot wait out a rewarded ad behind it.
    left_ = std::max(0.0f, left_ - Time::unscaledDeltaTime);
    ShowCount();
}

// Lifts the hint bar and shortens the board by the same amount. Both are computed from the noted
// base values, so showing and hiding banners many times adds up no drift, and a repeated call
// changes nothing.
void HouseAdsView::MakeRoom(bool room) {
    if (room == roomMade_ || !board || !hintBar) return;
    roomMade_ = room;
    hintBar->transform().anchoredPosition.y = hintBarBaseY_ + (room ? kHintBarLift : 0);
    board->transform().sizeDelta.y = boardBaseHeight_ - (room ? kHintBarLift : 0);
    relayoutPending_ = true;
}

void HouseAdsView::ShowBanner(const SpritePtr& picture) {
    if (!bannerBand) return;
    if (bannerPicture) bannerPicture->sprite = picture;
    bannerBand->SetActive(true);
    MakeRoom(true);
}

void HouseAdsView::HideBanner() {
    if (bannerBand) bannerBand->SetActive(false);
    MakeRoom(false);
}

void HouseAdsView::ShowFullScreen(const FullScreenAd& ad) {
    if (!fullScreen) return;
    rewarded_ = ad.rewarded;
    // A length of 0 or less starts the ad as already run out, so it can be closed at once and
    // counts as watched.
    left_ = std::max(0.0f, ad.seconds);
    if (fullPicture) fullPicture->sprite = ad.picture;
    // A rewarded ad's count is a sentence across the top; an interstitial's a number in a ring
    // where its close button will come.
    if (countdownChip) {
        Transform& chip = countdownChip->transform();
        // The interstitial's ring sits at x = 1080 / 2 - 90 = 450, the same x as the close button
        // that replaces it.
        chip.anchoredPosition = rewarded_ ? Vec2{0, -90} : Vec2{1080.0f / 2 - 90, -90};
        chip.sizeDelta = rewarded_ ? Vec2{620, 96} : Vec2{110, 110};
        // The radius is half the chip's height: 48 of 96 gives rounded ends, 55 of 110 a full
        // circle.
        if (auto* back = countdownChip->GetComponent<Image>()) back->cornerRadius = rewarded_ ? 48 : 55;
        if (countdown) countdown->transform().sizeDelta = rewarded_ ? Vec2{600, 90} : Vec2{100, 100};
    }
    if (giveUpPanel) giveUpPanel->SetActive(false);
    fullScreen->SetActive(true);
    // Sets the text and the buttons for the new ad at once; otherwise they would show the last
    // ad's state until the next Update, and for good when the length is 0, as Update then returns
    // early.
    ShowCount();
}

// Brings the text, the chip and the close button in line with the seconds left. It must run after
// each change of the count or of the ad's kind.
void HouseAdsView::ShowCount() {
    const int seconds = SecondsLeft();
    if (countdown) {
        // In Arabic the counted noun changes with the number: 7 takes the plural form and 15 the
        // singular. The Persian sentence uses one form for all numbers.
        if (rewarded_)
            countdown->text = seconds > 0 ? (persian ? "جایزه تا " + std::to_string(seconds) + " ثانیهٔ دیگر"
                                                     : "المكافأة بعد " + std::to_string(seconds) + (seconds >= 3 && seconds <= 10 ? " ثوانٍ" : " ثانية"))
                                          : (persian ? "جایزه‌ات آماده است" : "مكافأتك جاهزة");
        else
            countdown->text = std::to_string(seconds);
    }
    // An interstitial offers no way out until its count has run; a rewarded ad always does.
    if (countdownChip) countdownChip->SetActive(rewarded_ || seconds > 0);
    // This also governs Close and the back key, which both ask CloseShown: while an interstitial
    // counts down, neither can end it.
    if (closeButton) closeButton->SetActive(rewarded_ || seconds == 0);
}

// A rewarded ad with time left only opens the question, and the ad ends if the player confirms. In
// the other cases, or without a question panel, it ends right away.
void HouseAdsView::Close() {
    if (!fullScreen || !fullScreen->activeSelf() || !CloseShown()) return;
    if (rewarded_ && left_ > 0 && giveUpPanel) {
        giveUpPanel->SetActive(true);
        return;
    }
    GiveUp();
}

// The common end of all full-screen ads, also of those that ran to their end. A rewarded ad given
// up with 12 seconds left is reported as not watched; one whose count reached 0 as watched. The
// screen is switched off before the core is told, so a second press stops at the check above.
void HouseAdsView::GiveUp() {
    if (!fullScreen || !fullScreen->activeSelf()) return;
    if (giveUpPanel) giveUpPanel->SetActive(false);
    fullScreen->SetActive(false);
    const bool watched = left_ <= 0;
    if (core) core->FullScreenClosed(watched);
}

void HouseAdsView::KeepWatching() {
    if (giveUpPanel) giveUpPanel->SetActive(false);
}

// Asks about the whole hierarchy because the panel lies inside the full-screen object: with the ad
// closed, a panel whose own flag is still on does not count as open.
bool HouseAdsView::AskingToGiveUp() const { return giveUpPanel && giveUpPanel->activeInHierarchy(); }

// Taps are ignored while the question is open, so a press meant for its buttons does not open the
// ad's link.
void HouseAdsView::PictureTapped() {
    if (core && fullScreen && fullScreen->activeSelf() && !AskingToGiveUp()) core->FullScreenClicked();
}

bool HouseAdsView::BannerShown() const { return bannerBand && bannerBand->activeInHierarchy(); }

std::string HouseAdsView::FullScreenKind() const {
    // The flag rewarded_ keeps the last ad's value after closing, so it means something only while
    // the layer is active.
    if (!fullScreen || !fullScreen->activeSelf()) return "";
    return rewarded_ ? "rewarded" : "interstitial";
}

// Rounds up, so 4.2 seconds left reads 5 and 0 appears only at the end. The small subtraction
// absorbs rounding in the float: 5.00005 still reads 5 instead of 6.
int HouseAdsView::SecondsLeft() const { return static_cast<int>(std::ceil(left_ - 1e-4f)); }

bool HouseAdsView::CloseShown() const {
    return fullScreen && fullScreen->activeSelf() && closeButton && closeButton->activeSelf();
}

namespace {

Text& AdLabel(Object& parent, const std::string& name, const std::string& text, int size, Vec2 at, Vec2 box,
              Color color) {
    Text& label = BuildLabel(parent, name, text, size, FontWeight::Bold, color);
    label.transform().anchoredPosition = at;
    label.transform().sizeDelta = box;
    return label;
}

// A small "ad" badge, as every ad carries one.
void AdBadge(Object& parent, bool persian, Vec2 at) {
    Object& badge = parent.CreateChild("AdBadge");
    badge.transform().anchoredPosition = at;
    badge.transform().sizeDelta = {160, 56};
    auto& back = badge.AddComponent<Image>();
    back.color = Color::FromHex("#FFD54F");
    back.cornerRadius = 14;
    // The badge lets touches through, so a tap on it reaches the ad beneath.
    back.raycastTarget = false;
    AdLabel(badge, "Caption", persian ? "تبلیغ" : "إعلان", UiType::kBadge, {0, 0}, {150, 56}, Color::FromHex("#1C1B1F"));
}

}  // namespace

// Builds everything hidden and returns the view, already active. Later siblings are drawn over
// earlier ones, so the order in which the children are created is their stacking order.
HouseAdsView& BuildHouseAdsView(Object& layer, Object& gameScreen, Object& board, Object& hintBar, GridHandler* grid,
                                bool persian) {
    // The banner band: full width along the bottom of the game screen.
    Object& band = gameScreen.CreateChild("BannerAd");
    // Anchored to both lower corners with a width delta of 0, the band is as wide as its parent,
    // and its pivot at the bottom makes the height grow upwards.
    band.transform().anchorMin = {0, 0};
    band.transform().anchorMax = {1, 0};
    band.transform().pivot = {0.5f, 0};
    band.transform().sizeDelta = {0, HouseAdsView::kBannerBandHeight};
    band.transform().anchoredPosition = {0, 0};
    auto& bandBack = band.AddComponent<Image>();
    bandBack.color = Color::FromHex("#101014");
    Object& bannerObject = band.CreateChild("BannerPicture");
    bannerObject.transform().sizeDelta = {960, HouseAdsView::kBannerBandHeight - 10};
    auto& bannerPicture = bannerObject.AddComponent<Image>();
    bannerPicture.preserveAspect = true;
    bannerPicture.color = Color::White();
    AdBadge(band, persian, {-1080 / 2 + 88, HouseAdsView::kBannerBandHeight / 2 - 32});
    band.SetActive(false);
    // Right over the hint bar, under everything the screen shows over its level (the tutorial,
    // the level-complete card and its buttons).
    band.SetSiblingIndex(hintBar.SiblingIndex() + 1);

    // The full-screen ad, over the popups and the busy indicator.
    Object& full = layer.CreateChild("FullScreenAd");
    full.transform().StretchToParent();
    // Unlike the chip and the badge, this backdrop keeps taking touches, so they do not fall
    // through to the game beside the picture.
    auto& black = full.AddComponent<Image>();
    black.color = Color::FromHex("#000000");
    Object& pictureObject = full.CreateChild("AdPicture");
    pictureObject.transform().sizeDelta = {1040, 1500};
    pictureObject.transform().anchoredPosition = {0, -40};
    auto& picture = pictureObject.AddComponent<Image>();
    picture.preserveAspect = true;
    picture.color = Color::White();
    AdBadge(full, persian, {-1080 / 2 + 110, 1920 / 2 - 90});
    // The count and the close button share the top right corner, as players expect of ads.
    Object& chip = full.CreateChild("AdCountdown");
    chip.transform().anchorMin = chip.transform().anchorMax = {0.5f, 1};
    chip.transform().anchoredPosition = {0, -90};
    chip.transform().sizeDelta = {620, 96};
    auto& chipBack = chip.AddComponent<Image>();
    chipBack.color = {1, 1, 1, 0.18f};
    chipBack.cornerRadius = 48;
    chipBack.raycastTarget = false;
    Text& count = AdLabel(chip, "Count", "", UiType::kCaption, {0, 0}, {600, 90}, Color::White());
    Button& close = BuildIconButton(full, "AdCloseButton", "close", "", {1080 / 2 - 90, 1920 / 2 - 90}, 110,
                                    CaptionPlace::Inside, true, "text", Color::FromHex("#2B2930"));
    // Asked when a rewarded ad is closed before its end.
    Object& ask = full.CreateChild("AdGiveUpPanel");
    // Created last and stretched over the whole ad, so while it is open it covers the picture and
    // the close button.
    ask.transform().StretchToParent();
    auto& askDim = ask.AddComponent<Image>();
    askDim.color = {0, 0, 0, 0.6f};
    Image& askCard = BuildPopupCard(ask, "Card", 620, "");
    Text& question = BuildLabel(askCard.GetObject(), "Question",
                                persian ? "اگه الان ببندی، جایزه‌ای نمی‌گیری. می‌بندی؟"
                                        : "إذا أغلقت الآن فلن تحصل على المكافأة. هل تريد الإغلاق؟",
                                UiType::kBody, FontWeight::Medium, UiPalette::Ink());
    question.transform().anchoredPosition = {0, 110};
    question.transform().sizeDelta = {780, 220};
    FitText(question, TextFit::Mode::Balanced);
    Button& keep = BuildPrimaryButton(askCard.GetObject(), "KeepWatchingButton", persian ? "ادامه می‌دم" : "متابعة المشاهدة",
                                      {0, -90}, {560, 130});
    Button& giveUp = BuildPrimaryButton(askCard.GetObject(), "GiveUpButton", persian ? "می‌بندم" : "إغلاق", {0, -230},
                                        {400, 110});
    // Keeping on is the one primary answer; giving up is the quieter one, as on the exit panel.
    if (auto* image = giveUp.GetComponent<Image>()) image->color = UiPalette::Muted();
    FollowThemeColor(giveUp.GetObject(), ThemeCatalogue::kMuted);
    if (Text* label = ButtonCaption(giveUp)) label->color = UiPalette::Ink();
    ask.SetActive(false);
    full.SetActive(false);

    Object& host = layer.CreateChild("HouseAds");
    // The host stays inactive while the component is added and its fields are set, so that Awake,
    // on activation below, finds the core, the board and the hint bar in place.
    host.SetActive(false);
    auto& view = host.AddComponent<HouseAdsView>();
    // Null when another mediation network is installed. The view then stays idle, as its uses of
    // the core are guarded.
    view.core = HouseAds::Installed();
    view.persian = persian;
    view.bannerBand = &band;
    view.bannerPicture = &bannerPicture;
    view.board = &board;
    view.hintBar = &hintBar;
    view.grid = grid;
    view.fullScreen = &full;
    view.fullPicture = &picture;
    view.countdown = &count;
    view.countdownChip = &chip;
    view.closeButton = &close.GetObject();
    view.giveUpPanel = &ask;

    // The buttons sit on other objects than the view and may outlive it, so their handlers hold a
    // Ref and test it before each call.
    Ref<HouseAdsView> self(&view);
    close.onClick.AddListener([self] {
        if (self) self->Close();
    });
    keep.onClick.AddListener([self] {
        if (self) self->KeepWatching();
    });
    giveUp.onClick.AddListener([self] {
        if (self) self->GiveUp();
    });
    AddButton(pictureObject).onClick.AddListener([self] {
        if (self) self->PictureTapped();
    });
    AddButton(bannerObject).onClick.AddListener([self] {
        // A banner tap goes straight to the core, which ignores it when no banner is marked
        // visible.
        if (self && self->core) self->core->BannerClicked();
    });
    host.SetActive(true);
    return view;
}

}  // namespace Tessary::Glyphfall
