#pragma once
// The popups around rewarded videos:
//   "daily_video"     after the daily gift: a video for an extra gift (ShowDailyRewardedVideo)
//   "free_coin"       after the store: a video for coins (ShowRewardedVideo)
//   "rewarded_daily"  the daily video's gift: `amount` coins, credited as it opens, flying to
//                     the counter when claimed

#include "ui/popup.h"
#include "ui/reward_ad_granted_popup.h"

namespace Tessary::Glyphfall {

// Whether a video offer may open now: none is showing already ("free_coin", "daily_video") and
// no video has been asked for and not yet come (the busy indicator is up). After the store
// closes or the daily gift is taken, at most one offer follows.
bool VideoOfferMayFollow();

class VideoOfferPopup : public Popup {
public:
    bool daily = false;
    // Closes the offer and asks for the video.
    void Watch();
};

class RewardedDailyPopup : public RewardAdGrantedPopup {
public:
    int amount = 50;
    void OnShowing(const PopupData& inData) override;
};

}  // namespace Tessary::Glyphfall
