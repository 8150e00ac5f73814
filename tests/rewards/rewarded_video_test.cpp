// Rewarded videos: the request, the reports from the network's own thread, the grant and the
// offers that follow the daily gift and the store.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "lang/language_manager.h"
#include "online/config_helper.h"
#include "platform/animator.h"
#include "rewards/not_enough_coins_popup.h"
#include "rewards/rewarded_video_ads.h"
#include "rewards/shop_close_rew_pop.h"
#include "support/fake_ads.h"
#include "support/http_test_server.h"
#include "ui/screen_fixture.h"

namespace Tessary::Testing {
namespace {

using Glyphfall::GameLanguage;
using Glyphfall::LanguageManager;
using Glyphfall::RewardedVideoAds;

// Each test plays the ad network's part: it sets what the fake has loaded, asks for a video, sends
// reports through Report() and then steps the engine, because reports take effect in a frame and
// not in the call itself. The popups are registered under string keys, so the code under test
// opens them by key while the tests read their state through the pointers kept here.
class RewardedVideoTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        auto fake = std::make_unique<FakeMediationAds>();
        // The raw pointer has to be taken before the move below hands the fake to MediationAds. It
        // is good until TearDown installs nullptr.
        ads = fake.get();
        MediationAds::Install(std::move(fake));
        game = &MakeGameManager(50, 3);
        // The two amounts differ so that a test can tell from the coins gained which of them was
        // paid.
        game->watchAdReward = 30;
        game->watchForeignAdReward = 20;
        granted = &MakePopup("RewardAdGrantedPopup");
        daily = &MakePopup("RewardedDailyPopup");
        dailyVideo = &MakePopup("DailyVideoPopup");
        freeCoin = &MakePopup("FreeCoinPopup");
        dailyGift = &MakePopup("DailyGiftPopup");
        store = &MakePopup("StorePopup");
        MakePopupManager({{"reward_ad_granted", granted},
                          {"rewarded_daily", daily},
                          {"daily_video", dailyVideo},
                          {"free_coin", freeCoin},
                          {"daily_gift", dailyGift},
                          {"store", store}});
        Object& busyObject = canvas->CreateChild("Busy");
        busy = &busyObject.AddComponent<Animator>();
        // The clips change nothing on the object; they only give the indicator a 0.2 second Show
        // and Hide to play.
        busy->AddClip("Show", 0.2f, [](Object&, float) {});
        busy->AddClip("Hide", 0.2f, [](Object&, float) {});
        // It starts inactive, so finding it active later proves that a request for a video turned
        // it on.
        busyObject.SetActive(false);
        video = &canvas->CreateChild("RewardedVideoAds").AddComponent<RewardedVideoAds>();
        video->BusyIndicator = busy;
        // The component registers itself as the network's listener when it starts. Without these
        // frames Listener() would still be null when the first report is sent.
        Engine::StepFrames(2);
    }
    // The base tears down first, while the fake is still installed, so components leaving the
    // scene can still unregister from it. The settings are global and would carry a market
    // override into the next test.
    void TearDown() override {
        ScreenTest::TearDown();
        MediationAds::Install(nullptr);
        Settings::Global().Clear();
    }

    // The network reports from a thread of its own, as a real one may.
    void Report(std::function<void(RewardedVideoListener&)> report) {
        RewardedVideoListener* listener = ads->Listener();
        ASSERT_NE(listener, nullptr);
        // Joining at once means the report has returned before the test reads anything, so there
        // is no race in the test itself. Whatever is still unchanged afterwards is waiting for the
        // main thread's next frame.
        std::thread([&] { report(*listener); }).join();
    }
    // Sends the three reports in order with no frame between them, so the component has to cope
    // with all of them arriving before its next update. Only the closing report carries toTheEnd;
    // the finished report is sent even for a video closed early.
    void WatchVideo(bool toTheEnd) {
        ads->SetLoaded(AdKind::RewardedVideo, true);
        video->ShowRewardedVideo();
        ASSERT_TRUE(busy->GetObject().activeSelf());
        Report([toTheEnd](RewardedVideoListener& l) {
            l.OnRewardedVideoShown();
            l.OnRewardedVideoFinished(1, "coins");
            l.OnRewardedVideoClosed(toTheEnd);
        });
    }

