// The promotion wall against the studio server's configuration host on loopback (serving a
// folder, so documents the admin command would refuse can be served too): what is listed, the
// store button, the gift for an install noticed when the game has the focus again, and bad
// documents and icons.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lang/rtl_text.h"
#include "platform/application.h"
#include "platform/device_services.h"
#include "platform/engine.h"
#include "platform/key_value_store.h"
#include "platform/object.h"
#include "platform/sdl/image_decoder.h"
#include "platform/settings.h"
#include "rewards/more_apps_wall.h"
#include "server/server_process.h"
#include "state/game_manager.h"
#include "support/engine_fixture.h"
#include "support/game_stores.h"
#include "support/http_test_server.h"

namespace Tessary::Glyphfall::Testing {
namespace {

namespace fs = std::filesystem;
using namespace Tessary::Testing;
using namespace Tessary::Server::Testing;

// The opener is recorded; whether an app is installed is asked of the desktop for real, in a
// data folder of the test's own.
class DesktopQueryDevice : public FakeDeviceServices {
public:
    // Set by the fixture to its own stores folder. Install() writes desktop entries under it, so a
    // test decides what counts as installed.
    fs::path dataHome;
    // The lookup answers three names and gives null for any other. The user's data folder becomes
    // dataHome, while both system lists point at a folder that isn't there, so programs on the
    // machine running the tests can't turn up as installed. The string is captured by copy because
    // the lambda hands out a pointer into it.
    bool IsAppInstalled(const std::string& id) override {
        const std::string home = dataHome.string();
        return DesktopAppInstalled(id, [home](const char* name) -> const char* {
            if (std::string(name) == "XDG_DATA_HOME") return home.c_str();
            if (std::string(name) == "XDG_DATA_DIRS") return "/nonexistent-glyphfall-test";
            if (std::string(name) == "FLATPAK_SYSTEM_DIR") return "/nonexistent-glyphfall-test";
            return nullptr;
        });
    }
};

// Joins the arguments into one JSON entry without escaping, so a quote or backslash in any of them
// would break the document. An empty cafe or google address is still written, as an empty string;
// that is how a test says a store doesn't carry the app.
std::string Entry(const std::string& package, int gift, const std::string& cafe, const std::string& google,
                  const std::string& icon = "") {
    return R"({"Icon":")" + icon + R"(","Title":"T )" + package + R"(","Desc":"D","Package":")" + package +
           R"(","Gift":)" + std::to_string(gift) + R"(,"CafeUrl":")" + cafe + R"(","GoogleUrl":")" + google + R"("})";
}

