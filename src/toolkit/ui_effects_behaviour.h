#pragma once
// UIEffectsBehaviour: the base of animated interface components. Cached access to the object's
// rectangle and group fader, and three canned effects built from UIAnimation factories (so they
// inherit whatever style a reused animation carries; Linear for a fresh one):
//
//   Shake  left, right, left ... around origX, then back to origX
//   Pulse  scale up by a factor and back, once per cycle
//   Twist  rotate 0 -> -force, then swing between -force and +force, then back to 0
//
// A new effect of the same kind stops the running one; effects stop with the object.

#include "platform/engine/component.h"
#include "platform/engine/graphic.h"
#include "platform/base/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/routine.h"
#include "platform/engine/transform.h"

namespace Tessary {

class UIEffectsBehaviour : public Component {
public:
    // The object's UI rectangle (every object here has one).
    RectTransform* RectT() { return &transform(); }
    // The cached group fader; looked up, or added, on first use.
    CanvasGroup* CG();

    // Shakes and pulses become a short dip; the comfort settings set it.
    static void SetReduceMotion(bool on) { reduceMotion_ = on; }
    static bool ReduceMotion() { return reduceMotion_; }

    void Shake(float origX, int shakeAmount, float shakeForce, float shakeAnimDuration);
    void Pulse(Vec2 origScale, int pulseAmount, float pulseForce, float pulseAnimDuration);
    void Twist(int twistAmount, float twistForce, float twistAnimDuration);
    // Single shake steps: slide x to origX -/+ shakeForce from where it is now.
    void ShakeLeft(float origX, float animDuration, float shakeForce);
    void ShakeRight(float origX, float animDuration, float shakeForce);

    bool IsShaking() const { return shakeRoutine.IsRunning(); }
    bool IsPulsing() const { return pulseRoutine.IsRunning(); }
    bool IsTwisting() const { return twistRoutine.IsRunning(); }

protected:
    RoutineHandle shakeRoutine;
    RoutineHandle pulseRoutine;
    RoutineHandle twistRoutine;
    Ref<CanvasGroup> canvasGroup;

private:
    static inline bool reduceMotion_ = false;
    Routine ShakeSteps(float origX, int shakeAmount, float shakeForce, float shakeAnimDuration);
    Routine PulseCycles(Vec2 origScale, int pulseAmount, float pulseForce, float pulseAnimDuration);
    Routine TwistSteps(int twistAmount, float twistForce, float twistAnimDuration);
    // What a shake or a twist becomes when the player asked for less motion: the object dims and
    // comes back over the effect's own time, standing still.
    Routine Dip(float seconds);
};

// A UIEffectsBehaviour for objects that only need the effects.
class UIAnimationBehaviour : public UIEffectsBehaviour {
public:
    void Shake() {}  // deliberately does nothing
    using UIEffectsBehaviour::Shake;
};

}  // namespace Tessary
