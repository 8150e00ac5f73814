// The rate prompt, the page follow, the free-coins panel and the store, as the game scene
// builds them: real popups, real stores, a recording device for the pages they open.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "lang/language_manager.h"
#include "lang/text_switcher.h"
#include "platform/canvas.h"
#include "platform/device_services.h"
#include "puzzle/game_controller.h"
#include "rewards/emoji_faces.h"
#include "rewards/free_coins.h"
#include "rewards/rate_helper.h"
#include "rewards/rewards_scene.h"
#include "rewards/store_popup.h"
#include "support/fake_ads.h"
#include "ui/main_screen.h"
#include "ui/exit_helper.h"
#include "ui/screen_fixture.h"

namespace Tessary::Testing {
namespace {

using namespace Glyphfall;

// Builds the scene's free-coin part over a main screen and drives it with queued pointer input,
// button presses and stepped engine time. The results are read from the coin balance, the flags in
// the key-value store and the page requests noted by a fake device. SetUp installs that fake
// before a scene exists. Build then reads the current language, so a test picks its language,
// market and starting flags first. Tests that shut the engine down must call Build again, because
// the scene pointers held here belong to the scene just ended. The plain tests further down check
// parsing, slider and painting functions without a scene.
class FreeCoinsTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        auto fake = std::make_unique<FakeDeviceServices>();
        // The raw pointer is taken before the move, since DeviceServices owns the fake afterwards
        // and the tests still need to set its app schemes and read its requests.
        device = fake.get();
        DeviceServices::Install(std::move(fake));
    }
    void TearDown() override {
        ScreenTest::TearDown();
        // The base fixture is torn down with the fake still in place. The device goes last, and
        // the raw pointer must not be used after this.
        DeviceServices::Install(nullptr);
    }

    // The scene's free-coin part over a main screen, in the current language.
    void Build() {
        game = &MakeGameManager(50, 5);
        Object& managers = canvas->CreateChild("Managers");
        controller = &managers.CreateChild("GameController").AddComponent<GameController>();
        Object& busyObject = canvas->CreateChild("Busy");
        auto& busy = busyObject.AddComponent<Animator>();
        busyObject.SetActive(false);
        MainScreenParts main = BuildMainScreen(*canvas, LanguageManager::IsPersian());
        mainScreen = &main.screen;
        rateButton = &main.rateButton;
        followButton = &main.followButton;
        freeCoinsButton = &main.freeCoinsButton;
        Object& popupLayer = canvas->CreateChild("Popups");
        popupLayer.transform().StretchToParent();
        RewardsParts parts = BuildRewards(managers, popupLayer, main, controller, busy, LanguageManager::IsPersian());
        auto infos = parts.popups;
        invite = &MakePopup("InvitePopup");
        // The popup manager gets its whole list in one call, so the invite popup has to join the
        // scene's own popups before that. The panel's invite entry is expected to open it under
        // this id.
        infos.push_back({"invite_friend", invite});
        MakePopupManager(infos);
        prompt = &parts.ratePrompt;
        follow = &parts.followPopup;
        rate = prompt->GetComponent<RateHelper>();
        Engine::StepFrames(2);
    }

    // Canvas points of star n's centre.
    Vec2 Star(int n) const {
        // Star objects are numbered from 1 to 5, while Emoji and listOfComment are indexed from 0.
        Object* star = rate->GetObject().Find("RateStar" + std::to_string(n));
        return Canvas::WorldToScreen(star->transform().position());
    }
    // Presses at the first point, moves through the rest and releases at the last. One engine step
    // follows each queued event, so every point is handled on its own and no star on the way is
    // skipped. A path of one point is a plain tap; an empty path is not allowed.
    void Drag(const std::vector<Vec2>& path) {
        Input::QueuePointerDown(path.front());
        Engine::Step(Engine::kHeadlessStep);
        for (size_t i = 1; i < path.size(); ++i) {
            Input::QueuePointerMove(path[i]);
            Engine::Step(Engine::kHeadlessStep);
        }
        Input::QueuePointerUp(path.back());
        Engine::Step(Engine::kHeadlessStep);
    }
    // Asks ActiveRate rather than the prompt itself, so what opens depends on the saved flags: the
    // rate prompt, the follow popup once rated, or nothing once followed too. Tests must check
    // which one came up.
    void OpenPrompt() {
        ActiveRate::Instance()->ActivatePop();
        Engine::StepSeconds(0.5f);
    }
    int ShownEmoji() const {
        // Gives 0 for no face, the star count for exactly one, and -1 for several. With faces 2
        // and 4 active the value goes from 2 to -1, and a further face keeps it at -1 because -1
        // also counts as true.
        int shown = 0;
        for (int i = 0; i < 5; ++i)
            if (rate->Emoji[i]->activeSelf()) shown = shown ? -1 : i + 1;
        return shown;
    }
    std::vector<PageRequest> Pages() const { return device->PageRequests(); }

