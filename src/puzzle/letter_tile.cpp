/*
 * Stores a tile's letter and either draws it through the label or hides the block; a blank returns
 * early, so the label keeps its previous text while hidden.
 */
#include "puzzle/letter_tile.h"

#include "lang/language_manager.h"
#include "platform/base/utf.h"

namespace Tessary::Glyphfall {

void LetterTile::Setup(char16_t letter) {
    letter_ = letter;
    if (letter == u'\0') {
        SetBlank();
        return;
    }
    if (Text* t = letterText.get()) t->text = ToUtf8(LanguageManager::DisplayLetters(std::u16string(1, letter)));
    SetShown();
}

void LetterTile::SetBlank() {
    if (Object* o = letterTileObj.get()) o->SetActive(false);
}

void LetterTile::SetShown() {
    if (Object* o = letterTileObj.get()) o->SetActive(true);
}

}  // namespace Tessary::Glyphfall
