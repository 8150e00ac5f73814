#pragma once
// The two ad networks as the game sees them. Game components (banner, interstitials, rewarded
// video, the second network) talk only to these interfaces; who serves the ads is installed at
// start: the desktop build serves house ads from glyphfall-server, tests install a recording fake.
//
// Reports may arrive on any thread. A listener must only set flags (or post work) and apply them
// on the main thread in its next frame.

#include <memory>
#include <string>

namespace Tessary {

enum class AdKind { Interstitial, Banner, BannerView, RewardedVideo, MediumRectangle };

enum class AdVerticalPosition { Top, Centered, Bottom };
enum class AdHorizontalPosition { Smart, Left, Centered, Right };

// Reports of the rewarded-video kind on the mediation network.
class RewardedVideoListener {
public:
    virtual ~RewardedVideoListener() = default;
    virtual void OnRewardedVideoLoaded(bool precache) = 0;
    virtual void OnRewardedVideoFailedToLoad() = 0;
    virtual void OnRewardedVideoShown() = 0;
    virtual void OnRewardedVideoShowFailed() = 0;
    virtual void OnRewardedVideoClicked() = 0;
    virtual void OnRewardedVideoClosed(bool finished) = 0;  // finished: watched to the end
    virtual void OnRewardedVideoFinished(double amount, const std::string& currency) = 0;
    virtual void OnRewardedVideoExpired() = 0;
};

class MediationAds {
public:
    virtual ~MediationAds() = default;

    // Kinds: interstitial, banner, banner view, rewarded video, medium rectangle.
    virtual void Initialise(const std::string& appKey, bool consent) = 0;
    virtual void Cache(AdKind kind) = 0;
    virtual bool IsLoaded(AdKind kind) const = 0;
    virtual bool CanShow(AdKind kind) const = 0;
    virtual bool Show(AdKind kind) = 0;
    virtual bool ShowBannerView(AdVerticalPosition y, AdHorizontalPosition x, const std::string& placement) = 0;
    virtual void HideBannerView() = 0;
    virtual bool BannerVisible() const = 0;
    // One listener at a time; null unregisters. The listener must outlive its registration.
    virtual void SetRewardedVideoListener(RewardedVideoListener* listener) = 0;

    static MediationAds& Current();
    static void Install(std::unique_ptr<MediationAds> ads);  // null: the desktop default (house ads)
};

// Reports of the second network.
class SecondNetworkListener {
public:
    virtual ~SecondNetworkListener() = default;
    virtual void OnLoadReady(const std::string& zoneId, const std::string& verifyToken) = 0;
    virtual void OnLoadError(const std::string& zoneId, int status) = 0;
    virtual void OnAdResult(int result, const std::string& token) = 0;
    virtual void OnRewardReady(const std::string& rewardText) = 0;
};

class SecondNetwork {
public:
    virtual ~SecondNetwork() = default;

    virtual void Initialise(const std::string& token) = 0;
    virtual bool IsInitialised() const = 0;
    virtual void Load(const std::string& zoneId) = 0;
    virtual void Show(const std::string& zoneId) = 0;
    // Load-ready and load-error go to the listener registered last; null unregisters.
    virtual void SetListener(SecondNetworkListener* listener) = 0;

    static SecondNetwork& Current();
    static void Install(std::unique_ptr<SecondNetwork> network);  // null: the desktop default (house ads)
};

}  // namespace Tessary