    FakeDeviceServices* device = nullptr;
    GameManager* game = nullptr;
    GameController* controller = nullptr;
    MainScreen* mainScreen = nullptr;
    Button *rateButton = nullptr, *followButton = nullptr, *freeCoinsButton = nullptr;
    Popup* invite = nullptr;
    Object *prompt = nullptr, *follow = nullptr;
    // Sits on the prompt object itself, so it is found with GetComponent and lives as long as the
    // prompt does.
    RateHelper* rate = nullptr;
};

// The last star under the pointer counts, not the first or the highest: sliding 5, 4, 3 gives
// three stars. Two stars open no page, while three, four and five hand the player on to the store
// of the configured market.
TEST_F(FreeCoinsTest, StarsPressedOrSlidAcrossDecideWhetherTheStorePageOpens) {
    struct Case {
        const char* market;
        std::vector<int> path;  // stars the pointer passes, press first
        int stars;
        std::string opened;     // app address handed on, empty: no page
    };
    for (const Case& c : {Case{"cafe_bazaar", {2}, 2, ""},
                          Case{"cafe_bazaar", {4}, 4, "bazaar://details?id=com.tessary.glyphfall"},
                          Case{"cafe_bazaar", {5, 4, 3}, 3, "bazaar://details?id=com.tessary.glyphfall"},
                          Case{"google_play", {1, 2, 3, 4, 5}, 5, "market://details?id=com.tessary.glyphfall"}}) {
        SCOPED_TRACE(c.market + std::string(" ") + std::to_string(c.stars));
        // Each case needs fresh stores, because the case before it saved "Rated" and a rated
        // player no longer gets the prompt. The engine is shut down before its stores are closed,
        // and the market override is in place before Build.
        Engine::Shutdown();
        CloseGameStores(folder);
        folder = OpenGameStores("rate");
        KeyValueStore::Default().Save("IsFirstLaunch", false);
        Settings::Global().ApplyOverride(std::string("market=") + c.market);
        canvas = &Object::Create("Canvas");
        canvas->transform().sizeDelta = {1080, 1920};
        Build();
        // With both schemes claimed, the store link opens in the store's app. Without them the web
        // page is used, as the next test shows.
        device->appSchemes = {"bazaar", "market"};
        // One fake device serves all the cases, so the check is for one request more than before,
        // not for a fixed total.
        const size_t before = Pages().size();
        const bool google = std::string(c.market) == "google_play";

        OpenPrompt();
        ASSERT_TRUE(prompt->activeSelf());
        // The market's invitation is told by its alpha: 1 for the configured store's text and 0
        // for the other one.
        EXPECT_EQ(rate->GoogleText->GetObject().GetComponent<CanvasGroup>()->alpha, google ? 1 : 0);
        EXPECT_EQ(rate->BazaarText->GetObject().GetComponent<CanvasGroup>()->alpha, google ? 0 : 1);
        // There is nothing to confirm until a star has been chosen.
        EXPECT_FALSE(rate->YesButton->activeSelf());
        std::vector<Vec2> points;
        for (int s : c.path) points.push_back(Star(s));
        Drag(points);
        EXPECT_EQ(rate->starCount, c.stars);
        EXPECT_EQ(ShownEmoji(), c.stars);
        EXPECT_TRUE(rate->Comment->activeSelf());
        // The list starts at 0, so three stars read entry 2.
        EXPECT_EQ(rate->Comment->GetComponent<Text>()->text, rate->listOfComment[c.stars - 1]);
        ASSERT_TRUE(rate->YesButton->activeSelf());
        rate->YesButton->GetComponent<Button>()->Press();

        // Any confirmed rating counts as rated, even two stars that open no page, and the home
        // screen's rate button goes with it.
        EXPECT_TRUE(KeyValueStore::Default().Load("Rated", false));
        EXPECT_FALSE(rateButton->GetObject().activeSelf());
        const auto pages = Pages();
        if (c.opened.empty()) {
            EXPECT_EQ(pages.size(), before);
        } else {
            ASSERT_EQ(pages.size(), before + 1);
            EXPECT_EQ(pages.back().kind, "store");
            EXPECT_EQ(pages.back().opened, c.opened);
            EXPECT_EQ(pages.back().intent.package, google ? "com.android.vending" : "com.farsitel.bazaar");
        }
        Engine::StepSeconds(1.0f);
        EXPECT_TRUE(prompt->activeSelf());  // closing
        // The prompt is still up 1.0 second after the press and gone by 1.6, so closing takes some
        // time and is not done by the press itself.
        Engine::StepSeconds(0.6f);
        EXPECT_FALSE(prompt->activeSelf());
    }
}

