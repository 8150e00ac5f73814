#include "ui/hint_button.h"

#include "platform/log.h"
#include "platform/scene.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {

namespace {

GameManager* FindGameManager() { return GameManager::InstanceOrNull(); }

}  // namespace

void HintButton::Start() {
    GameManager* game = FindGameManager();
    const HintInfo* info = game ? game->GetHintInfo(hintId) : nullptr;
    if (info)
        hintInfo = *info;
    else
        Log::Error("[HintButton] There is no hint info with id: " + hintId);
    UpdateUI();
    if (game)
        hintAmountUpdated = game->OnHintAmountUpdated.Subscribe([this](const std::string& id) {
            if (id == hintId) UpdateUI();
        });
}

void HintButton::UpdateUI() {
    if (!hintInfo) return;
    GameManager* game = FindGameManager();
    if (!game) return;
    const int* stock = game->HintAmounts.find(hintId);
    const int amount = stock ? *stock : 0;
    if (Object* cost = costContainer.get()) cost->SetActive(amount < 1);
    if (Object* badge = amountContainer.get()) badge->SetActive(amount > 0);
    if (Text* t = costText.get()) t->text = std::to_string(hintInfo->cost);
    if (Text* t = amountText.get()) t->text = std::to_string(amount);
}

}  // namespace Tessary::Glyphfall
