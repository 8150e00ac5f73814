/*
 * Both fakes turn calls from the game into lines of text in a log, which a test reads back through
 * Calls. Nothing here invokes a listener: a test fetches the registered pointer with Listener and
 * calls it, after the lock has been released, so a report may call back into the fake without
 * deadlock. In the mediation fake, SetLoaded and refuseShow decide the answers to IsLoaded,
 * CanShow and Show. The second network keeps no load state and logs whatever zone it is given.
 */
#pragma once
// Recording stand-ins for both ad networks: each call is logged, a test decides what is loaded
// and sends the reports itself (from any thread, as the real networks may).

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/device/ad_sdk.h"

namespace Tessary {

class FakeMediationAds final : public MediationAds {
public:
    void Initialise(const std::string& appKey, bool consent) override {
        // Consent adds a suffix, so key "k" logs "init k consent" with it and "init k" without.
        Record("init " + appKey + (consent ? " consent" : ""));
    }
    void Cache(AdKind kind) override { Record("cache " + Name(kind)); }
    bool IsLoaded(AdKind kind) const override {
        std::lock_guard lock(mutex_);
        return loaded_.count(kind) > 0;
    }
    // Refusal is separate from loading: with refuseShow set, a loaded kind still reports IsLoaded
    // true but cannot be shown.
    bool CanShow(AdKind kind) const override { return IsLoaded(kind) && !refuseShow; }
    bool Show(AdKind kind) override {
        // The attempt is logged even when it is then refused. Record must drop the lock before
        // CanShow takes it again, since std::mutex is not recursive. A successful show leaves the
        // kind loaded until SetLoaded clears it.
        Record("show " + Name(kind));
        return CanShow(kind);
    }
    bool ShowBannerView(AdVerticalPosition, AdHorizontalPosition, const std::string& placement) override {
        Record("banner " + placement);
        bannerVisible_ = true;
        return true;
    }
    void HideBannerView() override {
        Record("hide banner");
        bannerVisible_ = false;
    }
    bool BannerVisible() const override { return bannerVisible_; }
    void SetRewardedVideoListener(RewardedVideoListener* listener) override {
        std::lock_guard lock(mutex_);
        listener_ = listener;
    }

    void SetLoaded(AdKind kind, bool loaded) {
        std::lock_guard lock(mutex_);
        if (loaded) loaded_.insert(kind);
        else loaded_.erase(kind);
    }
    RewardedVideoListener* Listener() const {
        std::lock_guard lock(mutex_);
        return listener_;
    }
    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int Count(const std::string& call) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        // Whole entries are compared, so "show banner" does not count "show banner_view".
        for (const auto& c : calls_) n += c == call ? 1 : 0;
        return n;
    }

    static std::string Name(AdKind kind) {
        switch (kind) {
            case AdKind::Interstitial: return "interstitial";
            case AdKind::Banner: return "banner";
            case AdKind::BannerView: return "banner_view";
            case AdKind::RewardedVideo: return "rewarded_video";
            case AdKind::MediumRectangle: return "medium_rectangle";
        }
        return "?";
    }

    bool refuseShow = false;

private:
    void Record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex mutex_;
    std::set<AdKind> loaded_;
    std::vector<std::string> calls_;
    // Not owned: whoever registers a listener must keep it alive while a test may still report
    // through it.
    RewardedVideoListener* listener_ = nullptr;
    bool bannerVisible_ = false;
};

class FakeSecondNetwork final : public SecondNetwork {
public:
    void Initialise(const std::string& token) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("init " + token);
        // Takes effect within the call, so IsInitialised is true at once, without any report to
        // the listener.
        initialised_ = true;
    }
    bool IsInitialised() const override { return initialised_; }
    void Load(const std::string& zoneId) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("load " + zoneId);
    }
    void Show(const std::string& zoneId) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("show " + zoneId);
    }
    void SetListener(SecondNetworkListener* listener) override {
        std::lock_guard lock(mutex_);
        listener_ = listener;
    }
    SecondNetworkListener* Listener() const {
        std::lock_guard lock(mutex_);
        return listener_;
    }
    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    SecondNetworkListener* listener_ = nullptr;
    bool initialised_ = false;
};

}  // namespace Tessary
