/*
 * Turns a rise in the coin total into a burst of flying coins and a counter that climbs as they
 * land. AnimateCoins picks the step, adds the burst to numCoinsAnimating and starts one
 * AnimateCoin routine per coin; each routine flies a pooled coin and then calls
 * IncCoinTextForAnimation. The steps need not add up to the exact gain, so the landing that brings
 * the count to zero writes TrueTotal instead. FindManagers has to run before TrueTotal or the
 * sounds are used, because both read the refs it fills.
 */
#include "ui/coin_animation_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "platform/base/log.h"
#include "platform/engine/scene.h"
#include "state/game_manager.h"
#include "ui/sound_manager.h"
#include "toolkit/ui_animation.h"

namespace Tessary::Glyphfall {

void CoinAnimationManager::FindManagers() {
    game = GameManager::InstanceOrNull();
    sounds = SoundManager::InstanceOrNull();
}

void CoinAnimationManager::Awake() {
    Object& container = ObjectPool::CreatePoolContainer(GetObject(), "pool_container");
    coinPool = std::make_unique<ObjectPool>(coinTemplate, 1, container, PoolBehaviour::ActiveFlag);
}

void CoinAnimationManager::OnDisable() {
    // Its routines stop with it; coins still in flight would otherwise never be counted down.
    if (numCoinsAnimating == 0) return;
    numCoinsAnimating = 0;
    FindManagers();
    if (coinPool) coinPool->ReturnAllObjectsToPool();
    SetCoinsText(TrueTotal());
}

void CoinAnimationManager::SetCoinsText(int coins) {
    if (Text* t = coinsText.get()) t->text = std::to_string(coins);
}

// Upper bounds are inclusive: 1000 gives 100 and 1001 gives 250. Above 7000 the value passed in
// comes back unchanged, so after a burst of 4000 a burst of 9000 keeps the step of 350.
int CoinAnimationManager::PerCoinStep(int d, int amountPerCoin2) {
    if (d <= 1000) return 100;
    if (d <= 3000) return 250;
    if (d <= 5000) return 350;
    if (d <= 7000) return 450;
    return amountPerCoin2;
}

// A burst of exactly 500 still uses amountPerCoin; 501 is the first to use amountPerCoin2.
int CoinAnimationManager::CoinStep() const { return incCoins > 500 ? amountPerCoin2 : amountPerCoin; }

int CoinAnimationManager::TrueTotal() const {
    if (GameManager* g = game.get()) return g->NumCoins();
    return latestTarget;
}

void CoinAnimationManager::AnimateExtraWordsCoins(int from, int to) {
    Object* marker = extraWordsMarker.get();
    // Without a marker the null source makes AnimateCoins skip the flight and show the total. The
    // force of 0 leaves only the random explodeForceOffset part of the burst distance.
    AnimateCoins(from, to, marker ? &marker->transform() : nullptr, 0, delayBeforeExtraWordsCoins);
}

void CoinAnimationManager::AnimateCoins(int fromCoinAmount, int toCoinAmount, Transform* fromRect, float explodeForce,
                                        float startDelay) {
    FindManagers();
    latestTarget = toCoinAmount;
    // Only an idle counter takes the new starting value. A burst that joins coins still in flight
    // carries on from what they have counted so far.
    if (numCoinsAnimating == 0) animCoinsAmount = fromCoinAmount;
    // Widened before subtracting, since the difference of two ints may not fit in an int; it is
    // capped at INT_MAX below.
    const long long d = static_cast<long long>(toCoinAmount) - fromCoinAmount;
    // Nothing to fly (a spend, or no change): the counter simply shows the total, unless
    // coins of an earlier burst are still landing and will end there themselves.
    if (d <= 0 || !fromRect || !animationContainer || !animateToMarker || !coinPool) {
        if (d > 0) Log::Error("[CoinAnimationManager] AnimateCoins: nothing to fly the coins from or to; showing the total");
        if (numCoinsAnimating == 0) SetCoinsText(TrueTotal());
        return;
    }
    incCoins = static_cast<int>(std::min<long long>(d, INT_MAX));
    amountPerCoin2 = PerCoinStep(incCoins, amountPerCoin2);
    int p = CoinStep();
    if (p <= 0) {
        Log::Warning("[CoinAnimationManager] Coins per flying coin must be above 0, not {}; using 1", p);
        p = 1;
        (incCoins > 500 ? amountPerCoin2 : amountPerCoin) = 1;
    }
    // Rounds up so that a remainder still gets a coin: 45 coins at 10 each send 5, and 1200 at 250
    // each also send 5.
    const int n = static_cast<int>((incCoins + p - 1) / p);
    numCoinsAnimating += n;
    // The routines run on after this call returns, so they hold a Ref they can test again after
    // the delay instead of the raw pointer.
    const Ref<Object> from(&fromRect->GetObject());
    for (int i = 0; i < n; ++i) StartRoutine(AnimateCoin(from, startDelay, explodeForce));
    if (SoundManager* s = sounds.get()) s->Play("coins-awarded", false, std::max(0.0f, startDelay));
}

float CoinAnimationManager::Uniform(float lo, float hi) {
    // The standard distribution requires lo <= hi, so an empty or reversed range, such as an
    // explodeForceOffset of 0, gives lo.
    if (hi <= lo) return lo;
    return std::uniform_real_distribution<float>(lo, hi)(random);
}

// Lets the transform do the conversion: the coin is moved onto the target, its anchoredPosition is
// read, and the old one is put back. The result depends on the coin's anchors and pivot, so
// AnimateCoin centres those first.
Vec2 CoinAnimationManager::PlaceInContainer(Object& coin, const Transform& target) const {
    Transform& t = coin.transform();
    const Vec2 kept = t.anchoredPosition;
    t.SetLocalPosition(animationContainer->transform().InverseTransformPoint(target.position()));
    const Vec2 placed = t.anchoredPosition;
    t.anchoredPosition = kept;
    return placed;
}

// Whichever branch a coin takes, the routine ends in one IncCoinTextForAnimation, matching the one
// added for it in AnimateCoins. If the component is disabled first, OnDisable clears the count
// instead.
Routine CoinAnimationManager::AnimateCoin(Ref<Object> fromRect, float startDelay, float explodeForce) {
    if (startDelay > 0) co_await WaitSeconds(startDelay);

    Object* layer = animationContainer.get();
    Object* source = fromRect.get();
    Object* coin = layer && source ? coinPool->GetObject(*layer) : nullptr;
    if (!coin) {
        // The layer or the source went away while waiting: the coin still counts as landed.
        IncCoinTextForAnimation();
        co_return;
    }
    // A reused coin may still carry animations from its last flight, which would compete with the
    // new ones for its position and size.
    UIAnimation::DestroyAllAnimations(*coin);
    Transform& rect = coin->transform();
    rect.anchorMin = rect.anchorMax = rect.pivot = {0.5f, 0.5f};
    const Vec2 start = PlaceInContainer(*coin, source->transform());
    rect.anchoredPosition = start;
    rect.sizeDelta = source->transform().rect().Size();

    // Burst out.
    Vec2 dir{Uniform(-1, 1), Uniform(-1, 1)};
    const float len = dir.Length();
    // A direction of almost no length cannot be normalised, so such a coin goes straight up.
    dir = len > 1e-4f ? dir / len : Vec2{0, 1};
    const Vec2 burstTo = start + dir * (explodeForce + Uniform(0, explodeForceOffset));
    auto burst = [&](UIAnimation& a) {
        a.style = UIAnimation::Style::EaseOut;
        a.Play();
    };
    burst(UIAnimation::PositionX(rect, burstTo.x,
                                 std::max(0.0f, explodeAnimationDuration + Uniform(-0.05f, 0.05f))));
    UIAnimation& burstY =
        UIAnimation::PositionY(rect, burstTo.y, std::max(0.0f, explodeAnimationDuration + Uniform(-0.05f, 0.05f)));
    burst(burstY);
    const Ref<UIAnimation> waitFor(&burstY);
    // A plain frame loop: GCC 12 destroys captures of temporaries in co_await twice.
    while (waitFor && !waitFor->IsDestroyed() && waitFor->IsPlaying()) co_await NextFrame();

    // Fly to the counter.
    const float t = std::max(0.0f, animationDuration + Uniform(-0.1f, 0.1f));
    Object* marker = animateToMarker.get();
    // A coin that cannot fly goes back to the pool at once, yet the wait below still runs, so the
    // counter moves at the time the coin would have landed.
    if (marker && coin->activeInHierarchy()) {
        const Vec2 target = PlaceInContainer(*coin, marker->transform());
        const Vec2 size = marker->transform().rect().Size();
        for (UIAnimation* a : {&UIAnimation::PositionX(rect, target.x, t), &UIAnimation::PositionY(rect, target.y, t),
                               &UIAnimation::Width(rect, size.x, t), &UIAnimation::Height(rect, size.y, t)}) {
            a->style = UIAnimation::Style::EaseIn;
            a->OnAnimationFinished += [](Object& o) { ObjectPool::ReturnObjectToPool(o); };
            a->Play();
        }
    } else {
        ObjectPool::ReturnObjectToPool(*coin);
    }
    if (SoundManager* s = sounds.get()) s->Play("coin", false, std::max(0.0f, t - 0.1f));
    co_await WaitSeconds(t);
    IncCoinTextForAnimation();
}

void CoinAnimationManager::IncCoinTextForAnimation() {
    amountPerCoin2 = PerCoinStep(incCoins, amountPerCoin2);
    // Counted down before the text is written, because reaching zero is what selects the true
    // total. From 100 to 1300 at 250 per coin the counter shows 350, 600, 850, 1100 and then 1300,
    // not 1350. The comparison with total also stops an earlier step from showing more than the
    // player has.
    numCoinsAnimating = std::max(0, numCoinsAnimating - 1);
    animCoinsAmount += CoinStep();
    const int total = TrueTotal();
    SetCoinsText(numCoinsAnimating == 0 || animCoinsAmount > total ? total : animCoinsAmount);
}

}  // namespace Tessary::Glyphfall
