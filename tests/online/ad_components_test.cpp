// The game's ad rules over the recording network: when the banner and the interstitials are
// asked for, and the second network's reports, sent from another thread as its SDK would.

#include <gtest/gtest.h>

#include <thread>

#include "online/ad_components.h"
#include "online/second_network_ads.h"
#include "platform/preferences.h"
#include "support/fake_ads.h"
#include "ui/screen_fixture.h"

namespace Tessary::Testing {
namespace {

using namespace Tessary::Glyphfall;

// Swaps both ad networks for recording ones and keeps plain pointers to them, so that the tests
// can set what is loaded and count what was asked for.
class AdComponentsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        auto fake = std::make_unique<FakeMediationAds>();
        // Taken before the move, since Install() takes over ownership. The pointer is good until
        // the next Install() of that kind.
        ads = fake.get();
        MediationAds::Install(std::move(fake));
        auto second = std::make_unique<FakeSecondNetwork>();
        network = second.get();
        SecondNetwork::Install(std::move(second));
        // Static, so an earlier test may have cleared it; each test begins like the first start of
        // a run.
        BannerAds::firstRun = true;
    }
    void TearDown() override {
        // The scene goes first, while the networks its components talk to are still there. The new
        // fakes then drop everything this test recorded.
        ScreenTest::TearDown();
        MediationAds::Install(std::make_unique<FakeMediationAds>());
        SecondNetwork::Install(std::make_unique<FakeSecondNetwork>());
    }

    // A scene with the game manager at `lastCompleted`, two screens, the popup manager and the
    // ad components, settled for one frame.
    void Build(int lastCompleted, bool removed, int timedAfterSecs = 0) {
        // The purchase and the timer setting are in place before the ad components are built, so
        // their first frame already works with them. The step at the end gives that frame.
        game = &MakeGameManager(40, lastCompleted);
        if (removed) game->RemoveAds();
        screens = &MakeScreenManager({&MakeScreen("main"), &MakeScreen("game")});
        popups = &MakePopupManager({});
        Settings::Global().ApplyOverride("interstitial_after_seconds=" + std::to_string(timedAfterSecs));
        BuildAdComponents(*canvas);
        Engine::Step(Engine::kHeadlessStep);
    }

    FakeMediationAds* ads = nullptr;
    FakeSecondNetwork* network = nullptr;
    GameManager* game = nullptr;
    ScreenManager* screens = nullptr;
    PopupManager* popups = nullptr;
};

// At least five calls: the start itself, which must come first, and one caching request for each
// of the four kinds.
TEST_F(AdComponentsTest, StartInitialisesWithConsentAndCachesEveryKind) {
    Settings::Global().ApplyOverride("ads_app_key=" + std::string(48, 'a'));
    ads->SetLoaded(AdKind::BannerView, true);
    Build(0, false);
    const auto calls = ads->Calls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "init " + std::string(48, 'a') + " consent");
    for (const char* kind : {"rewarded_video", "banner_view", "banner", "interstitial"})
        EXPECT_EQ(ads->Count(std::string("cache ") + kind), 1) << kind;
}

