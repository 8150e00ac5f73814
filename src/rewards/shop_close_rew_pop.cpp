/*
 * Listens to the popup manager's hide event and answers a closing of the store with a video offer
 * until the count runs out.
 */
#include "rewards/shop_close_rew_pop.h"

#include <strings.h>

#include "online/config_helper.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall {

void ShopCloseRewPop::Start() {
    if (ConfigHelper* config = ConfigHelper::InstanceOrNull()) askForAdsCount = config->LoadedData().RewardedCounts;
    else askForAdsCount = ConfigData{}.RewardedCounts;
    if (PopupManager* popups = PopupManager::InstanceOrNull())
        popupHidden_ = popups->OnPopupHide.Subscribe([this](Popup* popup) { OnPopupHidden(popup); });
}

void ShopCloseRewPop::OnPopupHidden(Popup* popup) {
    if (!popup || strcasecmp(popup->GetObject().name().c_str(), kStorePopupName) != 0) return;
    // With a count of 2, two closings leave 1 and 0 and show the offer; the third leaves -1 and
    // shows nothing.
    if (askForAdsCount < 0 || --askForAdsCount < 0) return;  // spent: it stays at -1
    if (PopupManager* popups = PopupManager::InstanceOrNull()) popups->Show("free_coin");
}

}  // namespace Tessary::Glyphfall
