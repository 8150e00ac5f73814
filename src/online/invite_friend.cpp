/*
 * Runs the invite popup from login to payout. Start wires the buttons, locks the popup and logs
 * in; AfterLogin opens the sharing part, deals with a redeem left over from an earlier run and
 * reads the backend's balances. Those balances decide between offering a restore and opening the
 * redeem field, and also whether a referral reward is owed. Coins are paid through
 * GameManager::StoreBalances, whose callback writes the matching ledger counters in the same step.
 * Backend answers arrive later, so the handlers that touch the component hold a Ref to it and
 * check it before use.
 */
#include "online/invite_friend.h"

#include <algorithm>
#include <utility>

#include "lang/text_switcher.h"
#include "online/backend_analytics.h"
#include "online/profile_saver.h"
#include "platform/application.h"
#include "platform/device_services.h"
#include "platform/key_value_store.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "rewards/pending_redeem.h"
#include "state/game_manager.h"
#include "ui/main_screen.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall {

namespace {
constexpr const char* kFirstLaunchKey = "IsFirstLaunch";
constexpr float kToastSeconds = 2.5f;

// Null while no game manager exists, so each caller has its own path without one.
GameManager* Game() { return GameManager::Exists() ? GameManager::Instance() : nullptr; }

void SetActive(const Ref<Object>& object, bool active) {
    if (Object* o = object.get()) o->SetActive(active);
}

// The flow's panels open over the invite popup, which the popup manager drew last.
void ShowOver(const Ref<Object>& panel) {
    if (Object* o = panel.get()) ShowOnTop(*o);
}

// Searching resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty: an empty one matches at every position and the
// loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The Ref is taken by value so the routine keeps its own copy across the wait, and it is resolved
// only afterwards because the object may be gone by then.
Routine HideAfter(Ref<Object> object, float seconds) {
    co_await WaitSeconds(seconds);
    if (Object* o = object.get()) o->SetActive(false);
}
}  // namespace

namespace {
// A redeem whose answer may not have come: sent again with its request id after the next login.
constexpr const char* kReferralPendingKey = "referral_pending";
// Each call makes a new handle on the same key, so one call can begin a redeem and a later one can
// clear or settle it.
PendingRedeem PendingReferral() { return PendingRedeem(kReferralPendingKey); }
int GiftBalance() {
    const GameManager* game = GameManager::InstanceOrNull();
    return game ? game->GiftCoins() : 0;
}
// Into the ledger with the coins in one step ("GM" and "RP" both grow by the player's own
// gift), and the pending redeem settled in that same step.
void CreditGifts(int reward) {
    // Without a game manager nothing is credited, and the pending redeem is not wiped here either.
    GameManager* game = GameManager::InstanceOrNull();
    if (!game) return;
    // With 30 gift coins and a reward of 200, the gift balance becomes 230 and both unpushed
    // counters grow by 200. The counters are added to, not overwritten, because earlier amounts
    // may still be waiting for a push.
    game->StoreBalances(game->CoinsWithoutGift(), game->GiftCoins() + reward, [reward](KeyValueStore& store) {
        store.Save(ProfileSaver::kGiftsUnpushedKey, store.Load(ProfileSaver::kGiftsUnpushedKey, 0) + reward);
        store.Save(ProfileSaver::kPaidUnpushedKey, store.Load(ProfileSaver::kPaidUnpushedKey, 0) + reward);
        store.Save(kReferralPendingKey, std::string());
    });
    // Adds zero because the reward is already in the stored balance; passing the reward here would
    // count it twice.
    game->AddGifts(0, true);
}
}  // namespace

// A missing key reads as true, so a fresh install counts as a first launch until a choice is
// saved.
bool InviteFriend::IsFirstLaunch() { return KeyValueStore::Default().Load(kFirstLaunchKey, true); }
void InviteFriend::SetIsFirstLaunch(bool value) { KeyValueStore::Default().Save(kFirstLaunchKey, value); }

