// House ads against the real studio server on loopback: the inventory and pictures it serves,
// the overlays that show them, the reports that reach the listeners (from the networks' own
// thread) and the counts that reach the server. Bad inventories come from a small loopback peer.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "online/house_ads.h"
#include "online/house_ads_view.h"
#include "platform/device_services.h"
#include "platform/log.h"
#include "platform/picture_decoder.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "platform/backend_client.h"
#include "server/server_process.h"
#include "support/engine_fixture.h"
#include "support/fake_ads.h"
#include "support/game_stores.h"
#include "support/http_test_server.h"
#include "ui/screen_manager.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Testing {
namespace {

using namespace Tessary::Glyphfall;
namespace ServerTesting = Tessary::Server::Testing;

// Every report with the thread it came on.
class RecordingListener final : public RewardedVideoListener, public SecondNetworkListener {
public:
    // The overrides may run on a network's own thread. Each one turns its report into a short
    // text, so that a test can compare a whole sequence of reports with a list of strings.
    void OnRewardedVideoLoaded(bool) override { Add("loaded"); }
    void OnRewardedVideoFailedToLoad() override { Add("failed_to_load"); }
    void OnRewardedVideoShown() override { Add("shown"); }
    void OnRewardedVideoShowFailed() override { Add("show_failed"); }
    void OnRewardedVideoClicked() override { Add("clicked"); }
    void OnRewardedVideoClosed(bool finished) override { Add(finished ? "closed_finished" : "closed_early"); }
    void OnRewardedVideoFinished(double, const std::string&) override { Add("finished"); }
    void OnRewardedVideoExpired() override { Add("expired"); }
    // A missing token changes the text, so a test that looks for "load_ready zone-1" also checks
    // that a token came with it.
    void OnLoadReady(const std::string& zone, const std::string& token) override {
        Add("load_ready " + zone + (token.empty() ? " no token" : ""));
    }
    void OnLoadError(const std::string& zone, int status) override { Add("load_error " + zone + " " + std::to_string(status)); }
    void OnAdResult(int result, const std::string&) override { Add("result " + std::to_string(result)); }
    void OnRewardReady(const std::string&) override { Add("reward_ready"); }

    // Hands out a copy made under the lock, so a test can walk through it while the report thread
    // goes on adding.
    std::vector<std::string> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Takes no lock of its own, because Events does so and a std::mutex must not be locked twice
    // by one thread.
    bool Has(const std::string& e) const {
        const auto all = Events();
        return std::find(all.begin(), all.end(), e) != all.end();
    }
    // False as well when nothing was reported, so a listener that was never called cannot pass as
    // one called off the main thread.
    bool OnlyOffMain() const {
        std::lock_guard lock(mutex_);
        return !events_.empty() && !onMain_;
    }
    // Empties the list but leaves onMain_ as it is: one report on the main thread stays on record
    // for the life of the listener.
    void Clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

private:
    void Add(std::string e) {
        std::lock_guard lock(mutex_);
        onMain_ = onMain_ || std::this_thread::get_id() == main_;
        events_.push_back(std::move(e));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    // Taken when the fixture is built, which happens on the thread that runs the test and steps
    // the engine.
    std::thread::id main_ = std::this_thread::get_id();
    bool onMain_ = false;
};

// Pictures for these tests: "PIX" and anything after it is a 4 x 2 picture; nothing else decodes.
bool TestDecoder(std::span<const std::uint8_t> bytes, PixelBuffer& out) {
    if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] != 'I' || bytes[2] != 'X') return false;
    out.width = 4;
    out.height = 2;
    // Four bytes for each of the 8 pixels, 32 in all, every one 255: an opaque white picture.
    out.rgba.assign(4 * 2 * 4, 255);
    return true;
}

class HouseAdsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        stores = OpenGameStores("house-ads");
        PictureDecoder::Install(TestDecoder);
        auto services = std::make_unique<FakeDeviceServices>();
        // The plain pointer is taken before ownership moves to DeviceServices. It stays usable
        // until TearDown installs nothing in its place.
        device = services.get();
        DeviceServices::Install(std::move(services));
        // Shortens the wait for an interstitial's close button to one second, which is why the
        // tests step 1.1 seconds.
        Settings::Global().ApplyOverride("interstitial_close_seconds=1");
    }
    // The order matters. The engine ends while the networks are still installed; then the fakes
    // replace the house networks, which hold a pointer to the listener in this fixture and share
    // the core. Only after that does the fixture drop its own hold on the core, and the backend
    // client goes before the server it talks to.
    void TearDown() override {
        Engine::Shutdown();
        MediationAds::Install(std::make_unique<FakeMediationAds>());
        SecondNetwork::Install(std::make_unique<FakeSecondNetwork>());
        core.reset();
        PictureDecoder::Install(nullptr);
        DeviceServices::Install(nullptr);
        BackendClient::Install(nullptr);
        server.reset();
        // Empty when the test did not call StartServer.
        if (!folder.empty()) std::filesystem::remove_all(folder);
        CloseGameStores(stores);
    }

    void StartServer() {
        folder = ServerTesting::FreshFolder("house-ads");
        server = std::make_unique<ServerTesting::ServerProcess>(ServerTesting::SqliteBackend(), folder);
        ASSERT_TRUE(server->Start()) << server->Log();
        // The server counts ad events from a logged-in player only, as the game is.
        BackendClient::Install(std::make_unique<DesktopBackendClient>(Base() + "backend/", "glyphfall", 15.0f));
        bool loggedIn = false;
        // A refused login adds its report as a failure right away; loggedIn then stays false and
        // the wait below fails as well.
        BackendClient::Current().LoginWithCustomId("ads-viewer", true, [&](const BackendLogin&) { loggedIn = true; },
                                                   [](const BackendError& error) { ADD_FAILURE() << error.Report(); });
        ASSERT_TRUE(StepUntilRealtime([&] { return loggedIn; }, 15));
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(server->port()) + "/"; }
    // A creative whose picture is `bytes`, served by the studio role.
    void AddCreative(const std::string& id, const std::string& kind, const std::string& bytes, int seconds = 0) {
        const auto file = folder / (id + ".png");
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the admin command reads it.
        std::ofstream(file, std::ios::binary) << bytes;
        ASSERT_EQ(server->Admin({"media", "add", id + ".png", file.string()}).exitCode, 0);
        // The picture address is the place where the server offers what the media command has just
        // stored, so the media file has to be added before the ad that names it.
        std::vector<std::string> args = {"ads", "add", id, "--kind", kind, "--picture", Base() + "studio/" + id + ".png",
                                         "--link", "https://example.com/" + id};
        // Left out when 0, so the creative then gets no length from the test.
        if (seconds > 0) args.insert(args.end(), {"--seconds", std::to_string(seconds)});
        ASSERT_EQ(server->Admin(args).exitCode, 0);
    }
    // The server's counts line of a creative.
    std::string Counts(const std::string& id) const {
        const auto out = server->Admin({"ads", "list"}).out;
        // The two spaces after the id keep r1 from matching r10. The result runs from the word
        // impressions to the end of that line, as in "impressions 1  clicks 1  completed 1", and
        // is empty when the creative is not listed.
        const auto at = out.find(id + "  ");
        if (at == std::string::npos) return {};
        const auto start = out.find("impressions", at);
        return out.substr(start, out.find('\n', start) - start);
    }

    // The networks over a core reading `inventoryUrl`, a scene with the view, and the listener.
    void Networks(const std::string& inventoryUrl) {
        // Both networks share this one core, so a single inventory feeds them. The tests must have
        // added their creatives before the core loads it.
        core = std::make_shared<HouseAds>(inventoryUrl);
        MediationAds::Install(MakeHouseMediationAds(core));
        SecondNetwork::Install(MakeHouseSecondNetwork(core));
        Object& canvas = Object::Create("Canvas");
        canvas.transform().sizeDelta = {1080, 1920};
        Object& layer = canvas.CreateChild("AdLayer");
        layer.transform().StretchToParent();
        Object& screen = canvas.CreateChild("GameScreen");
        screen.transform().StretchToParent();
        Object& board = screen.CreateChild("Board");
        board.transform().anchorMin = board.transform().anchorMax = {0.5f, 1};
        board.transform().pivot = {0.5f, 1};
        // The board hangs from the top: it begins 910 below the edge and is 770 high, so it ends
        // at 1680 of 1920. The hint bar stands 40 above the bottom and is 190 high, so its top is
        // at 1690 from above, which leaves a gap of 10 that a banner has to preserve.
        board.transform().anchoredPosition = {0, -910};
        board.transform().sizeDelta = {984, 770};
        Object& hintBar = screen.CreateChild("HintBar");
        hintBar.transform().anchorMin = {0, 0};
        hintBar.transform().anchorMax = {1, 0};
        hintBar.transform().pivot = {0.5f, 0};
        hintBar.transform().sizeDelta = {0, 190};
        hintBar.transform().anchoredPosition = {0, 40};
        // Built after the hint bar, as the level-complete card is.
        overlay = &screen.CreateChild("LevelCompleteOverlay");
        overlay->transform().StretchToParent();
        // Comes after the overlay, so the banner band cannot simply be added as the last child of
        // the screen; the view has to place it below the overlay.
        view = &BuildHouseAdsView(layer, screen, board, hintBar, nullptr, true);
        // The networks get a pointer only. The listener belongs to the fixture and outlives them,
        // because TearDown replaces them first.
        MediationAds::Current().SetRewardedVideoListener(&listener);
        SecondNetwork::Current().SetListener(&listener);
    }
    MediationAds& Ads() { return MediationAds::Current(); }
    bool StepUntil(const std::function<bool()>& done) { return StepUntilRealtime(done, 15); }
    // Counts 60 frames to a second and cuts off the rest: 1.5 gives 90 frames. These frames pass
    // without waiting in real time, so anything that depends on the server or the report thread
    // needs StepUntil.
    void StepSeconds(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) Engine::Step(Engine::kHeadlessStep);
    }

    std::filesystem::path stores, folder;
    std::unique_ptr<ServerTesting::ServerProcess> server;
    std::shared_ptr<HouseAds> core;
    FakeDeviceServices* device = nullptr;
    HouseAdsView* view = nullptr;
    Object* overlay = nullptr;
    RecordingListener listener;
};

