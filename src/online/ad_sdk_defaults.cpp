// The desktop build's two ad SDKs are the house ads; the interface lives with the device services.
#include "platform/device/ad_sdk.h"

#include "online/house_ads.h"

namespace Tessary {

namespace {

// After the house ads have shut down (the game is exiting) nothing is ever loaded, so every
// request falls through to its "no ad" path.
class NoMediationAds final : public MediationAds {
public:
    void Initialise(const std::string&, bool) override {}
    void Cache(AdKind) override {}
    bool IsLoaded(AdKind) const override { return false; }
    bool CanShow(AdKind) const override { return false; }
    bool Show(AdKind) override { return false; }
    bool ShowBannerView(AdVerticalPosition, AdHorizontalPosition, const std::string&) override { return false; }
    void HideBannerView() override {}
    bool BannerVisible() const override { return false; }
    void SetRewardedVideoListener(RewardedVideoListener*) override {}
};

class NoSecondNetwork final : public SecondNetwork {
public:
    void Initialise(const std::string&) override {}
    bool IsInitialised() const override { return false; }
    void Load(const std::string&) override {}
    void Show(const std::string&) override {}
    void SetListener(SecondNetworkListener*) override {}
};

std::unique_ptr<MediationAds>& InstalledMediation() {
    static std::unique_ptr<MediationAds> ads;
    return ads;
}

std::unique_ptr<SecondNetwork>& InstalledSecond() {
    static std::unique_ptr<SecondNetwork> network;
    return network;
}

}  // namespace

MediationAds& MediationAds::Current() {
    auto& ads = InstalledMediation();
    if (!ads) {
        if (auto core = HouseAds::Shared()) ads = MakeHouseMediationAds(std::move(core));
        else ads = std::make_unique<NoMediationAds>();
    }
    return *ads;
}

void MediationAds::Install(std::unique_ptr<MediationAds> ads) { InstalledMediation() = std::move(ads); }

SecondNetwork& SecondNetwork::Current() {
    auto& network = InstalledSecond();
    if (!network) {
        if (auto core = HouseAds::Shared()) network = MakeHouseSecondNetwork(std::move(core));
        else network = std::make_unique<NoSecondNetwork>();
    }
    return *network;
}

void SecondNetwork::Install(std::unique_ptr<SecondNetwork> network) { InstalledSecond() = std::move(network); }

}  // namespace Tessary
