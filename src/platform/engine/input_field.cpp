#include "platform/engine/input_field.h"

#include "platform/engine/ref.h"
#include "platform/engine/text.h"
#include "platform/base/utf.h"

namespace Tessary {
namespace {
Ref<InputField>& FocusedRef() {
    static Ref<InputField> focused;
    return focused;
}
}  // namespace

InputField* InputField::Focused() {
    InputField* f = FocusedRef().get();
    return f && f->IsActiveAndEnabled() ? f : nullptr;
}

void InputField::FocusFromPress(Object* hit) {
    InputField* target = hit ? hit->GetComponentInParent<InputField>() : nullptr;
    InputField* current = Focused();
    if (current && current != target) current->DeactivateInputField();
    if (target && target->interactable) target->ActivateInputField();
}

void InputField::SetText(std::string value) {
    if (characterLimit > 0) {
        std::u16string wide = ToUtf16(value);
        // Count code points, not UTF-16 units, so an emoji is one character.
        size_t cut = 0;
        int points = 0;
        while (cut < wide.size() && points < characterLimit) {
            cut += (wide[cut] >= 0xD800 && wide[cut] <= 0xDBFF && cut + 1 < wide.size()) ? 2 : 1;
            ++points;
        }
        wide.resize(cut);
        value = ToUtf8(wide);
    }
    if (value == text_) return;
    text_ = std::move(value);
    Refresh();
    onValueChanged.Invoke(text_);
}

void InputField::ActivateInputField() { FocusedRef() = this; }

void InputField::DeactivateInputField() {
    if (FocusedRef().get() != this) return;
    FocusedRef().reset();
    onEndEdit.Invoke(text_);
}

void InputField::ProcessText(const std::string& utf8) {
    if (!interactable) return;
    std::string filtered;
    for (char ch : utf8)
        if (ch != '\n' && ch != '\r') filtered.push_back(ch);
    SetText(text_ + filtered);
}

void InputField::ProcessKey(KeyCode key) {
    if (key == KeyCode::Backspace && !text_.empty()) {
        std::u16string wide = ToUtf16(text_);
        wide.pop_back();
        if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
        SetText(ToUtf8(wide));
    } else if (key == KeyCode::Return) {
        DeactivateInputField();
    }
}

void InputField::Update() { Refresh(); }

void InputField::OnDisable() { DeactivateInputField(); }

void InputField::Refresh() {
    if (textComponent) textComponent->text = text_;
    if (placeholder) placeholder->GetObject().SetActive(text_.empty());
}

}  // namespace Tessary