TEST_F(HouseAdsTest, TheBannerStandsUnderWhatTheScreenShowsOverItsLevel) {
    // The test looks only at the order of siblings in the scene, so no inventory has to arrive.
    Networks("http://127.0.0.1:1/ads/inventory.json");
    Object* band = view->bannerBand.get();
    ASSERT_NE(band, nullptr);
    Object* hintBar = band->parent()->Find("HintBar");
    ASSERT_NE(hintBar, nullptr);
    // A later sibling is drawn over an earlier one, so the band has to lie between the hint bar
    // and the overlay.
    EXPECT_GT(band->SiblingIndex(), hintBar->SiblingIndex());
    EXPECT_LT(band->SiblingIndex(), overlay->SiblingIndex()) << "the level-complete card is drawn over the banner";
}

TEST_F(HouseAdsTest, RewardedAdWatchedToTheEndIsCountedAndReportedOffTheMainThread) {
    StartServer();
    AddCreative("r1", "rewarded", "PIX-r1", 2);
    Networks(Base() + "ads/inventory.json");
    Ads().Initialise(std::string(48, 'a'), true);
    Ads().Cache(AdKind::RewardedVideo);
    ASSERT_TRUE(StepUntil([&] { return Ads().IsLoaded(AdKind::RewardedVideo); }));
    // The inventory holds one rewarded creative, and caching it does not make another kind
    // available.
    EXPECT_FALSE(Ads().IsLoaded(AdKind::Interstitial));
    // Waited for separately, because the report comes on another thread and may arrive after
    // IsLoaded has turned true.
    ASSERT_TRUE(StepUntil([&] { return listener.Has("loaded"); }));

    ASSERT_TRUE(Ads().CanShow(AdKind::RewardedVideo));
    ASSERT_TRUE(Ads().Show(AdKind::RewardedVideo));
    EXPECT_EQ(view->FullScreenKind(), "rewarded");
    EXPECT_EQ(view->SecondsLeft(), 2);
    // A rewarded ad has its close button from the start, unlike an interstitial; closing it early
    // brings up a question instead.
    EXPECT_TRUE(view->CloseShown());
    EXPECT_FALSE(Ads().CanShow(AdKind::RewardedVideo));  // one full-screen ad at a time

    // Both taps open the link and are reported as clicked, yet the server counts a single click
    // for this showing.
    view->PictureTapped();
    view->PictureTapped();
    EXPECT_EQ(device->openedUrls, (std::vector<std::string>{"https://example.com/r1", "https://example.com/r1"}));
    StepSeconds(2.1f);
    EXPECT_EQ(view->SecondsLeft(), 0);
    // The count has reached 0, so Close ends the ad without asking.
    view->Close();
    EXPECT_EQ(view->FullScreenKind(), "");
    // This is the last report of the showing, so once it is there the whole sequence can be
    // compared. The reward report, finished, has to come before it.
    ASSERT_TRUE(StepUntil([&] { return listener.Has("closed_finished"); }));
    const auto events = listener.Events();
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "shown", "clicked", "clicked", "finished", "closed_finished"}));
    EXPECT_TRUE(listener.OnlyOffMain());
    // One click counts per showing.
    ASSERT_TRUE(StepUntil([&] { return Counts("r1") == "impressions 1  clicks 1  completed 1"; })) << Counts("r1");
}