    // Opens and closes the store `times` times; how many closings the free-coin offer followed.
    int CloseStore(int times) {
        // A turn lasts 1.2 seconds of engine time: 0.4 after showing the store, 0.4 after hiding
        // it for the offer to come up, and 0.4 after hiding the offer.
        int offered = 0;
        for (int i = 0; i < times; ++i) {
            store->Show();
            Engine::StepSeconds(0.4f);
            store->Hide(true);
            Engine::StepSeconds(0.4f);
            if (freeCoin->IsShowing()) ++offered;
            // The offer must be down before the next turn, or one left open would be counted again
            // and could hold back the next one.
            freeCoin->Hide(true);
            Engine::StepSeconds(0.4f);
        }
        return offered;
    }

    FakeMediationAds* ads = nullptr;
    Glyphfall::GameManager* game = nullptr;
    Glyphfall::Popup *granted = nullptr, *daily = nullptr, *dailyVideo = nullptr, *freeCoin = nullptr,
                     *dailyGift = nullptr, *store = nullptr;
    Animator* busy = nullptr;
    RewardedVideoAds* video = nullptr;
};

TEST_F(RewardedVideoTest, AVideoWatchedToTheEndPaysOnTheMainThreadInTheNextFrame) {
    const int coins = game->NumCoins();
    WatchVideo(true);
    // Nothing has changed yet: the report only set flags.
    EXPECT_EQ(game->NumCoins(), coins);
    EXPECT_TRUE(busy->GetObject().activeSelf());
    Engine::Step(Engine::kHeadlessStep);
    // The gain is the game manager's watchAdReward of 30, not the amount of 1 that the network
    // named in its finished report.
    EXPECT_EQ(game->NumCoins(), coins + 30);
    EXPECT_TRUE(granted->IsShowing());
    EXPECT_FALSE(busy->GetObject().activeSelf());
    EXPECT_EQ(ads->Count("show rewarded_video"), 1);
}

// The finished report arrives here as well, so this pins down that the flag of the closing report
// alone decides whether coins are paid.
TEST_F(RewardedVideoTest, AVideoClosedEarlyGrantsNothingAndTheBusyIndicatorGoes) {
    const int coins = game->NumCoins();
    WatchVideo(false);
    Engine::StepFrames(3);
    EXPECT_EQ(game->NumCoins(), coins);
    EXPECT_FALSE(granted->IsShowing());
    EXPECT_FALSE(busy->GetObject().activeSelf());
}

TEST_F(RewardedVideoTest, NoVideoToShowTakesTheBusyIndicatorDownAtOnce) {
    for (bool refuse : {false, true}) {
        // One flag drives two cases: with false no video is loaded, with true a video is loaded
        // but the network refuses to show it. No frame is stepped before the check, so the
        // indicator has to go within the call.
        ads->SetLoaded(AdKind::RewardedVideo, refuse);
        ads->refuseShow = refuse;
        video->ShowRewardedVideo();
        EXPECT_FALSE(busy->GetObject().activeSelf()) << refuse;
    }
    EXPECT_EQ(ads->Count("show rewarded_video"), 0);
    // Every other report takes it down too, without paying.
    const int coins = game->NumCoins();
    // Lambdas without captures convert to plain function pointers, which lets one vector hold all
    // four reports.
    for (auto report : std::vector<void (*)(RewardedVideoListener&)>{
             [](RewardedVideoListener& l) { l.OnRewardedVideoFailedToLoad(); },
             [](RewardedVideoListener& l) { l.OnRewardedVideoShowFailed(); },
             [](RewardedVideoListener& l) { l.OnRewardedVideoClicked(); },
             [](RewardedVideoListener& l) { l.OnRewardedVideoExpired(); }}) {
        // No video was requested in this loop, so the indicator is turned on by hand to give the
        // report something to take down.
        busy->GetObject().SetActive(true);
        Report(report);
        Engine::Step(Engine::kHeadlessStep);
        EXPECT_FALSE(busy->GetObject().activeSelf());
    }
    EXPECT_EQ(game->NumCoins(), coins);
}

