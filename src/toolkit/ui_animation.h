#pragma once
// Beside platform/engine/animator.h: an Animator (the engine's) plays clips a prefab authored once
// under a trigger name ("Show", "Hide"); a UIAnimation (the game's) tweens one property on demand.
//
// UIAnimation: a tween of one float or colour property of its object, advanced every frame in
// Update by the scaled frame time (before routines resume, so an effect routine that waits an
// animation's duration sees that animation already at its end value).
//
//   auto& a = UIAnimation::PositionX(rect, 100, 0.5f);   // find or make, not playing yet
//   a.style = UIAnimation::Style::EaseOut;
//   a.startOnFirstFrame = true;
//   a.OnAnimationFinished = [](Object& o) { ... };
//   a.Play();
//
// Factory-made animations remove themselves when a non-looping run ends (at the end of that
// frame): keep a Ref<UIAnimation>, not a reference, across frames. A removed instance reads
// IsDestroyed() and is never handed out again. An animation only advances while its object is
// active; it ends quietly (no callback) when the graphic or fader it writes is removed.
//
// Index: enumerations · FinishedCallback · configuration · Play/Stop · factories · lookups

#include <functional>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/graphic.h"
#include "platform/base/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/transform.h"
#include "toolkit/animation_curve.h"

namespace Tessary {

// A list of handlers like a delegate: `=` replaces them all, `+=` appends, Clear() empties.
class AnimationFinishedCallback {
public:
    using Handler = std::function<void(Object&)>;

    AnimationFinishedCallback& operator=(Handler handler);  // null clears
    AnimationFinishedCallback& operator+=(Handler handler);
    void Clear() { handlers_.clear(); }
    explicit operator bool() const { return !handlers_.empty(); }
    // Calls every handler in order; they may reassign the callback while it runs.
    void Invoke(Object& object) const;

private:
    std::vector<Handler> handlers_;
};

class UIAnimation : public Component {
public:
    enum class Type { PositionX = 0, PositionY = 1, ScaleX = 2, ScaleY = 3, RotationZ = 4, Width = 5, Height = 6, Color = 7, Alpha = 8 };
    enum class LoopType { None = 0, Repeat = 1, Reverse = 2 };
    enum class Style { Linear = 0, EaseIn = 1, EaseOut = 2, Custom = 3 };

    // Configuration (the factories set only duration, destroyOnFinish and the ends).
    Type type = Type::PositionX;            // which property is animated
    LoopType loopType = LoopType::None;     // what happens at the end
    Style style = Style::Linear;            // easing
    float duration = 1;                     // seconds of game time
    float startDelay = 0;                   // seconds of game time before running
    bool startOnFirstFrame = false;         // apply the start value as soon as Play is called
    bool useCurrentFrom = false;            // read the from value from the object at Play
    bool playOnStart = false;               // play when the component starts
    AnimationCurve animationCurve;          // the easing of Style::Custom
    float fromValue = 0, toValue = 0;       // ends of every float type
    Tessary::Color fromColor = Tessary::Color::White();  // ends of Type::Color
    Tessary::Color toColor = Tessary::Color::White();
    bool destroyOnFinish = false;           // remove the component when a non-looping run ends
    AnimationFinishedCallback OnAnimationFinished;  // after a non-looping run, with the object

    // Starts (or restarts) a run; logs an error and does nothing when the object lacks the
    // graphic or group fader the type needs.
    void Play();
    // Halts where it is: no callback, and a pending delayed start is cancelled.
    void Stop();
    bool IsPlaying() const { return isPlaying; }
    float ElapsedTime() const { return elapsedTime; }

    // Find-or-create factories: they set duration, destroyOnFinish = true and the ends, never
    // style, loop, delay, first-frame, curve or callback, and do not play.
    static UIAnimation& PositionX(RectTransform& rect, float to, float duration);
    static UIAnimation& PositionX(RectTransform& rect, float from, float to, float duration);
    static UIAnimation& PositionY(RectTransform& rect, float to, float duration);
    static UIAnimation& PositionY(RectTransform& rect, float from, float to, float duration);
    static UIAnimation& ScaleX(RectTransform& rect, float to, float duration);
    static UIAnimation& ScaleX(RectTransform& rect, float from, float to, float duration);
    static UIAnimation& ScaleY(RectTransform& rect, float to, float duration);
    static UIAnimation& ScaleY(RectTransform& rect, float from, float to, float duration);
    static UIAnimation& RotationZ(RectTransform& rect, float to, float duration);
    static UIAnimation& RotationZ(RectTransform& rect, float from, float to, float duration);
    static UIAnimation& Width(RectTransform& rect, float to, float duration);
    static UIAnimation& Width(RectTransform& rect, float from, float to, float duration);
    static UIAnimation& Height(RectTransform& rect, float to, float duration);
    static UIAnimation& Height(RectTransform& rect, float from, float to, float duration);
    static UIAnimation& Alpha(Object& object, float to, float duration);
    static UIAnimation& Alpha(Object& object, float from, float to, float duration);
    // From the graphic's current colour (read at Play) to `to`.
    static UIAnimation& Color(Graphic& graphic, Tessary::Color to, float duration);
    static UIAnimation& Color(Graphic& graphic, Tessary::Color from, Tessary::Color to, float duration);
    // Any float type; `from` is used only when useCurrentFrom is false.
    static UIAnimation& CreateAnimation(Type type, Object& object, bool useCurrentFrom, float from, float to, float duration);
    static UIAnimation& CreateColorAnimation(Object& object, bool useCurrentFrom, Tessary::Color from, Tessary::Color to, float duration);
    // The common core: find or make, set duration, destroyOnFinish and useCurrentFrom.
    static UIAnimation& CreateUIAnimation(Object& object, Type type, float duration, bool useCurrentFrom);

    // The object's first live animation of that type, or a new one.
    static UIAnimation& GetUIAnimation(Object& object, Type type);
    // Removes every animation of the object, with the group faders they added.
    static void DestroyAllAnimations(Object& object);

    static std::string_view TypeText(Type type);  // "PositionX", ... for log lines

    void Start() override;
    void Update() override;

private:
    bool ResolveTarget();  // caches what the type writes; false (logged) when it is missing
    void ApplyValueAt(float time);
    float ReadFloat() const;
    void WriteFloat(float value);
    float Eased(float progress) const;
    void Finish();
    void DestroyAnimation();  // marks this removed and drops the fader it added

    float elapsedTime = 0;
    bool isPlaying = false;
    RectTransform* rectT = nullptr;  // the object's own transform, lives as long as this
    Ref<Graphic> graphic;            // may be removed while the animation runs
    Ref<CanvasGroup> canvasGroup;
    bool canvasGroupAdded = false;
    bool warnedEmptyCurve = false;
    RoutineHandle delayRoutine;
};

}  // namespace Tessary