// Each test serves a document, opens the wall and reads back its models and views. The server, the
// stores and the device are made anew for each test, so a click or gift saved by one can't decide
// the state of an app in another.
class MoreAppsWallTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        stores = OpenGameStores("wall");
        Sdl::ImageDecoder::Install();
        auto fake = std::make_unique<DesktopQueryDevice>();
        fake->dataHome = stores / "xdg";
        // The plain pointer is taken before ownership moves to DeviceServices; afterwards the
        // tests have no other typed way to reach the fake.
        device = fake.get();
        DeviceServices::Install(std::move(fake));
        serverFolder = TempFolder("wall-server");
        fs::create_directories(serverFolder.path() / "studio");
        // The one real picture the server has: the icon test needs an icon that decodes.
        fs::copy_file(fs::path(GLYPHFALL_SOURCE_DIR) / "assets/art/ui/star.png", serverFolder.path() / "studio/star.png");
        server = std::make_unique<ServerProcess>(SqliteBackend(), serverFolder.path());
        // The studio folder is served as plain files, so Serve() can replace the document while
        // the server runs.
        ASSERT_TRUE(server->Start({"--studio", (serverFolder.path() / "studio").string()})) << server->Log();
    }
    // The engine goes first, so that the wall and its requests end while the server and the device
    // are still there. The stores are closed last, when nothing in the game can write to them.
    void TearDown() override {
        Engine::Shutdown();
        server.reset();
        DeviceServices::Install(nullptr);
        CloseGameStores(stores);
    }

    // The port is known from the running server, so this has to be called while server is set.
    std::string Url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(server->port()) + "/studio/" + name;
    }
    // Truncates, so each call replaces the whole document. The stream is a temporary that closes
    // at the end of the statement, which puts the text on disk before a wall opened next can ask
    // for it.
    void Serve(const std::string& document) const {
        std::ofstream(serverFolder.path() / "studio/wall.json", std::ios::trunc) << document;
    }

    static GameManager& Game(int coins) { return StartGameManager(coins); }

    // The wall as the scene builds it, opened, with its document read.
    MoreAppsWall& Open() {
        // The address has to be in the settings before Show() starts the load.
        Settings::Global().ApplyOverride("wall_url=" + (wallUrl.empty() ? Url("wall.json") : wallUrl));
        Object& layer = Object::Create("Popups");
        MoreAppsWall& wall = BuildMoreAppsWall(layer, true);
        wall.Show();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a reference.
        EXPECT_TRUE(StepUntilRealtime([&] { return !wall.Loading(); })) << "the wall never finished loading";
        return wall;
    }

    // Reads the entries the wall accepted, in order, which may be far more than the views built
    // for them; compare Views().
    static std::vector<std::string> Shown(const MoreAppsWall& wall) {
        std::vector<std::string> packages;
        for (const auto& item : wall.ShownItems()) packages.push_back(item.Package);
        return packages;
    }

    static std::vector<RewardWallItem*> Views(MoreAppsWall& wall) {
        std::vector<RewardWallItem*> views;
        wall.GetObject().GetComponentsInChildren<RewardWallItem>(views, true);
        // A view already destroyed may still be found among the children, and would be counted
        // with the live ones once the wall has been opened again.
        std::erase_if(views, [](RewardWallItem* v) { return v->GetObject().IsDestroyed(); });
        return views;
    }

    // An empty-looking desktop entry named after the package is enough for IsAppInstalled() to
    // find the app.
    void Install(const std::string& package) const {
        fs::create_directories(stores / "xdg/applications");
        std::ofstream(stores / "xdg/applications" / (package + ".desktop")) << "[Desktop Entry]\nType=Application\n";
    }

    // Leaves and comes back with a step after each change, so that the game sees both. Without the
    // step in between, the loss of focus could pass unnoticed and the return would not count as
    // one.
    static void ReturnToTheGame() {
        Application::SetFocused(false);
        Engine::Step(Engine::kHeadlessStep);
        Application::SetFocused(true);
        Engine::Step(Engine::kHeadlessStep);
    }

    fs::path stores;
    std::string wallUrl;  // empty: the server's
    // Not owned: DeviceServices holds the object, and TearDown() takes it away.
    DesktopQueryDevice* device = nullptr;
    // Declared before server, so it is destroyed after it: the process is gone before its folder
    // is.
    TempFolder serverFolder;
    std::unique_ptr<ServerProcess> server;
};

// The game's own package has both addresses and is still left out for both markets. Of the other
// three, each market lists those with an address for it: "both" twice, "cafeonly" and "playonly"
// once each.
TEST_F(MoreAppsWallTest, ListsOtherAppsThatTheBuildsStoreCarries) {
    Serve("[" + Entry("com.tessary.glyphfall", 10, "https://cafe/own", "https://play/own") + "," +
          Entry("com.studio.both", 10, "https://cafe/both", "https://play/both") + "," +
          Entry("com.studio.cafeonly", 10, "https://cafe/only", "") + "," +
          Entry("com.studio.playonly", 10, "", "https://play/only") + "]");
    const struct {
        const char* market;
        std::vector<std::string> shown;
    } cases[] = {
        {"cafe_bazaar", {"com.studio.both", "com.studio.cafeonly"}},
        {"google_play", {"com.studio.both", "com.studio.playonly"}},
    };
    for (const auto& c : cases) {
        Settings::Global().ApplyOverride(std::string("market=") + c.market);
        MoreAppsWall& wall = Open();
        EXPECT_EQ(Shown(wall), c.shown) << c.market;
        EXPECT_EQ(Views(wall).size(), c.shown.size()) << c.market;
        // Clears the scene, so the next round builds its wall under the new market instead of
        // beside the old one.
        Engine::Shutdown();
    }
}

