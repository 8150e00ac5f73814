#pragma once
// The language popup ("language"): two big buttons, Persian and Arabic. A button stores the
// player's choice (LanguageManager::SetPersianLang / SetArabicLang); closing it without a choice
// (its × or the back key) is LanguageManager::OnLangPopClosed, which on a first run of a
// GooglePlay build switches to Arabic.

#include "platform/engine/object.h"

namespace Tessary::Glyphfall {

class LanguageManager;
class Popup;

// An inactive popup under `layer`.
Popup& BuildLanguagePopup(Object& layer, bool persian, LanguageManager& language);

}  // namespace Tessary::Glyphfall
