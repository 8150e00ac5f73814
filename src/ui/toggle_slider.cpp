/*
 * Turns presses, drags and taps into an on/off state and moves a handle to match. Input goes
 * through UpdateHandlePosition, which either moves the handle or calls SetToggle; SetToggle stores
 * the state, raises the event and starts the move. While the handle is held or sliding, a late
 * update derives the colours from its position; otherwise they are painted once for the end it
 * rests at.
 */
#include "ui/toggle_slider.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "ui/ui_animation.h"

namespace Tessary {

float ToggleSlider::SlideWidth() const { return handleSlideArea ? handleSlideArea->rect().width : 0; }

void ToggleSlider::Start() {
    if (!handle || !handleSlideArea)
        Log::Error("[ToggleSlider] {} needs a handle and a slide area; the switch will not move", GetObject().name());
    SetToggle(defaultIsOn, false);
}

// The state is stored before the event is raised, so listeners that ask IsOn get the new value.
// The handle moves only after they return.
void ToggleSlider::SetToggle(bool on, bool animate) {
    isOn = on;
    OnValueChanged.Invoke(on);
    MoveHandle(animate);
}

void ToggleSlider::MoveHandle(bool animate) {
    // Positions are measured from the centre of the slide area: with a width of 200 the ends are
    // 100 and -100.
    const float targetX = (isOn ? 0.5f : -0.5f) * SlideWidth();
    if (handle && animate && handleAnimSpeed > 0) {
        UIAnimation& slide = UIAnimation::PositionX(*handle, targetX, handleAnimSpeed);
        slide.style = UIAnimation::Style::EaseOut;
        isHandleAnimating = true;
        Ref<ToggleSlider> self = this;  // the handle may outlive this component
        slide.OnAnimationFinished = [self](Object&) {
            if (ToggleSlider* s = self.get()) {
                // Clearing the flag stops the painting per frame, so the exact end colour is
                // painted here once.
                s->isHandleAnimating = false;
                s->Paint(s->isOn ? 1.0f : 0.0f);
            }
        };
        slide.Play();
        return;
    }
    // A slide still running would carry the handle back to its old end.
    StopHandleAnimation();
    if (handle) handle->anchoredPosition = {targetX, 0};
    Paint(isOn ? 1.0f : 0.0f);
}

void ToggleSlider::StopHandleAnimation() {
    if (!isHandleAnimating) return;
    isHandleAnimating = false;
    if (!handle) return;
    for (UIAnimation* a : handle->GetObject().GetComponents<UIAnimation>())
        if (a->type == UIAnimation::Type::PositionX) a->Stop();
}

void ToggleSlider::Paint(float t) {
    t = Mathf::Clamp01(t);
    if (Graphic* g = handleColorGraphic.get()) g->color = Tessary::Color::Lerp(handleOffColor, handleOnColor, t);
    if (Graphic* g = trackColorGraphic.get()) g->color = Tessary::Color::Lerp(trackOffColor, trackOnColor, t);
    if (Text* label = onText.get()) label->color.a = t;
    if (Text* label = offText.get()) label->color.a = 1 - t;
}

void ToggleSlider::OnEnable() {
    lateUpdate = Engine::OnLateUpdate().Subscribe([this] { PaintFromHandle(); });
}

void ToggleSlider::OnDisable() { lateUpdate.Reset(); }

void ToggleSlider::PaintFromHandle() {
    if (!isHandleMoving && !isHandleAnimating) return;
    const float width = SlideWidth();
    if (!handle || width <= 0) return;
    // Maps the handle's place to 0..1: at -50 in a width of 200 this is (-50 + 100) / 200 = 0.25.
    Paint((handle->anchoredPosition.x + 0.5f * width) / width);
}

void ToggleSlider::OnPointerDown(PointerEventData& e) {
    isHandleMoving = true;
    const bool wasOn = isOn;
    pressX_ = handleSlideArea ? handleSlideArea->ScreenPointToLocal(e.position).x : 0;
    slid_ = false;
    UpdateHandlePosition(e.position, false);
    // Without handleFollowsMouse the press itself may have switched the state. Remembering that
    // keeps the release from flipping it straight back.
    pressFlipped_ = isOn != wasOn;
}

void ToggleSlider::OnDrag(PointerEventData& e) {
    // Once set, this stays set for the whole press, so dragging away and returning to the start
    // does not count as a tap.
    if (handleSlideArea && std::abs(handleSlideArea->ScreenPointToLocal(e.position).x - pressX_) > kTapSlop) slid_ = true;
    UpdateHandlePosition(e.position, false);
}

void ToggleSlider::OnPointerUp(PointerEventData& e) {
    isHandleMoving = false;
    if (handleSlideArea && std::abs(handleSlideArea->ScreenPointToLocal(e.position).x - pressX_) > kTapSlop) slid_ = true;
    // A tap on the half the knob already stands on (the knob itself, or the track beside it)
    // flips the switch as well: the whole switch answers a tap.
    if (!handleFollowsMouse && !slid_ && !pressFlipped_ && handle && handleSlideArea) {
        SetToggle(!isOn, true);
        return;
    }
    UpdateHandlePosition(e.position, true);
}

void ToggleSlider::UpdateHandlePosition(Vec2 screen, bool ended) {
    if (!handle || !handleSlideArea) return;
    const float half = 0.5f * SlideWidth();
    // A pointer beyond the area is held at its end: with half at 100, 130 becomes 100. The exact
    // centre counts as off.
    const float x = std::clamp(handleSlideArea->ScreenPointToLocal(screen).x, -half, half);
    if (!ended && handleFollowsMouse) {
        StopHandleAnimation();
        // Only the handle moves here; isOn and the event wait for the release.
        handle->anchoredPosition = {x, 0};
    } else if (x > 0 && !isOn) {
        SetToggle(true, true);
    } else if (x <= 0 && isOn) {
        SetToggle(false, true);
    } else if (ended && handleFollowsMouse) {
        // Released on the side it already was: slide back to its end instead of stopping mid-way.
        MoveHandle(true);
    }
}

}  // namespace Tessary
