#pragma once
// The free-coin part of the game scene: the rate prompt with ActiveRate, the follow popup, the
// free-coins panel, the store, the video offers and the rewarded-video component, wired to the
// main screen's rate, follow and free-coins buttons. The popups come back for the popup
// manager; the follow popup is the game controller's InstaPopUp.

#include <vector>

#include "platform/engine/animator.h"
#include "platform/engine/button.h"
#include "platform/engine/object.h"
#include "ui/main_screen.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall {

class FreeCoinView;
class GameController;

struct RewardsParts {
    std::vector<PopupInfo> popups;  // "free_coins", "store", "daily_video", "free_coin", "rewarded_daily"
    Object& ratePrompt;
    Object& followPopup;
    FreeCoinView& freeCoins;
    Button& shareEntry;  // give it to the invitation text's share
};

RewardsParts BuildRewards(Object& managers, Object& popupLayer, MainScreenParts& main, GameController* controller,
                          Animator& busy, bool persian);

}  // namespace Tessary::Glyphfall
