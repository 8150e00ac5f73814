/*
 * Turns drags and leftover velocity into changes of the content's anchoredPosition. Move is the
 * shared path: it drops disabled axes, clamps to the scrollable range, then raises onValueChanged.
 * OnDrag records the velocity that Update spends once dragging_ is cleared.
 */
#include "platform/engine/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/time.h"

namespace Tessary {

namespace {
// How far the content may travel along y (content taller than the view).
float VerticalRange(const Transform& view, const Transform& content) {
    return std::max(0.0f, content.rect().height - view.rect().height);
}
}  // namespace

float ScrollRect::verticalNormalizedPosition() const {
    if (!content) return 0;
    const float range = VerticalRange(View(), *content);
    // Content no taller than the view counts as being at the top; returning here also avoids
    // dividing by zero.
    if (range <= 0) return 1;
    // Content anchored at the top: offset 0 shows the top (1), offset = range shows the bottom (0).
    return 1 - std::clamp(content->anchoredPosition.y / range, 0.0f, 1.0f);
}

void ScrollRect::SetVerticalNormalizedPosition(float v) {
    if (!content) return;
    // Content 500 high in a view of 200 has a range of 300, so v = 0.25 gives y = 225.
    content->anchoredPosition.y = (1 - std::clamp(v, 0.0f, 1.0f)) * VerticalRange(View(), *content);
    onValueChanged.Invoke({0, verticalNormalizedPosition()});
}

void ScrollRect::Move(Vec2 delta) {
    if (!content) return;
    if (!horizontal) delta.x = 0;
    if (!vertical) delta.y = 0;
    content->anchoredPosition += delta;
    ClampContent();
    onValueChanged.Invoke({0, verticalNormalizedPosition()});
}

void ScrollRect::ClampContent() {
    if (!content) return;
    const float range = VerticalRange(View(), *content);
    content->anchoredPosition.y = std::clamp(content->anchoredPosition.y, 0.0f, range);
    // x runs from -hrange to 0: content 300 wide in a view of 200 moves at most 100 to the left.
    const float hrange = std::max(0.0f, content->rect().width - View().rect().width);
    content->anchoredPosition.x = std::clamp(content->anchoredPosition.x, -hrange, 0.0f);
}

void ScrollRect::OnBeginDrag(PointerEventData&) {
    dragging_ = true;
    velocity_ = {0, 0};
}

void ScrollRect::OnDrag(PointerEventData& e) {
    // Screen y grows downwards, content y upwards.
    const Vec2 delta{e.delta.x, -e.delta.y};
    Move(delta);
    if (Time::unscaledDeltaTime > 0) velocity_ = delta / Time::unscaledDeltaTime;
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::Update() {
    if (dragging_ || !inertia || !content) return;
    if (std::fabs(velocity_.x) < 1 && std::fabs(velocity_.y) < 1) {
        velocity_ = {0, 0};
        return;
    }
    const float dt = Time::unscaledDeltaTime;
    // Raising the rate to the power dt makes the decay independent of frame rate.
    velocity_ = velocity_ * std::pow(decelerationRate, dt);
    Move(velocity_ * dt);
}

}  // namespace Tessary
