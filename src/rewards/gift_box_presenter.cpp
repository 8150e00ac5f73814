/*
 * Schedules one gift box showing at a time and drives it from a timer. Each OnNextLevel event may
 * replace the schedule, FixedUpdate turns elapsed time into the animator triggers, and Take ends
 * it early. canShow and animTriggered hold the state: waiting, then on screen.
 */
#include "rewards/gift_box_presenter.h"

#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {

GiftBoxPresenter::GiftBoxPresenter() {
    ReceiveFixedUpdate();
    roll = [this](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
}

void GiftBoxPresenter::Start() {
    if (!animator) animator = GetComponent<Animator>();
    GameManager* game = GameManager::Exists() ? GameManager::Instance() : Scene::Current().FindObjectOfType<GameManager>(true);
    if (game) nextLevel = game->OnNextLevel.Subscribe([this] { OnNextLevel(); });
}

void GiftBoxPresenter::Fire(const char* trigger) {
    if (Animator* a = animator.get()) a->SetTrigger(trigger);
}

void GiftBoxPresenter::Reset() {
    showTime = hideTime = 0;
    timer = 0;
    animTriggered = canShow = false;
}

void GiftBoxPresenter::HideBox() { Fire("HideGift"); }

void GiftBoxPresenter::OnNextLevel() {
    GameManager* game = GameManager::Exists() ? GameManager::Instance() : nullptr;
    if (!game || game->LastCompletedLevel() < kFirstLevel) return;
    // A losing draw returns before Reset, so a showing that is already scheduled or on screen
    // simply runs on.
    if (roll(0, 999) > kChanceAbove) return;
    Fire("HideStart");
    Reset();
    canShow = true;
    showTime = roll(10, 29);
    hideTime = showTime + 20;
}

void GiftBoxPresenter::FixedUpdate() {
    if (!canShow) return;
    timer += Time::fixedDeltaTime;
    if (timer < showTime) return;
    if (!animTriggered) {
        animTriggered = true;
        Fire("ShowGift");
        return;
    }
    timer += Time::fixedDeltaTime;
    if (timer >= hideTime) {
        HideBox();
        Reset();
    }
}

bool GiftBoxPresenter::Take() {
    if (!IsShowing()) return false;
    HideBox();
    // Reset clears canShow, so a second tap finds IsShowing false and does not count again.
    Reset();
    return true;
}

}  // namespace Tessary::Glyphfall