TEST_F(HouseAdsTest, RewardedAdClosedEarlyIsNotWatchedAndSecondNetworkSeesEightThenSeven) {
    StartServer();
    AddCreative("r1", "rewarded", "PIX-r1", 3);
    Networks(Base() + "ads/inventory.json");
    Ads().Initialise("", true);
    Ads().Cache(AdKind::RewardedVideo);
    ASSERT_TRUE(StepUntil([&] { return Ads().IsLoaded(AdKind::RewardedVideo); }));
    ASSERT_TRUE(Ads().Show(AdKind::RewardedVideo));
    // One of the three seconds has passed, so the ad does not yet count as watched when Close is
    // called.
    StepSeconds(1);
    view->Close();
    // Asked first, with the count held: the ad is still there and the key keeps it.
    EXPECT_TRUE(view->AskingToGiveUp());
    EXPECT_EQ(view->FullScreenKind(), "rewarded");
    const int left = view->SecondsLeft();
    // If the count were still running, one and a half seconds would lower the number at least
    // once, so an equal value shows that the question holds it.
    StepSeconds(1.5f);
    EXPECT_EQ(view->SecondsLeft(), left);
    view->KeepWatching();
    EXPECT_FALSE(view->AskingToGiveUp());
    // After KeepWatching the ad is still not finished, so a second Close has to ask again; only
    // GiveUp then ends it.
    view->Close();
    ASSERT_TRUE(view->AskingToGiveUp());
    view->GiveUp();
    EXPECT_EQ(view->FullScreenKind(), "");
    ASSERT_TRUE(StepUntil([&] { return listener.Has("closed_early"); }));
    EXPECT_FALSE(listener.Has("finished"));

    // The second network over the same inventory: ready at once, closed early, then watched.
    SecondNetwork::Current().Load("zone-1");
    ASSERT_TRUE(StepUntil([&] { return listener.Has("load_ready zone-1"); }));
    // One Load serves both showings. The first is closed after half a second and reports 8; the
    // second runs past its 3 seconds, closes without a question and reports 7.
    for (const bool watch : {false, true}) {
        SecondNetwork::Current().Show("zone-1");
        ASSERT_EQ(view->FullScreenKind(), "rewarded");
        StepSeconds(watch ? 3.1f : 0.5f);
        view->Close();
        EXPECT_EQ(view->AskingToGiveUp(), !watch);
        if (!watch) view->GiveUp();
    }
    // Waits for the result of the later showing, so that of the earlier one should already be in
    // the list.
    ASSERT_TRUE(StepUntil([&] { return listener.Has("result 7"); }));
    EXPECT_TRUE(listener.Has("result 8"));
    // Three showings in all, one through the first network and two through the second, of which
    // only the last was watched to its end.
    ASSERT_TRUE(StepUntil([&] { return Counts("r1") == "impressions 3  clicks 0  completed 1"; })) << Counts("r1");
}

TEST_F(HouseAdsTest, InterstitialOffersItsCloseButtonOnlyAfterItsCount) {
    StartServer();
    AddCreative("i1", "interstitial", "PIX-i1");
    Networks(Base() + "ads/inventory.json");
    Ads().Cache(AdKind::Interstitial);
    ASSERT_TRUE(StepUntil([&] { return Ads().IsLoaded(AdKind::Interstitial); }));
    ASSERT_TRUE(Ads().Show(AdKind::Interstitial));
    EXPECT_EQ(view->FullScreenKind(), "interstitial");
    EXPECT_FALSE(view->CloseShown());
    view->Close();  // not there yet: nothing happens
    EXPECT_EQ(view->FullScreenKind(), "interstitial");
    StepSeconds(1.1f);
    EXPECT_TRUE(view->CloseShown());
    view->Close();
    EXPECT_EQ(view->FullScreenKind(), "");
    // An interstitial closed after its count is completed in the server's figures, although it
    // gives no reward.
    ASSERT_TRUE(StepUntil([&] { return Counts("i1") == "impressions 1  clicks 0  completed 1"; })) << Counts("i1");
}

