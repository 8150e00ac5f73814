/*
 * Moves one property of an object from a start to an end value over time. Play finds the target,
 * settles the start value and begins the run, or leaves a routine to begin it after the delay.
 * Update then adds the frame time, writes the eased value and calls Finish at the end, which loops
 * by calling Play again or ends the run. Reading and writing rely on ResolveTarget having
 * succeeded, so a run has to begin with Play. The factories reuse an animation of the same type on
 * the object, so repeated calls do not set two tweens against each other.
 */
#include "toolkit/ui_animation.h"

#include <algorithm>
#include <utility>

#include "platform/base/log.h"
#include "platform/engine/object.h"
#include "platform/engine/time.h"
#include "toolkit/easing.h"

namespace Tessary {

namespace {

// Summed float frame times drift below the duration; like the routine clock, a hair short
// counts as done so a run ends in the frame its waiting routine resumes.
constexpr float kTimeEpsilon = 1e-5f;

// The types that go through rectT, which ReadFloat and WriteFloat use without a null check. A new
// type that uses rectT must be listed here too, or it may meet a null pointer.
bool NeedsRect(UIAnimation::Type t) {
    using T = UIAnimation::Type;
    return t == T::PositionX || t == T::PositionY || t == T::Width || t == T::Height;
}

}  // namespace

AnimationFinishedCallback& AnimationFinishedCallback::operator=(Handler handler) {
    handlers_.clear();
    if (handler) handlers_.push_back(std::move(handler));
    return *this;
}

AnimationFinishedCallback& AnimationFinishedCallback::operator+=(Handler handler) {
    if (handler) handlers_.push_back(std::move(handler));
    return *this;
}

// The copy also keeps a running handler and its captures alive while it reassigns the list.
// Handlers added or cleared during the call count only from the next Invoke.
void AnimationFinishedCallback::Invoke(Object& object) const {
    const auto snapshot = handlers_;  // a handler may replace the list
    for (const auto& h : snapshot) h(object);
}

std::string_view UIAnimation::TypeText(Type type) {
    switch (type) {
        case Type::PositionX: return "PositionX";
        case Type::PositionY: return "PositionY";
        case Type::ScaleX: return "ScaleX";
        case Type::ScaleY: return "ScaleY";
        case Type::RotationZ: return "RotationZ";
        case Type::Width: return "Width";
        case Type::Height: return "Height";
        case Type::Color: return "Color";
        case Type::Alpha: return "Alpha";
    }
    return "Unknown";
}

bool UIAnimation::ResolveTarget() {
    if (NeedsRect(type)) {
        // Every object here carries a UI rectangle; the cache keeps the per-frame write cheap.
        rectT = &transform();
        return true;
    }
    if (type == Type::Color) {
        // A graphic set by the Color factory is kept; the lookup runs only when there is none or
        // it was removed.
        if (!graphic || graphic->IsDestroyed()) graphic = GetComponent<Graphic>();
        if (graphic) return true;
        Log::Error("[UIAnimation] Play: {} animation needs a graphic, but object {} has none",
                   TypeText(type), GetObject().name());
        return false;
    }
    if (type == Type::Alpha) {
        if (!canvasGroup || canvasGroup->IsDestroyed()) {
            // canvasGroupAdded records ownership: DestroyAnimation removes only a fader made here.
            // The old one is gone, so the claim is dropped before a fader that was already on the
            // object can be taken for ours.
            canvasGroupAdded = false;
            canvasGroup = GetComponent<CanvasGroup>();
            if (!canvasGroup) {
                auto& added = GetObject().AddComponent<CanvasGroup>();
                added.blocksRaycasts = false;
                // An object already being destroyed takes no new components.
                if (!added.IsDestroyed()) {
                    canvasGroup = &added;
                    canvasGroupAdded = true;
                }
            }
        }
        if (canvasGroup) return true;
        Log::Error("[UIAnimation] Play: {} animation needs a group fader, but object {} has none",
                   TypeText(type), GetObject().name());
        return false;
    }
    return true;
}

// Colour has no single float and gives 0; Play reads it from the graphic instead.
float UIAnimation::ReadFloat() const {
    Transform& t = transform();
    switch (type) {
        case Type::PositionX: return rectT->anchoredPosition.x;
        case Type::PositionY: return rectT->anchoredPosition.y;
        case Type::ScaleX: return t.localScale.x;
        case Type::ScaleY: return t.localScale.y;
        case Type::RotationZ: return t.localRotation;
        case Type::Width: return rectT->sizeDelta.x;
        case Type::Height: return rectT->sizeDelta.y;
        case Type::Alpha: return canvasGroup ? canvasGroup->alpha : 0;
        case Type::Color: break;
    }
    return 0;
}

void UIAnimation::WriteFloat(float value) {
    Transform& t = transform();
    switch (type) {
        case Type::PositionX: rectT->anchoredPosition.x = value; break;
        case Type::PositionY: rectT->anchoredPosition.y = value; break;
        case Type::ScaleX: t.localScale.x = value; break;
        case Type::ScaleY: t.localScale.y = value; break;
        case Type::RotationZ: t.localRotation = value; break;
        case Type::Width: rectT->sizeDelta.x = value; break;
        case Type::Height: rectT->sizeDelta.y = value; break;
        case Type::Alpha:
            if (CanvasGroup* g = canvasGroup.get()) g->alpha = value;
            break;
        case Type::Color: break;
    }
}

// The result is not clamped, so a custom curve may carry a float value past its ends. An empty
// curve falls back to linear.
float UIAnimation::Eased(float p) const {
    switch (style) {
        case Style::Linear: return p;
        case Style::EaseIn: return Utilities::EaseIn(p);
        case Style::EaseOut: return Utilities::EaseOut(p);
        case Style::Custom: return animationCurve.empty() ? p : animationCurve.Evaluate(p);
    }
    return p;
}

// From 10 to 30 over 0.5 s, a time of 0.125 gives p = 0.25 and, when linear, the value 15. Times
// past the end count as the end. A duration of zero or less skips the division and gives the end
// value at once, even for the first-frame write.
void UIAnimation::ApplyValueAt(float time) {
    const float p = duration <= 0 ? 1.0f : std::min(time, duration) / duration;
    const float t = Eased(p);
    if (type == Type::Color) {
        // Colours stay within their ends even when a custom curve overshoots.
        if (Graphic* g = graphic.get()) g->color = Tessary::Color::Lerp(fromColor, toColor, Mathf::Clamp01(t));
        return;
    }
    WriteFloat(fromValue + (toValue - fromValue) * t);
}

void UIAnimation::Play() {
    if (!ResolveTarget()) return;
    if (style == Style::Custom && animationCurve.empty() && !warnedEmptyCurve) {
        // Warned once per component, since a looping animation comes through Play on every cycle.
        warnedEmptyCurve = true;
        Log::Warning("[UIAnimation] Play: {} animation on {} has the Custom style but no curve keys; easing linearly",
                     TypeText(type), GetObject().name());
    }
    // Read before any delay, so a move made by other code during the wait does not change where
    // the run starts. It must follow ResolveTarget, which sets the pointers used here.
    if (useCurrentFrom) {
        if (type == Type::Color)
            fromColor = graphic->color;
        else
            fromValue = ReadFloat();
    }
    // Without this the object keeps its present look until the first Update of the run, which with
    // a delay means through the whole wait.
    if (startOnFirstFrame) ApplyValueAt(0);

    // A restart supersedes a start still waiting on its delay.
    delayRoutine.Stop();
    if (startDelay > 0) {
        // The lambda captures nothing on purpose: parameters are copied into the coroutine's
        // frame, while captures would die with the temporary lambda before the wait is over.
        delayRoutine = StartRoutine([](UIAnimation* self, float delay) -> Routine {
            co_await WaitSeconds(delay);
            self->isPlaying = true;
            self->elapsedTime = 0;
        }(this, startDelay));
    } else {
        isPlaying = true;
        elapsedTime = 0;
    }
}

// The property keeps its last written value and the component stays on the object, even with
// destroyOnFinish. A later Play counts from zero again.
void UIAnimation::Stop() {
    isPlaying = false;
    // Otherwise the waiting start would bring a stopped animation back to life.
    delayRoutine.Stop();
}

void UIAnimation::Start() {
    if (playOnStart) Play();
}

void UIAnimation::Update() {
    if (!isPlaying) return;
    auto gone = [](const auto& ref) { return !ref || ref->IsDestroyed(); };
    // Only these two types write to a component that can be removed separately; the others write
    // to the object's own transform.
    const bool targetGone = (type == Type::Color && gone(graphic)) || (type == Type::Alpha && gone(canvasGroup));
    if (targetGone) {
        // Like a tween whose target was freed: end quietly, without a finish callback.
        Log::Warning("[UIAnimation] {} animation on {} stopped: its {} was removed", TypeText(type),
                     GetObject().name(), type == Type::Color ? "graphic" : "group fader");
        isPlaying = false;
        if (destroyOnFinish) DestroyAnimation();
        return;
    }
    elapsedTime += Time::deltaTime;
    // Moves the time onto the end rather than just finishing early, so the last write uses p = 1:
    // 0.299995 of 0.3 becomes 0.3.
    if (elapsedTime < duration && elapsedTime + kTimeEpsilon >= duration) elapsedTime = duration;
    ApplyValueAt(elapsedTime);
    if (elapsedTime >= duration) Finish();
}

// Runs after the end value is written. Clearing isPlaying first keeps Update idle while a loop
// with a startDelay waits again, which it does before each cycle. Time beyond the duration is
// dropped, as Play restarts the count at zero.
void UIAnimation::Finish() {
    isPlaying = false;
    switch (loopType) {
        case LoopType::None:
            // Marked as removed before the handlers run, so one that starts a new tween of this
            // property gets a fresh component instead of the one about to go.
            if (destroyOnFinish) DestroyAnimation();
            if (OnAnimationFinished) OnAnimationFinished.Invoke(GetObject());
            break;
        case LoopType::Reverse:
            // The ends are fixed from the first turn on: 0 to 100 becomes 100 to 0, then 0 to 100.
            // Reading the object again could replace a swapped end with whatever it holds by then.
            // The swap changes the configured fields, so a Play after an odd number of turns runs
            // backwards.
            useCurrentFrom = false;
            std::swap(fromValue, toValue);
            std::swap(fromColor, toColor);
            Play();
            break;
        case LoopType::Repeat:
            Play();
            break;
    }
}

void UIAnimation::DestroyAnimation() {
    if (IsDestroyed()) return;
    if (canvasGroupAdded)
        if (CanvasGroup* g = canvasGroup.get()) Object::Destroy(*g);
    canvasGroup.reset();
    canvasGroupAdded = false;
    Object::Destroy(*this);
}

UIAnimation& UIAnimation::GetUIAnimation(Object& object, Type type) {
    for (UIAnimation* a : object.GetComponents<UIAnimation>())
        if (a->type == type) return *a;
    auto& created = object.AddComponent<UIAnimation>();
    created.type = type;
    return created;
}

void UIAnimation::DestroyAllAnimations(Object& object) {
    for (UIAnimation* a : object.GetComponents<UIAnimation>()) a->DestroyAnimation();
}

// A reused animation keeps the style, loop, delay and callback of its earlier use, so set
// whichever of them matter. If it is still running, the new duration and ends already apply at its
// next Update, before Play is called.
UIAnimation& UIAnimation::CreateUIAnimation(Object& object, Type type, float duration, bool useCurrentFrom) {
    UIAnimation& a = GetUIAnimation(object, type);
    a.duration = duration;
    a.destroyOnFinish = true;
    a.useCurrentFrom = useCurrentFrom;
    return a;
}

UIAnimation& UIAnimation::CreateAnimation(Type type, Object& object, bool useCurrentFrom, float from, float to, float duration) {
    UIAnimation& a = CreateUIAnimation(object, type, duration, useCurrentFrom);
    if (!useCurrentFrom) a.fromValue = from;
    a.toValue = to;
    return a;
}

UIAnimation& UIAnimation::CreateColorAnimation(Object& object, bool useCurrentFrom, Tessary::Color from, Tessary::Color to,
                                               float duration) {
    UIAnimation& a = CreateUIAnimation(object, Type::Color, duration, useCurrentFrom);
    if (!useCurrentFrom) a.fromColor = from;
    a.toColor = to;
    return a;
}

// Overloads without a from value pass useCurrentFrom, so the 0 is never stored and the start is
// read at Play. Restarting one halfway therefore continues from where the object is.
UIAnimation& UIAnimation::PositionX(RectTransform& rect, float to, float duration) {
    return CreateAnimation(Type::PositionX, rect.GetObject(), true, 0, to, duration);
}
UIAnimation& UIAnimation::PositionX(RectTransform& rect, float from, float to, float duration) {
    return CreateAnimation(Type::PositionX, rect.GetObject(), false, from, to, duration);
}

UIAnimation& UIAnimation::PositionY(RectTransform& rect, float to, float duration) {
    return CreateAnimation(Type::PositionY, rect.GetObject(), true, 0, to, duration);
}
UIAnimation& UIAnimation::PositionY(RectTransform& rect, float from, float to, float duration) {
    return CreateAnimation(Type::PositionY, rect.GetObject(), false, from, to, duration);
}

// Touches one axis only. Even scaling takes a ScaleX and a ScaleY, which run side by side as
// separate components.
UIAnimation& UIAnimation::ScaleX(RectTransform& rect, float to, float duration) {
    return CreateAnimation(Type::ScaleX, rect.GetObject(), true, 0, to, duration);
}
UIAnimation& UIAnimation::ScaleX(RectTransform& rect, float from, float to, float duration) {
    return CreateAnimation(Type::ScaleX, rect.GetObject(), false, from, to, duration);
}

UIAnimation& UIAnimation::ScaleY(RectTransform& rect, float to, float duration) {
    return CreateAnimation(Type::ScaleY, rect.GetObject(), true, 0, to, duration);
}
UIAnimation& UIAnimation::ScaleY(RectTransform& rect, float from, float to, float duration) {
    return CreateAnimation(Type::ScaleY, rect.GetObject(), false, from, to, duration);
}

// The angle is interpolated as a plain number, without taking the shorter way round: 350 to 10
// passes through 180.
UIAnimation& UIAnimation::RotationZ(RectTransform& rect, float to, float duration) {
    return CreateAnimation(Type::RotationZ, rect.GetObject(), true, 0, to, duration);
}
UIAnimation& UIAnimation::RotationZ(RectTransform& rect, float from, float to, float duration) {
    return CreateAnimation(Type::RotationZ, rect.GetObject(), false, from, to, duration);
}

UIAnimation& UIAnimation::Width(RectTransform& rect, float to, float duration) {
    return CreateAnimation(Type::Width, rect.GetObject(), true, 0, to, duration);
}
UIAnimation& UIAnimation::Width(RectTransform& rect, float from, float to, float duration) {
    return CreateAnimation(Type::Width, rect.GetObject(), false, from, to, duration);
}

UIAnimation& UIAnimation::Height(RectTransform& rect, float to, float duration) {
    return CreateAnimation(Type::Height, rect.GetObject(), true, 0, to, duration);
}
UIAnimation& UIAnimation::Height(RectTransform& rect, float from, float to, float duration) {
    return CreateAnimation(Type::Height, rect.GetObject(), false, from, to, duration);
}

// Takes any object, because a missing fader is added at Play and not here.
UIAnimation& UIAnimation::Alpha(Object& object, float to, float duration) {
    return CreateAnimation(Type::Alpha, object, true, 0, to, duration);
}

UIAnimation& UIAnimation::Alpha(Object& object, float from, float to, float duration) {
    return CreateAnimation(Type::Alpha, object, false, from, to, duration);
}

UIAnimation& UIAnimation::Color(Graphic& graphic, Tessary::Color to, float duration) {
    UIAnimation& a = CreateColorAnimation(graphic.GetObject(), true, Tessary::Color::White(), to, duration);
    a.fromColor = Tessary::Color::White();  // replaced by the graphic's colour at Play
    a.graphic = &graphic;  // this graphic, even when the object has more than one
    return a;
}

UIAnimation& UIAnimation::Color(Graphic& graphic, Tessary::Color from, Tessary::Color to, float duration) {
    // Animations are matched by type, not by graphic, so two graphics on one object share this one
    // and the later call takes it over.
    UIAnimation& a = CreateColorAnimation(graphic.GetObject(), false, from, to, duration);
    a.graphic = &graphic;
    return a;
}

}  // namespace Tessary
