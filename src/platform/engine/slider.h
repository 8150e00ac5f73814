#pragma once
// A slider: a value between min and max shown by a fill rectangle (filling from the left, or
// from the right for right-to-left layouts). Dragging sets the value when interactable.

#include "platform/base/event.h"
#include "platform/engine/graphic.h"
#include "platform/engine/input.h"

namespace Tessary {

class Slider : public Component, public IPointerDownHandler, public IDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    Direction direction = Direction::LeftToRight;
    Transform* fillRect = nullptr;  // its anchors are moved to show the value
    Event<float> onValueChanged;

    float value() const { return value_; }
    void SetValue(float v);                // raises onValueChanged when it changes
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;

    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void Start() override { UpdateVisuals(); }

private:
    float Clamp(float v) const;
    void UpdateVisuals();
    void SetFromPointer(Vec2 screen);
    float value_ = 0;
};

}  // namespace Tessary
