/*
 * Handles the ways to earn free coins and the panel that lists them. InstagramPopUp and OpenURL
 * both open the studio's page, pay coins and store the key "InstagramFollowed"; FreeCoinView reads
 * that key, and "InviteFriend", to show what has been received. After paying, either route also
 * updates the panel directly if it exists, so an open panel needn't be refreshed.
 */
#include "rewards/free_coins.h"

#include "lang/language_manager.h"
#include "platform/application.h"
#include "platform/key_value_store.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "rewards/rate_helper.h"
#include "rewards/store_pages.h"
#include "state/game_manager.h"
#include "ui/main_screen.h"
#include "ui/popup_manager.h"
#include "ui/screen_manager.h"

namespace Tessary::Glyphfall {

namespace {
// Does nothing in a scene without a main screen or a follow button.
void HideFollowButton() {
    if (MainScreen* main = MainScreen::instance.get())
        if (Object* follow = main->FollowButton.get()) follow->SetActive(false);
}
// Lets an unset marker reach AddCoinsAnimate as null instead of being dereferenced.
Transform* RectOf(const Ref<Object>& o) { return o ? &o->transform() : nullptr; }
}  // namespace

// ---- InstagramPopUp ----

void InstagramPopUp::Awake() {
    ScreenManager::AddBackTaker(*this, ScreenManager::kPanelOrder, [this] {
        onClose();
        return true;
    });
}

void InstagramPopUp::OnEnable() {
    if (Animator* a = CloseAnimator.get()) a->SetTrigger("Show");
}

void InstagramPopUp::onFollow() {
    // Stored before FollowIns opens the page, which can send the app to the background.
    KeyValueStore::Default().Save("InstagramFollowed", true);
    HideFollowButton();
    FollowIns();
    onClose();
}

void InstagramPopUp::FollowIns() {
    OpenStudioPage();
    if (GameManager* game = GameManager::InstanceOrNull()) game->AddCoinsAnimate(amount, RectOf(coinsFrom), 0.5f);
    if (FreeCoinView* panel = FreeCoinView::Instance.get()) panel->MarkReceived(panel->SubtextFollow);
}

void InstagramPopUp::onClose() {
    if (Animator* a = CloseAnimator.get()) a->SetTrigger("Hide");
    GetObject().SetActive(false);
}

// ---- OpenURL ----

void OpenURL::Start() {
    // A url set on the component wins; the studio's site is only the fallback.
    if (url.empty()) url = StudioSiteUrl();
    if (Text* t = instaRewardText.get(); t && ActiveRate::IsFollowedInsta()) t->text = "تم استلام الجائزة";
}

void OpenURL::OpenLink() {
    if (!url.empty()) Application::OpenURL(url);
}

void OpenURL::FollowInsta() {
    ActiveRate::SetIsFollowedInsta(true);
    HideFollowButton();
    OpenStudioPage();
    KeyValueStore& store = KeyValueStore::Default();
    // The page opens on every tap, but once the key exists, whichever route stored it, no coins
    // are paid here.
    if (store.KeyExists("InstagramFollowed")) return;
    if (GameManager* game = GameManager::InstanceOrNull())
        game->AddCoinsAnimate(kFollowReward, RectOf(coinsEffect), kFollowCoinDelay);
    store.Save("InstagramFollowed", true);
    if (FreeCoinView* panel = FreeCoinView::Instance.get()) panel->MarkReceived(panel->SubtextFollow);
}

// ---- FreeCoinView ----

void FreeCoinView::Awake() {
    UIEffectsBehaviour::Awake();
    Instance = this;
}

void FreeCoinView::OnShowing(const PopupData&) { Refresh(); }

// Only ever adds received marks and never takes one back. The existence of a key counts, not its
// value.
void FreeCoinView::Refresh() {
    const KeyValueStore& store = KeyValueStore::Default();
    if (store.KeyExists("InstagramFollowed")) MarkReceived(SubtextFollow);
    if (store.KeyExists("InviteFriend")) MarkReceived(SubtextInvite);
    // Without a popup manager both entries are hidden. The invite entry also needs its setting,
    // which counts as on when absent.
    PopupManager* popups = PopupManager::InstanceOrNull();
    // An entry leads somewhere or is not there.
    if (Object* invite = InviteEntry.get())
        invite->SetActive(popups && popups->GetPopupById(InvitePopup) &&
                          Settings::Global().GetBool("show_invite_friend", true));
    if (Object* wall = WallEntry.get()) wall->SetActive(popups && popups->GetPopupById(WallPopup));
}

void FreeCoinView::MarkReceived(const Ref<Object>& subtext) const {
    Object* o = subtext.get();
    if (!o) return;
    // Both language texts are replaced along with the visible one, so the switcher no longer holds
    // the old wording. An object with neither component is still made visible.
    TextSwitcher* texts = o->GetComponent<TextSwitcher>();
    if (texts) {
        texts->PersianText = PersianReceivedText;
        texts->ArabicText = ArabicReceivedText;
    }
    if (Text* t = o->GetComponent<Text>())
        t->text = LanguageManager::IsPersian() ? PersianReceivedText : ArabicReceivedText;
    o->SetActive(true);
}

void FreeCoinView::OnInviteClick() {
    if (PopupManager* popups = PopupManager::InstanceOrNull()) popups->Show(InvitePopup);
}

void FreeCoinView::OnWallClick() {
    PopupManager* popups = PopupManager::InstanceOrNull();
    // Checked again at the click, because Refresh hid or showed the entry earlier.
    if (popups && popups->GetPopupById(WallPopup)) popups->Show(WallPopup);
    else Log::Warning("[FreeCoinView] No promotion wall in this scene");
}

}  // namespace Tessary::Glyphfall
