#pragma once
// ToggleSlider: an on/off switch whose handle slides across a slide area. A press on the right
// half turns it on and on the left half off, at once on pointer down; a tap on the half it
// already stands on flips it on release, so any tap on the track or the knob answers; with
// handleFollowsMouse the handle tracks the pointer and the switch decides on release. The handle's and the track's
// colours and the on/off labels' opacity follow the handle's place.
//
// ToggleSliderHandle sits on the handle and swallows drags so an enclosing scroll view does not
// scroll while the handle is being dragged.

#include "platform/engine.h"
#include "platform/event.h"
#include "platform/graphic.h"
#include "platform/input.h"
#include "platform/math.h"
#include "platform/ref.h"
#include "platform/text.h"
#include "ui/ui_effects_behaviour.h"

namespace Tessary {

class ToggleSlider : public UIEffectsBehaviour, public IPointerDownHandler, public IDragHandler, public IPointerUpHandler {
public:
    bool defaultIsOn = true;                 // the state set at start
    RectTransform* handle = nullptr;         // parts of this widget; they live as long as it does
    RectTransform* handleSlideArea = nullptr;
    float handleAnimSpeed = 0;               // slide duration in seconds; 0 jumps
    bool handleFollowsMouse = false;
    Ref<Graphic> handleColorGraphic;         // tinted from handleOffColor to handleOnColor
    Tessary::Color handleOnColor = Tessary::Color::White();
    Tessary::Color handleOffColor = Tessary::Color::White();
    Ref<Graphic> trackColorGraphic;          // optional: tinted from trackOffColor to trackOnColor
    Tessary::Color trackOnColor = Tessary::Color::White();
    Tessary::Color trackOffColor = Tessary::Color::White();
    Ref<Text> onText;                        // opacity 1 when on, 0 when off (colour kept)
    Ref<Text> offText;                       // the other way round
    Slot<bool> OnValueChanged;               // raised by every SetToggle, changed or not

    bool IsOn() const { return isOn; }
    bool IsHandleMoving() const { return isHandleMoving; }
    bool IsHandleAnimating() const { return isHandleAnimating; }
    // Sets the state, raises OnValueChanged and moves the handle (sliding when animate and
    // handleAnimSpeed > 0).
    void SetToggle(bool on, bool animate);
    // Paints the colours of the current state again (after they were changed, e.g. by a theme).
    void Repaint() { Paint(isOn ? 1.0f : 0.0f); }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;

private:
    void UpdateHandlePosition(Vec2 screen, bool ended);
    void MoveHandle(bool animate);  // to the end that matches the state
    void StopHandleAnimation();
    void Paint(float t);
    void PaintFromHandle();  // each frame while dragged or sliding
    float SlideWidth() const;

    Subscription lateUpdate;  // painting after the frame's animations have moved the handle

    static constexpr float kTapSlop = 12;  // slide-area units a tap may wander

    bool isOn = false;
    bool pressFlipped_ = false;  // this press already changed the state
    bool slid_ = false;          // this press moved: the place decides, not the tap
    float pressX_ = 0;
    bool isHandleMoving = false;
    bool isHandleAnimating = false;
};

class ToggleSliderHandle : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    void OnBeginDrag(PointerEventData&) override {}
    void OnDrag(PointerEventData&) override {}
    void OnEndDrag(PointerEventData&) override {}
};

}  // namespace Tessary
