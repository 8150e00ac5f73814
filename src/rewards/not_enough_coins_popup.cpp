/*
 * Builds the popup and keeps its buttons stacked while it is open. The builder creates the
 * widgets, connects their clicks and hands the three button objects to the component. Arrange then
 * decides which of them are active and where they stand; it runs when the popup is showing and
 * again from Update, with VideoReady and the shop lock as its inputs. A click on the video or
 * store button hides the popup before asking the other part of the game to open.
 */
#include "rewards/not_enough_coins_popup.h"

#include <utility>

#include "online/ad_sdk.h"
#include "platform/log.h"
#include "rewards/rewarded_video_ads.h"
#include "ui/popup_manager.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

namespace {
// Measured from centre to centre: buttons 130 high leave 20 free between them.
constexpr float kButtonGap = 150;
constexpr float kStackCentreY = -170;  // of the card's room under its text
}  // namespace

// The scene's video component is part of the test because WatchVideo shows the video through it; a
// loaded ad alone would offer a button that leads nowhere.
bool NotEnoughCoinsPopup::VideoReady() {
    const MediationAds& ads = MediationAds::Current();
    return RewardedVideoAds::InstanceOrNull() && ads.IsLoaded(AdKind::RewardedVideo) && ads.CanShow(AdKind::RewardedVideo);
}

void NotEnoughCoinsPopup::OnShowing(const PopupData&) { Arrange(); }

void NotEnoughCoinsPopup::Update() {
    if (isShowing) Arrange();
}

void NotEnoughCoinsPopup::Arrange() {
    // The video on top, the store under it, OK lowest: whichever are offered, centred under
    // the text without gaps.
    const std::pair<Object*, bool> rows[] = {
        {videoButton.get(), VideoReady()}, {storeButton.get(), PopupManager::IsShopUnlocked()}, {okButton.get(), true}};
    int shownCount = 0;
    for (const auto& [button, shown] : rows) shownCount += button && shown;
    // Half of the stack lies above the centre: three buttons start at -170 + 150 * 2 / 2 = -20 and
    // go on at -170 and -320, two stand at -95 and -245, one at -170.
    float y = kStackCentreY + kButtonGap * static_cast<float>(shownCount - 1) / 2;
    for (const auto& [button, shown] : rows) {
        if (!button) continue;
        // This runs every frame, so the active state is written only when it changes.
        if (button->activeSelf() != shown) button->SetActive(shown);
        if (!shown) continue;
        button->transform().anchoredPosition.y = y;
        y -= kButtonGap;
    }
}

void NotEnoughCoinsPopup::WatchVideo() {
    Hide(false);
    if (RewardedVideoAds* video = RewardedVideoAds::InstanceOrNull()) video->ShowRewardedVideo();
    else Log::Warning("[NotEnoughCoins] No rewarded video in this scene");
}

void NotEnoughCoinsPopup::OpenStore() {
    Hide(false);
    if (PopupManager* popups = PopupManager::InstanceOrNull()) popups->Show("store");
}

NotEnoughCoinsPopup& BuildNotEnoughCoinsPopup(Object& layer, bool persian) {
    const LangPick tr{persian};
    auto& popup = BuildPopup<NotEnoughCoinsPopup>(layer, "NotEnoughCoinsPopup", tr("سکه کافی نیست", "العملات لا تكفي"), 900);
    Object& card = popup.animContainer->GetObject();
    Text& text = BuildLabel(card, "body", tr("برای این راهنما سکهٔ بیشتری لازم داری.", "تحتاج إلى عملات أكثر لهذا التلميح."),
                            UiType::kBody, FontWeight::Regular, UiPalette::Ink());
    text.transform().anchoredPosition = {0, 190};
    text.transform().sizeDelta = {780, 200};
    FitText(text, TextFit::Mode::Balanced);
    Button& video = BuildPrimaryButton(card, "WatchVideoButton", tr("ویدیو ببین، سکه بگیر", "شاهد فيديو واربح عملات"),
                                       {0, kStackCentreY + kButtonGap}, {720, 130});
    Button& store = BuildPrimaryButton(card, "StoreButton", tr("برو به فروشگاه", "اذهب إلى المتجر"),
                                       {0, kStackCentreY}, {720, 130});
    Button& ok = BuildPrimaryButton(card, "okButton", tr("باشه", "حسنًا"), {0, kStackCentreY - kButtonGap}, {520, 130});
    for (Button* b : {&video, &store})
        if (Text* caption = ButtonCaption(*b)) FitText(*caption, TextFit::Mode::OneLine);
    Ref<NotEnoughCoinsPopup> ref(&popup);
    video.onClick.AddListener([ref] {
        if (ref) ref->WatchVideo();
    });
    store.onClick.AddListener([ref] {
        if (ref) ref->OpenStore();
    });
    ok.onClick.AddListener([ref] {
        if (ref) ref->Hide(false);
    });
    popup.videoButton = &video.GetObject();
    popup.storeButton = &store.GetObject();
    popup.okButton = &ok.GetObject();
    return popup;
}

}  // namespace Tessary::Glyphfall
