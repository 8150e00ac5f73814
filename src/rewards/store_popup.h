#pragma once
// The store, the popup "store" (object "StorePopup"): hint bundles for coins, and coins for a
// rewarded video. The bundles are the setting "store.bundles", a list of
// { "hint": id, "amount": n, "price": coins }; an unusable entry is logged and left out.

#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/ref.h"
#include "platform/text.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

struct StoreBundle {
    std::string hint;  // "letter", "tile" or "shuffle"
    int amount = 0;
    int price = 0;
};

class StorePopup : public Popup {
public:
    std::vector<StoreBundle> bundles;
    Ref<Text> statusText;  // what the last purchase came to
    std::string boughtText, notEnoughText;

    // The bundles of the settings, or the built-in three.
    static std::vector<StoreBundle> ConfiguredBundles();

    // Takes the price and adds the hints; false, saying so, when the coins do not reach.
    bool Buy(size_t index);
    void WatchVideo();
    void OnShowing(const PopupData& inData) override;
    // A video was asked for from this opening of the store: its closing offers no other.
    bool VideoAskedThisTime() const { return videoAsked_; }

private:
    bool videoAsked_ = false;
};

}  // namespace Tessary::Glyphfall
