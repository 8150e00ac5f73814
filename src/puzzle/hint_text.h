#pragma once
// HintText: a label for Persian and Arabic text that picks its font by language. In Persian it
// reads back (and draws) its text wrapped into its own lines, each line shaped into joined
// letter forms in display order; in Arabic it reads back the stored text in reverse character
// order. The stored text is always the logical (typing-order) text.

#include <string>

#include "lang/rtl_text.h"

namespace Tessary::Glyphfall {

class HintText : public RtlText {
public:
    // The font Arabic hints switch to.
    static inline FontWeight arabicFont = FontWeight::Bold;
    static bool IsPersian();

    FontWeight persianFont = FontWeight::Bold;

    // What the label shows: shaped lines in Persian, reversed characters in Arabic.
    std::string GetText() const;
    // Stores the logical text; an equal value changes nothing.
    void SetText(const std::string& value);
    // Chooses the font for the current language.
    void ChooseFont();

    std::string DisplayText() const override { return GetText(); }
    bool DisplayTextIsWrapped() const override { return IsPersian(); }

    void Awake() override;
};

}  // namespace Tessary::Glyphfall
