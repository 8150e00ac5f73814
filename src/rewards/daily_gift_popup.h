#pragma once
// The popup "daily_gift": a row of closed gift boxes. Tapping box i (OnGiftSelected(i)) makes
// every box untappable, moves the box under the marker where it stands on screen, draws and
// pays the gift (DailyGiftManager::PickGift), fades the rest of the popup's content out over
// a second and runs the gift routine: the box flies onto the marker (a second, eased by
// giftAnimCurve, to the marker's scale), opens on the gift's picture and amount, and a second
// later coins fly from the gift to the counter (a coin gift only); then the popup closes.
//
// The player has to pick: neither the back key nor a close button dismisses it, and the gift
// stays due until a box is taken. Each showing starts from the closed row.

#include <vector>

#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "rewards/daily_gift_manager.h"
#include "toolkit/animation_curve.h"
#include "ui/gift_box.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

class DailyGiftPopup : public Popup {
public:
    static constexpr float kFlightSeconds = 1;
    static constexpr float kFadeSeconds = 1;
    static constexpr float kCoinsAfterSeconds = 1;
    static constexpr float kCoinExplodeForce = 200;

    std::vector<Ref<GiftBox>> giftBoxes;
    Ref<Object> giftAnimMarker;
    AnimationCurve giftAnimCurve;
    Ref<Object> contentContainer;  // faded out while the chosen box opens

    DailyGiftPopup() { canAndroidBackClose = false; }

    void OnGiftSelected(int index);
    bool IsChoosing() const { return !chosen; }

    void Initialize() override;
    void OnShowing(const PopupData& inData) override;

private:
    struct Place {
        Ref<Object> parent;
        Vec2 position, scale;
    };
    Routine AnimateGift(Ref<GiftBox> giftBox, DailyGiftManager::GiftInfo giftInfo);
    void SetBoxesTappable(bool tappable);

    std::vector<Place> places;  // each box's place in the row
    bool chosen = false;
};

}  // namespace Tessary::Glyphfall