// No app scheme is set on the fake here, so the store link cannot open in an app and the web
// address is used.
TEST_F(FreeCoinsTest, AStoreAppMissingFallsBackToTheWebPageAndThePromptStillCloses) {
    Build();
    OpenPrompt();
    Drag({Star(5)});
    rate->YesButton->GetComponent<Button>()->Press();
    // The fallback is part of the same request: one entry is recorded, not one for the app and
    // another for the web.
    ASSERT_EQ(Pages().size(), 1u);
    EXPECT_EQ(Pages()[0].opened, "https://cafebazaar.ir/app/com.tessary.glyphfall");
    Engine::StepSeconds(1.6f);
    EXPECT_FALSE(prompt->activeSelf());
}

TEST_F(FreeCoinsTest, ReleasingWithNoStarShowsNothing) {
    Build();
    OpenPrompt();
    // Pressed and released beside the stars, then slid along the row's edge, never on a star.
    const Vec2 left = Star(5) + Vec2{-95, 0};
    Drag({left});
    Drag({left, left + Vec2{0, 70}});
    // A count of 0 means no star was chosen. The yes button stays hidden with it, so a rating of
    // zero cannot be confirmed.
    EXPECT_EQ(rate->starCount, 0);
    EXPECT_EQ(ShownEmoji(), 0);
    EXPECT_FALSE(rate->Comment->activeSelf());
    EXPECT_FALSE(rate->YesButton->activeSelf());
}

TEST_F(FreeCoinsTest, InArabicTheCommentStaysHiddenAndTheFaceShows) {
    // Set before Build, which passes the language on to the screen and reward builders.
    LanguageManager::CurrentLanguage = GameLanguage::Arabic;
    Build();
    OpenPrompt();
    Drag({Star(4)});
    EXPECT_EQ(ShownEmoji(), 4);
    EXPECT_FALSE(rate->Comment->activeSelf());
    EXPECT_TRUE(rate->YesButton->activeSelf());
}

TEST_F(FreeCoinsTest, OnceRatedThePromptGivesWayToTheFollowPopupUntilFollowed) {
    // Saved before Build, so the invitation text and the hidden rate button come from the scene's
    // own start and not from a press.
    KeyValueStore::Default().Save("Rated", true);
    Build();
    // The follow message replaces the rate invitation.
    EXPECT_EQ(rate->BazaarText->text, ActiveRate::kFollowMessageFa);
    EXPECT_FALSE(rateButton->GetObject().activeSelf());
    OpenPrompt();
    EXPECT_FALSE(prompt->activeSelf());  // never left standing invisibly over the screen
    ASSERT_TRUE(follow->activeSelf());

    const int coins = game->NumCoins();
    follow->Find("FollowPageButton")->GetComponent<Button>()->Press();
    // No engine step lies between the press and this check: the follow popup closes at once,
    // unlike the rate prompt.
    EXPECT_FALSE(follow->activeSelf());
    EXPECT_EQ(game->NumCoins(), coins + 100);
    // A follow from the popup is kept under this key. The home screen's follow button is checked
    // under "IsFollowedInsta" in a later test.
    EXPECT_TRUE(KeyValueStore::Default().Load("InstagramFollowed", false));
    EXPECT_FALSE(followButton->GetObject().activeSelf());
    ASSERT_EQ(Pages().size(), 1u);
    EXPECT_EQ(Pages()[0].kind, "studio");
    // The web address opens because the fake has no app scheme set here; with "instagram" claimed,
    // the app's own address is used instead.
    EXPECT_EQ(Pages()[0].opened, "https://www.instagram.com/velmora/");

    OpenPrompt();
    // Rated and followed, the player is asked nothing more, so the same call now opens neither
    // popup.
    EXPECT_FALSE(follow->activeSelf());
    EXPECT_FALSE(prompt->activeSelf());
}

