/*
 * Builds level and version events as JSON and passes them to the backend client only while it is
 * logged in; an event raised while logged out is dropped, not queued.
 */
#include "online/backend_analytics.h"

#include "online/backend_client.h"

namespace Tessary::Glyphfall {

void BackendAnalytics::SendPlayerEvent(const std::string& eventName, const JsonValue& body) {
    BackendClient& backend = BackendClient::Current();
    if (backend.IsClientLoggedIn()) backend.WritePlayerEvent(eventName, body);
}

void BackendAnalytics::SendPlayerEvent_CompleteLevel() {
    GameManager* game = Followed();
    // Both numbers come from the followed game, so without one no event goes out, rather than one
    // with zeros.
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
