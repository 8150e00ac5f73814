#pragma once
// Mirrors local progress onto the backend's balances ("CN" coins without gifts, "LV" completed
// levels, "GM" gift coins), so a reinstalled game can restore it. Balances only grow: each push
// adds the positive differences to what the backend last reported. Pushed at every level
// set-up whose LastCompletedLevel is a multiple of 3. Kept across scene loads; a second
// instance removes itself.
//
// One push at a time: a push asked for while one waits for its answers runs after it, on the
// balances as they then stand (two at once would both add the same difference).
//
// Referral ledger. "GM" holds the gift coins of the player's own redemption and what friends'
// redemptions of their code credited; "RP" holds what the game has paid the player through
// referrals (their own redemption and each referrer reward). The referrer reward still owed is
// therefore GM - RP, whatever the device. What this device added but has not pushed yet waits
// in the key-value store ("GMUnpushed", "RPUnpushed"), written in the same step as the gift
// coins, so a kill or a lost answer never pays a reward twice.

#include "online/kept_game_follower.h"

namespace Tessary {
struct BackendInventory;
}

namespace Tessary::Glyphfall {

class ProfileSaver : public KeptGameFollower<ProfileSaver> {
public:
    int CompletedLevels = 0;
    int PCoin = 0;
    int Gem = 0;

    void UpdatePlayerData();
    bool Pushing() const { return pushing; }

    static constexpr const char* kGiftsUnpushedKey = "GMUnpushed";
    static constexpr const char* kPaidUnpushedKey = "RPUnpushed";
    // The referrer reward the backend's balances say is owed (above 0) once this device's
    // unpushed additions are counted.
    static int ReferralOwed(const BackendInventory& inventory);
    // A game that paid gifts before the ledger existed counts them as paid once.
    static void StartLedger(const BackendInventory& inventory);

protected:
    void OnNextLevel() override;

private:
    void Finished();
    bool pushing = false;
    bool again = false;
    int answersDue = 0;
};

}  // namespace Tessary::Glyphfall
