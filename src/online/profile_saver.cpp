/*
 * Brings the player's balances on the backend up to the local ones by adding differences, and
 * keeps the count of referral coins credited and paid. UpdatePlayerData reads the inventory, lets
 * StartLedger seed the count, then sends one addition for each balance that lags behind. Finished
 * counts the answers and ends the round. Only one round runs at a time; a request during it is
 * remembered and served afterwards.
 */
#include "online/profile_saver.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/backend_client.h"
#include "platform/key_value_store.h"
#include "platform/log.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {

namespace {

// A negative stored amount counts as nothing waiting.
int Unpushed(const char* key) { return std::max(0, KeyValueStore::Default().Load(key, 0)); }

// Subtracts what was sent instead of clearing the key, because more can be added while the answer
// is on its way: 50 sent and 20 added meanwhile leaves 70 - 50 = 20.
void LowerUnpushed(const char* key, int pushed) {
    KeyValueStore& store = KeyValueStore::Default();
    store.Save(key, std::max(0, store.Load(key, 0) - pushed));
}

}  // namespace

// Pushes after levels 3, 6, 9 and so on, which keeps requests few; a last level of 0 also passes
// the test.
void ProfileSaver::OnNextLevel() {
    GameManager* game = Followed();
    if (game && game->LastCompletedLevel() % 3 == 0) UpdatePlayerData();
}

// Amounts not yet pushed count on both sides, so the result is right before the backend catches
// up. With "GM" 150, 50 gifts unpushed and "RP" 100, 100 is owed. The sums are wide so they cannot
// overflow, and a negative result becomes 0.
int ProfileSaver::ReferralOwed(const BackendInventory& inventory) {
    const long long credited = static_cast<long long>(inventory.Balance("GM")) + Unpushed(kGiftsUnpushedKey);
    const long long paid = static_cast<long long>(inventory.Balance("RP")) + Unpushed(kPaidUnpushedKey);
    return static_cast<int>(std::clamp<long long>(credited - paid, 0, 2147483647));
}

// Acts only while neither the backend nor this device has any ledger entry, so it cannot overwrite
// a running count.
void ProfileSaver::StartLedger(const BackendInventory& inventory) {
    GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr;
    if (!game || inventory.Balance("RP") > 0 || Unpushed(kPaidUnpushedKey) > 0 || Unpushed(kGiftsUnpushedKey) > 0) return;
    // Every gift coin this device holds came from a referral and is already in "GM".
    if (const int gifts = game->GiftCoins(); gifts > 0) {
        Log::Info("[ProfileSaver] Counting the {} gift coins paid before the referral ledger as paid", gifts);
        // Stored as unpushed, so it counts at once and the "RP" push sends it. With "GM" at 200
        // and 200 gift coins held, 0 is owed instead of 200.
        KeyValueStore::Default().Save(kPaidUnpushedKey, gifts);
    }
}

void ProfileSaver::UpdatePlayerData() {
    BackendClient& backend = BackendClient::Current();
    if (!backend.IsClientLoggedIn()) return;
    // However many calls arrive during a round, they lead to a single further one.
    if (pushing) {
        again = true;
        return;
    }
    pushing = true;
    Ref<ProfileSaver> self(this);
    backend.GetUserInventory(
        [self](const BackendInventory& inventory) {
            ProfileSaver* saver = self.get();
            if (!saver) return;
            GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr;
            if (!game) {
                saver->Finished();
                return;
            }
            saver->PCoin = inventory.Balance("CN");
            saver->CompletedLevels = inventory.Balance("LV");
            saver->Gem = std::min(inventory.Balance("GM"), 200);
            // Must precede the pushes, which then carry the seeded amount in the same round.
            StartLedger(inventory);
            const int level = game->LastCompletedLevel();
            saver->answersDue = 1;  // this answer's own, so a push answered at once can't finish early
            auto push = [&](const char* code, long long difference, const char* unpushedKey) {
                // Balances are only ever raised: 80 coins here against 100 there sends nothing.
                if (difference <= 0) return;
                const auto amount = static_cast<std::int32_t>(std::min<long long>(difference, 2147483647));
                ++saver->answersDue;
                BackendClient::Current().AddUserVirtualCurrency(
                    code, amount,
                    [self, level, amount, unpushedKey](const BackendCurrencyChange& change) {
                        Log::Info("LV: {0} VC: {1}\tBalance: {2}\tBChange: {3}", level, change.currency, change.balance,
                                  change.balanceChange);
                        // Done before the saver is checked, so the amount is settled even if the
                        // saver is gone. A failed push leaves it stored for the next round.
                        if (unpushedKey) LowerUnpushed(unpushedKey, amount);
                        if (ProfileSaver* s = self.get()) s->Finished();
                    },
                    [self](const BackendError& error) {
                        Log::Error("ProfileSaver => " + error.Report());
                        if (ProfileSaver* s = self.get()) s->Finished();
                    });
            };
            push("CN", static_cast<long long>(game->CoinsWithoutGift()) - saver->PCoin, nullptr);
            // These stored amounts are differences already, so no balance is subtracted, unlike
            // for "CN" and "LV".
            push("GM", Unpushed(kGiftsUnpushedKey), kGiftsUnpushedKey);
            push("RP", Unpushed(kPaidUnpushedKey), kPaidUnpushedKey);
            push("LV", static_cast<long long>(level) - saver->CompletedLevels, nullptr);
            saver->Finished();
        },
        [self](const BackendError& error) {
            Log::Error("ProfileSaver => " + error.Report());
            if (ProfileSaver* saver = self.get()) {
                saver->answersDue = 1;
                saver->Finished();
            }
        });
}

// With two pushes sent, answersDue is 3 and the third call ends the round. The pushing flag must
// fall before UpdatePlayerData is called, or that call would only set the again flag once more.
void ProfileSaver::Finished() {
    if (answersDue > 0 && --answersDue > 0) return;
    pushing = false;
    if (std::exchange(again, false)) UpdatePlayerData();
}

}  // namespace Tessary::Glyphfall
