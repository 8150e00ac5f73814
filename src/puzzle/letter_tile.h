#pragma once
// LetterTile: the base of every letter block. It shows one letter on a background; a blank
// letter (u'\0') hides the block instead.
//
//   letterTileObj   the object that draws the block (hidden when blank)
//   letterText      the letter's label
//   bkgImage        the block's background

#include "platform/engine/graphic.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/text.h"
#include "toolkit/ui_effects_behaviour.h"

namespace Tessary::Glyphfall {

class LetterTile : public UIEffectsBehaviour {
public:
    Ref<Object> letterTileObj;
    Ref<Text> letterText;
    Ref<Image> bkgImage;

    Text* LetterText() const { return letterText.get(); }
    // The letter shown (u'\0' when blank).
    char16_t Letter() const { return letter_; }

    // Shows `letter`, or hides the block for u'\0'.
    virtual void Setup(char16_t letter);
    virtual void SetBlank();
    virtual void SetShown();

private:
    char16_t letter_ = u'\0';
};

}  // namespace Tessary::Glyphfall
