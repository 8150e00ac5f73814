#pragma once
// Rewarded videos of the mediation network and what they pay.
//
//   ShowRewardedVideo()        a video for coins (the store's offer, the free-coin offer)
//   ShowDailyRewardedVideo()   the daily gift's video: its end opens "rewarded_daily"
//   GetGiftToUser(isMediation) the grant for a video watched to the end
//
// The network's reports may come on any thread: they only set flags, which Update applies on
// the main thread (the grant first, then the busy indicator's "Hide"). The first time after
// start that the popup "DailyGiftPopup" hides, it offers the daily video ("daily_video").

#include <atomic>

#include "platform/device/ad_sdk.h"
#include "platform/engine/animator.h"
#include "platform/base/event.h"
#include "platform/engine/ref.h"
#include "platform/engine/singleton.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

class RewardedVideoAds : public SingletonComponent<RewardedVideoAds>, public RewardedVideoListener {
public:
    static constexpr const char* kDailyGiftPopupName = "DailyGiftPopup";

    Ref<Animator> BusyIndicator;  // triggers "Show" and "Hide"
    bool canGetWithRewardedVid = true;
    bool isDailyReward = false;
    std::atomic<bool> hideBusyIndicator{false};

    void ShowRewardedVideo();
    void ShowDailyRewardedVideo();
    void GetGiftToUser(bool isMediation);
    // The coins a finished video pays now: the foreign amount for a Persian player of a Google
    // Play build on the mediation network, the usual one otherwise.
    static int RewardAmount(bool isMediation);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Network reports (any thread).
    void OnRewardedVideoLoaded(bool) override {}
    void OnRewardedVideoFailedToLoad() override { hideBusyIndicator = true; }
    void OnRewardedVideoShown() override { hideBusyIndicator = true; }
    void OnRewardedVideoShowFailed() override { hideBusyIndicator = true; }
    void OnRewardedVideoClicked() override { hideBusyIndicator = true; }
    void OnRewardedVideoClosed(bool finished) override;
    void OnRewardedVideoFinished(double, const std::string&) override {}
    void OnRewardedVideoExpired() override { hideBusyIndicator = true; }

private:
    void RequestVideo();
    void OnPopupHidden(Popup* popup);
    void HideBusy();

    std::atomic<int> pendingGrants_{0};
    Subscription popupHidden_;
    // The one registered with the network: a scene reload must not have the old component
    // unregister the new one.
    static inline RewardedVideoAds* registered_ = nullptr;
};

}  // namespace Tessary::Glyphfall