// Follows one entry from Clicked to Gifted. Neither the click nor a return without the app pays;
// the first return with the app installed pays 50 on top of 200, and later returns leave 250 as it
// is.
TEST_F(MoreAppsWallTest, ClickInstallAndReturnCreditTheGiftOnce) {
    Settings::Global().ApplyOverride("market=cafe_bazaar");
    Serve("[" + Entry("com.studio.duel", 50, "https://cafebazaar.ir/app/com.studio.duel", "") + "]");
    GameManager& game = Game(200);
    MoreAppsWall& wall = Open();
    ASSERT_EQ(Views(wall).size(), 1u);
    RewardWallItem& item = *Views(wall)[0];

    item.InstallOrGetReward->Press();
    EXPECT_EQ(device->openedUrls, std::vector<std::string>{"https://cafebazaar.ir/app/com.studio.duel"});
    // The click is saved under the package name plus "_State" as soon as the button is pressed, so
    // it doesn't depend on the wall staying open.
    EXPECT_EQ(KeyValueStore::Default().Load("com.studio.duel_State", 0), static_cast<int>(RewardItemState::Clicked));

    ReturnToTheGame();  // back from the store without installing
    EXPECT_EQ(game.NumCoins(), 200);
    EXPECT_TRUE(item.InstallOrGetReward->GetObject().activeSelf());

    // Nothing is paid at this moment: the wall notices the app when the focus comes back.
    Install("com.studio.duel");
    ReturnToTheGame();
    EXPECT_EQ(game.NumCoins(), 250);
    EXPECT_EQ(item.LastState(), RewardItemState::Gifted);
    EXPECT_FALSE(item.InstallOrGetReward->GetObject().activeSelf());
    EXPECT_EQ(wall.PlayerCoin->text, "250");

    ReturnToTheGame();
    EXPECT_EQ(game.NumCoins(), 250);
    // Opened again: still gifted, no button, no coins.
    wall.Hide(false);
    // Showing the wall loads the document again, so the views are fetched afresh below instead of
    // using item, which belongs to the first opening.
    wall.Show();
    ASSERT_TRUE(StepUntilRealtime([&] { return !wall.Loading(); }));
    Engine::Step(Engine::kHeadlessStep);
    ASSERT_EQ(Views(wall).size(), 1u);
    EXPECT_FALSE(Views(wall)[0]->InstallOrGetReward->GetObject().activeSelf());
    ReturnToTheGame();
    EXPECT_EQ(game.NumCoins(), 250);
}

// The wall's balance and gifts are numbers like the coin counter's, in the digits the player chose.
TEST_F(MoreAppsWallTest, TheBalanceAndTheGiftsShowInThePlayersDigits) {
    Settings::Global().ApplyOverride("market=cafe_bazaar");
    Serve("[" + Entry("com.studio.duel", 1200, "https://cafebazaar.ir/app/com.studio.duel", "") + "]");
    Game(1250);
    StringExtensions::SetDigits(DigitStyle::Persian);
    MoreAppsWall& wall = Open();
    ASSERT_EQ(Views(wall).size(), 1u);
    // Compares what is drawn, not what was assigned: the text member can hold Latin digits while
    // DisplayText() has the player's. A label of another type gives a text that fails the checks
    // readably.
    auto shown = [](const Ref<Text>& label) {
        const auto* rtl = dynamic_cast<const RtlText*>(label.get());
        return rtl ? rtl->DisplayText() : std::string("(not a right-to-left label)");
    };
    const std::string balance = shown(wall.PlayerCoin);
    const std::string gift = shown(Views(wall)[0]->Gift);
    // The digit style is shared by the whole process, so it is set back before the comparisons,
    // which use the copies taken above.
    StringExtensions::SetDigits(DigitStyle::Latin);
    EXPECT_EQ(balance, "۱,۲۵۰");
    // The balance is grouped in thousands and the gift is not. The gift is searched for, since its
    // label may hold more than the number.
    EXPECT_NE(gift.find("۱۲۰۰"), std::string::npos) << gift;
}

