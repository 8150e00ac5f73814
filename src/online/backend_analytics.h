#pragma once
// Level events for the studio's funnel: at every level set-up, while logged in, the player event
// "level_finished" with the finished level and the coin total. Kept across scene loads; a
// second instance removes itself.

#include <string>

#include "online/kept_game_follower.h"
#include "platform/base/json.h"

namespace Tessary::Glyphfall {

class BackendAnalytics : public KeptGameFollower<BackendAnalytics> {
public:
    void SendPlayerEvent(const std::string& eventName, const JsonValue& body);
    void SendPlayerEvent_CompleteLevel();
    void SendTitleEvent_GameClientUpdated();

protected:
    void OnNextLevel() override { SendPlayerEvent_CompleteLevel(); }
};

}  // namespace Tessary::Glyphfall
