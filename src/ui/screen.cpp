/*
 * Turns a show or hide request into a fade, a horizontal slide or an instant switch, as the
 * screen's transition settings say. Show and Hide both go through Transition, which makes the
 * screen visible, plays the animation and, for a hide, closes the screen when the animation
 * finishes. SetVisibility moves opacity and input together.
 */
#include "ui/screen.h"

#include "platform/engine/object.h"

namespace Tessary {

void Screen::Show(bool back, bool immediate) { Transition(showTransition, true, back, immediate); }

void Screen::Hide(bool back, bool immediate) { Transition(hideTransition, false, back, immediate); }

void Screen::SetVisibility(bool visible) {
    CanvasGroup* group = CG();
    group->alpha = visible ? 1.0f : 0.0f;
    group->interactable = visible;
    group->blocksRaycasts = visible;
}

void Screen::Transition(TransitionInfo& info, bool show, bool back, bool immediate) {
    if (!info.animate) {
        SetVisibility(show);
    } else {
        // A slide doesn't touch opacity, so an arriving screen would stay invisible without this.
        SetVisibility(true);
        const float duration = immediate ? 0.0f : info.animationDuration;

        UIAnimation* animation = nullptr;
        if (info.animationType == TransitionInfo::Type::Fade) {
            animation = show ? &UIAnimation::Alpha(GetObject(), 0, 1, duration)
                             : &UIAnimation::Alpha(GetObject(), 1, 0, duration);
        } else {
            // Slides span the screen's own width. At w = 1080 a forward show runs from 1080 to 0
            // while the old screen hides from 0 to -1080; going back mirrors both, -1080 to 0 and
            // 0 to 1080.
            const float w = RectT()->rect().width;
            float from = 0, to = 0;
            if (show)
                from = back ? -w : w;
            else
                to = back ? w : -w;
            animation = &UIAnimation::PositionX(*RectT(), from, to, duration);
        }
        animation->style = info.animationStyle;
        animation->animationCurve = info.animationCurve;
        animation->startOnFirstFrame = true;
        if (show) {
            // A show that interrupts a hide must not be faded out by the hide's handler.
            animation->OnAnimationFinished.Clear();
        } else {
            // The handler runs later, so it holds a Ref and does nothing if the screen is gone by
            // then.
            Ref<Screen> self(this);
            animation->OnAnimationFinished = [self](Object&) {
                if (self) self->SetVisibility(false);
            };
        }
        animation->Play();

        // An immediate hide takes effect within this call instead of waiting for the finish
        // handler.
        if (immediate && !show) SetVisibility(false);
    }
    // Raised as soon as the transition has been started, not when its animation ends.
    info.onTransition.Invoke();
}

}  // namespace Tessary
