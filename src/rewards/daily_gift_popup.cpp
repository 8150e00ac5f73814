/*
 * Runs the gift popup from the closed row to the coin flight. Initialize notes where each box
 * belongs and OnShowing puts it back there, because a chosen box is moved to another parent,
 * repositioned and rescaled. OnGiftSelected draws and pays the gift at the tap itself, then starts
 * AnimateGift, which only shows what has already been paid and finally hides the popup.
 */
#include "rewards/daily_gift_popup.h"

#include "platform/engine/button.h"
#include "platform/engine/graphic.h"
#include "platform/base/log.h"
#include "platform/engine/scene.h"
#include "state/game_manager.h"
#include "ui/coin_animation_manager.h"
#include "toolkit/ui_animation.h"

namespace Tessary::Glyphfall {

namespace {

// False for an animation that is missing, destroyed or finished, so a loop waiting on it also ends
// when OnShowing destroys the box's animations.
bool Running(const Ref<UIAnimation>& a) { return a && !a->IsDestroyed() && a->IsPlaying(); }

}  // namespace

void DailyGiftPopup::Initialize() {
    places.clear();
    for (const Ref<GiftBox>& box : giftBoxes) {
        Place place;
        if (GiftBox* b = box.get()) {
            place.parent = b->GetObject().parent();
            place.position = b->transform().anchoredPosition;
            place.scale = b->transform().localScale;
        }
        // An empty reference still gets a default place, which keeps places[i] matched to
        // giftBoxes[i].
        places.push_back(place);
    }
}

void DailyGiftPopup::SetBoxesTappable(bool tappable) {
    for (const Ref<GiftBox>& box : giftBoxes)
        if (GiftBox* b = box.get())
            if (Button* button = b->GetComponent<Button>()) button->interactable = tappable;
}

void DailyGiftPopup::OnShowing(const PopupData&) {
    chosen = false;
    for (size_t i = 0; i < giftBoxes.size() && i < places.size(); ++i) {
        GiftBox* box = giftBoxes[i].get();
        if (!box) continue;
        Object& o = box->GetObject();
        // Running animations go first; a leftover flight would otherwise keep writing the position
        // and scale restored below.
        UIAnimation::DestroyAllAnimations(o);
        if (Object* parent = places[i].parent.get()) o.SetParent(parent);
        // Set after the parent, because an anchored position is relative to the parent it is
        // under.
        o.transform().anchoredPosition = places[i].position;
        o.transform().localScale = places[i].scale;
        box->ResetClosed();
    }
    if (Object* content = contentContainer.get()) {
        UIAnimation::DestroyAllAnimations(*content);
        // The last choice faded this group to 0, so it has to be made opaque again.
        CanvasGroup* group = content->GetComponent<CanvasGroup>();
        (group ? *group : content->AddComponent<CanvasGroup>()).alpha = 1;
    }
    SetBoxesTappable(true);
}

void DailyGiftPopup::OnGiftSelected(int index) {
    // `chosen` lets only the first tap through, so one showing pays at most one gift.
    if (chosen || index < 0 || index >= static_cast<int>(giftBoxes.size()) || !giftBoxes[index]) return;
    DailyGiftManager* manager = DailyGiftManager::InstanceOrNull();
    if (!manager) {
        Log::Error("[DailyGiftPopup] No daily gift manager in the scene");
        return;
    }
    // Set only once the manager is found: a tap that fails above leaves the row open for another
    // try.
    chosen = true;
    SetBoxesTappable(false);
    GiftBox& box = *giftBoxes[index];
    // Under the marker, the flight's target is simply anchored position 0, 0. The move comes
    // before the fade so that the box can leave the content being faded.
    if (Object* marker = giftAnimMarker.get()) box.transform().SetParent(marker, true);
    DailyGiftManager::GiftInfo gift = manager->PickGift();
    StartRoutine(AnimateGift(&box, std::move(gift)));
    if (Object* content = contentContainer.get()) {
        auto& fade = UIAnimation::Alpha(*content, 0, kFadeSeconds);
        fade.Play();
    }
}

Routine DailyGiftPopup::AnimateGift(Ref<GiftBox> giftBox, DailyGiftManager::GiftInfo giftInfo) {
    GiftBox* box = giftBox.get();
    Object* marker = giftAnimMarker.get();
    if (!box) co_return;
    const Vec2 scale = marker ? marker->transform().localScale : Vec2{1, 1};
    RectTransform& rect = box->transform();
    Ref<UIAnimation> last;
    // All four animations get the same length and curve and start together, so waiting for the
    // last one covers the others.
    for (auto* flight : {&UIAnimation::PositionX(rect, 0, kFlightSeconds), &UIAnimation::PositionY(rect, 0, kFlightSeconds),
                         &UIAnimation::ScaleX(rect, scale.x, kFlightSeconds),
                         &UIAnimation::ScaleY(rect, scale.y, kFlightSeconds)}) {
        flight->style = UIAnimation::Style::Custom;
        flight->animationCurve = giftAnimCurve;
        flight->Play();
        last = flight;
    }
    // Frame by frame, not WaitUntil: GCC 12 destroys captures of co_await temporaries twice.
    while (Running(last)) co_await NextFrame();

    co_await box->PlayOpenAnimation(giftInfo.giftImage, giftInfo.giftAmount);
    co_await WaitSeconds(kCoinsAfterSeconds);

    if (giftInfo.giftId == DailyGiftManager::kCoinGift) {
        GameManager* game = GameManager::InstanceOrNull();
        CoinAnimationManager* coins = CoinAnimationManager::InstanceOrNull();
        // The coins were added at the tap, so the old total is worked out backwards: 50 paid onto
        // 200 makes NumCoins() 250, and the counter runs from 200 to 250.
        if (game && coins && giftBox)
            coins->AnimateCoins(game->NumCoins() - giftInfo.giftAmount, game->NumCoins(), giftBox->CoinMarker(),
                                kCoinExplodeForce, 0);
    }
    Hide(false);
}

}  // namespace Tessary::Glyphfall