// The popup is locked before the login is sent, since the login's answer is what unlocks it;
// locking afterwards could undo that answer.
void InviteFriend::Start() {
    Ref<InviteFriend> self(this);
    // The listener captures a Ref instead of the raw pointer, so a click after this component is
    // destroyed does nothing. Buttons the scene left unset are skipped.
    auto wire = [self](const Ref<Button>& button, void (InviteFriend::*action)()) {
        if (Button* b = button.get()) b->onClick.AddListener([self, action] {
                if (InviteFriend* me = self.get()) (me->*action)();
            });
    };
    wire(copyReferral, &InviteFriend::OnCopyReferral);
    wire(inviteFriend, &InviteFriend::OnInviteClick);
    wire(redeem, &InviteFriend::OnRedeemClicked);
    if (Button* b = paste.get()) b->onClick.AddListener([self] {
            InviteFriend* me = self.get();
            if (me && me->inputReferralCode) me->inputReferralCode->SetText(DeviceServices::Current().GetClipboardText());
        });
    wire(GetReward, &InviteFriend::OnGetReward);
    wire(LoadSavedButton, &InviteFriend::OnLoadSaved);
    wire(CloseLoadSavedButton, &InviteFriend::OnCloseLoadSaved);
    LockUI();
    if (BackendClient::Current().TitleId().empty())
        Log::Warning("[InviteFriend] The backend's title id is not set (\"backend_title_id\")");
    Login();
    Object& saver = Object::Create("profile saver");
    profileSaver = Ref<ProfileSaver>(&saver.AddComponent<ProfileSaver>());
}

// The state that holds until login succeeds. AfterLogin gives back only the copy and invite
// buttons; the redeem button stays disabled until ShowRedeemGroup.
void InviteFriend::LockUI() {
    SetActive(redeemGroup, false);
    SetActive(referredGroup, false);
    if (Button* b = redeem.get()) b->interactable = false;
    for (const Ref<Button>& b : {copyReferral, inviteFriend})
        if (b) b->interactable = false;
    SetActive(lockedNote, true);
}

void InviteFriend::Login() {
    Ref<InviteFriend> self(this);
    BackendClient::Current().LoginWithCustomId(
        Application::DeviceId(), true,
        [self](const BackendLogin& login) {
            if (InviteFriend* me = self.get()) me->AfterLogin(login);
        },
        [self](const BackendError& error) {
            Log::Error("[InviteFriend] Login failed: " + error.Report());
            // A failed login leaves the popup locked; only the caption in place of the code
            // changes, and only if one is set.
            InviteFriend* me = self.get();
            if (me && me->myReferralCode && !me->offlineCaption.empty()) me->myReferralCode->text = me->offlineCaption;
        });
}

void InviteFriend::AfterLogin(const BackendLogin& login) {
    loggedIn = true;
    playerId = login.playerId;
    if (Text* code = myReferralCode.get()) code->text = login.playerId;
    for (const Ref<Button>& b : {copyReferral, inviteFriend})
        if (b) b->interactable = true;
    SetActive(lockedNote, false);
    // When Recover hands back an entry, its code goes through SendRedeem again, the same path a
    // typed code takes.
    if (auto left = PendingReferral().Recover(GiftBalance, CreditGifts)) SendRedeem(left->code);
    // A new build announces itself once.
    if (KeyValueStore::Default().Load("game_client_version", std::string()) != GLYPHFALL_VERSION) {
        KeyValueStore::Default().Save("game_client_version", std::string(GLYPHFALL_VERSION));
        if (BackendAnalytics* analytics = BackendAnalytics::Instance()) analytics->SendTitleEvent_GameClientUpdated();
    }
    Ref<InviteFriend> self(this);
    BackendClient::Current().GetUserInventory(
        [self](const BackendInventory& read) {
            InviteFriend* me = self.get();
            if (!me) return;
            me->ReadBalances(read);
            // Runs the unlock that UnlockUI put off. It has to come after ReadBalances, because
            // UnlockUI turns back while balancesRead is false; the exchange clears the flag so the
            // unlock is not repeated.
            if (std::exchange(me->unlockPending, false)) me->UnlockUI();
            // Checked after the unlock, which may just have ended the first launch. If the restore
            // offer is open instead, the flag is still true and the reward panel does not open
            // over it.
            if (IsFirstLaunch()) return;
            // What friends' redemptions credited less what was paid, on the backend's ledger: the
            // same on every device, so a reinstall can't pay a redemption again.
            ProfileSaver::StartLedger(read);
            // A debt of 400 under a limit of 100000 is offered whole, and one of 150000 is cut to
            // 100000. Zero or less means there is nothing to offer.
            const int difference = std::min(ProfileSaver::ReferralOwed(read), me->ServerCoinsLimit());
            if (difference <= 0) return;
            me->OnRewardedInvite.Invoke(difference);
            if (Text* coins = me->InviteRewardCoins.get()) coins->text = std::to_string(difference);
            // Only remembered here; the coins are paid when OnGetReward runs.
            me->additionCoin = difference;
            ShowOver(me->InviteRewardPop);
        },
        [](const BackendError& error) { Log::Error("[InviteFriend] Inventory not read: " + error.Report()); });
}