// The cases separate the rules: 12 and 15 are multiples of three and show an ad, 10, 11 and 13 are
// not and show none. 3 is a multiple too but the level is still too low, and 12 with ads removed
// shows none.
TEST_F(AdComponentsTest, LevelCompleteInterstitialFollowsTheLevelAndTheRemovedFlag) {
    struct Case {
        int lastCompleted;
        bool removed;
        bool shown;
    };
    for (const Case c : {Case{10, false, false}, Case{11, false, false}, Case{12, false, true}, Case{13, false, false},
                         Case{15, false, true}, Case{12, true, false}, Case{3, false, false}}) {
        SCOPED_TRACE(testing::Message() << "level " << c.lastCompleted << (c.removed ? " removed" : ""));
        // Each case plays in a new engine with a new fake, so its counts start at zero. The old
        // fake is gone after Install(), so the pointer is taken again.
        Engine::Shutdown();
        MediationAds::Install(std::make_unique<FakeMediationAds>());
        ads = static_cast<FakeMediationAds*>(&MediationAds::Current());
        ads->SetLoaded(AdKind::Interstitial, true);
        // RemoveAds() may leave its mark in the preferences, which outlive the engine; without
        // this the case after the purchase would not test the level rule.
        Preferences::Default().SetInt("remove_ads", 0);
        // The shutdown took the old canvas with it, and Build() attaches the ad components to this
        // one.
        canvas = &Object::Create("Canvas");
        Build(c.lastCompleted, c.removed);
        // A real popup opening is not the level-complete view.
        Popup& other = MakePopup("OtherPopup");
        popups->OnPopupShow.Invoke(&other);
        EXPECT_EQ(ads->Count("show interstitial"), 0);
        screens->Show("game");
        // A null popup is how the level-complete card is announced; the ad only becomes due here
        // and waits until the player leaves.
        popups->OnPopupShow.Invoke(nullptr);
        EXPECT_EQ(ads->Count("show interstitial"), 0) << "not over the solved picture";
        // The player leaves the card: home here (the next level's set-up is the other way).
        screens->Show("main");
        EXPECT_EQ(ads->Count("show interstitial"), c.shown ? 1 : 0);
    }
}

TEST_F(AdComponentsTest, TheLevelsInterstitialShowsWhenThePlayerGoesOnToTheNextLevel) {
    ads->SetLoaded(AdKind::Interstitial, true);
    Build(12, false);
    screens->Show("game");
    popups->OnPopupShow.Invoke(nullptr);
    // 120 steps are about two seconds, enough to show that no timer brings the ad up over the
    // card.
    for (int i = 0; i < 120; ++i) Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(ads->Count("show interstitial"), 0) << "the card stays as long as the player looks at it";
    game->OnNextLevel.Invoke();
    EXPECT_EQ(ads->Count("show interstitial"), 1);
    // Going on again and then home are both ways of leaving a level; neither may repeat an ad that
    // has already been shown.
    game->OnNextLevel.Invoke();
    screens->Show("main");
    EXPECT_EQ(ads->Count("show interstitial"), 1) << "once";
}

TEST_F(AdComponentsTest, ATimedInterstitialDueDuringALevelWaitsForABreakAndSharesIt) {
    ads->SetLoaded(AdKind::Interstitial, true);
    // Level 12 makes the level's ad due, and one second makes the timed ad due while the game
    // screen is open.
    Build(12, false, 1);
    screens->Show("game");
    for (int i = 0; i < 120; ++i) Engine::Step(Engine::kHeadlessStep);  // 2 s: due, mid-level
    EXPECT_EQ(ads->Count("show interstitial"), 0);
    popups->OnPopupShow.Invoke(nullptr);  // the level's end: the card is up
    EXPECT_EQ(ads->Count("show interstitial"), 0);
    game->OnNextLevel.Invoke();  // both were due: one ad at this break
    EXPECT_EQ(ads->Count("show interstitial"), 1);
    // Another break right afterwards shows nothing, so the single ad settled both claims.
    screens->Show("main");
    EXPECT_EQ(ads->Count("show interstitial"), 1);

    // Falling due away from a level (the main screen), it shows at once.
    Engine::Shutdown();
    // A new fake, so the count below belongs to the second half alone.
    MediationAds::Install(std::make_unique<FakeMediationAds>());
    ads = static_cast<FakeMediationAds*>(&MediationAds::Current());
    ads->SetLoaded(AdKind::Interstitial, true);
    canvas = &Object::Create("Canvas");
    Build(12, false, 1);
    for (int i = 0; i < 120; ++i) Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(ads->Count("show interstitial"), 1);
}

TEST_F(AdComponentsTest, NoInterstitialIsShownWhenNoneIsLoaded) {
    // Nothing is marked as loaded, although both reasons for an ad apply: the card after level 12
    // and a timer of one second, passed by 90 steps.
    Build(12, false, 1);
    popups->OnPopupShow.Invoke(nullptr);
    for (int i = 0; i < 90; ++i) Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(ads->Count("show interstitial"), 0);
}

