#pragma once
// When the mediation network's ads are asked for and shown.
//
//   AdsInitializer          at start: initialises the network with the application key (a
//                           setting), consent given, and asks it to cache every kind the game shows
//   BannerAds               the banner: once per run at its first start, and on every screen
//                           switch, shown when ads are not removed, LastCompletedLevel > 10 and
//                           a banner view is loaded; hidden as soon as ads are removed
//   InterstitialAds         one timed interstitial ShowIntrestitialAfterSecs after start, when
//                           LastCompletedLevel > 10 (ads removed or not); one that falls due
//                           while a level is being played waits for the next break
//   InterstitialAdsManager  an interstitial for the level-complete view (the popup-shown
//                           notification with no popup) when ads are not removed and
//                           LastCompletedLevel is above 10 and a multiple of 3, shown at the
//                           next break: when the player leaves the level-complete card (the next
//                           level set up, or another screen)
//
// Breaks are the player's: a screen switch, or the next level set up after a level's end. At one
// break at most one interstitial shows.
//
// Every check reads the active language's progress through the game manager; without one,
// nothing is shown.

#include <string>

#include "online/ad_sdk.h"
#include "platform/component.h"
#include "platform/event.h"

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
    // Due while a level was being played and not shown yet; reading it takes it.
    bool TakeDeferred();

private:
    bool deferred_ = false;
};

class Popup;

class InterstitialAdsManager : public Component {
public:
    void Start() override;
    void OnDestroy() override;
    void PrepareIntrestitial(Popup* popup);
    // The player's break: the level's interstitial (and a deferred timed one) may show now.
    void OnBreak();
    bool LevelInterstitialPending() const { return pending_; }

private:
    Subscription shownSubscription_, switchSubscription_, nextLevelSubscription_;
    bool pending_ = false;
};

// A level is being played: the game screen is current and its level-complete card is not up.
bool PlayingALevel();

// The components above and the second network on a new object "Ads" under `managers`, with their
// settings; build it after the screen and popup managers.
void BuildAdComponents(Object& managers);

// Whether the game's rules allow an ad now: the ads-removed flag (unless `ignoreRemoved`) and
// LastCompletedLevel above 10.
bool AdsAllowed(bool ignoreRemoved);
int AdsLastCompletedLevel();

}  // namespace Tessary::Glyphfall