// The rate prompt and the follow popup close on back like the other popups, and that press
// does nothing more (the home screen's exit panel stays shut).
TEST_F(FreeCoinsTest, TheRatePromptAndTheFollowPopupCloseOnBackAndThatIsAll) {
    Build();
    MakeScreenManager({mainScreen});
    Object& exitPop = canvas->CreateChild("ExitPop");
    exitPop.SetActive(false);
    canvas->CreateChild("ExitHelper").AddComponent<ExitHelper>().ExitPop = &exitPop;
    Engine::StepFrames(2);

    OpenPrompt();
    ASSERT_TRUE(prompt->activeSelf());
    PressBack();
    // The prompt closes over kCloseSeconds, so the check waits that long and a little more. The
    // follow popup below needs no wait.
    Engine::StepSeconds(RateHelper::kCloseSeconds + 0.2f);
    EXPECT_FALSE(prompt->activeSelf());
    EXPECT_FALSE(exitPop.activeSelf());

    // The scene is not rebuilt: the flag takes effect at the next call, which brings the follow
    // popup in place of the prompt.
    KeyValueStore::Default().Save("Rated", true);
    OpenPrompt();
    ASSERT_TRUE(follow->activeSelf());
    PressBack();
    EXPECT_FALSE(follow->activeSelf());
    EXPECT_FALSE(exitPop.activeSelf());
    // The earlier two presses were used up by the popups. This one finds none open and reaches the
    // exit helper.
    PressBack();
    EXPECT_TRUE(exitPop.activeSelf()) << "with nothing open, back asks to leave";
}

TEST_F(FreeCoinsTest, TheFollowLinkPaysOnceAndOpensThePageEveryTime) {
    Build();
    // Claimed before the first press, so both presses below open the app's address and not the web
    // page.
    device->appSchemes = {"instagram"};
    const int coins = game->NumCoins();
    followButton->Press();
    EXPECT_EQ(game->NumCoins(), coins + 100);
    EXPECT_TRUE(KeyValueStore::Default().Load("IsFollowedInsta", false));
    EXPECT_FALSE(followButton->GetObject().activeSelf());

    // The panel's follow entry now says received, in the player's language.
    freeCoinsButton->Press();
    Engine::StepSeconds(0.5f);
    auto* panel = FreeCoinView::Instance.get();
    ASSERT_TRUE(panel && panel->IsShowing());
    EXPECT_EQ(panel->SubtextFollow->GetComponent<Text>()->text, "دریافت شد!");
    // The reward is already taken, so this press adds no coins but still opens the page. With the
    // home button's press that makes two requests.
    panel->GetObject().Find("FollowEntry")->GetComponent<Button>()->Press();
    EXPECT_EQ(game->NumCoins(), coins + 100);
    ASSERT_EQ(Pages().size(), 2u);
    for (const auto& p : Pages()) EXPECT_EQ(p.opened, "instagram://user?username=velmora");
}

TEST_F(FreeCoinsTest, ThePanelShowsTheReceivedTextsOfTheLanguageAndOnlyEntriesThatLeadSomewhere) {
    struct Case {
        GameLanguage language;
        const char* received;
    };
    for (const Case c : {Case{GameLanguage::Persian, "دریافت شد!"}, Case{GameLanguage::Arabic, "تم الاستلام!"}}) {
        Engine::Shutdown();
        // The stores stay open across the engine shutdown, so a flag saved here is there when
        // Build makes the next scene.
        KeyValueStore::Default().Save("InviteFriend", true);
        LanguageManager::CurrentLanguage = c.language;
        canvas = &Object::Create("Canvas");
        canvas->transform().sizeDelta = {1080, 1920};
        Build();
        freeCoinsButton->Press();
        Engine::StepSeconds(0.5f);
        FreeCoinView* panel = FreeCoinView::Instance.get();
        ASSERT_TRUE(panel && panel->IsShowing());
        EXPECT_EQ(panel->SubtextInvite->GetComponent<Text>()->text, c.received);
        // Only the invite was marked as done, so the follow entry must not say received.
        EXPECT_NE(panel->SubtextFollow->GetComponent<Text>()->text, c.received);
        EXPECT_TRUE(panel->InviteEntry->activeSelf());
        EXPECT_FALSE(panel->WallEntry->activeSelf());  // no promotion wall in this scene
        panel->InviteEntry->GetComponent<Button>()->Press();
        Engine::StepSeconds(0.5f);
        EXPECT_TRUE(invite->IsShowing());
    }
}

