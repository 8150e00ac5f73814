#include "online/backend_analytics.h"

#include "platform/backend_client.h"
#include "platform/object.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {

namespace {
Ref<BackendAnalytics>& TheOne() {
    static Ref<BackendAnalytics> one;
    return one;
}
}  // namespace

BackendAnalytics* BackendAnalytics::Instance() {
    BackendAnalytics* one = TheOne().get();
    return one && !one->IsDestroyed() ? one : nullptr;
}

void BackendAnalytics::Awake() {
    if (Instance() && Instance() != this) {
        GetObject().Destroy();
        return;
    }
    TheOne() = Ref<BackendAnalytics>(this);
    GetObject().DontDestroyOnLoad();
}

void BackendAnalytics::Start() { Follow(GameManager::Exists() ? GameManager::Instance() : nullptr); }

void BackendAnalytics::Update() {
    if (Instance() != this) return;
    GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr;
    if (game != followed.get()) Follow(game);
}

void BackendAnalytics::OnDestroy() { nextLevel.Reset(); }

void BackendAnalytics::Follow(GameManager* game) {
    followed = Ref<GameManager>(game);
    nextLevel = game ? game->OnNextLevel.Subscribe([this] { SendPlayerEvent_CompleteLevel(); }) : Subscription();
}

void BackendAnalytics::SendPlayerEvent(const std::string& eventName, const JsonValue& body) {
    BackendClient& backend = BackendClient::Current();
    if (backend.IsClientLoggedIn()) backend.WritePlayerEvent(eventName, body);
}

void BackendAnalytics::SendPlayerEvent_CompleteLevel() {
    GameManager* game = followed.get();
    if (!game) return;
    SendPlayerEvent("level_finished", JsonValue::Object()
                                          .Set("level_finished", JsonValue::Number(game->LastCompletedLevel()))
                                          .Set("level_coins", JsonValue::Number(game->NumCoins())));
}

void BackendAnalytics::SendTitleEvent_GameClientUpdated() {
    BackendClient& backend = BackendClient::Current();
    if (backend.IsClientLoggedIn())
        backend.WriteTitleEvent("game_client_updated",
                                JsonValue::Object().Set("new_version", JsonValue::String(GLYPHFALL_VERSION)));
}

}  // namespace Tessary::Glyphfall
