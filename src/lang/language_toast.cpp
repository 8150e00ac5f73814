/*
 * Swaps two toasts and times the visible one out through one shared routine, so the latest tap
 * owns the countdown.
 */
#include "lang/language_toast.h"

#include "platform/engine/ref.h"

namespace Tessary::Glyphfall {

namespace {
Routine HideAfter(Ref<Object> toast, float seconds) {
    co_await WaitSeconds(seconds);
    // The toast can be destroyed during the wait, so the reference is checked only afterwards.
    if (Object* o = toast.get()) o->SetActive(false);
}
}  // namespace

void LanguageToast::ShowOnly(Object* show, Object* hide) {
    if (hide) hide->SetActive(false);
    if (!show) return;
    show->SetActive(true);
    // A second tap restarts the clock rather than hiding early.
    hideRoutine_.Stop();
    hideRoutine_ = StartRoutine(HideAfter(show, kShowSeconds));
}

void LanguageToast::OnEnClick() { ShowOnly(EnToast, EsToast); }
void LanguageToast::OnEsClick() { ShowOnly(EsToast, EnToast); }

}  // namespace Tessary::Glyphfall
