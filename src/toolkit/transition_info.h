#pragma once
// How a screen appears or leaves: at once, or with a fade or a horizontal swipe. One record per
// direction; its onTransition listeners run after every transition in that direction.

#include "platform/base/event.h"
#include "toolkit/animation_curve.h"
#include "toolkit/ui_animation.h"

namespace Tessary {

using OnTransitionEvent = Event<>;

struct TransitionInfo {
    enum class Type { Fade = 0, Swipe = 1 };

    bool animate = false;                                      // false: switch at once
    Type animationType = Type::Fade;
    float animationDuration = 0.3f;                            // seconds
    UIAnimation::Style animationStyle = UIAnimation::Style::Linear;
    AnimationCurve animationCurve;                             // used by the Custom style
    OnTransitionEvent onTransition;
};

}  // namespace Tessary
