#pragma once
// A scroll view: dragging moves the content inside the viewport (which clips it); on release
// the content glides on with decaying speed and is held inside its bounds.

#include "platform/base/event.h"
#include "platform/engine/graphic.h"
#include "platform/engine/input.h"

namespace Tessary {

class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    Transform* content = nullptr;
    Transform* viewport = nullptr;  // null: this object's own rectangle
    bool horizontal = false;
    bool vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;  // speed kept per second
    Event<Vec2> onValueChanged;

    // 0 = bottom/left end, 1 = top/right end of the scrollable range.
    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float v);
    Vec2 velocity() const { return velocity_; }
    void StopMovement() { velocity_ = {0, 0}; }

    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void Update() override;

private:
    Transform& View() const { return viewport ? *viewport : transform(); }
    void Move(Vec2 delta);
    void ClampContent();
    bool dragging_ = false;
    Vec2 velocity_{0, 0};
};

}  // namespace Tessary
