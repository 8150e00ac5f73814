/*
 * Picks the label's font by language and hands its logical text to RtlText for shaping.
 */
#include "puzzle/hint_text.h"

#include "lang/language_manager.h"

namespace Tessary::Glyphfall {

bool HintText::IsPersian() { return LanguageManager::IsPersian(); }

void HintText::Awake() {
    persianFont = font;
    ChooseFont();
}

void HintText::ChooseFont() {
    const FontWeight wanted = IsPersian() ? persianFont : arabicFont;
    if (wanted != font) font = wanted;
}

// Qualified, since the DisplayText override calls GetText: unqualified, the two would recurse
// forever.
std::string HintText::GetText() const { return RtlText::DisplayText(); }

void HintText::SetText(const std::string& value) {
    if (value == text) return;
    text = value;
}

}  // namespace Tessary::Glyphfall