// A negative setting becomes 0, which then reads any positive coin balance as none and offers no
// referral reward.
int InviteFriend::ServerCoinsLimit() { return std::max(0, Settings::Global().GetInt("server_coins_limit", 100000)); }

void InviteFriend::ReadBalances(const BackendInventory& read) {
    inventory = read.items;
    // Restored as they are, so each must be something this game could have given: a balance
    // out of bounds is taken as none.
    auto bounded = [](const char* code, int value, int limit) {
        // Out-of-range values are dropped, not clamped: with a limit of 100000, 100000 is kept,
        // while 100001 and -5 both become 0.
        if (value >= 0 && value <= limit) return value;
        Log::Error("[InviteFriend] The backend's \"{}\" of {} is out of bounds (0 to {}); read as 0", code, value, limit);
        return 0;
    };
    GameManager* game = Game();
    PCoin = bounded("CN", read.Balance("CN"), ServerCoinsLimit());
    CompletedLevels = bounded("LV", read.Balance("LV"), game ? game->LevelCount : 500);
    // Two limits apply in turn. A value of 350 passes the first and is cut to kGiftCap, 200; a
    // value above the server limit has already become 0.
    Gem = std::min(bounded("GM", read.Balance("GM"), ServerCoinsLimit()), kGiftCap);
    // Set last, once all the balances are in place, because UnlockUI takes it as leave to decide
    // on them.
    balancesRead = true;
}

void InviteFriend::OnGetReward() {
    // The reward owed, paid with its entry in the ledger as one step; the push tells the backend.
    const int paid = additionCoin;
    // Zeroed before paying, so a second press finds 0 and pays nothing.
    additionCoin = 0;
    // Without a game manager nothing is paid and nothing is recorded as paid, so the ledger does
    // not count the reward as settled.
    if (GameManager* game = Game(); game && paid > 0)
        game->StoreBalances(game->CoinsWithoutGift(), game->GiftCoins() + paid, [paid](KeyValueStore& store) {
            // Only the paid counter grows, unlike in CreditGifts: this sum is one the backend's
            // ledger already shows as credited.
            store.Save(ProfileSaver::kPaidUnpushedKey, store.Load(ProfileSaver::kPaidUnpushedKey, 0) + paid);
        });
    if (GameManager* game = Game()) game->AddGifts(0, true);
    SetActive(InviteRewardPop, false);
    // The push comes after the balances and counter are stored, so that it can carry them. If this
    // component's own saver is gone, the shared instance is used.
    if (ProfileSaver* saver = profileSaver.get()) saver->UpdatePlayerData();
    else if (ProfileSaver* kept = ProfileSaver::Instance()) kept->UpdatePlayerData();
}

void InviteFriend::UnlockUI() {
    if (!BackendClient::Current().IsClientLoggedIn() || !loggedIn || IsLanguageButtonClicked) return;
    // Restore or redeem is decided on the backend's balances, so it waits for them.
    if (!balancesRead) {
        // Remembered for the inventory answer in AfterLogin, which calls this method again once
        // the balances are read.
        unlockPending = true;
        return;
    }
    // 50 coins, level 1 and no gifts count as nothing saved, so the redeem field opens at once; 51
    // coins or level 2 is enough to bring up the restore offer.
    if (!IsThereAnySavedData()) {
        SetIsFirstLaunch(false);
        ShowRedeemGroup();
        return;
    }
    // Still a first launch until the player has chosen: a kill while the offer shows offers it
    // again at the next start.
    ShowOver(LoadSavedDataPop);
}

