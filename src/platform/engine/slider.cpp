/*
 * Keeps a clamped value and mirrors it in the fill rectangle's anchors. A press or drag becomes a
 * fraction of the slider's own rectangle, then a value, and goes through SetValue like a change
 * from code, so listeners hear of both.
 */
#include "platform/engine/slider.h"

#include <algorithm>
#include <cmath>

namespace Tessary {

float Slider::Clamp(float v) const {
    // The limits are ordered first because std::clamp needs low <= high, and minValue may be the
    // larger one.
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v) {
    v = Clamp(v);
    // Compared after clamping, so dragging on past an end raises no further events.
    if (v == value_) return;
    value_ = v;
    UpdateVisuals();
    onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) {
    value_ = Clamp(v);
    UpdateVisuals();
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    // Reversed limits work too: from 10 to 0, a value of 2 gives (2 - 10) / (0 - 10) = 0.8.
    return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::UpdateVisuals() {
    if (!fillRect) return;
    const float n = normalizedValue();
    switch (direction) {
        case Direction::LeftToRight: fillRect->anchorMin = {0, 0}; fillRect->anchorMax = {n, 1}; break;
        case Direction::RightToLeft: fillRect->anchorMin = {1 - n, 0}; fillRect->anchorMax = {1, 1}; break;
        case Direction::BottomToTop: fillRect->anchorMin = {0, 0}; fillRect->anchorMax = {1, n}; break;
        case Direction::TopToBottom: fillRect->anchorMin = {0, 1 - n}; fillRect->anchorMax = {1, 1}; break;
    }
    fillRect->sizeDelta = {0, 0};
    fillRect->anchoredPosition = {0, 0};
}

void Slider::SetFromPointer(Vec2 screen) {
    const Rect r = transform().rect();
    const Vec2 local = transform().ScreenPointToLocal(screen);
    float t = 0;
    switch (direction) {
        // r.x is the left edge in local space: with r.x = -100, width 200 and local.x = 50, t is
        // 0.75, or 0.25 from right to left.
        case Direction::LeftToRight: t = r.width > 0 ? (local.x - r.x) / r.width : 0; break;
        case Direction::RightToLeft: t = r.width > 0 ? 1 - (local.x - r.x) / r.width : 0; break;
        case Direction::BottomToTop: t = r.height > 0 ? (local.y - r.y) / r.height : 0; break;
        case Direction::TopToBottom: t = r.height > 0 ? 1 - (local.y - r.y) / r.height : 0; break;
    }
    SetValue(minValue + std::clamp(t, 0.0f, 1.0f) * (maxValue - minValue));
}

void Slider::OnPointerDown(PointerEventData& e) {
    if (interactable) SetFromPointer(e.position);
}
void Slider::OnDrag(PointerEventData& e) {
    if (interactable) SetFromPointer(e.position);
}

}  // namespace Tessary
