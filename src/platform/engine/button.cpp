/*
 * Gates presses, clicks and the tint on one answer, built from the button's own switch, its active
 * state and the canvas groups around it.
 */
#include "platform/engine/button.h"

namespace Tessary {

bool Button::IsInteractable() const {
    if (!interactable || !IsActiveAndEnabled()) return false;
    for (const Object* o = &GetObject(); o; o = o->parent())
        for (auto* g : o->GetComponents<CanvasGroup>())
            if (!g->interactable) return false;
    return true;
}

bool Button::Press() {
    if (!IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

void Button::OnPointerDown(PointerEventData&) { pressed_ = IsInteractable(); }
void Button::OnPointerUp(PointerEventData&) { pressed_ = false; }
void Button::OnPointerClick(PointerEventData&) { Press(); }

void Button::Update() {
    if (!targetGraphic) return;
    // Worked out again each update, so a button disabled while held shows disabledColor although
    // pressed_ is still set.
    targetGraphic->tint = !IsInteractable() ? disabledColor : pressed_ ? pressedColor : normalColor;
}

}  // namespace Tessary