TEST_F(AdComponentsTest, BannerOnTheFirstStartAndEverySwitchAboveLevelTen) {
    ads->SetLoaded(AdKind::BannerView, true);
    Build(10, false);
    // The switch to the game screen is the moment a banner could be asked for; at level 10 it is
    // not.
    screens->Show("game");
    EXPECT_EQ(ads->Count("banner "), 0);  // level 10: no banner

    // Changed with the components already running, so the level has to be read at each switch and
    // not once at the start.
    game->SetLastCompletedLevel(12);
    screens->Show("main");
    screens->Show("game");
    // Two switches, two requests: one for "main" and one for "game".
    EXPECT_EQ(ads->Count("banner "), 2);
    EXPECT_TRUE(ads->BannerVisible());

    // Bought away: gone at once, and no later switch brings it back.
    game->RemoveAds();
    EXPECT_FALSE(ads->BannerVisible());
    screens->Show("main");
    screens->Show("game");
    // Still two: the switches after the purchase do not even ask.
    EXPECT_EQ(ads->Count("banner "), 2);
    EXPECT_FALSE(ads->BannerVisible());
}

TEST_F(AdComponentsTest, OnlyTheFirstStartOfARunAsksForTheBanner) {
    ads->SetLoaded(AdKind::BannerView, true);
    Build(12, false);
    // The one request comes from the start, since no screen has been switched yet.
    EXPECT_EQ(ads->Count("banner "), 1);
    // The start clears the flag, and as it is static it stays cleared when the scene is loaded
    // again.
    EXPECT_FALSE(BannerAds::firstRun);
    // The scene loaded again (a language switch): its new banner component does not ask.
    Object::Create("MoreAds").AddComponent<BannerAds>();
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(ads->Count("banner "), 1);
}

TEST_F(AdComponentsTest, TimedInterstitialComesOnceAfterItsSecondsEvenWithAdsRemoved) {
    ads->SetLoaded(AdKind::Interstitial, true);
    // The ads are bought away here, yet the timed ad is still expected; the purchase only holds
    // back the ad tied to a level.
    Build(12, true, 2);
    for (int i = 0; i < 100; ++i) Engine::Step(Engine::kHeadlessStep);  // 1.7 s
    EXPECT_EQ(ads->Count("show interstitial"), 0);
    // 300 steps in all make about five seconds, well past the two set, so a timer that fired
    // repeatedly would show a second ad.
    for (int i = 0; i < 200; ++i) Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(ads->Count("show interstitial"), 1);
}

TEST_F(AdComponentsTest, TimedInterstitialWaitsForLevelEleven) {
    ads->SetLoaded(AdKind::Interstitial, true);
    // With level 10 completed the one-second timer brings nothing, even after two seconds.
    Build(10, false, 1);
    for (int i = 0; i < 120; ++i) Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(ads->Count("show interstitial"), 0);
}

// Adds counters for the two outcomes the game listens to, a reward and no ad, and a way to report
// as the network's SDK does.
class SecondNetworkAdsTest : public AdComponentsTest {
protected:
    // Builds the scene and then connects the counters. The handlers refer to this fixture, which
    // outlives the scene.
    SecondNetworkAds& Second() {
        Build(0, false);
        SecondNetworkAds* second = SecondNetworkAds::Instance();
        second->OnReward = [this] { ++rewards; };
        second->NotLoaded = [this] { ++notLoaded; };
        return *second;
    }
    // A report from the network's own thread, then one frame to take it.
    void FromAnotherThread(const std::function<void(SecondNetworkListener&)>& report) {
        SecondNetworkListener* listener = network->Listener();
        ASSERT_NE(listener, nullptr);
        std::thread([&] { report(*listener); }).join();
        Engine::Step(Engine::kHeadlessStep);
    }
    int rewards = 0, notLoaded = 0;
};

