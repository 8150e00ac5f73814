#include "rewards/shop_close_rew_pop.h"

#include <strings.h>

#include <algorithm>

#include "online/config_helper.h"
#include "rewards/store_popup.h"
#include "rewards/video_offer_popups.h"
#include "ui/popup_manager.h"

namespace Tessary::Glyphfall {

void ShopCloseRewPop::Start() {
    ConfigHelper* config = ConfigHelper::InstanceOrNull();
    askForAdsCount = config ? config->LoadedData().RewardedCounts : ConfigData{}.RewardedCounts;
    // The document usually comes a few frames after this start: its count replaces the default,
    // less the closings already offered for.
    if (config && !config->isLoaded)
        configLoaded_ = config->OnLoaded.Subscribe([this](const ConfigData& data) {
            askForAdsCount = std::max(-1, data.RewardedCounts - closings_);
        });
    if (PopupManager* popups = PopupManager::InstanceOrNull())
        popupHidden_ = popups->OnPopupHide.Subscribe([this](Popup* popup) { OnPopupHidden(popup); });
}

void ShopCloseRewPop::OnPopupHidden(Popup* popup) {
    if (!popup || strcasecmp(popup->GetObject().name().c_str(), kStorePopupName) != 0) return;
    ++closings_;
    if (askForAdsCount < 0 || --askForAdsCount < 0) return;  // spent: it stays at -1
    // One video offer at most: none when the store's own video was asked for, or another offer
    // (or a video) is already under way.
    if (auto* store = dynamic_cast<StorePopup*>(popup); store && store->VideoAskedThisTime()) return;
    if (!VideoOfferMayFollow()) return;
    if (PopupManager* popups = PopupManager::InstanceOrNull()) popups->Show("free_coin");
}

}  // namespace Tessary::Glyphfall