// The lower amount of 20 needs all three conditions together: the google_play market, Persian, and
// a video from mediation. Each of the other rows changes exactly one of them and gets 30.
TEST_F(RewardedVideoTest, TheAmountFollowsTheStoreTheLanguageAndTheNetwork) {
    struct Case {
        const char* market;
        GameLanguage language;
        bool mediation;
        int amount;
    };
    for (const Case c : {Case{"google_play", GameLanguage::Persian, true, 20},
                         Case{"google_play", GameLanguage::Arabic, true, 30},
                         Case{"google_play", GameLanguage::Persian, false, 30},
                         Case{"cafe_bazaar", GameLanguage::Persian, true, 30}}) {
        Settings::Global().ApplyOverride(std::string("market=") + c.market);
        LanguageManager::CurrentLanguage = c.language;
        // Read afresh for each row, since the grants add up: after the first two rows the player
        // already has 50 more than at the start.
        const int coins = game->NumCoins();
        video->GetGiftToUser(c.mediation);
        EXPECT_EQ(game->NumCoins() - coins, c.amount) << c.market << " " << static_cast<int>(c.language);
        // The granted popup is closed and given time to go, so that the next row starts with it
        // down.
        granted->Hide(false);
        Engine::StepSeconds(0.5f);
    }
    // The language is static and outlives the fixture. Setting it here keeps the Arabic row from
    // leaking into later tests even if the rows are reordered.
    LanguageManager::CurrentLanguage = GameLanguage::Persian;
}

TEST_F(RewardedVideoTest, TheDailyVideoOpensItsOwnRewardOnceAndPaysNoVideoCoins) {
    // Only the first closing of the daily gift in a run offers the video, whatever the case
    // of its name.
    dailyGift->GetObject().SetName("dailygiftpopup");
    for (int i = 0; i < 2; ++i) {
        dailyGift->Show();
        Engine::StepSeconds(0.5f);
        dailyGift->Hide(false);
        Engine::StepSeconds(0.5f);
        EXPECT_EQ(dailyVideo->IsShowing(), i == 0);
        dailyVideo->Hide(false);
        Engine::StepSeconds(0.5f);
    }
    const int coins = game->NumCoins();
    ads->SetLoaded(AdKind::RewardedVideo, true);
    video->ShowDailyRewardedVideo();
    // The closing report alone is enough for the reward; neither the shown nor the finished report
    // has to come first.
    Report([](RewardedVideoListener& l) { l.OnRewardedVideoClosed(true); });
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_TRUE(daily->IsShowing());
    EXPECT_FALSE(granted->IsShowing());
    EXPECT_EQ(game->NumCoins(), coins);
    // The mark is used up with the reward. Were it left set, the next ordinary video would open
    // the daily popup instead of paying coins.
    EXPECT_FALSE(video->isDailyReward);
}

TEST_F(RewardedVideoTest, TwentyOneStoreClosingsOfferFreeCoinsTwentyTimes) {
    auto& offer = canvas->CreateChild("ShopCloseRewPop").AddComponent<Glyphfall::ShopCloseRewPop>();
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(offer.askForAdsCount, 20);
    const int offered = CloseStore(21);
    // The count starts at 20 and reaches 0 with the twentieth offer; the twenty-first closing
    // brings no offer and leaves it at -1, the value checked below.
    EXPECT_EQ(offered, 20);
    // Other popups closing do not count.
    dailyVideo->Show();
    Engine::StepSeconds(0.4f);
    dailyVideo->Hide(true);
    EXPECT_EQ(offer.askForAdsCount, -1);
}

