#pragma once
// HintText: a label for Persian and Arabic text that picks its font by language. It reads back
// (and draws) its text wrapped into its own lines, each line shaped into joined letter forms in
// display order, in both languages. The stored text is always the logical (typing-order) text.
//
// Arabic text is shaped like Persian text: our renderer draws characters left to right and
// knows nothing of joining, so handing it the stored text reversed would show loose letters.

#include <string>

#include "lang/rtl_text.h"

namespace Tessary::Glyphfall {

class HintText : public RtlText {
public:
    // The font Arabic hints switch to.
    static inline FontWeight arabicFont = FontWeight::Bold;
    static bool IsPersian();

    FontWeight persianFont = FontWeight::Bold;

    // What the label shows: its lines shaped for display.
    std::string GetText() const;
    // Stores the logical text; an equal value changes nothing.
    void SetText(const std::string& value);
    // Chooses the font for the current language.
    void ChooseFont();

    std::string DisplayText() const override { return GetText(); }

    void Awake() override;
};

}  // namespace Tessary::Glyphfall
