#include "rewards/shop_close_rew_pop.h"

#include <strings.h>

#include <algorithm>

#include "online/config_helper.h"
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
    if (PopupManager* popups = PopupManager::InstanceOrNull()) popups->Show("free_coin");
}

}  // namespace Tessary::Glyphfall
