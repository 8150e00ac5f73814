/*
 * Decides when ads are requested and shown, with AdsAllowed as the shared gate on progress and
 * purchase. A full-screen ad that falls due at a level's end or during play is only noted, and
 * OnBreak later takes both notes and shows at most one. The levelCardUp flag ties the interstitial
 * components together: the manager raises it at the level-complete view and clears it at a break,
 * and the timer reads it through PlayingALevel.
 */
#include "online/ad_components.h"

#include <utility>

#include "online/second_network_ads.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "state/game_manager.h"
#include "ui/popup_manager.h"
#include "ui/screen_manager.h"

namespace Tessary::Glyphfall {

namespace {
constexpr int kAdsFromLevel = 10;  // ads start once this many levels are behind the player
GameManager* Game() { return GameManager::Exists() ? GameManager::Instance() : nullptr; }
// Between a level's end and the player leaving its card.
bool levelCardUp = false;

// Show is reached only when the ad is loaded and may be shown; otherwise this chance is dropped,
// not queued.
bool ShowInterstitialNow() {
    MediationAds& ads = MediationAds::Current();
    return ads.IsLoaded(AdKind::Interstitial) && ads.CanShow(AdKind::Interstitial) && ads.Show(AdKind::Interstitial);
}
}  // namespace

bool PlayingALevel() {
    ScreenManager* screens = ScreenManager::Exists() ? ScreenManager::Instance() : nullptr;
    return screens && screens->CurrentScreenId() == "game" && !levelCardUp;
}

int AdsLastCompletedLevel() {
    GameManager* game = Game();
    // Without a game the answer is 0, which is also a multiple of 3, so the level rule needs
    // AdsAllowed beside it.
    return game ? game->LastCompletedLevel() : 0;
}

bool AdsAllowed(bool ignoreRemoved) {
    GameManager* game = Game();
    if (!game) return false;
    if (!ignoreRemoved && game->IsAdRemoved()) return false;
    // Strictly greater: 10 completed levels still give no ads, 11 do.
    return game->LastCompletedLevel() > kAdsFromLevel;
}

// ---- AdsInitializer ----

bool AdsInitializer::IsAppKey(const std::string& key) {
    return key.size() == 48 && key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

void AdsInitializer::Start() {
    if (!IsAppKey(appKey)) Log::Warning("[AdsInitializer] The application key is not 48 hexadecimal characters");
    MediationAds& ads = MediationAds::Current();
    ads.Initialise(appKey, true);
    for (AdKind kind : {AdKind::RewardedVideo, AdKind::BannerView, AdKind::Banner, AdKind::Interstitial})
        ads.Cache(kind);
}

// ---- BannerAds ----

void BannerAds::Awake() { Subscribe(); }

// Runs from Awake and again from Start, to catch a manager that did not exist the first time. The
// Active() checks keep the second call from subscribing twice.
void BannerAds::Subscribe() {
    if (!switchSubscription_.Active() && ScreenManager::Exists())
        switchSubscription_ = ScreenManager::Instance()->OnSwitchingScreens.Subscribe(
            [this](const std::string&, const std::string& to) { LoadBanner(to); });
    if (!removedSubscription_.Active())
        if (GameManager* game = Game())
            removedSubscription_ = game->OnAdsRemoved.Subscribe([] { MediationAds::Current().HideBannerView(); });
}

void BannerAds::Start() {
    Subscribe();
    // The flag is static and cleared by every LoadBanner call, so a component built again after a
    // scene load makes no second start request.
    if (!firstRun) return;
    LoadBanner("");
}

void BannerAds::OnDestroy() {
    switchSubscription_.Reset();
    removedSubscription_.Reset();
}

void BannerAds::LoadBanner(const std::string&) {
    firstRun = false;
    MediationAds& ads = MediationAds::Current();
    GameManager* game = Game();
    // Bought away: the banner goes, whatever else holds.
    if (game && game->IsAdRemoved()) {
        if (ads.BannerVisible()) ads.HideBannerView();
        return;
    }
    if (!AdsAllowed(false) || !ads.IsLoaded(AdKind::BannerView) || !ads.CanShow(AdKind::BannerView)) return;
    ads.ShowBannerView(YPosition, XPosition, Placement);
}

// ---- InterstitialAds ----

void InterstitialAds::Start() {
    // Zero or a negative setting leaves the timer off.
    if (ShowIntrestitialAfterSecs <= 0) return;
    _showWithInterval = true;
    _showInterval = static_cast<float>(ShowIntrestitialAfterSecs);
}

void InterstitialAds::Update() {
    if (!_showWithInterval) return;
    _showInterval -= Time::deltaTime;
    if (_showInterval > 0) return;
    _showWithInterval = false;
    // Not in the middle of a level: it waits for the player's next break.
    if (PlayingALevel() && AdsAllowed(true)) {
        deferred_ = true;
        return;
    }
    // With LastCompletedLevel at 10 or below the timer is still used up: nothing is deferred
    // above, and ShowIntrestitial declines.
    ShowIntrestitial();
}

void InterstitialAds::ShowIntrestitial() {
    if (AdsAllowed(true)) ShowInterstitialNow();
}

bool InterstitialAds::TakeDeferred() { return std::exchange(deferred_, false); }

// ---- InterstitialAdsManager ----

void InterstitialAdsManager::Start() {
    // The flag outlives this component, so a value left from before must not make a running level
    // look finished.
    levelCardUp = false;
    if (PopupManager* popups = PopupManager::Exists() ? PopupManager::Instance() : nullptr)
        shownSubscription_ = popups->OnPopupShow.Subscribe([this](Popup* popup) { PrepareIntrestitial(popup); });
    if (ScreenManager* screens = ScreenManager::Exists() ? ScreenManager::Instance() : nullptr)
        switchSubscription_ = screens->OnSwitchingScreens.Subscribe([this](const std::string&, const std::string&) { OnBreak(); });
    if (GameManager* game = Game()) nextLevelSubscription_ = game->OnNextLevel.Subscribe([this] { OnBreak(); });
}

void InterstitialAdsManager::OnDestroy() {
    shownSubscription_.Reset();
    switchSubscription_.Reset();
    nextLevelSubscription_.Reset();
    levelCardUp = false;
}

void InterstitialAdsManager::PrepareIntrestitial(Popup* popup) {
    if (popup) return;  // only the level-complete view raises it without a popup
    // Raised whether or not an ad is due, because PlayingALevel depends on it. Completed level 12
    // also makes an ad pending; 13 is no multiple of 3, and 9 is not above 10.
    levelCardUp = true;
    // Due by the level just played; shown once the player leaves its card, not over it.
    if (AdsAllowed(false) && AdsLastCompletedLevel() % 3 == 0) pending_ = true;
}

void InterstitialAdsManager::OnBreak() {
    levelCardUp = false;
    // The exchange stands first so the mark is spent at this break even when ads are no longer
    // allowed. Behind the check, it could survive and surface at a later break. TakeDeferred comes
    // before its check for the same reason.
    const bool level = std::exchange(pending_, false) && AdsAllowed(false);
    // Found only on the same object, where BuildAdComponents puts both; without it just the
    // level's ad counts.
    auto* timed = GetComponent<InterstitialAds>();
    const bool deferred = timed && timed->TakeDeferred() && AdsAllowed(true);
    // One full-screen ad per break, whichever are due.
    if (level || deferred) ShowInterstitialNow();
}

void BuildAdComponents(Object& managers) {
    const Settings& settings = Settings::Global();
    Object& ads = managers.CreateChild("Ads");
    // Kept inactive until the settings are filled in, since the Start methods read appKey and
    // ShowIntrestitialAfterSecs.
    ads.SetActive(false);
    ads.AddComponent<AdsInitializer>().appKey = settings.GetString(AdsInitializer::kAppKeySetting, "");
    ads.AddComponent<BannerAds>();
    ads.AddComponent<InterstitialAds>().ShowIntrestitialAfterSecs =
        settings.GetInt(InterstitialAds::kAfterSecondsSetting, 0);
    ads.AddComponent<InterstitialAdsManager>();
    auto& second = ads.AddComponent<SecondNetworkAds>();
    second.Token = settings.GetString(SecondNetworkAds::kTokenSetting, "");
    second.RewZoneId = settings.GetString(SecondNetworkAds::kZoneSetting, "");
    ads.SetActive(true);
}

}  // namespace Tessary::Glyphfall