TEST_F(HouseAdsTest, TheBackKeyGoesToTheAdAndClosesItOnlyOnceItsCloseButtonShows) {
    StartServer();
    AddCreative("i1", "interstitial", "PIX-i1");
    Networks(Base() + "ads/inventory.json");
    // Under the ad: a screen manager with a popup open and a screen to go back from.
    Object& canvas = *view->GetObject().parent()->parent();
    Object& screenObject = canvas.CreateChild("Main");
    auto& mainScreen = screenObject.AddComponent<Screen>();
    mainScreen.id = "main";
    Object& otherObject = canvas.CreateChild("Other");
    auto& other = otherObject.AddComponent<Screen>();
    other.id = "other";
    ScreenManager& screens = BuildScreenManager(canvas, {&mainScreen, &other});
    // With other shown over main, a back key that got through to the screen manager would be seen
    // as a change of screen.
    screens.Show("other");
    Ads().Cache(AdKind::Interstitial);
    ASSERT_TRUE(StepUntil([&] { return Ads().IsLoaded(AdKind::Interstitial); }));
    ASSERT_TRUE(Ads().Show(AdKind::Interstitial));
    // The key is only queued here; the single step is the frame in which it takes effect, so each
    // call stands for one press.
    auto pressBack = [] {
        Input::QueueKeyDown(KeyCode::Escape);
        Engine::Step(Engine::kHeadlessStep);
    };
    pressBack();
    EXPECT_EQ(view->FullScreenKind(), "interstitial") << "no close button yet: the key is ignored";
    EXPECT_EQ(screens.CurrentScreenId(), "other") << "and does not reach the screen under the ad";
    StepSeconds(1.1f);
    ASSERT_TRUE(view->CloseShown());
    pressBack();
    EXPECT_EQ(view->FullScreenKind(), "");
    EXPECT_EQ(screens.CurrentScreenId(), "other") << "one press closed the ad, nothing more";
    // With the ad gone the same key reaches the screen manager and goes back to main. This shows
    // that the earlier presses were held by the ad and not lost for some other reason.
    pressBack();
    EXPECT_EQ(screens.CurrentScreenId(), "main");
}

TEST_F(HouseAdsTest, BannerBandMakesRoomAndGivesItBack) {
    StartServer();
    AddCreative("b1", "banner", "PIX-b1");
    Networks(Base() + "ads/inventory.json");
    Ads().Cache(AdKind::BannerView);
    ASSERT_TRUE(StepUntil([&] { return Ads().IsLoaded(AdKind::BannerView); }));
    // Both values are kept before the banner shows, to check that hiding it restores them exactly.
    const float boardHeight = view->board->transform().sizeDelta.y;
    const float hintY = view->hintBar->transform().anchoredPosition.y;

    ASSERT_TRUE(Ads().ShowBannerView(AdVerticalPosition::Bottom, AdHorizontalPosition::Smart, ""));
    EXPECT_TRUE(view->BannerShown());
    // The hint bar stands on the band and the board ends above the hint bar.
    const float bandTop = HouseAdsView::kBannerBandHeight;
    const float hintBottom = view->hintBar->transform().anchoredPosition.y;
    EXPECT_GE(hintBottom, bandTop);
    // Both sides are measured from the top of the 1920 high canvas: the board's lower edge is its
    // offset of 910 plus its height, and the hint bar's upper edge is 1920 less its distance from
    // the bottom and its height of 190. Without a banner that is 1680 against 1690.
    const float boardBottomFromTop = 910 + view->board->transform().sizeDelta.y;
    EXPECT_LE(boardBottomFromTop, 1920 - hintBottom - 190);
    // A banner counts as an impression once it is shown and is not completed by that.
    ASSERT_TRUE(StepUntil([&] { return Counts("b1") == "impressions 1  clicks 0  completed 0"; })) << Counts("b1");

    Ads().HideBannerView();
    EXPECT_FALSE(view->BannerShown());
    EXPECT_FLOAT_EQ(view->board->transform().sizeDelta.y, boardHeight);
    EXPECT_FLOAT_EQ(view->hintBar->transform().anchoredPosition.y, hintY);
}

