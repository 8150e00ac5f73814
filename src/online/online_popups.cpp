/*
 * Builds the invite and welcome popups with their panels and connects them to the component that
 * runs the invite flow. The configuration and analytics objects are created only if the run has
 * none yet; everything else is created on each call. Widgets come first, then InviteFriend
 * receives pointers to them, and the few buttons not left to it get their listeners here. When the
 * welcome popup closes, control passes to InviteFriend through OnHiding. Listeners hold checked
 * references or look the instance up when pressed, because they can outlast what they call.
 */
#include "online/online_popups.h"

#include <string>

#include "lang/rtl_text.h"
#include "online/backend_analytics.h"
#include "online/remote_config.h"
#include "online/invite_friend.h"
#include "online/account_client.h"
#include "platform/engine/graphic.h"
#include "platform/engine/input_field.h"
#include "platform/base/settings.h"
#include "platform/engine/text.h"
#include "state/game_manager.h"
#include "ui/popup_manager.h"
#include "ui/screen_manager.h"
#include "ui/ui_prefabs.h"
#include "ui/balance_text.h"

namespace Tessary::Glyphfall {

namespace {

using Tr = LangPick;

// A panel over the invite popup: dim, card, title, body, one primary button, a close button.
struct Panel {
    // The scene's objects are only referred to here, not owned. The root is what gets switched on
    // and off, the card takes further content, and BuildPanel gives a listener to the close button
    // alone, leaving the primary one to whoever uses the panel.
    Object& root;
    Object& card;
    Button& primary;
    Button& close;
};
// The back key on a panel that shows acts as its close button, before the invite popup under it.
class PanelBackKey : public Component {
public:
    Ref<Button> close;
    void Awake() override {
        // The button is read when the key is pressed, not at registration, because BuildPanel
        // assigns it only after the component has been added.
        ScreenManager::AddBackTaker(*this, ScreenManager::kPanelOrder, [this] {
            Button* button = close.get();
            if (!button) return false;
            // Runs every listener of the close button, so the back key also triggers what a caller
            // added later, such as the redeem step of the saved-game panel.
            button->onClick.Invoke();
            return true;
        });
    }
};

// Text and button are placed from the card's edges, with the card's centre as zero. For a height
// of 760 the body sits at 380 - 280 = 100 and the button at -380 + 130 = -250, which leaves the
// middle free for the caller's own content.
Panel BuildPanel(Object& parent, const std::string& name, const std::string& title, const std::string& body,
                 const std::string& buttonName, const std::string& button, float height) {
    PopupParts parts = BuildPopupFrame(parent, name, height, title);
    // The panel gets no Popup component here that could fade it in, so its group is made fully
    // opaque by hand and activating the root is enough to show it.
    if (auto* group = parts.root.GetComponent<CanvasGroup>()) group->alpha = 1;
    Object& card = parts.card.GetObject();
    Text& text = BuildLabelAt(card, "Body", body, UiType::kBody, FontWeight::Regular, {0, height / 2 - 280}, {780, 160});
    FitText(text, TextFit::Mode::Balanced);
    Button& primary = BuildPrimaryButton(card, buttonName, button, {0, -height / 2 + 130}, {560, 140});
    // Hides only this panel; the invite popup beneath it stays open.
    parts.close.onClick.AddListener([root = Ref<Object>(&parts.root)] {
        if (root) root->SetActive(false);
    });
    parts.root.AddComponent<PanelBackKey>().close = &parts.close;
    return {parts.root, card, primary, parts.close};
}

WelcomePopup& BuildWelcomePopup(Object& popups, const Tr& tr) {
    auto& popup = BuildPopup<WelcomePopup>(popups, "WelcomePopup", tr("خوش آمدی!", "أهلا بك!"), 760);
    Object& card = popup.animContainer->GetObject();
    Text& body = BuildLabelAt(card, "Body",
                      tr("تصویر را ببین، حرف‌ها را به هم وصل کن و کلمه‌ها را پیدا کن. با کد دعوت دوستانت سکهٔ هدیه بگیر.",
                         "انظر إلى الصورة، صِل الحروف واعثر على الكلمات. واحصل على عملات هدية برمز دعوة أصدقائك."),
                      UiType::kBody, FontWeight::Regular, {0, 40}, {780, 260});
    FitText(body, TextFit::Mode::Balanced);
    Button& start = BuildPrimaryButton(card, "StartButton", tr("شروع", "ابدأ"), {0, -240}, {520, 140});
    // The button only closes. The invite step follows from OnHiding, so it need not be started
    // here, and doing so would run it twice.
    start.onClick.AddListener([ref = Ref<Popup>(&popup)] {
        if (ref) ref->Hide(false);
    });
    return popup;
}

// Once per run: a language switch reloads the scene, the record and the funnel stay.
void EnsureRunServices(const Settings& settings) {
    // Keeping the object across scene loads is what makes this test succeed after a language
    // switch, so no second one is created.
    if (!ConfigHelper::Exists()) {
        Object& config = Object::Create("ConfigHelper");
        config.DontDestroyOnLoad();
        // Inactive while the component is added, so that ServerName is in place before the
        // component starts its work. Activating the object earlier would let it begin without its
        // address.
        config.SetActive(false);
        config.AddComponent<ConfigHelper>().ServerName = settings.GetString("config_url", "");
        config.SetActive(true);
    }
    if (!BackendAnalytics::Instance()) Object::Create("BackendAnalytics").AddComponent<BackendAnalytics>();
}

// The main screen's invite entry.
void BuildInviteEntry(Object& mainScreen, const Tr& tr) {
    Button& entry = BuildIconButton(mainScreen, "InviteButton", "gift_box", tr("دعوت", "دعوة"), {0, -560},
                                    UiMetrics::kRoundButton, CaptionPlace::Below);
    // The manager is looked up at the press, and without one the press does nothing. The popup has
    // to be known to it under exactly this id.
    entry.onClick.AddListener([] {
        if (PopupManager* popupManager = PopupManager::Instance()) popupManager->Show("invite_friend");
    });
}

}  // namespace

// Refreshes the total at each opening, with 0 when there is no game manager. The label is found by
// its name, so "PlayerCoin" must match the name given to it in BuildOnlineServices.
void InvitePopup::OnShowing(const PopupData&) {
    GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr;
    if (Text* coins = GetObject().Find("PlayerCoin") ? GetObject().Find("PlayerCoin")->GetComponent<Text>() : nullptr)
        coins->text = coinCaption + std::to_string(game ? game->NumCoins() : 0);
}

// The base class finishes its own hiding first. The invite step runs only if the game has
// ShowInviteFriend set and an InviteFriend exists; otherwise closing has no further effect.
void WelcomePopup::OnHiding() {
    Popup::OnHiding();
    GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr;
    if (!game || !game->ShowInviteFriend) return;
    if (InviteFriend* invite = InviteFriend::InstanceOrNull()) invite->UnlockUI();
}

// The order matters in two places: all widgets must exist before the InviteFriend block takes
// their addresses, and the panels must be built before further listeners can be added to their
// buttons.
OnlineParts BuildOnlineServices(Object& managers, Object& popups, Object& mainScreen, bool persian) {
    const Tr tr{persian};
    const Settings& settings = Settings::Global();

    EnsureRunServices(settings);
    managers.CreateChild("UserHelper").AddComponent<UserHelper>();

    WelcomePopup& welcome = BuildWelcomePopup(popups, tr);

    // The invite popup.
    constexpr float kHeight = 1200, kTop = kHeight / 2;
    // Rows on this card are measured down from its top edge, 600 above the centre: the balance at
    // kTop - 230 sits at 370, the share button at kTop - 570 at 30. A change of kHeight moves
    // these rows, but not the groups below, which have fixed positions.
    InvitePopup& popup = BuildPopup<InvitePopup>(popups, "InvitePopup", tr("دعوت از دوستان", "دعوة الأصدقاء"), kHeight);
    Object& card = popup.animContainer->GetObject();
    Text& coins = BuildLabelAt(card, "PlayerCoin", "", UiType::kCaption, FontWeight::Medium, {130, kTop - 230}, {520, 60});
    // The caption is read each time the balance text is made, since coinCaption is filled only
    // near the end of this function.
    FollowBalance(coins, [ref = Ref<InvitePopup>(&popup)](int n) { return (ref ? ref->coinCaption : "") + std::to_string(n); });
    Button& nameButton = BuildPrimaryButton(card, "NameButton", tr("نام من", "اسمي"), {-290, kTop - 230}, {260, 90});
    BuildLabelAt(card, "MyCodeLabel", tr("کد دعوت تو", "رمز دعوتك"), UiType::kCaption, FontWeight::Medium, {0, kTop - 310},
         {780, 60});
    Object& codeBox = card.CreateChild("MyCodeBox");
    codeBox.transform().anchoredPosition = {110, kTop - 410};
    codeBox.transform().sizeDelta = {560, 120};
    auto& codeBack = codeBox.AddComponent<Image>();
    codeBack.color = UiPalette::Background();
    codeBack.cornerRadius = 32;
    codeBack.raycastTarget = false;
    Text& myCode = BuildLabelAt(codeBox, "MyReferralCode", tr("در حال اتصال…", "جارٍ الاتصال…"), UiType::kButton - 4,
                        FontWeight::Bold, {0, 0}, {530, 110});
    static_cast<RtlText&>(myCode).localDigits = false;  // a code the friend types back as it is
    Button& copy = BuildPrimaryButton(card, "CopyButton", tr("کپی", "نسخ"), {-290, kTop - 410}, {260, 120});
    Button& share = BuildPrimaryButton(card, "ShareButton", tr("فرستادن برای دوستان", "أرسل إلى الأصدقاء"),
                                       {0, kTop - 570}, {720, 140});

    // This group, ReferredGroup and LockedNote overlap in the lower part of the card, so they are
    // meant as alternatives. Children count from the group's centre: the prompt at 230 appears at
    // -310 + 230 = -80 on the card.
    Object& redeemGroup = card.CreateChild("RedeemGroup");
    redeemGroup.transform().anchoredPosition = {0, -310};
    redeemGroup.transform().sizeDelta = {900, 600};
    BuildLabelAt(redeemGroup, "Prompt", tr("کد دعوت دوستت را بنویس:", "اكتب رمز دعوة صديقك:"), UiType::kCaption,
         FontWeight::Medium, {0, 230}, {780, 60});
    InputField& input = BuildTextInput(redeemGroup, "ReferralInput", tr("کد دعوت", "رمز الدعوة"), {110, 120}, {560, 120});
    Button& paste = BuildPrimaryButton(redeemGroup, "PasteButton", tr("چسباندن", "لصق"), {-290, 120}, {260, 120});
    Button& redeem = BuildPrimaryButton(redeemGroup, "RedeemButton", tr("گرفتن هدیه", "احصل على الهدية"),
                                        {0, -30}, {600, 140});
    Text& error = BuildLabelAt(redeemGroup, "ErrorText",
                       tr("این کد پذیرفته نشد. کد را بررسی کن.", "لم يُقبل هذا الرمز. تحقّق منه."), UiType::kCaption,
                       FontWeight::Medium, {0, -150}, {780, 60}, UiPalette::Error());
    // The refusal is already worded, so the label has to stay hidden until a code is actually
    // refused.
    error.GetObject().SetActive(false);

    Object& referredGroup = card.CreateChild("ReferredGroup");
    referredGroup.transform().anchoredPosition = {0, -290};
    referredGroup.transform().sizeDelta = {900, 300};
    BuildLabelAt(referredGroup, "Note", tr("هدیهٔ کد دعوت را گرفته‌ای.", "لقد حصلت على هدية رمز الدعوة."), UiType::kBody,
         FontWeight::Medium, {0, 0}, {780, 120});

    Text& locked = BuildLabelAt(card, "LockedNote",
                        tr("برای گرفتن کد دعوت و واردکردن کد دوستت به اینترنت وصل شو.",
                           "اتصل بالإنترنت لتحصل على رمز دعوتك وتُدخل رمز صديقك."),
                        UiType::kBody, FontWeight::Regular, {0, -250}, {760, 200});
    FitText(locked, TextFit::Mode::Balanced);
    // A plain label inside this card, not the ShareToast component of the sharing code: it has no
    // timer, so whoever shows it must also hide it.
    Text& toast = BuildLabelAt(card, "ShareToast", tr("متن دعوت کپی شد؛ برای دوستانت بفرست.", "نُسخ نص الدعوة؛ أرسله لأصدقائك."),
                       UiType::kCaption, FontWeight::Medium, {0, -kTop + 90}, {820, 80}, UiPalette::Accent());
    toast.GetObject().SetActive(false);

    // Panels over the popup.
    Panel reward = BuildPanel(popups, "InviteRewardPop", tr("پاداش دعوت", "مكافأة الدعوة"),
                              tr("دوستت با کد تو وارد بازی شد! این سکه‌ها مال توست:",
                                 "انضم صديقك برمزك! هذه العملات لك:"),
                              "GetRewardButton", tr("گرفتن", "احصل عليها"), 760);
    // Centred at -40 and 120 high, the amount reaches from 20 down to -100, directly beneath the
    // body text, which ends at 20.
    Text& rewardCoins = BuildLabelAt(reward.card, "Coins", "0", UiType::kTitle + 16, FontWeight::Bold, {0, -40}, {400, 120},
                             UiPalette::Accent());
    Panel name = BuildPanel(popups, "SetNamePop", tr("نام تو", "اسمك"), tr("نامی که دوستانت می‌بینند:", "الاسم الذي يراه أصدقاؤك:"),
                            "SaveNameButton", tr("ذخیره", "حفظ"), 760);
    InputField& nameInput = BuildTextInput(name.card, "DisplayName", tr("نام", "الاسم"), {0, -40}, {700, 120});
    // Limits what can be typed, so that an overlong name is stopped in the field and not after the
    // save button.
    nameInput.characterLimit = 25;
    Panel saved = BuildPanel(popups, "LoadSavedDataPop", tr("بازی ذخیره‌شده", "لعبة محفوظة"),
                             tr("بازی قبلی تو با سکه‌ها و مرحله‌هایش پیدا شد. برگردانده شود؟",
                                "وُجدت لعبتك السابقة بعملاتها ومستوياتها. هل نستعيدها؟"),
                             "LoadSavedButton", tr("برگرداندن", "استعادة"), 760);
    // Sits above the primary button: it ends at -150 and the other starts at -180, a gap of 30.
    Button& notNow = BuildPrimaryButton(saved.card, "CloseLoadSavedButton", tr("نه، از نو", "لا، من جديد"),
                                        {0, -80}, {560, 140});
    // Added to the listener from BuildPanel, which hides the panel, so declining by the close
    // button or the back key leads on to the redeem group. The instance is looked up at the press
    // because InviteFriend is created only below.
    saved.close.onClick.AddListener([] {
        if (InviteFriend* invite = InviteFriend::InstanceOrNull()) invite->ShowRedeemGroup();
    });

    auto& invite = managers.CreateChild("InviteFriend").AddComponent<InviteFriend>();
    invite.PlayerCoin = &coins;
    invite.redeem = &redeem;
    invite.inputReferralCode = &input;
    invite.paste = &paste;
    invite.copyReferral = &copy;
    invite.myReferralCode = &myCode;
    invite.inviteFriend = &share;
    // The studio may word it in game.json; otherwise each language has its own.
    invite.shareTemplate = settings.Has("share_template")
                               ? settings.GetString("share_template", "")
                               : tr("این بازی را با کد *ref* شروع کن و ۲۰۰ سکه هدیه بگیر.%*link*",
                                    "العب هذه اللعبة بالرمز *ref* واحصل على 200 عملة هدية.%*link*");
    invite.redeemGroup = &redeemGroup;
    invite.referredGroup = &referredGroup;
    invite.errorText = &error.GetObject();
    invite.InviteRewardPop = &reward.root;
    invite.InviteRewardCoins = &rewardCoins;
    invite.GetReward = &reward.primary;
    invite.DisplayName = &nameInput;
    invite.SetNamePop = &name.root;
    invite.LoadSavedDataPop = &saved.root;
    invite.LoadSavedButton = &saved.primary;
    invite.CloseLoadSavedButton = &notNow;
    invite.shareToast = &toast.GetObject();
    invite.lockedNote = &locked.GetObject();
    invite.offlineCaption = tr("بدون اتصال", "غير متصل");
    // The panel's primary button has no listener of its own yet. The other two panels hand theirs
    // to InviteFriend as fields instead.
    name.primary.onClick.AddListener([ref = Ref<InviteFriend>(&invite)] {
        if (ref) ref->SetDisplayName();
    });
    // The login is tested at each press, not while building, because it can complete later. Until
    // then the button does nothing.
    nameButton.onClick.AddListener([ref = Ref<InviteFriend>(&invite)] {
        if (ref && ref->LoggedIn()) ref->ShowDisplayName();
    });
    popup.coinCaption = tr("سکه‌های تو: ", "عملاتك: ");

    BuildInviteEntry(mainScreen, tr);
    // References into the scene's objects, valid only as long as those objects exist.
    return {invite, popup, welcome};
}

}  // namespace Tessary::Glyphfall
