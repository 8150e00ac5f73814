#pragma once
// House ads: the desktop's ad networks. Both MediationAds and SecondNetwork are served from the
// studio's own inventory on glyphfall-server (setting "ads_url", its inventory.json); what the
// player saw, clicked and watched to the end goes back to the "events" document beside it.
//
//   HouseAds            the shared core: inventory, pictures (fetched, decoded on a worker,
//                       bounded by the picture decoder's size limits), the ad on screen, and
//                       the reports, which a thread of its own hands to the listeners as a
//                       network's SDK would
//   HouseAdsPresenter   what draws the ads: the scene's HouseAdsView attaches itself; without
//                       one nothing can be shown
//   MakeHouseMediationAds / MakeHouseSecondNetwork   the two networks over one core
//
// Main thread only, except the listeners' reports. Bad input (no inventory, not JSON, a
// picture that does not decode, a host that is down) leaves that kind not loaded, with a log
// line; nothing is retried until the next Cache or Load asks.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/device/ad_sdk.h"
#include "platform/engine/sprite.h"

namespace Tessary {

// One full-screen ad as the presenter shows it.
struct FullScreenAd {
    bool rewarded = false;
    SpritePtr picture;
    float seconds = 0;  // rewarded: its length; interstitial: the count before the close button
};

class HouseAdsPresenter {
public:
    virtual ~HouseAdsPresenter() = default;
    virtual void ShowBanner(const SpritePtr& picture) = 0;
    virtual void HideBanner() = 0;
    // The presenter calls back FullScreenClicked and, once, FullScreenClosed.
    virtual void ShowFullScreen(const FullScreenAd& ad) = 0;
};

class HouseAds {
public:
    static constexpr const char* kUrlSetting = "ads_url";
    static constexpr std::size_t kMaxInventoryBytes = 256 * 1024;
    static constexpr std::size_t kMaxPictureBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kMaxCreatives = 64;  // the rest of a longer inventory is ignored

    // The core the desktop networks share, made on first use; null once Shutdown ran.
    static std::shared_ptr<HouseAds> Shared();
    // The core behind the installed mediation network; null when another network is installed.
    static std::shared_ptr<HouseAds> Installed();
    // Ends the shared core's transfers and its report thread (at exit, before the web layer goes).
    static void Shutdown();

    explicit HouseAds(std::string inventoryUrl);
    ~HouseAds();
    HouseAds(const HouseAds&) = delete;
    HouseAds& operator=(const HouseAds&) = delete;

    // --- used by the two networks ---
    void Start();                   // fetches the inventory unless it is here or on its way
    void Want(AdKind kind);         // fetches and decodes the pictures of that kind
    bool IsReady(AdKind kind) const;
    bool CanShow(AdKind kind) const;  // ready, a presenter attached, nothing full-screen showing
    bool Show(AdKind kind);           // interstitial or rewarded video
    bool ShowBanner();
    void HideBanner();
    bool BannerVisible() const { return bannerVisible_; }
    bool InventoryReady() const { return inventory_ == InventoryState::Ready; }
    void SetRewardedListener(RewardedVideoListener* listener);
    void SetSecondListener(SecondNetworkListener* listener);
    void LoadSecond(const std::string& zoneId);
    void ShowSecond(const std::string& zoneId);

    // --- used by the presenter ---
    void Attach(HouseAdsPresenter* presenter);
    void Detach(HouseAdsPresenter* presenter);  // only if it is the one attached
    void Poll();                                // each frame: finished decodes, waiting loads
    void FullScreenClicked();
    void BannerClicked();
    void FullScreenClosed(bool watchedToEnd);
    bool FullScreenShowing() const { return showing_ != nullptr; }

    // The events document beside the inventory ("…/ads/events" for "…/ads/inventory.json").
    static std::string EventsUrl(const std::string& inventoryUrl);
    struct Creative;

private:
    enum class InventoryState { NotAsked, Fetching, Ready, Failed };
    enum class Network { Mediation, Second };
    struct Reports;
    struct Transfers;

    void InventoryArrived(int status, bool ok, std::string_view body, const std::string& error);
    void InventoryFailed(const std::string& why);
    void FetchPicture(Creative& creative);
    void PictureArrived(const std::string& id, bool ok, std::string body, const std::string& error);
    void PictureFailed(Creative& creative, const std::string& why);
    void KindSettled(const std::string& kind);
    void Report(const Creative& creative, const char* event);
    bool Present(const std::string& kind, Network network);
    Creative* Pick(const std::string& kind);
    Creative* Find(const std::string& id);
    void ResolveSecondLoads();

    std::string inventoryUrl_;
    std::string eventsUrl_;
    InventoryState inventory_ = InventoryState::NotAsked;
    std::vector<std::unique_ptr<Creative>> creatives_;
    unsigned wanted_ = 0;  // bit per kind of creative
    std::size_t rotation_ = 0;
    HouseAdsPresenter* presenter_ = nullptr;
    bool bannerVisible_ = false;
    Creative* banner_ = nullptr;
    Creative* showing_ = nullptr;
    Network showingFor_ = Network::Mediation;
    bool clickedShowing_ = false;
    std::vector<std::string> secondLoads_;  // zones waiting for the inventory or a picture
    std::unique_ptr<Transfers> transfers_;
    std::unique_ptr<Reports> reports_;
};

std::unique_ptr<MediationAds> MakeHouseMediationAds(std::shared_ptr<HouseAds> core);
std::unique_ptr<SecondNetwork> MakeHouseSecondNetwork(std::shared_ptr<HouseAds> core);

}  // namespace Tessary
