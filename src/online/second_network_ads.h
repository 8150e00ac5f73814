#pragma once
// The second ad network's rewarded video.
//
//   Start    initialises the network with Token, listens for ad results, logs whether it is ready
//   LoadAd   loads the ad of RewZoneId; once it is ready it is shown (ShowAd); a load error logs
//            the zone and the status name and calls NotLoaded
//   results  7 (a video closed after a full view) calls OnReward, every other result up to 10
//            calls NotLoaded; results above 10 and the reward-ready report are ignored
//
// The network reports on any thread: reports are queued and handled in the next frame.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/ad_sdk.h"
#include "platform/engine/singleton.h"

namespace Tessary::Glyphfall {

class SecondNetworkAds : public SingletonComponent<SecondNetworkAds>, public SecondNetworkListener {
public:
    static constexpr const char* kTokenSetting = "second_network_token";
    static constexpr const char* kZoneSetting = "second_network_zone";

    std::string Token;      // GUID, 8-4-4-4-12 hexadecimal
    std::string RewZoneId;  // GUID
    std::function<void()> OnReward;
    std::function<void()> NotLoaded;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void LoadAd();
    void ShowAd();

    // The names logged for the load-error statuses.
    static std::string StatusName(int status);
    static bool IsGuid(const std::string& text);

    // SecondNetworkListener: any thread.
    void OnLoadReady(const std::string& zoneId, const std::string& verifyToken) override;
    void OnLoadError(const std::string& zoneId, int status) override;
    void OnAdResult(int result, const std::string& token) override;
    void OnRewardReady(const std::string& rewardText) override;

private:
    struct Posted {
        enum class What { LoadReady, LoadError, Result } what;
        std::string zone, token;
        int code = 0;
    };
    void Handle(const Posted& report);

    std::mutex mutex_;
    std::vector<Posted> posted_;
};

}  // namespace Tessary::Glyphfall
