#pragma once
// The popup "reward_ad_granted": confirms a coin reward. The coins are already credited by the
// caller; when the player claims them (closing the popup) they fly from the popup's coin icon
// into the counter.
//
//   inData: [int coins]

#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/text.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

class RewardAdGrantedPopup : public Popup {
public:
    Ref<Text> coinsRewardedText;
    Ref<Object> coinMarker;  // the coins fly from here
    int coinsRewarded = 0;

    void OnShowing(const PopupData& inData) override;
    void OnHiding() override;
    // The claim button: closes it, not cancelled.
    void Claim() { Hide(false); }
};

}  // namespace Tessary::Glyphfall
