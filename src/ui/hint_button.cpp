/*
 * Two components driven by game manager events: one redraws a hint's stock or price, the other
 * shows a timed note when a hint is unavailable. Both subscribe in Start and compare or look up
 * the hint id the event carries.
 */
#include "ui/hint_button.h"

#include "platform/engine/graphic.h"
#include "toolkit/ui_animation.h"

#include "platform/base/log.h"
#include "platform/engine/scene.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {

namespace {

GameManager* FindGameManager() { return GameManager::InstanceOrNull(); }

}  // namespace

void HintButton::Start() {
    GameManager* game = FindGameManager();
    const HintInfo* info = game ? game->GetHintInfo(hintId) : nullptr;
    if (info)
        hintInfo = *info;
    else
        Log::Error("[HintButton] There is no hint info with id: " + hintId);
    UpdateUI();
    if (game)
        hintAmountUpdated = game->OnHintAmountUpdated.Subscribe([this](const std::string& id) {
            if (id == hintId) UpdateUI();
        });
}

void HintButton::UpdateUI() {
    // Without hint info there is no price to show, so the badge is left as it was built.
    if (!hintInfo) return;
    GameManager* game = FindGameManager();
    if (!game) return;
    // A hint with no stock entry counts as 0. The two containers are opposites: 0 shows the price,
    // 3 shows the badge with "3".
    const int* stock = game->HintAmounts.find(hintId);
    const int amount = stock ? *stock : 0;
    if (Object* cost = costContainer.get()) cost->SetActive(amount < 1);
    if (Object* badge = amountContainer.get()) badge->SetActive(amount > 0);
    if (Text* t = costText.get()) t->text = std::to_string(hintInfo->cost);
    if (Text* t = amountText.get()) t->text = std::to_string(amount);
}

void HintNote::Start() {
    if (auto* group = GetComponent<CanvasGroup>()) group->alpha = 0;
    if (GameManager* game = GameManager::InstanceOrNull())
        hintUnavailable = game->OnHintUnavailable.Subscribe([this](const std::string& id) { Show(id); });
}

void HintNote::Show(const std::string& hintId) {
    auto reason = reasons.find(hintId);
    // An id without a text leaves a note already on screen alone.
    if (reason == reasons.end()) return;
    if (Text* t = text.get()) t->text = reason->second;
    // The earlier run is stopped, or its fade-out would hide the new text too soon.
    showing.Stop();
    showing = StartRoutine(Run());
}

Routine HintNote::Run() {
    auto* group = GetComponent<CanvasGroup>();
    if (!group) co_return;
    UIAnimation::Alpha(GetObject(), group->alpha, 1, fadeSeconds).Play();
    co_await WaitSeconds(fadeSeconds + holdSeconds);
    UIAnimation::Alpha(GetObject(), 1, 0, fadeSeconds).Play();
    co_await WaitSeconds(fadeSeconds);
    // With the default times a note lasts 0.2 + 2.2 + 0.2 = 2.6 seconds up to here.
    showing = {};
}

}  // namespace Tessary::Glyphfall
