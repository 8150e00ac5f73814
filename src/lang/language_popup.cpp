#include "lang/language_popup.h"

#include "lang/language_manager.h"
#include "platform/ref.h"
#include "ui/popup.h"
#include "ui/ui_prefabs.h"

namespace Tessary::Glyphfall {

Popup& BuildLanguagePopup(Object& layer, bool persian, LanguageManager& language) {
    Popup& popup = BuildPopup<Popup>(layer, "LanguagePopup", persian ? "زبان" : "اللغة", 900);
    Object& card = popup.animContainer->GetObject();
    Button& fa = BuildPrimaryButton(card, "persianButton", "فارسی", {0, 130}, {560, 140});
    Button& ar = BuildPrimaryButton(card, "arabicButton", "العربية", {0, -70}, {560, 140});
    // Progress is kept per language: a player who switches must not think the levels were lost.
    Text& note = BuildLabel(card, "SwitchNote",
                            persian ? "پیشرفت هر زبان جداست: بازی به عربی از مرحلهٔ 1 خودش شروع می‌شود."
                                    : "لكل لغة تقدّمها: تبدأ اللعبة بالفارسية من مستواها الأول.",
                            UiType::kCaption, FontWeight::Regular, UiPalette::Ink());
    note.transform().anchoredPosition = {0, -250};
    note.transform().sizeDelta = {700, 130};
    FitText(note, TextFit::Mode::Balanced);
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
