#include "ui/balance_text.h"

#include <gtest/gtest.h>

#include "ui/screen_fixture.h"

namespace Tessary::Testing {
namespace {

using Glyphfall::FollowBalance;

class BalanceTextTest : public ScreenTest {};

// A panel left open while coins come in (a video paid, a code redeemed) shows the new total.
TEST_F(BalanceTextTest, TheLabelFollowsEveryChangeOfTheBalance) {
    Glyphfall::GameManager& game = MakeGameManager(30, 0);
    Engine::Step(Engine::kHeadlessStep);
    Text& label = canvas->CreateChild("Coins").AddComponent<Text>();
    FollowBalance(label, [](int coins) { return "coins: " + std::to_string(coins); });
    Engine::Step(Engine::kHeadlessStep);
    const int start = game.NumCoins();
    EXPECT_EQ(label.text, "coins: " + std::to_string(start));

    game.AddCoins(50, false);
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(label.text, "coins: " + std::to_string(start + 50));
    game.AddCoins(-20, true);
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(label.text, "coins: " + std::to_string(start + 30));

    // Written over by someone else while closed: opening again puts the balance back.
    label.GetObject().SetActive(false);
    label.text = "stale";
    label.GetObject().SetActive(true);
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(label.text, "coins: " + std::to_string(start + 30));
}

}  // namespace
}  // namespace Tessary::Testing
