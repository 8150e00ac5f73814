/*
 * Plays rewarded videos and turns a finished one into either coins or the daily reward popup. Both
 * entry points set isDailyReward and go through RequestVideo; the network then reports to the
 * listener, and Update picks up the counted grants on the main thread, where GetGiftToUser reads
 * the flag. Start has to register the component before reports can reach it, and OnDestroy takes
 * that registration back.
 */
#include "rewards/rewarded_video_ads.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "lang/language_manager.h"
#include "lang/text_switcher.h"
#include "platform/log.h"
#include "state/game_manager.h"
#include "ui/popup_manager.h"
#include "rewards/video_offer_popups.h"

namespace Tessary::Glyphfall {

namespace {
// Both end iterators are passed, so different lengths compare unequal; the unsigned char
// parameters keep std::tolower defined for bytes above 127.
bool SameNameIgnoringCase(const std::string& a, const char* b) {
    const std::string other = b;
    return std::equal(a.begin(), a.end(), other.begin(), other.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}
}  // namespace

void RewardedVideoAds::Start() {
    MediationAds::Current().SetRewardedVideoListener(this);
    registered_ = this;
    // If there is no popup manager at this moment, the daily video is not offered after the gift
    // popup.
    if (PopupManager* popups = PopupManager::InstanceOrNull())
        popupHidden_ = popups->OnPopupHide.Subscribe([this](Popup* popup) { OnPopupHidden(popup); });
}

void RewardedVideoAds::OnDestroy() {
    // Reports after this point must find no listener: the object is about to be freed.
    if (registered_ == this) {
        MediationAds::Current().SetRewardedVideoListener(nullptr);
        registered_ = nullptr;
    }
    popupHidden_.Reset();
}

void RewardedVideoAds::ShowRewardedVideo() {
    isDailyReward = false;
    RequestVideo();
}

void RewardedVideoAds::ShowDailyRewardedVideo() {
    isDailyReward = true;
    RequestVideo();
}

void RewardedVideoAds::RequestVideo() {
    if (Animator* busy = BusyIndicator.get()) {
        busy->GetObject().SetActive(true);
        busy->SetTrigger("Show");
    }
    MediationAds& ads = MediationAds::Current();
    // Show is tried only after both checks pass. When it accepts, the busy indicator stays up
    // until a report sets hideBusyIndicator.
    if (ads.IsLoaded(AdKind::RewardedVideo) && ads.CanShow(AdKind::RewardedVideo) && ads.Show(AdKind::RewardedVideo))
        return;
    Log::Info("[RewardedVideoAds] No rewarded video to show");
    HideBusy();
}

void RewardedVideoAds::OnRewardedVideoClosed(bool finished) {
    // A counter rather than a flag, so two videos finished before the next Update both reach
    // GetGiftToUser.
    if (finished) ++pendingGrants_;
    hideBusyIndicator = true;
}

int RewardedVideoAds::RewardAmount(bool isMediation) {
    GameManager* game = GameManager::InstanceOrNull();
    if (!game) return 0;
    const bool foreign = isMediation && CurrentMarket() == MarketType::GooglePlay && LanguageManager::IsPersian();
    return foreign ? game->watchForeignAdReward : game->watchAdReward;
}

void RewardedVideoAds::GetGiftToUser(bool isMediation) {
    PopupManager* popups = PopupManager::InstanceOrNull();
    if (isDailyReward) {
        isDailyReward = false;
        if (popups) popups->Show("rewarded_daily");
    } else if (GameManager* game = GameManager::InstanceOrNull()) {
        const int amount = RewardAmount(isMediation);
        game->AddCoins(amount, false);
        Log::Info("[RewardedVideoAds] Video watched: {} coins", amount);
        if (popups) popups->Show("reward_ad_granted", PopupData{amount});
    } else {
        Log::Error("[RewardedVideoAds] No game manager; the video's coins are not granted");
    }
    hideBusyIndicator = true;
}

void RewardedVideoAds::Update() {
    // The exchange reads and clears the count in one step; a report that arrives during the loop
    // waits for the next Update.
    for (int n = pendingGrants_.exchange(0); n > 0; --n) GetGiftToUser(true);
    if (hideBusyIndicator.exchange(false)) HideBusy();
}

void RewardedVideoAds::HideBusy() {
    if (Animator* busy = BusyIndicator.get()) {
        busy->SetTrigger("Hide");
        busy->GetObject().SetActive(false);
    }
}

void RewardedVideoAds::OnPopupHidden(Popup* popup) {
    if (!popup || !canGetWithRewardedVid || !SameNameIgnoringCase(popup->GetObject().name(), kDailyGiftPopupName)) return;
    // Another offer or a video already follows: this one keeps for a later closing.
    if (!VideoOfferMayFollow()) return;
    // Cleared before the popup opens, and only once no other offer stands in the way.
    canGetWithRewardedVid = false;
    if (PopupManager* popups = PopupManager::InstanceOrNull()) popups->Show("daily_video");
}

}  // namespace Tessary::Glyphfall
