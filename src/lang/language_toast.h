#pragma once
// Two toasts that point at the two languages; showing one hides the other, and each hides
// itself after 3 seconds.

#include "platform/engine/component.h"

namespace Tessary::Glyphfall {

class LanguageToast : public Component {
public:
    static constexpr float kShowSeconds = 3.0f;

    Object* EnToast = nullptr;
    Object* EsToast = nullptr;

    void OnEnClick();
    void OnEsClick();

private:
    void ShowOnly(Object* show, Object* hide);
    RoutineHandle hideRoutine_;
};

}  // namespace Tessary::Glyphfall
