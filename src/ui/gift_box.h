#pragma once
// The gift box of the daily gift: a base and a lid over the gift (a picture and "xN"). Opening
// lifts and fades the lid, raises the gift out of the box, then fades the box away.
//
//   PlayOpenAnimation(sprite, amount)   the opening, as a routine for the caller to run or await
//   ResetClosed()                       back to the closed box (opening starts from there too)
//   CoinMarker()                        the gift picture's rectangle, where reward coins start

#include "platform/engine/graphic.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/engine/sprite.h"
#include "platform/engine/text.h"

namespace Tessary::Glyphfall {

class GiftBox : public Component {
public:
    static constexpr float kOpenSeconds = 0.5f;
    static constexpr float kLidTopY = 100;
    static constexpr float kGiftTopY = 300;

    Ref<Object> giftBase;
    Ref<Object> giftTop;
    Ref<Object> giftContainer;
    Ref<Image> giftImage;
    Ref<Text> giftAmountText;

    Transform* CoinMarker() const;
    Routine PlayOpenAnimation(SpritePtr giftSprite, int giftAmount);
    // The first call takes the box as it stands for the closed box.
    void ResetClosed();

private:
    struct Closed {
        Vec2 topPosition, containerPosition;
    };
    Closed closed{};
    bool closedKnown = false;
};

}  // namespace Tessary::Glyphfall