TEST_F(RewardedVideoTest, TheRemoteConfigurationSetsHowOftenTheStoreOffersFreeCoins) {
    HttpTestServer server;
    server->Get("/config.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"RewardedCounts": 2})", "application/json");
    });
    server.Start();
    auto& config = canvas->CreateChild("ConfigHelper").AddComponent<Glyphfall::ConfigHelper>();
    config.ServerName = server.Url("/config.json");
    // The document is waited for before the offer component exists, so the component finds the
    // count of 2 ready when it starts. Of three closings the third then goes without an offer.
    ASSERT_TRUE(StepUntilRealtime([&] { return config.isLoaded; }));
    canvas->CreateChild("ShopCloseRewPop").AddComponent<Glyphfall::ShopCloseRewPop>();
    Engine::Step(Engine::kHeadlessStep);
    const int offered = CloseStore(3);
    EXPECT_EQ(offered, 2);
}

// As in a run's first scene: the configuration and the offer start in the same frame, and the
// document comes afterwards (here: after one closing of the store).
TEST_F(RewardedVideoTest, TheRemoteCountAppliesOnceTheDocumentArrivesAfterTheOfferStarted) {
    HttpTestServer server;
    // Holds back the answer. The handler runs on the server's thread while the test sets the flag,
    // hence the atomic, and it loops until the flag is true.
    std::atomic<bool> release{false};
    server->Get("/config.json", [&](const httplib::Request&, httplib::Response& res) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.set_content(R"({"RewardedCounts": 3})", "application/json");
    });
    server.Start();
    auto& config = canvas->CreateChild("ConfigHelper").AddComponent<Glyphfall::ConfigHelper>();
    config.ServerName = server.Url("/config.json");
    auto& offer = canvas->CreateChild("ShopCloseRewPop").AddComponent<Glyphfall::ShopCloseRewPop>();
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(offer.askForAdsCount, 20) << "the default until the document is read";
    EXPECT_EQ(CloseStore(1), 1);

    release = true;
    ASSERT_TRUE(StepUntilRealtime([&] { return config.isLoaded; }));
    // The document's count covers the whole run, so offers already made are taken off: 3 - 1 = 2.
    // Of the four closings that follow, only the first two bring an offer.
    EXPECT_EQ(offer.askForAdsCount, 2) << "three in the run, one already offered";
    EXPECT_EQ(CloseStore(4), 2);
}

TEST_F(RewardedVideoTest, NotEnoughCoinsOffersTheVideoWhenLoadedAndTheStoreOnceUnlocked) {
    auto& popup = Glyphfall::BuildNotEnoughCoinsPopup(*canvas, true);
    struct Case {
        int lastCompleted;
        bool loaded;
        bool video, store;
    };
    // The video button depends only on whether a video is loaded and the store button only on
    // progress: locked with 3 levels completed, open with 6 and 12.
    for (const Case c : {Case{3, false, false, false}, Case{3, true, true, false}, Case{6, false, false, true},
                         Case{12, true, true, true}}) {
        game->SetLastCompletedLevel(c.lastCompleted);
        ads->SetLoaded(AdKind::RewardedVideo, c.loaded);
        popup.Show();
        Engine::StepSeconds(0.5f);
        EXPECT_EQ(popup.videoButton->activeSelf(), c.video) << c.lastCompleted << " " << c.loaded;
        EXPECT_EQ(popup.storeButton->activeSelf(), c.store) << c.lastCompleted << " " << c.loaded;
        EXPECT_TRUE(popup.okButton->activeSelf());
        // Whichever are offered stand one under the other without overlapping.
        const float okY = popup.okButton->transform().anchoredPosition.y;
        if (c.store) {
            EXPECT_GE(popup.storeButton->transform().anchoredPosition.y - okY, 140);
        }
        if (c.video) {
            EXPECT_GE(popup.videoButton->transform().anchoredPosition.y - okY, 140);
        }
        // The popup is closed between rows so that each row's buttons come from a new Show() with
        // that row's progress and ad state.
        popup.Hide(true);
        Engine::StepSeconds(0.5f);
    }

    // A video that loads while the popup is open is offered at once; its button plays it.
    ads->SetLoaded(AdKind::RewardedVideo, false);
    popup.Show();
    Engine::StepSeconds(0.5f);
    EXPECT_FALSE(popup.videoButton->activeSelf());
    ads->SetLoaded(AdKind::RewardedVideo, true);
    // One frame is enough because the open popup keeps checking whether a video is loaded; it is
    // not shown again here.
    Engine::Step(Engine::kHeadlessStep);
    ASSERT_TRUE(popup.videoButton->activeSelf());
    const int shows = ads->Count("show rewarded_video");
    popup.WatchVideo();
    EXPECT_FALSE(popup.IsShowing());
    EXPECT_EQ(ads->Count("show rewarded_video"), shows + 1);

    Engine::StepSeconds(0.5f);
    popup.Show();
    Engine::StepSeconds(0.5f);
    popup.OpenStore();
    EXPECT_FALSE(popup.IsShowing());
    EXPECT_TRUE(store->IsShowing());
}

