/*
 * Drives the invite flow, code redemption and the push of player progress against a fake backend
 * that holds requests until a test answers them by name. The fixture builds a game and an invite
 * component with hidden parts, then answers the login and the inventory read that follows it, so a
 * test starts where a player would. From there tests call the handlers directly and check three
 * sides: what is shown, what the game holds and which requests were made. The order matters
 * throughout: saved values and the game must exist before the invite component starts, and a
 * request can be answered only once it has been made.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lang/rtl_text.h"
#include "online/invite_friend.h"
#include "online/online_popups.h"
#include "online/profile_saver.h"
#include "platform/backend_client.h"
#include "platform/device_services.h"
#include "platform/engine.h"
#include "platform/key_value_store.h"
#include "platform/log.h"
#include "platform/object.h"
#include "state/game_manager.h"
#include "support/engine_fixture.h"
#include "ui/popup_manager.h"
#include "support/game_stores.h"

namespace Tessary::Glyphfall::Testing {
namespace {

using namespace Tessary::Testing;

// Builds the backend's inventory answer by hand, with the arguments in the order coins, level,
// gifts, paid. Inventory(50, 1, 0) gives CN 50, LV 1, GM 0 and, from the default, RP 0. The item
// list stays empty because these tests look only at the balances.
std::string Inventory(int cn, int lv, int gm, int rp = 0) {
    return R"({"items":[],"virtualCurrency":{"CN":)" + std::to_string(cn) + R"(,"LV":)" + std::to_string(lv) +
           R"(,"GM":)" + std::to_string(gm) + R"(,"RP":)" + std::to_string(rp) + "}}";
}

class InviteFriendTest : public EngineTest {
protected:
    // The fakes go in before a test creates a component, since the invite flow asks the backend
    // for a login in its first step.
    void SetUp() override {
        EngineTest::SetUp();
        folder = OpenGameStores("invite");
        // The raw pointer is taken before the move, because ownership passes to BackendClient. It
        // stays usable until TearDown installs null in its place.
        auto fake = std::make_unique<FakeBackendClient>();
        backend = fake.get();
        BackendClient::Install(std::move(fake));
        DeviceServices::Install(std::make_unique<FakeDeviceServices>());
    }
    // The engine stops first, while both fakes are still installed, so components that go away
    // with it can still reach them. The stores are closed last for the same reason.
    void TearDown() override {
        Engine::Shutdown();
        BackendClient::Install(nullptr);
        DeviceServices::Install(nullptr);
        CloseGameStores(folder);
    }

    // The holder is inactive while the component is added and its fields are filled, so start-up
    // code that runs on activation finds the coins and hints already set. Gift coins are set after
    // activation, on a manager that is already running.
    GameManager& Game(int coins, int gifts) {
        Object& holder = Object::Create("GameManager");
        holder.SetActive(false);
        auto& game = holder.AddComponent<GameManager>();
        game.startingCoins = coins;
        // This is the amount the Granted case of RedeemTest expects as gift coins after a
        // successful redemption.
        game.ReferralReward = 100;
        game.ShowInviteFriend = true;
        game.hintInfos = {{"letter", 3, 50}, {"tile", 3, 75}, {"shuffle", 2, 25}};
        holder.SetActive(true);
        game.SetGiftCoins(gifts);
        return game;
    }

    // The invite flow with every part it shows, logged in (or not) and its inventory read.
    InviteFriend& Invite(bool login = true, const std::string& inventory = Inventory(50, 1, 0)) {
        Object& root = Object::Create("Invite");
        auto part = [&](const char* name) { return &root.CreateChild(name); };
        auto& invite = root.AddComponent<InviteFriend>();
        invite.redeem = &part("redeem")->AddComponent<Button>();
        invite.inputReferralCode = &part("input")->AddComponent<InputField>();
        invite.myReferralCode = &part("code")->AddComponent<Text>();
        invite.redeemGroup = part("redeemGroup");
        invite.referredGroup = part("referredGroup");
        invite.errorText = part("errorText");
        invite.InviteRewardPop = part("rewardPop");
        invite.InviteRewardCoins = &part("rewardCoins")->AddComponent<Text>();
        invite.LoadSavedDataPop = part("savedPop");
        invite.PlayerCoin = &part("coins")->AddComponent<Text>();
        // Everything the flow opens by itself starts hidden, so a part found active later was
        // opened by the code under test and not by the setup.
        for (Object* o : {invite.redeemGroup.get(), invite.referredGroup.get(), invite.errorText.get(),
                          invite.InviteRewardPop.get(), invite.LoadSavedDataPop.get()})
            o->SetActive(false);
        // One step lets the component start and send its login. Without it no request would be
        // waiting and the answers below would fail.
        Engine::Step(Engine::kHeadlessStep);
        if (login) {
            // The inventory is asked for only after the login succeeded, so the two answers must
            // come in this order. The player id given here is also the referral code that
            // ShareAndCopyUseTheClipboard expects.
            EXPECT_TRUE(backend->Answer("login", 200, R"({"playerId":"ABC123","ticket":"t"})"));
            EXPECT_TRUE(backend->Answer("inventory", 200, inventory));
        } else {
            // Status 0 is not an HTTP status: it plays a login that got no reply. No inventory
            // answer follows, because none is requested then.
            EXPECT_TRUE(backend->Answer("login", 0, ""));
        }
        return invite;
    }

    std::filesystem::path folder;
    // Not owned: BackendClient holds the fake.
    FakeBackendClient* backend = nullptr;
};

struct ProfileCase {
    const char* name;
    int cn, lv, gm;
    bool offer;  // the restore offer, else the redeem group
};

class RestoreOrRedeemTest : public InviteFriendTest, public ::testing::WithParamInterface<ProfileCase> {};

// Runs each profile through UnlockUI and expects exactly one of two outcomes. Either the
// saved-progress popup opens and redeeming stays locked, or the redeem group opens with its button
// usable and the first launch is over.
TEST_P(RestoreOrRedeemTest, FreshProfilesRedeemOthersAreOfferedTheirProgress) {
    const ProfileCase& c = GetParam();
    Game(200, 0);
    InviteFriend& invite = Invite(true, Inventory(c.cn, c.lv, c.gm));
    ASSERT_TRUE(InviteFriend::IsFirstLaunch());
    invite.UnlockUI();
    // An offer stays a first launch until the player has chosen: a kill then offers it again.
    EXPECT_EQ(InviteFriend::IsFirstLaunch(), c.offer);
    EXPECT_EQ(invite.LoadSavedDataPop->activeSelf(), c.offer);
    EXPECT_EQ(invite.redeemGroup->activeSelf(), !c.offer);
    EXPECT_EQ(invite.redeem->interactable, !c.offer);
}

// The cases sit right at the limit. 50 coins, level 1 and no gifts still count as fresh, while 51
// coins, level 2 or a single gift is enough for an offer. The last two cases keep the other
// balances at 0 to show that one value over its limit suffices.
INSTANTIATE_TEST_SUITE_P(Profiles, RestoreOrRedeemTest,
                         ::testing::Values(ProfileCase{"Fresh", 50, 1, 0, false},
                                           ProfileCase{"MoreCoins", 51, 1, 0, true},
                                           ProfileCase{"TwoLevels", 0, 2, 0, true},
                                           ProfileCase{"AGift", 0, 0, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A referral code is read out and typed back letter by letter: the player's own and the one
// being typed keep the digits they are made of, whatever digits the player chose for numbers.
TEST_F(InviteFriendTest, CodesShowTheirOwnDigitsInTheInvitePopup) {
    Game(200, 0);
    Object& popups = Object::Create("Popups");
    OnlineParts parts = BuildOnlineServices(Object::Create("Managers"), popups, Object::Create("MainScreen"), true);
    ASSERT_TRUE(parts.invite.myReferralCode && parts.invite.inputReferralCode);
    parts.invite.myReferralCode->text = "7FEA5616662B5C69";
    parts.invite.inputReferralCode->SetText("70732B10");
    // Returns the text as drawn, not as stored. A label of a plain type yields a fixed sentence
    // that matches no code, so the test fails with a readable message instead of dereferencing
    // null.
    auto shown = [](const Text* label) {
        const auto* rtl = dynamic_cast<const RtlText*>(label);
        return rtl ? rtl->DisplayText() : std::string("(not a right-to-left label)");
    };
    // The digit style is shared by the whole process. Both texts are therefore read while Persian
    // digits are on, and Latin is put back before the checks, so a failed check can't leave the
    // setting behind for other tests.
    StringExtensions::SetDigits(DigitStyle::Persian);
    const std::string mine = shown(parts.invite.myReferralCode.get());
    const std::string typed = shown(parts.invite.inputReferralCode->textComponent);
    StringExtensions::SetDigits(DigitStyle::Latin);
    EXPECT_EQ(mine, "7FEA5616662B5C69");
    EXPECT_EQ(typed, "70732B10");
}

// The name panel opens from the invite popup's button: it must be drawn over the popup, which
// the popup manager put last when it showed it.
TEST_F(InviteFriendTest, TheNamePanelOpensOverTheInvitePopup) {
    Game(200, 0);
    Object& popups = Object::Create("Popups");
    OnlineParts parts = BuildOnlineServices(Object::Create("Managers"), popups, Object::Create("MainScreen"), true);
    BuildPopupManager(Object::Create("Managers2"), {{"invite_friend", &parts.invitePopup}}, nullptr);
    // Showing the popup comes before opening the panel, as it does for a player. In the reverse
    // order the panel would not have to rise above a popup that was just moved to the end.
    PopupManager::Instance()->Show("invite_friend");
    Engine::Step(Engine::kHeadlessStep);
    parts.invite.ShowDisplayName();
    Object* panel = parts.invite.SetNamePop.get();
    ASSERT_TRUE(panel && panel->activeSelf());
    // Among siblings a higher index is drawn later and so on top.
    EXPECT_GT(panel->SiblingIndex(), parts.invitePopup.GetObject().SiblingIndex());
}

// The backend's 640 coins and level 12 replace the local 200 coins and level, while the local 30
// gift coins stay and the backend's 150 are ignored. The coin label shows the sum of both kinds,
// 640 + 30 = 670. Choosing to restore also ends the first launch.
TEST_F(InviteFriendTest, RestoreTakesCoinsAndLevelButNotGifts) {
    GameManager& game = Game(200, 30);
    InviteFriend& invite = Invite(true, Inventory(640, 12, 150));
    invite.UnlockUI();
    invite.OnLoadSaved();
    EXPECT_FALSE(InviteFriend::IsFirstLaunch());
    EXPECT_EQ(game.CoinsWithoutGift(), 640);
    EXPECT_EQ(game.GiftCoins(), 30);
    EXPECT_EQ(game.LastCompletedLevel(), 12);
    for (const char* hint : {"letter", "tile", "shuffle"}) EXPECT_EQ(*game.HintAmounts.find(hint), 0) << hint;
    EXPECT_FALSE(invite.LoadSavedDataPop->activeSelf());
    EXPECT_EQ(invite.PlayerCoin->text, "670");
}

// What a restore would take from the backend must be a balance this game could have given: a
// text, a fraction, a negative or an out-of-bounds number is read as none.
TEST_F(InviteFriendTest, RestoreRefusesBalancesOfTheWrongTypeOrOutOfBounds) {
    // Each case spoils at most one balance and expects the other to survive, so a bad coin count
    // doesn't cost the player their level. 1.5e9 would still fit an int, so its refusal is not a
    // matter of overflow, and 2147483647 is the largest 32-bit int.
    struct Case {
        const char* balances;
        int coins, levels;
    } cases[] = {
        {R"("CN":640,"LV":12)", 640, 12},
        {R"("CN":"500","LV":12)", 0, 12},
        {R"("CN":1.5e9,"LV":12)", 0, 12},
        {R"("CN":-5000,"LV":12)", 0, 12},
        {R"("CN":2.5,"LV":12)", 0, 12},
        {R"("CN":640,"LV":2147483647)", 640, 0},
        {R"("CN":640,"LV":"12")", 640, 0},
    };
    for (const Case& c : cases) {
        GameManager& game = Game(200, 0);
        InviteFriend& invite = Invite(true, std::string(R"({"items":[],"virtualCurrency":{)") + c.balances + "}}");
        EXPECT_EQ(invite.PCoin, c.coins) << c.balances;
        EXPECT_EQ(invite.CompletedLevels, c.levels) << c.balances;
        // These are the limits of a fresh profile, above which a restore is offered. OnLoadSaved
        // is called only where the player could have reached it.
        if (c.coins > 50 || c.levels > 1) {
            invite.UnlockUI();
            invite.OnLoadSaved();
            EXPECT_EQ(game.CoinsWithoutGift(), c.coins) << c.balances;
            EXPECT_EQ(game.LastCompletedLevel(), c.levels) << c.balances;
        }
        // Restoring ended the first launch, and that flag outlives the engine. It is set again so
        // the next case starts with a new game that can be offered a restore.
        Engine::Shutdown();
        InviteFriend::SetIsFirstLaunch(true);
    }
}

// With no login, UnlockUI must leave the first launch open, so the player can still choose at a
// later start. Redeeming and inviting are then called directly, past the locked button, and
// neither may send a request.
TEST_F(InviteFriendTest, WithoutLoginEverythingStaysLocked) {
    Game(200, 0);
    InviteFriend& invite = Invite(false);
    invite.UnlockUI();
    EXPECT_TRUE(InviteFriend::IsFirstLaunch());
    EXPECT_FALSE(invite.redeemGroup->activeSelf());
    EXPECT_FALSE(invite.redeem->interactable);
    invite.RedeemReferralCode();
    invite.OnInviteClick();
    EXPECT_EQ(backend->Waiting(), 0u);
    EXPECT_TRUE(backend->Made("function").empty());
}

// The referrer reward owed is what friends' redemptions credited ("GM") less what the game
// paid ("RP"), counting what this device has not pushed yet; local gift coins don't enter it.
struct OwedCase {
    const char* name;
    int localGifts, gm, rp;
    int giftsUnpushed, paidUnpushed;  // this device's additions waiting for a push
    // With the ledger begun this is gm + giftsUnpushed - rp - paidUnpushed.
    // TwoFriendsAboveTheOldCap gives 300 + 0 - 100 - 0 = 200, and RedeemedThemselvesFirst gives
    // 100 + 100 - 0 - 100 = 100.
    int offered;
};

class ReferrerRewardTest : public InviteFriendTest, public ::testing::WithParamInterface<OwedCase> {};

TEST_P(ReferrerRewardTest, OffersWhatIsOwedAndPaysItOnce) {
    const OwedCase& c = GetParam();
    // A first launch offers no referrer reward, so it has to be over before the component starts.
    InviteFriend::SetIsFirstLaunch(false);
    // The unpushed amounts are stored before the game and the invite flow exist, as if left by an
    // earlier run, because the offer is worked out while Invite() answers the inventory.
    KeyValueStore::Default().Save(ProfileSaver::kGiftsUnpushedKey, c.giftsUnpushed);
    KeyValueStore::Default().Save(ProfileSaver::kPaidUnpushedKey, c.paidUnpushed);
    GameManager& game = Game(200, c.localGifts);
    InviteFriend& invite = Invite(true, Inventory(0, 0, c.gm, c.rp));
    EXPECT_EQ(invite.InviteRewardPop->activeSelf(), c.offered > 0);
    if (c.offered <= 0) return;
    EXPECT_EQ(invite.InviteRewardCoins->text, std::to_string(c.offered));
    // Taking the reward adds it to the local gift coins, closes the popup and starts a push, whose
    // inventory request is answered below.
    invite.OnGetReward();
    EXPECT_EQ(game.GiftCoins(), c.localGifts + c.offered);
    EXPECT_FALSE(invite.InviteRewardPop->activeSelf());
    // The push puts the payment in the ledger; the next start owes nothing.
    ASSERT_TRUE(backend->Answer("inventory", 200, Inventory(0, 0, c.gm, c.rp)));
    // The amounts are summed over all calls for RP, so the check holds whether the debt is sent in
    // one call or several. In RedeemedThemselvesFirst the total is 100 left over from before plus
    // the 100 just paid, 200.
    int paid = 0;
    for (const auto* call : backend->Made("currency/add"))
        if (call->body["currency"].AsString() == "RP") paid += call->body["amount"].AsInt();
    EXPECT_EQ(paid, c.paidUnpushed + c.offered);
}

INSTANTIATE_TEST_SUITE_P(
    Ledger, ReferrerRewardTest,
    ::testing::Values(OwedCase{"AFriendRedeemed", 0, 100, 0, 0, 0, 100},
                      // Their own redemption (100) was not pushed yet when a friend redeemed theirs.
                      OwedCase{"RedeemedThemselvesFirst", 100, 100, 0, 100, 100, 100},
                      OwedCase{"RedeemedThemselvesPushed", 100, 200, 100, 0, 0, 100},
                      // A reinstall has no gift coins, and the backend knows it was paid.
                      OwedCase{"ReinstalledAfterPayment", 0, 200, 200, 0, 0, 0},
                      OwedCase{"PaidNotPushedYet", 100, 100, 0, 0, 100, 0},
                      OwedCase{"TwoFriendsAboveTheOldCap", 100, 300, 100, 0, 0, 200},
                      // Gift coins from before the ledger count as paid.
                      OwedCase{"BeforeTheLedger", 100, 100, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The balances are those of the AFriendRedeemed case, where 100 is offered. Only the first-launch
// flag differs, so it alone keeps the popup closed.
TEST_F(InviteFriendTest, NoRewardOfferOnTheFirstLaunch) {
    Game(200, 0);
    InviteFriend& invite = Invite(true, Inventory(0, 0, 100));
    EXPECT_FALSE(invite.InviteRewardPop->activeSelf());
}

struct RedeemCase {
    const char* name;
    int status;
    std::string body;
    int gifts;           // afterwards
    bool errorShown;
    const char* logged;  // an error line, or null
};

class RedeemTest : public InviteFriendTest, public ::testing::WithParamInterface<RedeemCase> {};

// Sends a code and then plays one answer of the backend. The redeem group closes only when
// something was granted, so after any failure the player can try again.
TEST_P(RedeemTest, AnswersOfTheRedeemFunction) {
    const RedeemCase& c = GetParam();
    GameManager& game = Game(200, 0);
    InviteFriend& invite = Invite();
    invite.UnlockUI();
    invite.inputReferralCode->SetText("XYZ");
    // Capturing starts before the click, so lines logged while sending and while handling the
    // answer are both seen.
    Log::Capture capture;
    invite.OnRedeemClicked();
    const auto made = backend->Made("function");
    // An assertion rather than an expectation, since the next lines index into the list.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->body["name"].AsString(), "RedeemReferral");
    EXPECT_EQ(made[0]->body["parameter"]["referralCode"].AsString(), "XYZ");
    ASSERT_TRUE(backend->Answer("function", c.status, c.body));
    EXPECT_EQ(game.GiftCoins(), c.gifts);
    EXPECT_EQ(invite.errorText->activeSelf(), c.errorShown);
    EXPECT_EQ(invite.redeemGroup->activeSelf(), c.gifts == 0);
    if (c.logged) {
        EXPECT_TRUE(capture.Contains(LogLevel::Error, c.logged)) << c.logged;
    }
}

// Only a refusal with an error code shows the error text; the other failures are just logged.
// Status 200 alone grants nothing: a missing list, an empty list and unreadable JSON all leave the
// gift coins at 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, RedeemTest,
    ::testing::Values(
        RedeemCase{"Granted", 200, R"({"result":[{"itemId":"referral_reward","displayName":"R"}]})", 100, false, nullptr},
        RedeemCase{"Refused", 409, R"({"error":"ReferralAlreadyRedeemed","errorMessage":"again"})", 0, true,
                   "ReferralAlreadyRedeemed"},
        RedeemCase{"NoList", 200, R"({"name":"RedeemReferral"})", 0, false,
                   "An error occured when attemtpting to deserialize the granted items."},
        RedeemCase{"EmptyList", 200, R"({"result":[]})", 0, false, "No items granted."},
        RedeemCase{"ServerFault", 500, "oops", 0, false, "HTTP:500"},
        RedeemCase{"Garbage", 200, "{{{", 0, false, "RedeemReferral failed"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PushCase {
    const char* name;
    int localCoins, localGifts, level;
    std::string inventory;
    // Compared as a sequence, so the order of the calls counts as well: CN, then RP, then LV.
    std::vector<std::pair<std::string, int>> adds;
};

class ProfilePushTest : public InviteFriendTest, public ::testing::WithParamInterface<PushCase> {};

// The push reads the inventory anew and compares the game with that answer, not with the one
// Invite() gave at login.
TEST_P(ProfilePushTest, OnlyPositiveDifferencesAreAdded) {
    const PushCase& c = GetParam();
    GameManager& game = Game(c.localCoins, c.localGifts);
    game.SetLastCompletedLevel(c.level);
    Invite();
    ProfileSaver* saver = ProfileSaver::Instance();
    ASSERT_NE(saver, nullptr);
    saver->UpdatePlayerData();
    ASSERT_TRUE(backend->Answer("inventory", 200, c.inventory));
    std::vector<std::pair<std::string, int>> adds;
    for (const auto* call : backend->Made("currency/add"))
        adds.emplace_back(call->body["currency"].AsString(), call->body["amount"].AsInt());
    EXPECT_EQ(adds, c.adds);
}

// In CoinsBelowBackend 120 is less than 200, so no CN is sent, and the level adds 4 - 1 = 3. In
// AllGrow the coins add 300 - 200 = 100 without counting the 50 gift coins. In LedgerStarted RP
// already equals the 250 local gifts, so nothing is sent, whatever GM holds.
INSTANTIATE_TEST_SUITE_P(
    Pushes, ProfilePushTest,
    ::testing::Values(PushCase{"CoinsBelowBackend", 120, 0, 4, Inventory(200, 1, 0), {{"LV", 3}}},
                      // Gift coins from before the ledger go into it once, never into "GM" again.
                      PushCase{"AllGrow", 300, 50, 6, Inventory(200, 3, 20), {{"CN", 100}, {"RP", 50}, {"LV", 3}}},
                      PushCase{"LedgerStarted", 0, 250, 0, Inventory(0, 0, 900, 250), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Play, back, play: three pushes asked for while the first waits run as one more afterwards, on
// the balances the backend then reports, so nothing is added twice.
TEST_F(InviteFriendTest, OnePushAtATime) {
    GameManager& game = Game(300, 0);
    game.SetLastCompletedLevel(6);
    Invite();
    ProfileSaver* saver = ProfileSaver::Instance();
    ASSERT_NE(saver, nullptr);
    for (int i = 0; i < 3; ++i) saver->UpdatePlayerData();
    EXPECT_EQ(backend->Waiting("inventory"), 1u);
    ASSERT_TRUE(backend->Answer("inventory", 200, Inventory(200, 3, 0)));
    EXPECT_EQ(backend->Waiting("inventory"), 0u);  // the adds are still in flight
    // The first round sends 300 - 200 = 100 coins and 6 - 3 = 3 levels. Both adds must be answered
    // before the postponed push reads the inventory, or it would compare with balances that lack
    // them.
    ASSERT_TRUE(backend->Answer("currency/add", 200, R"({"currency":"CN","balance":300,"balanceChange":100})"));
    ASSERT_TRUE(backend->Answer("currency/add", 200, R"({"currency":"LV","balance":6,"balanceChange":3})"));
    ASSERT_EQ(backend->Waiting("inventory"), 1u);
    // The backend has caught up at 300 and 6, so the second round finds no difference and the
    // number of adds stays at two.
    ASSERT_TRUE(backend->Answer("inventory", 200, Inventory(300, 6, 0)));
    EXPECT_EQ(backend->Waiting(), 0u);
    EXPECT_EQ(backend->Made("currency/add").size(), 2u);
    EXPECT_FALSE(saver->Pushing());
}

TEST_F(InviteFriendTest, ProgressIsPushedAtLevelSetUpsOfEveryThirdLevel) {
    GameManager& game = Game(200, 0);
    Invite();
    Engine::Step(Engine::kHeadlessStep);
    for (int level : {9, 10}) {
        // Start-up has read the inventory already, so only the growth in requests tells whether
        // this level pushed. Level 9 is a multiple of three and asks once; level 10 is not and
        // asks for nothing.
        const std::size_t before = backend->Made("inventory").size();
        game.SetLastCompletedLevel(level);
        game.OnNextLevel.Invoke();
        EXPECT_EQ(backend->Made("inventory").size() - before, level == 9 ? 1u : 0u) << level;
    }
}

// In the template *ref* becomes the code, the percent sign a line break and *link* the store page.
// The last argument picks the store: true for Google Play, false for the page on cafebazaar.ir.
TEST(ShareTextTest, CodeLineBreakAndStorePage) {
    const std::string text =
        InviteFriend::ShareText("Hey play x game with this code *ref* to get 200 coins.%*link*", "ABC", true);
    EXPECT_EQ(text, "Hey play x game with this code ABC to get 200 coins.\n"
                    "https://play.google.com/store/apps/details?id=com.tessary.glyphfall");
    EXPECT_NE(InviteFriend::ShareText("*link*", "ABC", false).find("cafebazaar.ir"), std::string::npos);
}

TEST_F(InviteFriendTest, ShareAndCopyUseTheClipboard) {
    Game(200, 0);
    InviteFriend& invite = Invite();
    // The cast holds because SetUp installed this very type.
    auto& device = static_cast<FakeDeviceServices&>(DeviceServices::Current());
    invite.OnCopyReferral();
    EXPECT_EQ(device.clipboard, "ABC123");
    // Copying puts the bare code on the clipboard, while inviting replaces it with the whole text,
    // in which the code and a line break must appear.
    invite.OnInviteClick();
    EXPECT_NE(device.clipboard.find("ABC123"), std::string::npos);
    EXPECT_NE(device.clipboard.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace Tessary::Glyphfall::Testing
