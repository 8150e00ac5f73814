#pragma once
// CoinAnimationManager: the coin counter and the coins that fly into it. A burst sends one
// flying coin per `amountPerCoin` coins (per `amountPerCoin2` above 500, stepped by the burst's
// size); each coin bursts out from where the coins come from, flies to the counter's icon and,
// on arrival, moves the counter up by its step. The counter always ends on the game manager's
// true total, whatever the steps added up to.
//
//   SetCoinsText(coins)                  the counter shows the number
//   AnimateCoins(from, to, rect, force, delay)   a burst from `rect` (its place on screen)
//   AnimateExtraWordsCoins(from, to)     a burst from the extra-words button, after a delay
//   PerCoinStep(d, amountPerCoin2)       the step bands of a burst of d coins
//
// Bursts may overlap: they share the count of coins in flight and the shown value, and the
// latest burst's size decides the step of every coin that lands after it. Configure the
// fields while the object is inactive: the coin pool is made when the component is created.

#include <memory>
#include <random>

#include "platform/engine/object.h"
#include "platform/engine/prefab.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/engine/singleton.h"
#include "platform/engine/text.h"
#include "state/game_seams.h"
#include "toolkit/object_pool.h"

namespace Tessary {
class SoundManager;
}

namespace Tessary::Glyphfall {

class GameManager;

class CoinAnimationManager : public SingletonComponent<CoinAnimationManager>, public ICoinDisplay {
public:
    Ref<Text> coinsText;
    Ref<Object> animationContainer;  // the layer flying coins live in
    Ref<Object> animateToMarker;     // the counter's icon
    Ref<Object> extraWordsMarker;    // where extra-word reward coins start
    Prefab coinTemplate;
    int amountPerCoin = 10;          // bursts of up to 500
    int amountPerCoin2 = 100;        // larger bursts; rewritten by each burst's size
    float animationDuration = 0.8f;
    float explodeAnimationDuration = 0.3f;
    float delayBeforeExtraWordsCoins = 0.6f;
    float explodeForceOffset = 60;
    std::unique_ptr<ObjectPool> coinPool;

    int incCoins = 0;           // size of the latest burst
    int numCoinsAnimating = 0;  // coins in flight, over all bursts
    int animCoinsAmount = 0;    // what the counter shows while coins land

    void SetCoinsText(int coins) override;
    void AnimateCoins(int fromCoinAmount, int toCoinAmount, Transform* fromRect, float explodeForce,
                      float startDelay) override;
    void AnimateExtraWordsCoins(int from, int to) override;

    // amountPerCoin2 after a burst of d coins: 100 up to 1000, 250 to 3000, 350 to 5000,
    // 450 to 7000, and the value it had above that.
    static int PerCoinStep(int d, int amountPerCoin2);
    // The step of one landing coin for the latest burst.
    int CoinStep() const;

    void Awake() override;
    void OnDisable() override;

private:
    Routine AnimateCoin(Ref<Object> fromRect, float startDelay, float explodeForce);
    void IncCoinTextForAnimation();
    int TrueTotal() const;
    float Uniform(float lo, float hi);
    // The anchored position a centred child of the flying layer needs to sit on `target`.
    Vec2 PlaceInContainer(Object& coin, const Transform& target) const;

    // Looked up once per burst, not once per coin: a scene search costs as much as the scene.
    void FindManagers();
    Ref<GameManager> game;
    Ref<SoundManager> sounds;

    std::mt19937 random{std::random_device{}()};
    int latestTarget = 0;  // the total without a game manager in the scene
};

}  // namespace Tessary::Glyphfall
