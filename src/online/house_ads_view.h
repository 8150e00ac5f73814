#pragma once
// Where house ads appear in the scene.
//
//   banner       a band across the bottom of the game screen. While it shows, the hint bar
//                moves up above it and the board's band gives up the same height (the tiles
//                are laid out again), so the banner never covers the board, the hint bar, a
//                popup (popups stand on a layer above the screens) or what the game screen
//                shows over its level (the band stands right after the hint bar)
//   full screen  over everything: the picture on black; an interstitial counts down and then
//                offers its close button; a rewarded ad counts its length down with its close
//                button always there (closing early is not watching to the end: the player is
//                asked first whether to give the reward up, the count held meanwhile). A tap on
//                the picture opens the ad's link.
//
// The view attaches itself to the installed house ads when created and detaches when destroyed;
// with another network installed (a test's fake) it stays empty.

#include <memory>
#include <string>

#include "online/house_ads.h"
#include "platform/component.h"
#include "platform/object.h"
#include "platform/ref.h"

namespace Tessary {
class Image;
class Text;
}

namespace Tessary::Glyphfall {

class GridHandler;

class HouseAdsView : public Component, public HouseAdsPresenter {
public:
    static constexpr float kBannerBandHeight = 150;
    static constexpr float kHintBarLift = 120;  // the hint bar's new place above the band

    std::shared_ptr<HouseAds> core;  // set before the object becomes active
    bool persian = true;

    Ref<Object> bannerBand;
    Ref<Image> bannerPicture;
    Ref<Object> board;    // its height gives way to the band
    Ref<Object> hintBar;  // lifted above the band
    Ref<GridHandler> grid;

    Ref<Object> fullScreen;
    Ref<Image> fullPicture;
    Ref<Text> countdown;
    Ref<Object> countdownChip;
    Ref<Object> closeButton;
    Ref<Object> giveUpPanel;  // "close now and lose the reward?" over a rewarded ad

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void ShowBanner(const SpritePtr& picture) override;
    void HideBanner() override;
    void ShowFullScreen(const FullScreenAd& ad) override;

    // Read by the automation's state.
    bool BannerShown() const;
    std::string FullScreenKind() const;  // "interstitial", "rewarded" or ""
    int SecondsLeft() const;             // whole seconds of the count, rounded up
    bool CloseShown() const;

    void Close();       // the close button
    void GiveUp();      // the panel's "close": the ad closes unwatched
    void KeepWatching();  // the panel's other answer
    bool AskingToGiveUp() const;
    void PictureTapped();

private:
    void MakeRoom(bool room);
    void ShowCount();

    bool roomMade_ = false;
    bool relayoutPending_ = false;
    float hintBarBaseY_ = 0;
    float boardBaseHeight_ = 0;
    bool rewarded_ = false;
    float left_ = 0;
};

// The banner band on `gameScreen` (over its `board` and `hintBar`) and the full-screen layer on
// `layer`, with the view on `layer`. The view serves the installed house ads, if any.
HouseAdsView& BuildHouseAdsView(Object& layer, Object& gameScreen, Object& board, Object& hintBar, GridHandler* grid,
                                bool persian);

}  // namespace Tessary::Glyphfall
