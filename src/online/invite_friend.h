#pragma once
// The player's backend profile behind the invite popup: login by the device id, the referral
// code (the backend's player id), sharing and copying it, redeeming a friend's code, the
// referrer's reward, restoring coins and level from the backend after a reinstall, and the
// display name. Lives on an object that is always active, so login runs at every load of the
// main scene; the popup's parts are wired in from the scene.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend_client.h"
#include "platform/button.h"
#include "platform/event.h"
#include "platform/input_field.h"
#include "platform/ref.h"
#include "platform/singleton.h"
#include "platform/text.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

class ProfileSaver;

class InviteFriend : public SingletonComponent<InviteFriend>, public ReferralFlow {
public:
    static constexpr int kGiftCap = 200;

    Ref<Text> PlayerCoin;
    Ref<Button> redeem;
    Ref<InputField> inputReferralCode;
    Ref<Button> paste;
    Ref<Button> copyReferral;
    Ref<Text> myReferralCode;
    Ref<Button> inviteFriend;
    std::string shareTemplate = "Hey play x game with this code *ref* to get 200 coins.%*link*";
    Ref<Object> redeemGroup, referredGroup, errorText;
    std::vector<BackendItem> inventory;
    Event<int> OnRewardedInvite;
    Ref<Object> InviteRewardPop;
    Ref<Text> InviteRewardCoins;
    Ref<Button> GetReward;
    Ref<InputField> DisplayName;
    Ref<Object> SetNamePop;
    Ref<Object> LoadSavedDataPop;
    Ref<Button> LoadSavedButton, CloseLoadSavedButton;
    bool IsLanguageButtonClicked = false;
    Ref<ProfileSaver> profileSaver;
    int CompletedLevels = 0, PCoin = 0, Gem = 0, additionCoin = 0;

    // Desktop sharing: the toast that says the text is on the clipboard.
    Ref<Object> shareToast;
    // Shown while there is no login: why the code and the redeem part are missing.
    Ref<Object> lockedNote;
    std::string offlineCaption;  // in myReferralCode when the login failed

    void LockUI();
    void UnlockUI() override;
    void SetLanguageButtonClicked(bool value) override { IsLanguageButtonClicked = value; }
    void OnCopyReferral();
    void OnInviteClick();
    std::string getShareText() const;
    void OnRedeemClicked();
    void RedeemReferralCode();
    void ShowRedeemGroup();
    void HideRedeemGroup();
    void ShowReferredGroup();
    void HideReferredGroup();
    void OnGetReward();
    void ShowDisplayName();
    void SetDisplayName();
    void OnHidePop();
    void OnLoadSaved();
    void OnCloseLoadSaved();

    static bool IsFirstLaunch();
    static void SetIsFirstLaunch(bool value);
    // The most coins a server's answer may restore or pay ("server_coins_limit").
    static int ServerCoinsLimit();
    bool IsThereAnySavedData() const { return Gem > 0 || PCoin > 50 || CompletedLevels > 1; }
    bool LoggedIn() const { return loggedIn; }
    const std::string& PlayerId() const { return playerId; }

    // Asks whether the backend holds progress of this device; exactly one callback runs.
    void CheckForSavedData(std::function<void()> found, std::function<void()> none);

    // The share text for a code and a store build ("*ref*", "*link*", "%" as a line break).
    static std::string ShareText(std::string templateText, const std::string& code, bool googlePlay);

    void Start() override;

private:
    void Login();
    void AfterLogin(const BackendLogin& login);
    void SendRedeem(const std::string& code);  // with the request id kept for it (PendingRedeem)
    void ReadBalances(const BackendInventory& read);

    bool loggedIn = false;
    bool balancesRead = false;
    bool unlockPending = false;  // the welcome closed before the balances came
    std::string playerId;
    RoutineHandle toastRoutine;
};

}  // namespace Tessary::Glyphfall
