#pragma once
// When the mediation network's ads are asked for and shown.
//
//   AdsInitializer          at start: initialises the network with the application key (a
//                           setting), consent given, and asks it to cache every kind the game shows
//   BannerAds               the banner: once per run at its first start, and on every screen
//                           switch, shown when ads are not removed, LastCompletedLevel > 10 and
//                           a banner view is loaded; hidden as soon as ads are removed
//   InterstitialAds         one timed interstitial ShowIntrestitialAfterSecs after start, when
//                           LastCompletedLevel > 10 (ads removed or not)
//   InterstitialAdsManager  an interstitial after the level-complete view (the popup-shown
//                           notification with no popup) when ads are not removed and
//                           LastCompletedLevel is above 10 and a multiple of 3
//
// Every check reads the active language's progress through the game manager; without one,
// nothing is shown.

#include <string>

#include "platform/device/ad_sdk.h"
#include "platform/engine/component.h"
#include "platform/base/event.h"

namespace Tessary {
class Object;
}

namespace Tessary::Glyphfall {

class AdsInitializer : public Component {
public:
    static constexpr const char* kAppKeySetting = "ads_app_key";
    std::string appKey;  // 48 hexadecimal characters
    void Start() override;
    static bool IsAppKey(const std::string& key);
};

class BannerAds : public Component {
public:
    std::string Placement;
    AdHorizontalPosition XPosition = AdHorizontalPosition::Smart;
    AdVerticalPosition YPosition = AdVerticalPosition::Bottom;
    static inline bool firstRun = true;  // until the first banner request of the run

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void LoadBanner(const std::string& nextScreenId);

private:
    void Subscribe();
    Subscription switchSubscription_;
    Subscription removedSubscription_;
};

class InterstitialAds : public Component {
public:
    static constexpr const char* kAfterSecondsSetting = "interstitial_after_seconds";
    int ShowIntrestitialAfterSecs = 0;
    bool _showWithInterval = false;
    float _showInterval = 0;

    void Start() override;
    void Update() override;
    void ShowIntrestitial();
};

class Popup;

class InterstitialAdsManager : public Component {
public:
    void Start() override;
    void OnDestroy() override;
    void PrepareIntrestitial(Popup* popup);

private:
    Subscription shownSubscription_;
};

// The components above and the second network on a new object "Ads" under `managers`, with their
// settings; build it after the screen and popup managers.
void BuildAdComponents(Object& managers);

// Whether the game's rules allow an ad now: the ads-removed flag (unless `ignoreRemoved`) and
// LastCompletedLevel above 10.
bool AdsAllowed(bool ignoreRemoved);
int AdsLastCompletedLevel();

}  // namespace Tessary::Glyphfall
