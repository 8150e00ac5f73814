#include "rewards/video_offer_popups.h"

#include "platform/base/log.h"
#include "rewards/rewarded_video_ads.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {

void VideoOfferPopup::Watch() {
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
    if (GameManager* game = GameManager::InstanceOrNull()) game->AddCoins(amount, false);
    RewardAdGrantedPopup::OnShowing(PopupData{amount});
}

}  // namespace Tessary::Glyphfall
