#include "online/profile_saver.h"

#include <algorithm>

#include "platform/backend_client.h"
#include "platform/log.h"
#include "platform/object.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {

namespace {
Ref<ProfileSaver>& TheOne() {
    static Ref<ProfileSaver> one;
    return one;
}
}  // namespace

ProfileSaver* ProfileSaver::Instance() {
    ProfileSaver* saver = TheOne().get();
    return saver && !saver->IsDestroyed() ? saver : nullptr;
}

void ProfileSaver::Awake() {
    if (Instance() && Instance() != this) {
        GetObject().Destroy();
        return;
    }
    TheOne() = Ref<ProfileSaver>(this);
    GetObject().DontDestroyOnLoad();
}

void ProfileSaver::Start() { Follow(GameManager::Exists() ? GameManager::Instance() : nullptr); }

// A scene load brings a new game manager; the push follows it.
void ProfileSaver::Update() {
    if (Instance() != this) return;
    GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr;
    if (game != followed.get()) Follow(game);
}

void ProfileSaver::Follow(GameManager* game) {
    followed = Ref<GameManager>(game);
    nextLevel = game ? game->OnNextLevel.Subscribe([this] { OnNextLevel(); }) : Subscription();
}

void ProfileSaver::OnNextLevel() {
    GameManager* game = followed.get();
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
