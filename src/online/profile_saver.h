#pragma once
// Mirrors local progress onto the backend's three balances ("CN" coins without gifts, "LV"
// completed levels, "GM" gift coins), so a reinstalled game can restore it. Balances only grow:
// each push adds the positive differences to what the backend last reported. Pushed at every
// level set-up whose LastCompletedLevel is a multiple of 3. Kept across scene loads; a second
// instance removes itself.

#include <string>

#include "platform/component.h"
#include "platform/event.h"
#include "platform/ref.h"

namespace Tessary::Glyphfall {

class GameManager;

class ProfileSaver : public Component {
public:
    int CompletedLevels = 0;
    int PCoin = 0;
    int Gem = 0;

    static ProfileSaver* Instance();

    void UpdatePlayerData();

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void Follow(GameManager* game);
    void OnNextLevel();

    Ref<GameManager> followed;
    Subscription nextLevel;
};

}  // namespace Tessary::Glyphfall
