#pragma once
// Mirrors local progress onto the backend's three balances ("CN" coins without gifts, "LV"
// completed levels, "GM" gift coins), so a reinstalled game can restore it. Balances only grow:
// each push adds the positive differences to what the backend last reported. Pushed at every
// level set-up whose LastCompletedLevel is a multiple of 3. Kept across scene loads; a second
// instance removes itself.

#include "online/kept_game_follower.h"

namespace Tessary::Glyphfall {

class ProfileSaver : public KeptGameFollower<ProfileSaver> {
public:
    int CompletedLevels = 0;
    int PCoin = 0;
    int Gem = 0;

    void UpdatePlayerData();

protected:
    void OnNextLevel() override;
};

}  // namespace Tessary::Glyphfall