// Replaces local progress with the values ReadBalances kept. The redeem group is not opened on
// this path, unlike when the offer is declined.
void InviteFriend::OnLoadSaved() {
    if (GameManager* game = Game()) {
        // The level and the hints first: the coins are saved with them and with the choice made.
        game->SetLastCompletedLevel(CompletedLevels);
        for (const char* hint : {"tile", "shuffle", "letter"})
            if (int* owned = game->HintAmounts.find(hint)) *owned = 0;
        // The backend's coins replace the local ones, while the gift coins are passed through
        // unchanged. Ending the first launch in the same step keeps a kill from separating the
        // coins from the choice.
        game->StoreBalances(PCoin, game->GiftCoins(),
                            [](KeyValueStore& store) { store.Save(kFirstLaunchKey, false); });
        // Listeners are told only after the balances are stored, so they see the finished state.
        for (const char* hint : {"tile", "shuffle", "letter"}) game->OnHintAmountUpdated.Invoke(hint);
        game->AddCoins(0, true);
        if (Text* coins = PlayerCoin.get()) coins->text = std::to_string(game->NumCoins());
    }
    if (MainScreen* main = MainScreen::instance.get()) {
        main->SetPlayButtonText();
        main->SetMenuLevelPicture();
        // The hint amounts were just set to 0, so each button shows its cost in place of its
        // count. The size checks allow for lists shorter than three.
        for (std::size_t i = 0; i < 3; ++i) {
            if (i < main->Hints.size()) SetActive(main->Hints[i], false);
            if (i < main->Costs.size()) SetActive(main->Costs[i], true);
        }
    }
    SetActive(LoadSavedDataPop, false);
}

// Declining restores nothing and ends the first launch, so the player goes on as a new one, with
// the redeem field open.
void InviteFriend::OnCloseLoadSaved() {
    SetIsFirstLaunch(false);
    ShowRedeemGroup();
    SetActive(LoadSavedDataPop, false);
}

// The one place that enables the redeem button, which RedeemReferralCode requires before it sends
// anything.
void InviteFriend::ShowRedeemGroup() {
    SetActive(redeemGroup, true);
    if (Button* b = redeem.get()) b->interactable = true;
    SetActive(referredGroup, false);
}
void InviteFriend::HideRedeemGroup() { SetActive(redeemGroup, false); }
void InviteFriend::ShowReferredGroup() { SetActive(referredGroup, true); }
void InviteFriend::HideReferredGroup() { SetActive(referredGroup, false); }
void InviteFriend::OnHidePop() {
    HideReferredGroup();
    HideRedeemGroup();
}

void InviteFriend::OnCopyReferral() {
    // The login check matters because the same text field can hold the offline caption instead of
    // a code.
    if (Text* code = myReferralCode.get(); code && loggedIn) DeviceServices::Current().SetClipboardText(code->text);
}

std::string InviteFriend::ShareText(std::string text, const std::string& code, bool googlePlay) {
    const Settings& s = Settings::Global();
    const std::string package = s.GetString("app_package_id", "com.tessary.glyphfall");
    const std::string store = googlePlay ? s.GetString("store_url_google_play", "https://play.google.com/store/apps/details?id=")
                                         : s.GetString("store_url_cafe_bazaar", "https://cafebazaar.ir/app/");
    ReplaceAll(text, "*ref*", code);
    ReplaceAll(text, "*link*", store + package);
    // Runs last and over the whole text, so a percent sign in the code, store address or package
    // name would also become a line break; those values must not contain one.
    ReplaceAll(text, "%", "\n");
    return text;
}

std::string InviteFriend::getShareText() const {
    return ShareText(shareTemplate, myReferralCode ? myReferralCode->text : std::string(),
                     CurrentMarket() == MarketType::GooglePlay);
}

// On the desktop there is no share sheet: the text goes to the clipboard and a toast says so.
void InviteFriend::OnInviteClick() {
    if (!loggedIn) return;
    DeviceServices::Current().SetClipboardText(getShareText());
    if (Object* toast = shareToast.get()) {
        toast->SetActive(true);
        // Stops the earlier timer first. Otherwise a second tap 2 seconds after the first would
        // have its toast hidden half a second later instead of after the full 2.5.
        toastRoutine.Stop();
        toastRoutine = StartRoutine(HideAfter(shareToast, kToastSeconds));
    }
}