TEST_F(SecondNetworkAdsTest, LoadErrorsLogTheirStatusNames) {
    SecondNetworkAds& second = Second();
    struct Case {
        int status;
        const char* name;
    };
    int expectedNotLoaded = 0;
    for (const Case c : {Case{0, "NO INTERNET ACCSSES"}, Case{1, "APP NOT FOUND"}, Case{2, "AD UNIT DISABLED"},
                         Case{3, "AD UNIT NOT FOUND"}, Case{4, "AD UNIT NOT READY"}, Case{5, "INTERNAL ERROR"},
                         Case{6, "NO AD READY"}}) {
        // A new capture for each case, so a name logged earlier cannot satisfy this check.
        Log::Capture log;
        second.LoadAd();
        FromAnotherThread([&](SecondNetworkListener& l) { l.OnLoadError(second.RewZoneId, c.status); });
        EXPECT_TRUE(log.Contains(LogLevel::Warning, c.name)) << c.status;
        // Every failed load is told exactly once, whatever its status.
        EXPECT_EQ(notLoaded, ++expectedNotLoaded);
    }
    EXPECT_EQ(rewards, 0);
}

TEST_F(SecondNetworkAdsTest, LoadReadyShowsTheZonesAd) {
    Settings::Global().ApplyOverride("second_network_zone=0b9e4d2c-7a1f-4c3e-8d6b-5f2a9c1e7b48");
    SecondNetworkAds& second = Second();
    second.RewZoneId = "0b9e4d2c-7a1f-4c3e-8d6b-5f2a9c1e7b48";
    second.LoadAd();
    Log::Capture log;
    FromAnotherThread([&](SecondNetworkListener& l) { l.OnLoadReady(second.RewZoneId, "9f8e7d6c5b4a"); });
    // The show request follows the ready report by itself; the test asks only for the load.
    const auto calls = network->Calls();
    EXPECT_EQ(calls.back(), "show " + second.RewZoneId);
    EXPECT_TRUE(log.Contains(second.RewZoneId));
    EXPECT_FALSE(log.Contains("9f8e7d6c5b4a"));  // the proof of the view stays out of the log
}

// Of these results only 7 pays. 0, 5, 8 and 10 count as no ad, while 11 and the unknown 42 change
// neither counter.
TEST_F(SecondNetworkAdsTest, OnlyAFullViewRewards) {
    Second();
    struct Case {
        int result;
        int rewards, notLoaded;
    };
    for (const Case c : {Case{7, 1, 0}, Case{8, 0, 1}, Case{0, 0, 1}, Case{5, 0, 1}, Case{10, 0, 1}, Case{11, 0, 0},
                         Case{42, 0, 0}}) {
        rewards = notLoaded = 0;
        FromAnotherThread([&](SecondNetworkListener& l) { l.OnAdResult(c.result, "t"); });
        EXPECT_EQ(rewards, c.rewards) << c.result;
        EXPECT_EQ(notLoaded, c.notLoaded) << c.result;
    }
    // The counters are both 0 after the last case, so the sum shows that this report alone pays
    // nothing.
    FromAnotherThread([&](SecondNetworkListener& l) { l.OnRewardReady("100 coins"); });
    EXPECT_EQ(rewards + notLoaded, 0);
}

TEST_F(SecondNetworkAdsTest, AResultWithNobodyListeningIsDroppedNotPaidLater) {
    SecondNetworkAds& second = Second();
    // Handlers may be empty; a report must then pass without a call and without being kept.
    second.OnReward = nullptr;
    second.NotLoaded = nullptr;
    Log::Capture log;
    FromAnotherThread([&](SecondNetworkListener& l) { l.OnAdResult(7, "t"); });
    FromAnotherThread([&](SecondNetworkListener& l) { l.OnLoadError("z", 6); });
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "NO AD READY")) << "still taken and logged";
    // Listening again: the old view is not paid on the next frames.
    second.OnReward = [this] { ++rewards; };
    second.NotLoaded = [this] { ++notLoaded; };
    // Several frames, so a result held back for a later listener would have time to arrive.
    Engine::StepFrames(3);
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(notLoaded, 0);
    // A new result is paid again, and exactly once, so dropping the old one did not stop the
    // reports.
    FromAnotherThread([&](SecondNetworkListener& l) { l.OnAdResult(7, "t"); });
    EXPECT_EQ(rewards, 1);
}

}  // namespace
}  // namespace Tessary::Testing
