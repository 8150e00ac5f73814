/*
 * Runs a rewarded video from load to reward, and moves the network's reports from whatever thread
 * they arrive on to the frame update. The listener methods only append to a queue under a mutex;
 * Update empties it and Handle acts on each report. A ready ad is shown straight away, and its
 * result comes back through the same queue before a callback runs.
 */
#include "online/second_network_ads.h"

#include <cctype>
#include <iterator>

#include "platform/base/log.h"

namespace Tessary::Glyphfall {

std::string SecondNetworkAds::StatusName(int status) {
    static constexpr const char* kNames[] = {"NO INTERNET ACCSSES", "APP NOT FOUND",     "AD UNIT DISABLED",
                                             "AD UNIT NOT FOUND",   "AD UNIT NOT READY", "INTERNAL ERROR",
                                             "NO AD READY"};
    // Codes 0 to 6 index the table; anything else keeps its number, so 7 gives "STATUS 7" and -1
    // gives "STATUS -1".
    if (status >= 0 && status < static_cast<int>(std::size(kNames))) return kNames[status];
    return "STATUS " + std::to_string(status);
}

bool SecondNetworkAds::IsGuid(const std::string& text) {
    // 32 hexadecimal digits and 4 dashes make 36 characters.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // The cast matters: isxdigit is undefined for a negative char, which a non-ASCII byte can
        // be.
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

void SecondNetworkAds::Start() {
    // A malformed id is only logged; initialisation goes ahead with it.
    if (!IsGuid(Token)) Log::Warning("[SecondNetworkAds] The token is not a GUID");
    if (!IsGuid(RewZoneId)) Log::Warning("[SecondNetworkAds] The rewarded zone id is not a GUID");
    SecondNetwork& network = SecondNetwork::Current();
    network.Initialise(Token);
    network.SetListener(this);
    Log::Info("[SecondNetworkAds] Initialised: {}", network.IsInitialised() ? "yes" : "not yet");
}

void SecondNetworkAds::OnDestroy() {
    // The listener goes first, so that reports stop being directed here before the queue is
    // emptied.
    SecondNetwork::Current().SetListener(nullptr);
    std::lock_guard lock(mutex_);
    posted_.clear();
}

void SecondNetworkAds::LoadAd() {
    SecondNetwork& network = SecondNetwork::Current();
    // Set again on each load, so results come here even if the listener was changed since Start.
    network.SetListener(this);
    network.Load(RewZoneId);
}

void SecondNetworkAds::ShowAd() { SecondNetwork::Current().Show(RewZoneId); }

void SecondNetworkAds::OnLoadReady(const std::string& zoneId, const std::string& verifyToken) {
    std::lock_guard lock(mutex_);
    posted_.push_back({Posted::What::LoadReady, zoneId, verifyToken, 0});
}

void SecondNetworkAds::OnLoadError(const std::string& zoneId, int status) {
    std::lock_guard lock(mutex_);
    posted_.push_back({Posted::What::LoadError, zoneId, {}, status});
}

void SecondNetworkAds::OnAdResult(int result, const std::string& token) {
    std::lock_guard lock(mutex_);
    posted_.push_back({Posted::What::Result, {}, token, result});
}

void SecondNetworkAds::OnRewardReady(const std::string&) {}

void SecondNetworkAds::Update() {
    std::vector<Posted> reports;
    {
        std::lock_guard lock(mutex_);
        // Swapping keeps the lock short and lets Handle run without it. A report raised from
        // inside Show or a callback can then take the mutex, and waits for the next Update.
        reports.swap(posted_);
    }
    for (const Posted& report : reports) Handle(report);
}

void SecondNetworkAds::Handle(const Posted& report) {
    switch (report.what) {
        case Posted::What::LoadReady:
            // The verify token proves the view to the network's server: only its start is logged.
            Log::Info("[SecondNetworkAds] Ad ready on zone {} (verify token {}…)", report.zone, report.token.substr(0, 4));
            ShowAd();
            return;
        case Posted::What::LoadError:
            Log::Warning("[SecondNetworkAds] No ad on zone {}: {}", report.zone, StatusName(report.code));
            if (NotLoaded) NotLoaded();
            return;
        case Posted::What::Result:
            // Negative codes pass this test and so end in NotLoaded.
            if (report.code > 10) return;
            if (report.code == 7) {
                if (OnReward) OnReward();
            } else if (NotLoaded) {
                NotLoaded();
            }
            return;
    }
}

}  // namespace Tessary::Glyphfall