void InviteFriend::OnRedeemClicked() { RedeemReferralCode(); }

void InviteFriend::RedeemReferralCode() {
    BackendClient& backend = BackendClient::Current();
    // The button's state is checked here too, so a direct call cannot redeem while the group is
    // locked.
    if (!backend.IsClientLoggedIn() || !redeem || !redeem->interactable) return;
    SetActive(errorText, false);
    SendRedeem(inputReferralCode ? inputReferralCode->text() : std::string());
}

// Begin records the redeem before the call goes out, so a kill while waiting still leaves an entry
// for the next login. A call that fails without an answer only logs, which keeps that entry; an
// answer with an error, or without granted items, clears it.
void InviteFriend::SendRedeem(const std::string& code) {
    const PendingRedeem::Entry pending = PendingReferral().Begin(code);
    Ref<InviteFriend> self(this);
    BackendClient::Current().ExecuteFunctionOnce(
        "RedeemReferral", JsonValue::Object().Set("referralCode", JsonValue::String(code)), true, pending.requestId,
        [self](const BackendFunctionResult& result) {
            InviteFriend* me = self.get();
            // The server has answered: nothing is left to send again.
            if (!me || result.hasError || !result.result.IsArray() || result.result.Size() == 0) PendingReferral().Clear();
            if (!me) return;
            if (result.hasError) {
                Log::Error("[InviteFriend] RedeemReferral: {} -- {}", result.error, result.errorMessage);
                SetActive(me->errorText, true);
                return;
            }
            if (!result.result.IsArray()) {
                Log::Error("An error occured when attemtpting to deserialize the granted items.");
                return;
            }
            if (result.result.Size() == 0) {
                Log::Error("No items granted.");
                return;
            }
            for (const JsonValue& item : result.result.Items())
                me->inventory.push_back({item["itemId"].AsString(), item["displayName"].AsString()});
            GameManager* game = Game();
            const int reward = game ? game->ReferralReward : 0;
            // Success does not go through Clear: CreditGifts wipes the pending key together with
            // storing the coins, so a kill cannot leave one done without the other.
            PendingReferral().Settle(reward, GiftBalance, CreditGifts);
            me->HideRedeemGroup();
            if (PopupManager* popups = PopupManager::Exists() ? PopupManager::Instance() : nullptr)
                popups->Show("reward_ad_granted", {std::any(reward)});
        },
        [](const BackendError& error) { Log::Error("[InviteFriend] RedeemReferral failed: " + error.Report()); });
}

void InviteFriend::ShowDisplayName() {
    // A stored true suppresses the panel; with no value stored it opens.
    if (!KeyValueStore::Default().Load("ShowDisplayName", false)) ShowOver(SetNamePop);
}

// The panel closes only when the backend accepts the name. After a failure it stays open, so the
// player can try again.
void InviteFriend::SetDisplayName() {
    if (!BackendClient::Current().IsClientLoggedIn() || !DisplayName) return;
    Ref<InviteFriend> self(this);
    BackendClient::Current().UpdateDisplayName(
        DisplayName->text(),
        [self](const std::string&) {
            if (InviteFriend* me = self.get()) SetActive(me->SetNamePop, false);
        },
        [](const BackendError& error) { Log::Error("[InviteFriend] Display name not set: " + error.Report()); });
}

// Having no login and failing to read both count as nothing saved. Without a login the callback
// runs before this method returns, so callers must be ready for that.
void InviteFriend::CheckForSavedData(std::function<void()> found, std::function<void()> none) {
    if (!BackendClient::Current().IsClientLoggedIn()) {
        if (none) none();
        return;
    }
    Ref<InviteFriend> self(this);
    BackendClient::Current().GetUserInventory(
        [self, found, none](const BackendInventory& read) {
            InviteFriend* me = self.get();
            if (!me) return;
            // Refreshes the shared balances as well as answering the question, so an UnlockUI call
            // after this no longer has to wait.
            me->ReadBalances(read);
            if (me->IsThereAnySavedData()) {
                if (found) found();
            } else if (none) {
                none();
            }
        },
        [none](const BackendError& error) {
            Log::Error("[InviteFriend] Saved data not looked up: " + error.Report());
            if (none) none();
        });
}

}  // namespace Tessary::Glyphfall
