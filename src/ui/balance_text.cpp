/*
 * Polls the coin balance every frame and rewrites the label only when the number differs from the
 * last one written.
 */
#include "ui/balance_text.h"

#include "state/game_manager.h"

namespace Tessary::Glyphfall {

void BalanceText::Update() {
    GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr;
    Text* text = label.get();
    // Returning before shown_ changes means the balance is still written once all three are there.
    if (!game || !text || !format) return;
    const int coins = game->NumCoins();
    if (coins == shown_) return;
    shown_ = coins;
    text->text = format(coins);
}

BalanceText& FollowBalance(Text& label, std::function<std::string(int coins)> format) {
    auto& balance = label.GetObject().AddComponent<BalanceText>();
    balance.label = &label;
    balance.format = std::move(format);
    return balance;
}

}  // namespace Tessary::Glyphfall
