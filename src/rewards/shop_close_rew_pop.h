#pragma once
// After the store popup ("StorePopup") closes, offers coins for a video: the popup
// "free_coin", for as many closings in a run as the remote configuration's RewardedCounts (the
// default until the document arrives, the remote value from then on).

#include "platform/event.h"
#include "platform/component.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

class ShopCloseRewPop : public Component {
public:
    static constexpr const char* kStorePopupName = "StorePopup";

    int askForAdsCount = 10;  // replaced at start

    void Start() override;

private:
    void OnPopupHidden(Popup* popup);
    Subscription popupHidden_, configLoaded_;
    int closings_ = 0;  // store closings seen in this run
};

}  // namespace Tessary::Glyphfall