TEST_F(FreeCoinsTest, TheStoreSellsBundlesOnlyForCoinsThePlayerHas) {
    Build();
    auto* store = static_cast<StorePopup*>(PopupManager::Instance()->GetPopupById("store"));
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetObject().name(), "StorePopup");
    // AddCoins takes a change, so the target less the balance sets an exact amount. It also works
    // downwards: from 380 to 100 it adds -280.
    game->AddCoins(500 - game->NumCoins(), true);
    const int letters = *game->HintAmounts.find("letter");
    EXPECT_TRUE(store->Buy(0));  // 3 letter hints for 120
    EXPECT_EQ(game->NumCoins(), 380);
    EXPECT_EQ(*game->HintAmounts.find("letter"), letters + 3);
    game->AddCoins(100 - game->NumCoins(), true);
    EXPECT_FALSE(store->Buy(1));  // 180: out of reach
    // A refused purchase takes nothing and only sets the status text.
    EXPECT_EQ(game->NumCoins(), 100);
    EXPECT_EQ(store->statusText->text, store->notEnoughText);
}

// Of the four entries only the first is usable: the others have an unknown hint, a negative amount
// and a price of zero. A value that is not a list leaves no entry at all, and the three built-in
// bundles take over.
TEST(StoreBundles, UnusableEntriesAreLeftOutAndNoneLeftMeansTheBuiltInOnes) {
    Settings::Global().Clear();
    Settings::Global().LoadText(R"({"store": {"bundles": [{"hint": "letter", "amount": 5, "price": 200},
        {"hint": "rocket", "amount": 1, "price": 10}, {"hint": "tile", "amount": -2, "price": 10},
        {"hint": "tile", "amount": 2, "price": 0}]}})", "test");
    const auto bundles = StorePopup::ConfiguredBundles();
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(bundles[0].amount, 5);
    Settings::Global().LoadText(R"({"store": {"bundles": "none"}})", "test");
    EXPECT_EQ(StorePopup::ConfiguredBundles().size(), 3u);
    // The settings are global, so the bundles loaded here would otherwise reach later tests.
    Settings::Global().Clear();
}

// The expected values follow from dropping the fraction and then rounding up to a multiple of
// four: 4.9 becomes 4 and stays there, 5 goes up to 8, and 0.7 drops to 0.
TEST(NewRatingScript, TheSliderSnapsUpToWholeStars) {
    struct Case { float value, snapped; };
    for (const Case c : {Case{0, 0}, Case{0.7f, 0}, Case{1, 4}, Case{4, 4}, Case{4.9f, 4}, Case{5, 8}, Case{20, 20}})
        EXPECT_EQ(NewRatingScript::Snap(c.value), c.snapped) << c.value;
}

}  // namespace
}  // namespace Tessary::Testing

namespace Tessary::Testing {
namespace {

TEST(EmojiFaces, EachStarCountHasItsOwnFaceOnAClearGround) {
    std::vector<std::shared_ptr<const PixelBuffer>> faces;
    for (int stars = 1; stars <= 5; ++stars) {
        auto face = Glyphfall::PaintEmojiFace(stars, 64);
        // Four bytes per pixel. The size is asserted first because the checks below index straight
        // into the buffer.
        ASSERT_EQ(face->rgba.size(), 64u * 64 * 4);
        EXPECT_EQ(face->rgba[3], 0) << "corner of face " << stars;                        // clear ground
        // The pixel in row 32, column 32 is number 2080; times four, plus 3 for alpha, gives byte
        // 8323.
        EXPECT_EQ(face->rgba[(32 * 64 + 32) * 4 + 3], 255) << "middle of face " << stars;  // an opaque face
        // Each face is compared with those painted before it, so by the fifth every pair has been
        // compared once.
        for (const auto& other : faces) EXPECT_NE(face->rgba, other->rgba) << "face " << stars;
        faces.push_back(face);
    }
    // Out-of-range counts draw the nearest face rather than nothing.
    EXPECT_EQ(Glyphfall::PaintEmojiFace(9, 64)->rgba, faces[4]->rgba);
}

}  // namespace
}  // namespace Tessary::Testing

namespace Tessary::Testing {
namespace {

TEST(MarketSetting, TheStoreIsNamedOrNumberedAndAnythingElseIsNoStore) {
    using Glyphfall::MarketType;
    struct Case {
        const char* name;
        std::optional<MarketType> market;
    };
    // Each store is accepted under its name or its number. A number past the last store, an empty
    // name and a name with a space give no value, not a default store.
    for (const Case& c : {Case{"google_play", MarketType::GooglePlay}, Case{"GooglePlay", MarketType::GooglePlay},
                          Case{"1", MarketType::GooglePlay}, Case{"cafe_bazaar", MarketType::CafeBazaar},
                          Case{"2", MarketType::CafeBazaar}, Case{"3", std::nullopt}, Case{"", std::nullopt},
                          Case{"google play", std::nullopt}})
        EXPECT_EQ(Glyphfall::ParseMarket(c.name), c.market) << c.name;
}

}  // namespace
}  // namespace Tessary::Testing
