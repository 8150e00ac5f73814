#pragma once
// The rewards' part of the game scene in a fresh data folder: save manager, coin counter, game
// manager, popup manager, the daily gift (on a clock the test sets) and the gift-code popup.
// Restart() is a quit and a new start on the same stores, as the app does it.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/engine/engine.h"
#include "platform/base/settings.h"
#include "rewards/reward_popups.h"
#include "state/save_manager.h"
#include "ui/popup_manager.h"
#include "ui/reward_ad_granted_popup.h"
#include "ui/widget_fixture.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Testing {

class RewardsTest : public WidgetTest {
protected:
    using Moment = std::chrono::system_clock::time_point;

    static Moment At(const std::string& utc) {
        auto moment = Glyphfall::DailyGiftManager::ReadUtcTime(utc);
        EXPECT_TRUE(moment) << utc;
        return moment.value_or(Moment{});
    }

    // The settings file of the game under test (only what the test needs).
    void Config(const std::string& json) { ASSERT_TRUE(Settings::Global().LoadText(json, "test settings")); }

    void Start(const std::string& utcNow) {
        now = At(utcNow);
        Object& managers = Object::Create("Managers");
        managers.CreateChild("SaveManager").AddComponent<SaveManager>();
        coins = &Glyphfall::BuildCoinCounter(*canvas, managers, *flyLayer).manager;
        game = &Game();
        Object& popups = canvas->CreateChild("Popups");
        auto parts = Glyphfall::BuildDailyGift(managers, popups, true, [this] { return now; });
        daily = &parts.manager;
        dailyPopup = &parts.popup;
        auto code = Glyphfall::BuildGiftCode(managers, popups, true);
        gifts = &code.manager;
        giftPopup = &code.popup;
        reward = &Glyphfall::BuildRewardAdGrantedPopup(popups, true);
        popupManager = &BuildPopupManager(managers,
                                          {{"daily_gift", dailyPopup}, {"gift_code", giftPopup},
                                           {"reward_ad_granted", reward}},
                                          nullptr);
        Engine::Step(Engine::kHeadlessStep);  // everything starts
    }

    void Restart(const std::string& utcNow) {
        Engine::SendApplicationPause(true);
        Engine::Shutdown();
        canvas = &Object::Create("Canvas");
        canvas->transform().sizeDelta = {1080, 1920};
        flyLayer = &canvas->CreateChild("FlyLayer");
        flyLayer->transform().StretchToParent();
        Start(utcNow);
    }

    bool DailyGiftOpen() const { return dailyPopup->IsShowing(); }

    Moment now{};
    Glyphfall::CoinAnimationManager* coins = nullptr;
    Glyphfall::GameManager* game = nullptr;
    Glyphfall::DailyGiftManager* daily = nullptr;
    Glyphfall::DailyGiftPopup* dailyPopup = nullptr;
    Glyphfall::GiftManager* gifts = nullptr;
    Glyphfall::Popup* giftPopup = nullptr;
    Glyphfall::RewardAdGrantedPopup* reward = nullptr;
    PopupManager* popupManager = nullptr;
};

// The gift list of the tests: one entry per kind.
inline const std::string kGiftList = R"({"daily_gifts": [
    {"id": "coin", "amount": 50, "image": "art/ui/coin.png"},
    {"id": "letter", "amount": 2, "image": "art/ui/hint_letter.png"},
    {"id": "tile", "amount": 1},
    {"id": "shuffle", "amount": 3}]})";

}  // namespace Tessary::Testing
