#pragma once
// The reward pieces of the main scene, configured before they wake:
//
//   BuildDailyGift      the DailyGiftManager (gift list "daily_gifts", development options
//                       "dev.daily_gift_every_start" and "dev.utc_now") and the popup
//                       "daily_gift" (object "DailyGiftPopup"): three closed boxes
//                       "GiftBox0".."GiftBox2", the marker they fly to
//   BuildGiftCode       the popup "gift_code" (object "GiftCodePopup": "GiftCodeInput",
//                       "CheckGiftButton", "GiftCodeError") and its GiftManager under `managers`
//                       ("gift_api_url", "gift_code_timeout_seconds")
//   BuildFlyingGiftBox  the gift box that flies over the game screen ("FlyingGiftBox"), with
//                       its presenter; a tap pays "gift_box_coins" ("dev.gift_box_always"
//                       schedules it after every level set-up from level 10)

#include "platform/engine/object.h"
#include "rewards/daily_gift_manager.h"
#include "rewards/daily_gift_popup.h"
#include "rewards/gift_box_presenter.h"
#include "rewards/gift_manager.h"
#include "ui/popup.h"

namespace Tessary::Glyphfall {

struct DailyGiftParts {
    DailyGiftManager& manager;
    DailyGiftPopup& popup;
};
// `clock`, when given, replaces the real clock (and the development option).
DailyGiftParts BuildDailyGift(Object& managers, Object& popupLayer, bool persian, DailyGiftManager::Clock clock = {});

struct GiftCodeParts {
    GiftManager& manager;
    Popup& popup;
};
GiftCodeParts BuildGiftCode(Object& managers, Object& popupLayer, bool persian);

GiftBoxPresenter& BuildFlyingGiftBox(Object& gameScreen, bool persian);

}  // namespace Tessary::Glyphfall
