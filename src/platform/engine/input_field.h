#pragma once
// A one-line text entry. A press on it takes the focus; a press elsewhere drops it. Typed text
// reaches the focused field; Return ends the edit.

#include <string>

#include "platform/base/event.h"
#include "platform/engine/graphic.h"
#include "platform/engine/input.h"

namespace Tessary {

class Text;

class InputField : public Component, public IPointerClickHandler {
public:
    Text* textComponent = nullptr;   // shows the typed text
    Text* placeholder = nullptr;     // shown while empty
    int characterLimit = 0;          // code points; 0 = no limit
    bool interactable = true;

    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;

    const std::string& text() const { return text_; }
    void SetText(std::string value);
    bool isFocused() const { return Focused() == this; }
    void ActivateInputField();
    void DeactivateInputField();

    static InputField* Focused();
    void OnPointerClick(PointerEventData&) override {}
    void Update() override;
    void OnDisable() override;

    // Input dispatch.
    static void FocusFromPress(Object* hit);
    void ProcessText(const std::string& utf8);
    void ProcessKey(KeyCode key);

private:
    void Refresh();
    std::string text_;
};

}  // namespace Tessary
