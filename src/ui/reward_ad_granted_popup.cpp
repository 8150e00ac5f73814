/*
 * Shows the coin amount passed in when the popup opens, keeps it in coinsRewarded, and on hiding
 * uses it to animate the coin counter.
 */
#include "ui/reward_ad_granted_popup.h"

#include <any>
#include <string>

#include "platform/base/log.h"
#include "platform/engine/scene.h"
#include "state/game_manager.h"
#include "ui/coin_animation_manager.h"

namespace Tessary::Glyphfall {

void RewardAdGrantedPopup::OnShowing(const PopupData& inData) {
    coinsRewarded = 0;
    // The pointer form of any_cast yields null for any type but int, so a wrong type is logged
    // instead of throwing.
    if (const int* coins = inData.empty() ? nullptr : std::any_cast<int>(&inData[0]))
        coinsRewarded = *coins;
    else
        Log::Error("[RewardAdGrantedPopup] No coin amount given; showing 0");
    if (Text* t = coinsRewardedText.get()) t->text = "x " + std::to_string(coinsRewarded);
    if (Object* marker = coinMarker.get()) marker->SetActive(true);
}

void RewardAdGrantedPopup::OnHiding() {
    Popup::OnHiding();
    Object* marker = coinMarker.get();
    GameManager* game = GameManager::InstanceOrNull();
    CoinAnimationManager* coins = CoinAnimationManager::InstanceOrNull();
    // The reward must already be in the total: 150 coins with 50 rewarded animates from 100 to
    // 150.
    if (game && coins && marker && coinsRewarded > 0)
        coins->AnimateCoins(game->NumCoins() - coinsRewarded, game->NumCoins(), &marker->transform(), 100, 0);
    if (marker) marker->SetActive(false);
}

}  // namespace Tessary::Glyphfall