TEST_F(MoreAppsWallTest, TheStoreButtonOpensTheStoreAppWhenThereIsOne) {
    Serve("[" + Entry("com.studio.duel", 50, "https://cafe/duel", "https://play/duel") + "]");
    const struct {
        const char* market;
        const char* scheme;
        const char* address;
        const char* package;
    } cases[] = {
        {"cafe_bazaar", "bazaar", "bazaar://details?id=com.studio.duel", "com.farsitel.bazaar"},
        {"google_play", "market", "market://details?id=com.studio.duel", "com.android.vending"},
    };
    for (const auto& c : cases) {
        Settings::Global().ApplyOverride(std::string("market=") + c.market);
        // Makes the device report an app for this one scheme, so the store's own address is chosen
        // over the web address in the entry.
        device->appSchemes = {c.scheme};
        MoreAppsWall& wall = Open();
        ASSERT_EQ(Views(wall).size(), 1u) << c.market;
        Views(wall)[0]->InstallOrGetReward->Press();
        ASSERT_FALSE(device->PageRequests().empty()) << c.market;
        // The device outlives Engine::Shutdown(), so requests of both rounds add up and the newest
        // one belongs to this round.
        const PageRequest& page = device->PageRequests().back();
        EXPECT_EQ(page.intent.action, "android.intent.action.VIEW") << c.market;
        EXPECT_EQ(page.intent.package, c.package) << c.market;
        EXPECT_EQ(page.opened, c.address) << c.market;
        EXPECT_TRUE(device->openedUrls.empty()) << c.market;  // no web page besides the app
        Engine::Shutdown();
    }
}

// The app is there before the wall first shows its entry, so the entry goes straight to Gifted
// with no click and no payment. Otherwise a player would be paid for apps they already had.
TEST_F(MoreAppsWallTest, AnAppInstalledBeforeTheWallShowedItEarnsNothing) {
    Settings::Global().ApplyOverride("market=google_play");
    Serve("[" + Entry("com.studio.old", 40, "", "https://play/old") + "]");
    Install("com.studio.old");
    GameManager& game = Game(100);
    MoreAppsWall& wall = Open();
    ASSERT_EQ(Views(wall).size(), 1u);
    EXPECT_EQ(Views(wall)[0]->LastState(), RewardItemState::Gifted);
    EXPECT_FALSE(Views(wall)[0]->InstallOrGetReward->GetObject().activeSelf());
    ReturnToTheGame();
    EXPECT_EQ(game.NumCoins(), 100);
}

TEST_F(MoreAppsWallTest, BadDocumentsShowWhatIsSound) {
    Settings::Global().ApplyOverride("market=cafe_bazaar");
    // Gives every broken entry a store address, so that an entry left out is left out for its own
    // defect and not for lack of a store.
    const std::string cafe = R"("CafeUrl":"https://cafe/x")";
    const struct {
        const char* what;
        std::string document;
        std::vector<std::string> shown;
    } cases[] = {
        {"an object, not a list", "{" + cafe + R"(,"Package":"com.a.b"})", {}},
        {"not JSON", "<html>oops</html>", {}},
        {"empty", "", {}},
        {"entries with missing and wrong members",
         "[5, \"text\", {\"Title\":\"no package\"," + cafe + "}, {\"Package\":\"com.ok.bare\"," + cafe +
             "}, {\"Package\":\"com.title.number\",\"Title\":7," + cafe + "}, {\"Package\":\"../../escape\"," + cafe +
             "}, {\"Package\":\"com.gift.text\",\"Gift\":\"ten\"," + cafe + "}, {\"Package\":\"com.gift.negative\",\"Gift\":-100," +
             cafe + "}]",
         {"com.ok.bare", "com.gift.text", "com.gift.negative"}},
    };
    // A broken entry costs its own place and not the list. In the last document the number, the
    // text, the missing package, the numeric title and the package shaped like a path are dropped,
    // while a wrong Gift keeps the entry listed.
    for (const auto& c : cases) {
        Serve(c.document);
        GameManager& game = Game(100);
        MoreAppsWall& wall = Open();
        EXPECT_EQ(Shown(wall), c.shown) << c.what;
        // The note stands in for the list, so it is shown exactly when no entry is.
        EXPECT_EQ(wall.note->GetObject().activeSelf(), c.shown.empty()) << c.what;
        // No gift takes coins away, whatever the document says.
        for (RewardWallItem* view : Views(wall)) {
            EXPECT_GE(view->wallItemModel.Gift, 0) << c.what;
            Install(view->wallItemModel.Package);
            // Installed and marked as clicked, the entry meets both conditions for a payment at
            // the next return, which is where a gift of -100 would take coins.
            view->SetLastState(RewardItemState::Clicked);
        }
        ReturnToTheGame();
        EXPECT_GE(game.NumCoins(), 100) << c.what;
        Engine::Shutdown();
    }
}

