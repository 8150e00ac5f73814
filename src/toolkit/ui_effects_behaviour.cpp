/*
 * Builds shake, pulse, twist and dimming effects from short tweens, started in turn by routines
 * that wait out each tween's duration. Starting an effect stops the earlier routine of the same
 * kind, while different kinds have their own handles and may overlap. With reduced motion, Shake
 * and Twist become a single dip in opacity of the same total length.
 */
#include "toolkit/ui_effects_behaviour.h"

#include <algorithm>

#include "toolkit/ui_animation.h"

namespace Tessary {

// The fader can vanish between calls, so ask here each time rather than keep the pointer.
CanvasGroup* UIEffectsBehaviour::CG() {
    // Re-looked up when the cached one was removed (an alpha animation drops a fader it added).
    if (!canvasGroup || canvasGroup->IsDestroyed()) {
        canvasGroup = GetComponent<CanvasGroup>();
        if (!canvasGroup) canvasGroup = &GetObject().AddComponent<CanvasGroup>();
    }
    return canvasGroup.get();
}

void UIEffectsBehaviour::ShakeLeft(float origX, float animDuration, float shakeForce) {
    UIAnimation::PositionX(*RectT(), origX - shakeForce, animDuration).Play();
}

void UIEffectsBehaviour::ShakeRight(float origX, float animDuration, float shakeForce) {
    UIAnimation::PositionX(*RectT(), origX + shakeForce, animDuration).Play();
}

void UIEffectsBehaviour::Shake(float origX, int shakeAmount, float shakeForce, float shakeAnimDuration) {
    shakeRoutine.Stop();
    if (ReduceMotion()) {
        // One step per shake plus the way back: 4 shakes of 0.05 s dim for 0.25 s. A negative
        // amount counts as 0, as it does in the loop of ShakeSteps.
        shakeRoutine = StartRoutine(Dip(shakeAnimDuration * static_cast<float>(std::max(shakeAmount, 0) + 1)));
        return;
    }
    shakeRoutine = StartRoutine(ShakeSteps(origX, shakeAmount, shakeForce, shakeAnimDuration));
}

// Targets are offsets from origX, so errors do not add up: 100 with force 10 goes to 90, 110, 90
// and finally 100. Pass the resting position, not one read in mid-shake.
Routine UIEffectsBehaviour::ShakeSteps(float origX, int shakeAmount, float shakeForce, float shakeAnimDuration) {
    for (int i = 0; i < shakeAmount; ++i) {
        if (i % 2 == 0)
            ShakeLeft(origX, shakeAnimDuration, shakeForce);
        else
            ShakeRight(origX, shakeAnimDuration, shakeForce);
        co_await WaitSeconds(shakeAnimDuration);
    }
    UIAnimation::PositionX(*RectT(), origX, shakeAnimDuration).Play();
    shakeRoutine = {};
}

void UIEffectsBehaviour::Pulse(Vec2 origScale, int pulseAmount, float pulseForce, float pulseAnimDuration) {
    pulseRoutine.Stop();
    pulseRoutine = StartRoutine(PulseCycles(origScale, pulseAmount, pulseForce, pulseAnimDuration));
}

// pulseForce multiplies the scale: 1.2 over 0.4 s grows by a fifth in 0.2 s and shrinks back in
// 0.2 s.
Routine UIEffectsBehaviour::PulseCycles(Vec2 origScale, int pulseAmount, float pulseForce, float pulseAnimDuration) {
    const float half = pulseAnimDuration * 0.5f;
    for (int i = 0; i < pulseAmount; ++i) {
        UIAnimation::ScaleX(*RectT(), origScale.x * pulseForce, half).Play();
        UIAnimation::ScaleY(*RectT(), origScale.y * pulseForce, half).Play();
        co_await WaitSeconds(half);
        UIAnimation::ScaleX(*RectT(), origScale.x, half).Play();
        UIAnimation::ScaleY(*RectT(), origScale.y, half).Play();
        co_await WaitSeconds(half);
    }
    pulseRoutine = {};
}

void UIEffectsBehaviour::Twist(int twistAmount, float twistForce, float twistAnimDuration) {
    twistRoutine.Stop();
    if (ReduceMotion()) {
        twistRoutine = StartRoutine(Dip(twistAnimDuration * static_cast<float>(std::max(twistAmount, 0) + 2)));
        return;
    }
    twistRoutine = StartRoutine(TwistSteps(twistAmount, twistForce, twistAnimDuration));
}

// Swings around rotation 0 and ends there. Force 10 with amount 3 runs 0 to -10, 10, -10, 10 and
// back to 0: amount + 2 steps, the length Twist gives to Dip.
Routine UIEffectsBehaviour::TwistSteps(int twistAmount, float twistForce, float twistAnimDuration) {
    UIAnimation::RotationZ(*RectT(), 0, -twistForce, twistAnimDuration).Play();
    co_await WaitSeconds(twistAnimDuration);
    float last = -twistForce;
    for (int i = 0; i < twistAmount; ++i) {
        const float from = i % 2 == 0 ? -twistForce : twistForce;
        UIAnimation::RotationZ(*RectT(), from, -from, twistAnimDuration).Play();
        last = -from;
        co_await WaitSeconds(twistAnimDuration);
    }
    // From where the swing really ended, so the way back never jumps.
    UIAnimation::RotationZ(*RectT(), last, 0, twistAnimDuration).Play();
    twistRoutine = {};
}

// Neither tween is touched after its wait, because a finished one removes itself.
Routine UIEffectsBehaviour::Dip(float seconds) {
    constexpr float kDimmed = 0.45f;
    const float half = seconds / 2;
    auto& down = UIAnimation::Alpha(GetObject(), 1, kDimmed, half);
    down.style = UIAnimation::Style::EaseOut;
    down.startOnFirstFrame = true;
    down.Play();
    co_await WaitSeconds(half);
    auto& up = UIAnimation::Alpha(GetObject(), kDimmed, 1, half);
    up.style = UIAnimation::Style::EaseOut;
    up.startOnFirstFrame = true;
    up.Play();
    co_await WaitSeconds(half);
}

}  // namespace Tessary