TEST_F(RewardedVideoTest, AtMostOneVideoOfferFollowsTheStoreOrTheDailyGift) {
    canvas->CreateChild("ShopCloseRewPop").AddComponent<Glyphfall::ShopCloseRewPop>();
    Engine::Step(Engine::kHeadlessStep);
    // A video asked for from the store and not over yet: its closing offers no other.
    ads->SetLoaded(AdKind::RewardedVideo, true);
    store->Show();
    Engine::StepSeconds(0.4f);
    // The request is left pending, with the busy indicator up, while the store closes. That
    // pending video is what holds the free-coin offer back.
    video->ShowRewardedVideo();
    ASSERT_TRUE(busy->GetObject().activeSelf());
    store->Hide(true);
    Engine::StepSeconds(0.4f);
    EXPECT_FALSE(freeCoin->IsShowing());
    // Ends the pending video without a reward, so that the next part starts with nothing
    // outstanding.
    Report([](RewardedVideoListener& l) { l.OnRewardedVideoClosed(false); });
    Engine::StepSeconds(0.5f);
    ASSERT_FALSE(busy->GetObject().activeSelf());

    // An offer already up: the daily gift taken meanwhile adds none, and keeps its own for later.
    freeCoin->Show();
    Engine::StepSeconds(0.4f);
    dailyGift->Show();
    Engine::StepSeconds(0.4f);
    // This closing finds the free-coin offer up and is skipped without using the once-a-run daily
    // offer. The second closing, with nothing in the way, still gets it.
    dailyGift->Hide(false);
    Engine::StepSeconds(0.4f);
    EXPECT_FALSE(dailyVideo->IsShowing());
    freeCoin->Hide(true);
    Engine::StepSeconds(0.4f);
    dailyGift->Show();
    Engine::StepSeconds(0.4f);
    dailyGift->Hide(false);
    Engine::StepSeconds(0.4f);
    EXPECT_TRUE(dailyVideo->IsShowing());
    EXPECT_FALSE(freeCoin->IsShowing());
}

TEST_F(RewardedVideoTest, ThePlayerLeavingTheSceneUnregistersTheListener) {
    EXPECT_EQ(ads->Listener(), video);
    video->GetObject().Destroy();
    // Destruction completes in a frame, so the listener is checked only after a step.
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(ads->Listener(), nullptr);
    // A component that started after an older one keeps its registration when the older goes.
    auto& older = canvas->CreateChild("Older").AddComponent<RewardedVideoAds>();
    Engine::Step(Engine::kHeadlessStep);
    auto& newer = canvas->CreateChild("Newer").AddComponent<RewardedVideoAds>();
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(ads->Listener(), &newer);
    older.GetObject().Destroy();
    Engine::Step(Engine::kHeadlessStep);
    // The newer component took over the registration when it started. The older one must therefore
    // clear the listener only if it is still the one registered, or later reports would reach
    // nobody.
    EXPECT_EQ(ads->Listener(), &newer);
}

}  // namespace
}  // namespace Tessary::Testing
