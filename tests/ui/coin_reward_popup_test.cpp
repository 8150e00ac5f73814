/*
 * Follows a rewarded amount from the popup to the coin counter. The balance is credited before the
 * popup opens, the counter keeps its old text while the popup shows, and Claim closes the popup,
 * reports through the callback and launches the coins that bring the text up to the balance.
 */
#include "ui/reward_ad_granted_popup.h"

#include <gtest/gtest.h>

#include "ui/widget_fixture.h"
#include "ui/widget_prefabs.h"

namespace Tessary::Glyphfall {
namespace {

class CoinRewardPopupTest : public Testing::WidgetTest {};

TEST_F(CoinRewardPopupTest, ClaimingFliesTheAlreadyCreditedCoins) {
    Object& managers = Object::Create("Managers");
    CoinCounterParts counter = BuildCoinCounter(*canvas, managers, *flyLayer);
    GameManager& game = Game();
    RewardAdGrantedPopup& popup = BuildRewardAdGrantedPopup(*canvas, true);
    Engine::Step(Engine::kHeadlessStep);

    game.AddCoins(40, false);  // the caller credits first
    // Both flags start at the opposite of the expected result, so the checks pass only if the
    // callback ran.
    bool closed = false, cancelled = true;
    popup.Show({40}, [&](bool c, const PopupData&) {
        closed = true;
        cancelled = c;
    });
    EXPECT_EQ(popup.coinsRewardedText->text, "x 40");
    EXPECT_TRUE(popup.coinMarker->activeSelf());
    EXPECT_EQ(counter.text.text, "100");

    popup.Claim();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(popup.coinMarker->activeSelf());
    EXPECT_EQ(counter.manager.numCoinsAnimating, 4);
    EXPECT_EQ(counter.manager.animCoinsAmount, 100);
    EXPECT_TRUE(Engine::StepUntil([&] { return counter.manager.numCoinsAnimating == 0; }, 200));
    EXPECT_EQ(counter.text.text, "140");
}

}  // namespace
}  // namespace Tessary::Glyphfall