TEST_F(MoreAppsWallTest, TenThousandEntriesOpenAScreenfulAndGrowAsTheListScrolls) {
    Settings::Global().ApplyOverride("market=cafe_bazaar");
    std::string document = "[";
    for (int i = 0; i < 10000; ++i)
        document += (i ? "," : "") + Entry("com.studio.app" + std::to_string(i), 5, "https://cafe/" + std::to_string(i), "");
    // The whole list is accepted, but views are built for a part of it: 10000 models against fewer
    // than 40 views at first.
    Serve(document + "]");
    MoreAppsWall& wall = Open();
    ASSERT_EQ(wall.ShownItems().size(), 10000u);
    Engine::Step(Engine::kHeadlessStep);
    const int first = wall.CreatedViews();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 40);

    // Scrolled to the end of what is built: more views come, a screenful at a time.
    Transform& content = *wall.scroll->content;
    for (int i = 0; i < 5; ++i) {
        // Puts the scroll position at the height of all rows built so far, which is past the last
        // one. Each step may then add views, and the next round aims at the new end.
        content.anchoredPosition.y = wall.CreatedViews() * wall.rowHeight;
        Engine::Step(Engine::kHeadlessStep);
    }
    EXPECT_GT(wall.CreatedViews(), first);
    EXPECT_LT(wall.CreatedViews(), 200);
    const auto views = Views(wall);
    EXPECT_EQ(static_cast<int>(views.size()), wall.CreatedViews());
    // Views follow the order of the document without gaps: with 30 built, the last one shows
    // app29.
    EXPECT_EQ(views.back()->wallItemModel.Package, "com.studio.app" + std::to_string(views.size() - 1));
}

TEST_F(MoreAppsWallTest, IconsThatNeverComeOrDoNotDecodeLeaveThePlaceholder) {
    Settings::Global().ApplyOverride("market=cafe_bazaar");
    SilentHost silent;
    const std::string never = "http://127.0.0.1:" + std::to_string(silent.port()) + "/icon.png";
    // One icon per outcome: a picture, a host that never answers, a file that exists but is no
    // picture, and a file that isn't there.
    Serve("[" + Entry("com.icon.good", 1, "https://cafe/a", "", Url("star.png")) + "," +
          Entry("com.icon.never", 1, "https://cafe/b", "", never) + "," +
          Entry("com.icon.text", 1, "https://cafe/c", "", Url("wall.json")) + "," +
          Entry("com.icon.missing", 1, "https://cafe/d", "", Url("nothing.png")) + "]");
    MoreAppsWall& wall = Open();
    const auto views = Views(wall);
    ASSERT_EQ(views.size(), 4u);
    // Taken from the entry whose icon can't arrive, so it is sure to be the placeholder even if
    // the first icon has already come.
    const auto placeholder = views[1]->Icon->sprite;
    ASSERT_TRUE(StepUntilRealtime([&] { return views[0]->Icon->sprite != placeholder; }));
    EXPECT_TRUE(views[0]->Icon->sprite->pixels());
    // Extra steps give the wrong and missing icons time to come back and be turned down, so that
    // the check below isn't passed just by looking too early.
    for (int i = 0; i < 30; ++i) Engine::Step(Engine::kHeadlessStep);
    for (std::size_t i = 1; i < views.size(); ++i)
        EXPECT_EQ(views[i]->Icon->sprite, placeholder) << views[i]->wallItemModel.Package;
    // The entry waiting on its icon works all the same.
    views[1]->InstallOrGetReward->Press();
    EXPECT_EQ(views[1]->LastState(), RewardItemState::Clicked);
}

TEST_F(MoreAppsWallTest, AWallHostThatIsDownLeavesTheWallEmpty) {
    Settings::Global().ApplyOverride("market=cafe_bazaar");
    // Fixed while the server still has a port to tell; Open() then uses this address and doesn't
    // touch the server that is gone.
    wallUrl = Url("wall.json");
    server.reset();
    // Open() also checks that loading ends: a refused connection must finish the load as an answer
    // does.
    MoreAppsWall& wall = Open();
    EXPECT_TRUE(wall.ShownItems().empty());
    EXPECT_TRUE(wall.note->GetObject().activeSelf());
    EXPECT_EQ(wall.note->text, wall.emptyText);
}

}  // namespace
}  // namespace Tessary::Glyphfall::Testing
