/*
 * Shows progress towards the extra-words reward as a ring, with a rising label for each word
 * found. Each event from the game manager sets a new target in ExtraWordFound, and Update moves
 * the ring there over ringAnimDuration. A ring that has reached full is then animated once more,
 * down to the fraction the game manager reports by that time.
 */
#include "ui/extra_words_button.h"

#include "toolkit/ui_animation.h"

#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "state/game_manager.h"

namespace Tessary::Glyphfall {

namespace {

GameManager* FindGameManager() { return GameManager::InstanceOrNull(); }

}  // namespace

float ExtraWordsButton::Fraction() {
    GameManager* game = FindGameManager();
    // No game manager or a goal of zero counts as no progress, which also avoids dividing by zero.
    if (!game || game->ExtraWordsAmount() == 0) return 0;
    return static_cast<float>(game->NumExtraWordLettersFound()) / static_cast<float>(game->ExtraWordsAmount());
}

void ExtraWordsButton::Start() {
    // Remembered before any pulse has run, so Pulse has an undisturbed scale to return to.
    restScale = transform().localScale;
    currentPercent = Fraction();
    SetRing(currentPercent);
    if (GameManager* game = FindGameManager()) extraWordFound = game->OnExtraWordFound.Subscribe([this] { ExtraWordFound(); });
}

void ExtraWordsButton::ExtraWordFound() {
    ShowPlusOne();
    prevPercent = currentPercent;
    // Clamping makes a met or exceeded goal exactly 1, the value Update compares with before
    // draining: 12 letters of 10 would give 1.2 and never match.
    currentPercent = Mathf::Clamp01(Fraction());
    isAnimating = true;
    timer = 0;
}

void ExtraWordsButton::Update() {
    if (isAnimating) {
        timer += Time::deltaTime;
        if (timer >= ringAnimDuration) isAnimating = false;
        // A duration of zero or less jumps straight to the target instead of dividing by it.
        const float t = ringAnimDuration > 0 ? Mathf::Clamp01(timer / ringAnimDuration) : 1.0f;
        SetRing(Mathf::Lerp(prevPercent, currentPercent, t));
    } else if (currentPercent == 1.0f) {
        // The full ring has been seen; now it drains to what the reward left over.
        prevPercent = 1;
        currentPercent = Mathf::Clamp01(Fraction());
        isAnimating = true;
        timer = 0;
    }
}

void ExtraWordsButton::ShowPlusOne() {
    Object* label = plusOne.get();
    if (!label) return;
    // Recorded only on the first call; a later one may find the label halfway up, and starting
    // from there would make it creep higher each time.
    if (!plusOneRest) plusOneRest = label->transform().anchoredPosition.y;
    UIAnimation::DestroyAllAnimations(*label);
    label->SetActive(true);
    UIAnimation& rise = UIAnimation::PositionY(label->transform(), *plusOneRest, *plusOneRest + plusOneRise, plusOneDuration);
    rise.style = UIAnimation::Style::EaseOut;
    rise.Play();
    UIAnimation& fade = UIAnimation::Alpha(*label, 1, 0, plusOneDuration);
    fade.style = UIAnimation::Style::EaseIn;
    fade.Play();
}

void ExtraWordsButton::Pulse() {
    // A pulse over a running pulse would start from the swollen scale and keep it.
    const Vec2 from = IsPulsing() ? restScale : transform().localScale;
    UIEffectsBehaviour::Pulse(from, pulseAmount, pulseForce, pulseAnimDuration);
}

void ExtraWordsButton::SetRing(float percent) {
    if (ProgressRing* ring = progressRing.get()) ring->SetProgress(percent);
}

}  // namespace Tessary::Glyphfall
