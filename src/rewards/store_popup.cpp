/*
 * Sells hint bundles for coins and passes video requests to RewardedVideoAds. ConfiguredBundles
 * checks the settings list and returns it without touching the bundles member, which Buy indexes,
 * so that member must be filled before a purchase can succeed.
 */
#include "rewards/store_popup.h"

#include "platform/log.h"
#include "platform/settings.h"
#include "rewards/rewarded_video_ads.h"
#include "state/game_manager.h"
#include "ui/sound_manager.h"

namespace Tessary::Glyphfall {

std::vector<StoreBundle> StorePopup::ConfiguredBundles() {
    const JsonValue& list = Settings::Global().GetValue("store.bundles");
    std::vector<StoreBundle> out;
    if (list.IsArray()) {
        for (size_t i = 0; i < list.Size(); ++i) {
            const JsonValue& e = list[i];
            StoreBundle b{e["hint"].AsString(), e["amount"].AsInt(0), e["price"].AsInt(0)};
            if ((b.hint == "letter" || b.hint == "tile" || b.hint == "shuffle") && b.amount > 0 && b.price > 0)
                out.push_back(b);
            else
                Log::Error("[StorePopup] Bundle {} of \"store.bundles\" is unusable; left out", i);
        }
    }
    // Reached when the setting is no list, is empty or has no usable entry; one good entry keeps
    // these out.
    if (out.empty()) out = {{"letter", 3, 120}, {"tile", 3, 180}, {"shuffle", 3, 60}};
    return out;
}

void StorePopup::OnShowing(const PopupData&) {
    // Cleared on showing, not on hiding, because ShopCloseRewPop reads it once the popup has
    // hidden.
    videoAsked_ = false;
    if (Text* status = statusText.get()) status->text.clear();
}

bool StorePopup::Buy(size_t index) {
    GameManager* game = GameManager::InstanceOrNull();
    if (!game || index >= bundles.size()) return false;
    const StoreBundle& b = bundles[index];
    // A balance equal to the price is enough: 120 coins buy a bundle priced 120 and leave 0.
    const bool affordable = game->NumCoins() >= b.price;
    if (affordable) {
        // The hints first: the coin change saves them with it as one step.
        game->AddHint(b.hint, b.amount);
        game->AddCoins(-b.price, true);
        Log::Info("[StorePopup] Bought {} x {} for {} coins", b.amount, b.hint, b.price);
    }
    if (Text* status = statusText.get()) status->text = affordable ? boughtText : notEnoughText;
    return affordable;
}

void StorePopup::WatchVideo() {
    // Set before the lookup, so the request counts even when no video component exists.
    videoAsked_ = true;
    if (RewardedVideoAds* video = RewardedVideoAds::InstanceOrNull()) video->ShowRewardedVideo();
    else Log::Warning("[StorePopup] No rewarded video in this scene");
}

}  // namespace Tessary::Glyphfall
