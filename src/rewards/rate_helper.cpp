/*
 * Runs the star rating prompt, the button that opens it and the slider that snaps. RateStars turns
 * pointer positions into star numbers and passes them to RateHelper, which keeps starCount and
 * shows the face, comment and confirm button for it. ActiveRate opens the prompt by bringing it to
 * the top and then calling ShowPop, which resets it or, once "Rated" is stored, shuts it again and
 * may show the follow popup. Closing is delayed: closing_ holds the routine that deactivates the
 * prompt after its animation.
 */
#include "rewards/rate_helper.h"

#include <cmath>

#include "lang/language_manager.h"
#include "lang/text_switcher.h"
#include "platform/key_value_store.h"
#include "platform/graphic.h"
#include "platform/log.h"
#include "puzzle/game_controller.h"
#include "rewards/store_pages.h"
#include "ui/main_screen.h"
#include "ui/popup_manager.h"
#include "ui/screen_manager.h"

namespace Tessary::Glyphfall {

namespace {
void SetShown(const Ref<Object>& o, bool shown) {
    if (Object* object = o.get()) object->SetActive(shown);
}
// The store's pair of texts stays active and is faded out instead, so both keep following the
// theme whichever the build shows.
void SetShown(const Ref<Text>& t, bool shown) {
    Text* text = t.get();
    if (!text) return;
    auto* group = text->GetObject().GetComponent<CanvasGroup>();
    // The group is added at the first call, so a text needs none of its own beforehand.
    if (!group) group = &text->GetObject().AddComponent<CanvasGroup>();
    group->alpha = shown ? 1 : 0;
}
// The caller names the field, so one helper serves any button of MainScreen; without a main screen
// nothing happens.
void HideMainButton(Ref<Object> MainScreen::*button) {
    if (MainScreen* main = MainScreen::instance.get()) SetShown(main->*button, false);
}
}  // namespace

// ---- RateHelper ----

void RateHelper::Awake() {
    starCount = 0;
    // Back closes the prompt like any popup; once it is closing the key goes on to what is under it.
    ScreenManager::AddBackTaker(*this, ScreenManager::kPanelOrder, [this] {
        if (closing_.IsRunning()) return false;
        ClosePop();
        return true;
    });
}

void RateHelper::Start() {
    const bool google = CurrentMarket() == MarketType::GooglePlay;
    SetShown(GoogleTitle, google);
    SetShown(GoogleText, google);
    SetShown(BazaarTitle, !google);
    SetShown(BazaarText, !google);
}

void RateHelper::ShowPop() {
    const KeyValueStore& store = KeyValueStore::Default();
    if (store.KeyExists("Rated")) {
        // Rated already: the prompt itself stays shut, so it must not stand invisibly over the
        // screen taking every press.
        GetObject().SetActive(false);
        if (store.KeyExists("InstagramFollowed")) return;
        GameController* controller = GameController::Instance();
        if (Object* follow = controller ? controller->InstaPopUp.get() : nullptr) ShowOnTop(*follow);
        return;
    }
    // A close from up to 1.5 seconds ago may still be waiting to deactivate the prompt; left
    // running, it would shut the one just opened.
    closing_.Stop();
    starCount = 0;
    ShowEmojiAndComment(0);
    if (Animator* a = animator.get()) a->SetTrigger("Star0");
    if (Animator* close = CloseAnimator.get()) close->SetTrigger(ShowTrigger);
    SetShown(YesButton, false);
}

void RateHelper::onTouchUp() {
    IsTouchDown = false;
    SetEmoji();
}

// Marks the star and plays its trigger; the face and the confirm button wait for SetEmoji, on the
// release or while sliding. A number outside 1 to 5 leaves the earlier choice standing.
void RateHelper::onTouchDownStar(int star) {
    if (star < 1 || star > 5) return;
    if (Animator* a = animator.get()) a->SetTrigger("Star" + std::to_string(star));
    starCount = star;
}

void RateHelper::onTouchEnterStar(int star) {
    if (!IsTouchDown) return;
    onTouchDownStar(star);
    SetEmoji();
}

void RateHelper::SetEmoji() {
    if (starCount > 0) SetShown(YesButton, true);
    ShowEmojiAndComment(starCount);
}

// Star 4 uses index 3 of the faces and comments; 0 leaves them all hidden.
void RateHelper::ShowEmojiAndComment(int starNum) {
    for (const auto& e : Emoji) SetShown(e, false);
    if (starNum >= 1 && starNum <= 5) {
        if (Object* comment = Comment.get())
            if (Text* text = comment->GetComponentInChildren<Text>(true)) text->text = listOfComment[starNum - 1];
        SetShown(Emoji[starNum - 1], true);
    }
    SetShown(Comment, starNum > 0 && LanguageManager::IsPersian());
}

void RateHelper::onYesButtonClick() {
    HideMainButton(&MainScreen::RateButton);
    // Stored for any number of stars, so a low rating ends the asking as well; the store page
    // opens from 3.
    KeyValueStore::Default().Save("Rated", true);
    if (starCount >= 3) Rate();
    ClosePop();
}

void RateHelper::Rate() { OpenStorePage(); }

void RateHelper::ClosePop() {
    if (Animator* close = CloseAnimator.get()) close->SetTrigger(AnimatorTrigger);
    // A second close restarts the wait, so at most one deactivation is pending.
    closing_.Stop();
    closing_ = StartRoutine(DeactivateLater());
    SetShown(Comment, false);
    for (const auto& e : Emoji) SetShown(e, false);
}

Routine RateHelper::DeactivateLater() {
    co_await WaitSeconds(kCloseSeconds);
    GetObject().SetActive(false);
}

void RateHelper::FollowIns() { OpenStudioPage(); }

// ---- RateStars ----

int RateStars::StarAt(Vec2 screen) const {
    // Where two stars overlap, the lower number wins.
    for (int i = 0; i < 5; ++i)
        if (Object* star = stars[i].get(); star && star->transform().ContainsScreenPoint(screen)) return i + 1;
    return 0;
}

void RateStars::OnPointerDown(PointerEventData& e) {
    RateHelper* h = helper.get();
    if (!h) return;
    h->onTouchDown();
    // A press between the stars gives 0 but still counts as a touch, so sliding onto a star from
    // there selects it.
    last_ = StarAt(e.position);
    if (last_ > 0) h->onTouchDownStar(last_);
}

void RateStars::OnDrag(PointerEventData& e) {
    RateHelper* h = helper.get();
    const int star = StarAt(e.position);
    // Drag events within one star are dropped, so its trigger fires once; a gap does not reset
    // last_, and returning to the same star does nothing.
    if (!h || star == 0 || star == last_) return;
    last_ = star;
    h->onTouchEnterStar(star);
}

void RateStars::OnPointerUp(PointerEventData&) {
    last_ = 0;
    if (RateHelper* h = helper.get()) h->onTouchUp();
}

// ---- ActiveRate ----

bool ActiveRate::IsRated() { return KeyValueStore::Default().Load("IsRated", false); }
void ActiveRate::SetIsRated(bool value) { KeyValueStore::Default().Save("IsRated", value); }
bool ActiveRate::IsFollowedInsta() { return KeyValueStore::Default().Load("IsFollowedInsta", false); }
void ActiveRate::SetIsFollowedInsta(bool value) { KeyValueStore::Default().Save("IsFollowedInsta", value); }

void ActiveRate::Start() {
    if (Text* label = GetObject().GetComponentInChildren<Text>(true)) {
        if (!LanguageManager::IsPersian()) label->text = ArabicText;
        else label->text = CurrentMarket() == MarketType::CafeBazaar ? BazaarText : GoogleText;
    }
    // Found before StartCheck, which writes the follow message into this helper's texts.
    if (Object* popup = RatePopup.get()) rateHelper = popup->GetComponent<RateHelper>();
    StartCheck();
}

void ActiveRate::StartCheck() {
    GetObject().SetActive(CanShown());
    const KeyValueStore& store = KeyValueStore::Default();
    if (!store.KeyExists("Rated") || store.KeyExists("InstagramFollowed")) return;
    RateHelper* helper = rateHelper.get();
    if (!helper) return;
    const char* message = LanguageManager::IsPersian() ? kFollowMessageFa : kFollowMessageAr;
    // Both texts get it, because which one is visible depends on the store of the build.
    if (Text* t = helper->BazaarText.get()) t->text = message;
    if (Text* t = helper->GoogleText.get()) t->text = message;
}

void ActiveRate::ActivatePop() {
    Object* popup = RatePopup.get();
    if (!popup) {
        Log::Warning("[ActiveRate] No rate prompt in the scene");
        return;
    }
    // ShowPop may deactivate the prompt again, so it has to run after this call.
    ShowOnTop(*popup);
    if (RateHelper* helper = rateHelper ? rateHelper.get() : popup->GetComponent<RateHelper>()) helper->ShowPop();
}

// ---- NewRatingScript ----

float NewRatingScript::Snap(float value) {
    // The fraction goes first: 8.9 becomes 8 and stays 8, while 9.7 becomes 9 and rises to 12.
    const double v = std::floor(value);
    return static_cast<float>(std::ceil(v / 4) * 4) + 0.0f;  // + 0: no -0 for a value in (-4, 0]
}

void NewRatingScript::OnStarChange() {
    if (Slider* slider = StarSlider.get()) slider->SetValueWithoutNotify(Snap(slider->value()));
}

}  // namespace Tessary::Glyphfall
