/*
 * Builds the popup and wires its three ways out: each language button hides it with cancelled
 * false and then stores its language, while a cancelled close is passed on to the language
 * manager.
 */
#include "ui/language_popup.h"

#include "lang/language_manager.h"
#include "platform/engine/ref.h"
#include "ui/popup.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

Popup& BuildLanguagePopup(Object& layer, bool persian, LanguageManager& language) {
    Popup& popup = BuildPopup<Popup>(layer, "LanguagePopup", persian ? "زبان" : "اللغة", 760);
    Object& card = popup.animContainer->GetObject();
    Button& fa = BuildPrimaryButton(card, "persianButton", "فارسی", {0, 60}, {560, 140});
    Button& ar = BuildPrimaryButton(card, "arabicButton", "العربية", {0, -140}, {560, 140});
    // The handlers outlive this call, so they keep copies of these Refs and test them before each
    // use, rather than capturing the references.
    Ref<LanguageManager> lang(&language);
    Ref<Popup> self(&popup);
    fa.onClick.AddListener([lang, self] {
        if (self) self->Hide(false);
        if (lang) lang->SetPersianLang();
    });
    ar.onClick.AddListener([lang, self] {
        if (self) self->Hide(false);
        if (lang) lang->SetArabicLang();
    });
    // A choice closes it with cancelled false; only a close without one leaves the language to
    // the store's default.
    popup.OnClosed.AddListener([lang](bool cancelled) {
        if (cancelled && lang) lang->OnLangPopClosed();
    });
    return popup;
}

}  // namespace Tessary::Glyphfall
