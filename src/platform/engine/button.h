#pragma once
// A button: a click (press and release over it) raises onClick while it is interactable.
// Its target graphic is tinted by state.

#include "platform/base/event.h"
#include "platform/engine/graphic.h"
#include "platform/engine/input.h"

namespace Tessary {

class Button : public Component, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
public:
    bool interactable = true;
    Graphic* targetGraphic = nullptr;
    Color normalColor = Color::White();
    Color pressedColor{0.85f, 0.85f, 0.85f, 1};
    Color disabledColor{0.75f, 0.75f, 0.75f, 0.6f};
    Event<> onClick;

    bool IsInteractable() const;
    bool isPressed() const { return pressed_; }
    // Raises onClick as a click would, when interactable (automation uses it).
    bool Press();

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerClick(PointerEventData& e) override;
    void Update() override;

private:
    bool pressed_ = false;
};

}  // namespace Tessary
