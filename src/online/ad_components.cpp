#include "online/ad_components.h"

#include "online/second_network_ads.h"
#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/base/settings.h"
#include "platform/engine/time.h"
#include "state/game_manager.h"
#include "ui/popup_manager.h"
#include "ui/screen_manager.h"

namespace Tessary::Glyphfall {

namespace {
constexpr int kAdsFromLevel = 10;  // ads start once this many levels are behind the player
GameManager* Game() { return GameManager::Exists() ? GameManager::Instance() : nullptr; }
}  // namespace

int AdsLastCompletedLevel() {
    GameManager* game = Game();
    return game ? game->LastCompletedLevel() : 0;
}

bool AdsAllowed(bool ignoreRemoved) {
    GameManager* game = Game();
    if (!game) return false;
    if (!ignoreRemoved && game->IsAdRemoved()) return false;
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
    if (ShowIntrestitialAfterSecs <= 0) return;
    _showWithInterval = true;
    _showInterval = static_cast<float>(ShowIntrestitialAfterSecs);
}

void InterstitialAds::Update() {
    if (!_showWithInterval) return;
    _showInterval -= Time::deltaTime;
    if (_showInterval > 0) return;
    _showWithInterval = false;
    ShowIntrestitial();
}

void InterstitialAds::ShowIntrestitial() {
    MediationAds& ads = MediationAds::Current();
    if (AdsAllowed(true) && ads.IsLoaded(AdKind::Interstitial)) ads.Show(AdKind::Interstitial);
}

// ---- InterstitialAdsManager ----

void InterstitialAdsManager::Start() {
    if (PopupManager* popups = PopupManager::Exists() ? PopupManager::Instance() : nullptr)
        shownSubscription_ = popups->OnPopupShow.Subscribe([this](Popup* popup) { PrepareIntrestitial(popup); });
}

void InterstitialAdsManager::OnDestroy() { shownSubscription_.Reset(); }

void InterstitialAdsManager::PrepareIntrestitial(Popup* popup) {
    if (popup) return;  // only the level-complete view raises it without a popup
    MediationAds& ads = MediationAds::Current();
    if (!AdsAllowed(false) || AdsLastCompletedLevel() % 3 != 0 || !ads.IsLoaded(AdKind::Interstitial)) return;
    ads.Show(AdKind::Interstitial);
}

void BuildAdComponents(Object& managers) {
    const Settings& settings = Settings::Global();
    Object& ads = managers.CreateChild("Ads");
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
