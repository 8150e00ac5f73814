#pragma once
// Level events for the studio's funnel: at every level set-up, while logged in, the player event
// "level_finished" with the finished level and the coin total. Kept across scene loads; a
// second instance removes itself.

#include <string>

#include "platform/component.h"
#include "platform/event.h"
#include "platform/json.h"
#include "platform/ref.h"

namespace Tessary::Glyphfall {

class GameManager;

class BackendAnalytics : public Component {
public:
    static BackendAnalytics* Instance();

    void SendPlayerEvent(const std::string& eventName, const JsonValue& body);
    void SendPlayerEvent_CompleteLevel();
    void SendTitleEvent_GameClientUpdated();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Follow(GameManager* game);
    Ref<GameManager> followed;
    Subscription nextLevel;
};

}  // namespace Tessary::Glyphfall
