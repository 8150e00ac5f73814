#include "online/profile_saver.h"

#include <algorithm>

#include "online/backend_client.h"
#include "platform/base/log.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {

void ProfileSaver::OnNextLevel() {
    GameManager* game = Followed();
    if (game && game->LastCompletedLevel() % 3 == 0) UpdatePlayerData();
}

void ProfileSaver::UpdatePlayerData() {
    BackendClient& backend = BackendClient::Current();
    if (!backend.IsClientLoggedIn()) return;
    Ref<ProfileSaver> self(this);
    auto failed = [](const BackendError& error) { Log::Error("ProfileSaver => " + error.Report()); };
    backend.GetUserInventory(
        [self, failed](const BackendInventory& inventory) {
            ProfileSaver* saver = self.get();
            GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr;
            if (!saver || !game) return;
            saver->PCoin = inventory.Balance("CN");
            saver->CompletedLevels = inventory.Balance("LV");
            saver->Gem = std::min(inventory.Balance("GM"), 200);
            const int level = game->LastCompletedLevel();
            auto push = [&](const char* code, long long difference) {
                if (difference <= 0) return;
                BackendClient::Current().AddUserVirtualCurrency(
                    code, static_cast<std::int32_t>(std::min<long long>(difference, 2147483647)),
                    [level](const BackendCurrencyChange& change) {
                        Log::Info("LV: {0} VC: {1}\tBalance: {2}\tBChange: {3}", level, change.currency, change.balance,
                                  change.balanceChange);
                    },
                    failed);
            };
            push("CN", static_cast<long long>(game->CoinsWithoutGift()) - saver->PCoin);
            push("GM", static_cast<long long>(game->GiftCoins()) - saver->Gem);
            push("LV", static_cast<long long>(level) - saver->CompletedLevels);
        },
        failed);
}

}  // namespace Tessary::Glyphfall