TEST_F(HouseAdsTest, BadInventoriesAndPicturesShowNothingAndSayWhy) {
    HttpTestServer peer;
    peer->Get("/empty.json", [](auto&, auto& res) { res.set_content(R"({"creatives":[]})", "application/json"); });
    peer->Get("/notjson.json", [](auto&, auto& res) { res.set_content(R"({"creatives":[{"id":"r1",)", "application/json"); });
    peer->Get("/nolist.json", [](auto&, auto& res) { res.set_content(R"({"creatives":{}})", "application/json"); });
    // The picture address points back at this peer, whose port is already known before it starts.
    // The list itself is in order, so the failure comes only from the picture.
    const std::string undecodable = R"({"creatives":[{"id":"r9","kind":"rewarded","picture":")" +
                                    std::string("http://127.0.0.1:") + std::to_string(peer.port()) +
                                    R"(/r9.png","link":"https://example.com","seconds":5}]})";
    peer->Get("/undecodable.json", [undecodable](auto&, auto& res) { res.set_content(undecodable, "application/json"); });
    // Sent as image/png, but the bytes do not begin with PIX, so TestDecoder refuses them.
    peer->Get("/r9.png", [](auto&, auto& res) { res.set_content("not a picture", "image/png"); });
    peer.Start();
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());
    struct Case {
        std::string url;
        const char* logged;
        // The status the second network reports: 6 where an inventory was read but offers nothing
        // to show, 0 where the inventory could not be fetched or read.
        int secondStatus;
    };
    // No handler exists for missing.json, so the peer answers 404 by itself, and the last case
    // uses a port where nothing listens.
    for (const Case& c : {Case{base + "/empty.json", "the inventory is empty", 6},
                          Case{base + "/missing.json", "status 404", 0},
                          Case{base + "/notjson.json", "is not JSON", 0},
                          Case{base + "/nolist.json", "has no list", 0},
                          Case{base + "/undecodable.json", "does not decode", 6},
                          Case{"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/ads/inventory.json",
                               "did not arrive", 0}}) {
        SCOPED_TRACE(c.url);
        // The last case's networks go first: their report thread delivers what it still holds.
        Engine::Shutdown();
        MediationAds::Install(std::make_unique<FakeMediationAds>());
        SecondNetwork::Install(std::make_unique<FakeSecondNetwork>());
        core.reset();
        // Emptied only after the old networks are gone, so that no late report of the last case is
        // taken for one of this case.
        listener.Clear();
        // Starts before the networks are built, so a warning from the first read of the inventory
        // is caught as well.
        Log::Capture log;
        Networks(c.url);
        Ads().Initialise("", true);
        Ads().Cache(AdKind::RewardedVideo);
        ASSERT_TRUE(StepUntil([&] { return listener.Has("failed_to_load"); }));
        EXPECT_TRUE(log.Contains(LogLevel::Warning, c.logged));
        EXPECT_FALSE(Ads().IsLoaded(AdKind::RewardedVideo));
        // Show has two ways to say no: it returns false at once, and show_failed reaches the
        // listener later on the report thread.
        EXPECT_FALSE(Ads().Show(AdKind::RewardedVideo));
        EXPECT_FALSE(Ads().Show(AdKind::Interstitial));
        EXPECT_FALSE(Ads().ShowBannerView(AdVerticalPosition::Bottom, AdHorizontalPosition::Smart, ""));
        EXPECT_EQ(view->FullScreenKind(), "");
        ASSERT_TRUE(StepUntil([&] { return listener.Has("show_failed"); }));
        // The second network reads through the same core, so it has to fail on the same inventory,
        // with its own status instead of the first network's report.
        SecondNetwork::Current().Load("z");
        ASSERT_TRUE(StepUntil([&] { return listener.Has("load_error z " + std::to_string(c.secondStatus)); }))
            << testing::PrintToString(listener.Events());
        EXPECT_FALSE(listener.Has("closed_finished"));
    }
}

TEST_F(HouseAdsTest, WithoutAViewNothingFullScreenIsShown) {
    StartServer();
    AddCreative("i1", "interstitial", "PIX-i1");
    Networks(Base() + "ads/inventory.json");
    Ads().Cache(AdKind::Interstitial);
    ASSERT_TRUE(StepUntil([&] { return Ads().IsLoaded(AdKind::Interstitial); }));
    // The ad itself is still loaded at this point. The step lets the destruction take effect, and
    // then CanShow and Show have to refuse because nothing is left to draw the ad.
    view->GetObject().Destroy();
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_FALSE(Ads().CanShow(AdKind::Interstitial));
    EXPECT_FALSE(Ads().Show(AdKind::Interstitial));
}

}  // namespace
}  // namespace Tessary::Testing
