/*
 * Gates the offers of a rewarded video, passes an accepted one on to RewardedVideoAds and credits
 * the daily video's coins.
 */
#include "rewards/video_offer_popups.h"

#include "platform/log.h"
#include "rewards/rewarded_video_ads.h"
#include "state/game_manager.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall {

bool VideoOfferMayFollow() {
    // A missing PopupManager or RewardedVideoAds blocks nothing: its check is skipped, and with
    // neither the answer is true.
    if (PopupManager* popups = PopupManager::InstanceOrNull())
        for (const char* id : {"free_coin", "daily_video"})
            if (Popup* offer = popups->GetPopupById(id); offer && offer->IsShowing()) return false;
    if (RewardedVideoAds* video = RewardedVideoAds::InstanceOrNull())
        if (Animator* busy = video->BusyIndicator.get(); busy && busy->GetObject().activeSelf()) return false;
    return true;
}

void VideoOfferPopup::Watch() {
    // Closes before the lookup, so the offer goes away even when there is no video to ask for.
    Hide(false);
    RewardedVideoAds* video = RewardedVideoAds::InstanceOrNull();
    if (!video) {
        Log::Warning("[VideoOfferPopup] No rewarded video in this scene");
        return;
    }
    if (daily) video->ShowDailyRewardedVideo();
    else video->ShowRewardedVideo();
}

void RewardedDailyPopup::OnShowing(const PopupData&) {
    // Passing false leaves the counter's text alone, so it does not jump ahead of the claim.
    if (GameManager* game = GameManager::InstanceOrNull()) game->AddCoins(amount, false);
    RewardAdGrantedPopup::OnShowing(PopupData{amount});
}

}  // namespace Tessary::Glyphfall
